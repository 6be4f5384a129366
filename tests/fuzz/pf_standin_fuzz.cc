// Fuzzes the stand-in parameter-file library's reading of parameter files,
// then every getter (string buffers exactly as large as the call is told)
// and pf_get_parameters over what it accepted. A refused text must give one
// report, "fuzz.par:<line>: <text>", naming a line the text has; an accepted
// one no report at all. Nothing here may exit.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "pftable/pf_library.h"
#include "pftable/pftable.h"
#include "standins/pf_standin.h"

namespace {

// Keeps what is printed on stderr between construction and Text().
class CapturedStderr {
 public:
  // Swaps the global stderr for a growing memory stream; everything printed until Text() lands in
  // text_.
  CapturedStderr() : real_(stderr) {
    stderr = capture_ = open_memstream(&text_, &length_);
    if (capture_ == nullptr) abort();
  }
  ~CapturedStderr() {
    Text();
    free(text_);
  }
  // Restores stderr and closes the stream only once; closing settles text_ and length_, so later
  // calls return the same text. The destructor calls it, so stderr is restored on every return
  // path.
  std::string Text() {
    if (capture_ != nullptr) {
      stderr = real_;
      fclose(capture_);
      capture_ = nullptr;
    }
    return std::string(text_, length_);
  }

 private:
  FILE *real_;
  FILE *capture_;
  char *text_ = nullptr;
  size_t length_ = 0;
};

// A last line without a newline still counts: "a\nb" gives 2, "a\n" gives 1, "" gives 0.
size_t LineCount(const std::string &text) {
  size_t lines = 0;
  for (size_t start = 0; start < text.size(); lines++) {
    size_t end = text.find('\n', start);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

void CheckRefusal(const std::string &report, const std::string &text) {
  const char kName[] = "fuzz.par:";
  const char *p = report.c_str() + strlen(kName);
  char *end;
  unsigned long line = strtoul(p, &end, 10);
  // The report must be "fuzz.par:", a decimal line between 1 and the text's line count, then ": ".
  bool named = report.compare(0, strlen(kName), kName) == 0 && end != p && line >= 1 &&
               line <= LineCount(text) && strncmp(end, ": ", 2) == 0;
  // Exactly one newline is allowed, as the report's last character.
  if (!named || report.find('\n') != report.size() - 1) {
    fprintf(stderr, "Unexpected report:\n%s\n", report.c_str());
    abort();
  }
}

// The first field of each line, as a caller would name the parameters.
std::vector<std::string> Names(const std::string &text) {
  std::vector<std::string> names;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) {
      // With no comma, find gives npos and substr takes the rest of the line; trailing blanks are
      // then cut, so "  alpha , s" gives "alpha". Blank lines give no name.
      std::string name = line.substr(first, line.find(',') - first);
      names.push_back(name.substr(0, name.find_last_not_of(" \t") + 1));
    }
    start = end + 1;
  }
  return names;
}

void CheckString(PfStandinFile *file, const char *name, int size, bool is_file) {
  // The buffer has exactly size bytes, so a getter writing past size is caught; size 0 still gets
  // one byte from malloc.
  char *buffer = static_cast<char *>(malloc(size > 0 ? static_cast<size_t>(size) : 1));
  int got =
      is_file ? pf_get_file(file, name, buffer, size) : pf_get_string(file, name, buffer, size);
  // A success must leave a NUL within size bytes; with size 0, strnlen gives 0, so any answer but
  // -1 aborts.
  if (got != -1 && strnlen(buffer, static_cast<size_t>(size)) >= static_cast<size_t>(size)) abort();
  free(buffer);
}

void CallGetters(PfStandinFile *file, const std::vector<std::string> &names, int size) {
  for (const std::string &name : names) {
    int integer, boolean;
    unsigned int uint;
    double real;
    pf_get_integer(file, name.c_str(), &integer);
    pf_get_uint(file, name.c_str(), &uint);
    if (pf_get_boolean(file, name.c_str(), &boolean) != -1 && boolean != 0 && boolean != 1) abort();
    pf_get_double(file, name.c_str(), &real);
    CheckString(file, name.c_str(), size, false);
    CheckString(file, name.c_str(), size, true);
  }
}

union Variable {
  int integer;
  unsigned int uint;
  double real;
  char *string;
};

void BindTable(PfStandinFile *file, const std::vector<std::string> &names,
               FuzzedDataProvider *provider) {
  static const uint32_t kCodes[] = {1, 2, 3, 4, 5, 7, 8, 20, 0, 6};
  std::vector<Variable> variables(names.size());
  std::vector<PfParameter> table;
  for (size_t i = 0; i < names.size(); i++) {
    // Starting null makes the later free harmless for entries the call never set.
    variables[i].string = nullptr;
    uint32_t code = provider->PickValueInArray(kCodes);
    table.push_back({names[i].c_str(), code, &variables[i]});
  }
  // The null-named entry ends the table.
  table.push_back({nullptr, 0, nullptr});
  pf_get_parameters(file, table.data());
  for (size_t i = 0; i < names.size(); i++) {
    // The code is read back from the table, and only string-kinded entries have their strings
    // freed.
    uint32_t code = table[i].type;
    if (code == PF_TYPE_STRING || code == PF_TYPE_FILE || code == PF_TYPE_NONEMPTY_STRING)
      free(variables[i].string);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  int buffer_size = provider.ConsumeIntegralInRange(0, 40);
  std::string codes = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 16));
  std::string text = provider.ConsumeRemainingBytesAsString();

  // Only the parse is captured, so its report can be judged alone.
  CapturedStderr captured;
  PfStandinFile *file = pf_standin_parse("fuzz.par", text.data(), text.size());
  std::string report = captured.Text();
  if (file == nullptr) {
    CheckRefusal(report, text);
    return 0;
  }
  // An accepted text must print nothing at all.
  if (!report.empty()) abort();
  std::vector<std::string> names = Names(text);
  // The getters' output is captured only to keep it off the real stderr; it is never checked.
  CapturedStderr discarded;
  CallGetters(file, names, buffer_size);
  // Type codes come from their own bytes; once those run out, PickValueInArray keeps giving the
  // list's first code.
  FuzzedDataProvider code_provider(reinterpret_cast<const uint8_t *>(codes.data()), codes.size());
  BindTable(file, names, &code_provider);
  pf_standin_close(file);
  return 0;
}
