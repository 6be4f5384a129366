// The stand-in parameter-file library. A file is read and checked whole when
// it is opened, so that a getter only looks a name up and converts a value
// that is known to be well formed.
#include "standins/pf_standin.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "pftable/pf_library.h"

namespace {

// One parameter line as text: type is one letter of kTypes, and value, min and max stay as the
// file wrote them. ParseParameter has already checked them, and a getter converts them again only
// when asked.
struct Parameter {
  std::string name;
  char type;
  std::string mode, value, min, max, prompt;
};

}  // namespace

// Built only by Parse, which keeps every name unique. index maps each name to its position in
// parameters, which keeps file order.
struct PfStandinFile {
  std::vector<Parameter> parameters;
  // Name to index in parameters; std::less<> finds a C string without a copy.
  std::map<std::string, size_t, std::less<>> index;
};

namespace {

// The seven fields of a line; SplitFields may find any count, and ParseParameter rejects all but
// this one.
constexpr size_t kFields = 7;
constexpr char kTypes[] = "birsf";
constexpr char kModes[] = "ahlq";

// Builds a fault message; vsnprintf cuts anything past 255 bytes and still ends the text with a
// NUL.
std::string Format(const char *format, ...) VELL_PRINTF(1, 2);
std::string Format(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsNumeric(char type) {
  return type == 'i' || type == 'r';
}

// A whole decimal integer that fits an int or an unsigned int.
bool ParseInteger(const std::string &text, long long *value) {
  // A sign followed by a digit is required, so empty text and the leading blanks strtoll would
  // skip are rejected. The single range INT_MIN..UINT_MAX lets one check serve both the int and
  // unsigned getters. For example, "4294967296" parses but fails the range check, while "-1"
  // passes here and is refused later by pf_get_uint.
  const char *start = text.c_str();
  const char *digits = start + (*start == '+' || *start == '-');
  if (*digits < '0' || *digits > '9') return false;
  char *end;
  // errno is cleared first so that an ERANGE from strtoll is not mistaken for one left over from
  // earlier.
  errno = 0;
  *value = strtoll(start, &end, 10);
  return errno == 0 && *end == '\0' && *value >= INT_MIN && *value <= UINT_MAX;
}

// A whole finite number, without the blanks strtod would skip.
bool ParseReal(const std::string &text, double *value) {
  const char *start = text.c_str();
  // isfinite rejects "inf", "nan", and overflow such as "1e400", which strtod returns as infinity.
  if (*start == '\0' || isspace(static_cast<unsigned char>(*start))) return false;
  char *end;
  *value = strtod(start, &end);
  return *end == '\0' && isfinite(*value);
}

bool ParseBoolean(const std::string &text, int *value) {
  // Only lowercase yes and no are accepted; "Yes" is refused.
  if (text != "yes" && text != "no") return false;
  *value = text == "yes";
  return true;
}

// Splits a line into its fields, or says what is wrong with it.
bool SplitFields(const std::string &line, std::vector<std::string> *fields, std::string *fault) {
  // Each pass takes one field and stops on its comma or at the end of the line. For example, `a,
  // "x,y" ,b` gives a, x,y and b, and "a," gives a and an empty second field. A backslash as the
  // line's last character is kept and then ends the line, so it counts as an unclosed quote.
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && IsBlank(line[i])) i++;
    std::string field;
    if (i < n && line[i] == '"') {
      for (i++; i < n && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < n) i++;
        field += line[i];
      }
      // The scan ran off the line without meeting a closing quote.
      if (i == n) {
        *fault = Format("field %zu has no closing quote", fields->size() + 1);
        return false;
      }
      // Blanks between the closing quote and the comma are skipped; anything else there is a
      // fault.
      for (i++; i < n && IsBlank(line[i]); i++) {
      }
      if (i < n && line[i] != ',') {
        *fault = Format("field %zu has text after its closing quote", fields->size() + 1);
        return false;
      }
    } else {
      // An unquoted field runs to the next comma. Leading blanks were skipped above, and trailing
      // blanks are trimmed here.
      size_t end = line.find(',', i);
      if (end == std::string::npos) end = n;
      size_t last = end;
      while (last > i && IsBlank(line[last - 1])) last--;
      field = line.substr(i, last - i);
      i = end;
    }
    fields->push_back(std::move(field));
    if (i == n) return true;
    i++;  // the comma
  }
}

// Whether the value, min or max text `text` is of the parameter's type.
bool OfType(char type, const std::string &text) {
  // Empty text always passes, so a value, min or max may be left out. Types s and f accept any
  // text.
  long long integer;
  double real;
  int boolean;
  if (text.empty()) return true;
  if (type == 'i') return ParseInteger(text, &integer);
  if (type == 'r') return ParseReal(text, &real);
  if (type == 'b') return ParseBoolean(text, &boolean);
  return true;
}

// Reached only for i, r and b, because OfType never fails for s or f.
const char *TypeWords(char type) {
  if (type == 'i') return "an integer from -2147483648 to 4294967295";
  if (type == 'r') return "a finite number";
  return "yes or no";
}

// The parameter of one line, or what is wrong with the line.
bool ParseParameter(const std::string &line, Parameter *parameter, std::string *fault) {
  // A NUL is refused because later parsing reads values through c_str(), which would stop at the
  // first NUL and see a shorter value.
  if (line.find('\0') != std::string::npos) {
    *fault = "the line holds a NUL byte";
    return false;
  }
  std::vector<std::string> fields;
  if (!SplitFields(line, &fields, fault)) return false;
  if (fields.size() != kFields) {
    *fault = Format("expected %zu fields (name,type,mode,value,min,max,prompt), found %zu", kFields,
                    fields.size());
    return false;
  }
  // Checks run in order and only the first failure is reported. min and max are checked only for i
  // and r; for other types they are stored unchecked.
  const std::string &type = fields[1], &mode = fields[2];
  if (fields[0].empty()) {
    *fault = "the parameter has no name";
  } else if (type.size() != 1 || strchr(kTypes, type[0]) == nullptr) {
    *fault = "unknown type (b, i, r, s or f)";
  } else if (mode.empty() || mode.find_first_not_of(kModes) != std::string::npos) {
    *fault = "unknown mode (one or more of the letters a, h, l, q)";
  } else if (!OfType(type[0], fields[3])) {
    *fault = Format("the value is not %s", TypeWords(type[0]));
  } else if (IsNumeric(type[0]) && !OfType(type[0], fields[4])) {
    *fault = Format("min is not %s", TypeWords(type[0]));
  } else if (IsNumeric(type[0]) && !OfType(type[0], fields[5])) {
    *fault = Format("max is not %s", TypeWords(type[0]));
  } else {
    *parameter = {fields[0], type[0], mode, fields[3], fields[4], fields[5], fields[6]};
    return true;
  }
  return false;
}

bool IsSkipped(const std::string &line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

PfStandinFile *Parse(const char *name, std::string_view text) {
  auto file = std::make_unique<PfStandinFile>();
  size_t number = 0;
  // number counts every line, skipped ones included, so reports give the 1-based physical line.
  // Because start moves past a final newline, that newline does not create an extra empty line.
  for (size_t start = 0; start < text.size(); number++) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsSkipped(line)) continue;
    Parameter parameter;
    std::string fault;
    if (ParseParameter(line, &parameter, &fault)) {
      // The index gets the position push_back is about to fill. A failed emplace means the name
      // was already present, and the parameter is not added.
      if (file->index.emplace(parameter.name, file->parameters.size()).second) {
        file->parameters.push_back(std::move(parameter));
        continue;
      }
      fault = "parameter " + parameter.name + " is given a second time";
    }
    pf_error("%s:%zu: %s", name, number + 1, fault.c_str());
    // On any fault the unique_ptr frees everything parsed so far.
    return nullptr;
  }
  // Ownership passes to the caller, who frees the file with pf_standin_close.
  return file.release();
}

// The named parameter, or null (with no report: the caller says it is
// missing).
const Parameter *Find(void *handle, const char *name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  PfStandinFile *file = static_cast<PfStandinFile *>(handle);
  // The std::less<> comparator lets the map search with a string_view, so no std::string is built.
  auto at = file->index.find(std::string_view(name));
  return at == file->index.end() ? nullptr : &file->parameters[at->second];
}

// The named parameter when it has the getter's type and a value; otherwise
// null, after a report about a parameter that is there.
const Parameter *Typed(void *handle, const char *name, char type) {
  const Parameter *parameter = Find(handle, name);
  if (parameter == nullptr) return nullptr;
  if (parameter->type != type) {
    pf_error("Parameter %s is of type %c, not %c.", name, parameter->type, type);
    return nullptr;
  }
  // Empty s and f values are returned as empty strings; an empty i, r or b value counts as
  // missing.
  if (parameter->value.empty() && type != 's' && type != 'f') {
    pf_error("Parameter %s has no value.", name);
    return nullptr;
  }
  return parameter;
}

// The numeric parameter's value within its min and max, or false after a
// report.
template <typename Number>
bool NumberInRange(void *handle, const char *name, char type,
                   bool (*parse)(const std::string &, Number *), Number *value,
                   const Parameter **found) {
  const Parameter *parameter = Typed(handle, name, type);
  // The value and its bounds were checked at open, so these parses succeed; an empty bound is
  // skipped. For example, with min 1, max 10 and value 12, the max check reports the value as
  // above its maximum.
  if (parameter == nullptr || !parse(parameter->value, value)) return false;
  Number bound;
  if (!parameter->min.empty() && parse(parameter->min, &bound) && *value < bound) {
    pf_error("Parameter %s's value %s is below its minimum %s.", name, parameter->value.c_str(),
             parameter->min.c_str());
    return false;
  }
  if (!parameter->max.empty() && parse(parameter->max, &bound) && *value > bound) {
    pf_error("Parameter %s's value %s is above its maximum %s.", name, parameter->value.c_str(),
             parameter->max.c_str());
    return false;
  }
  *found = parameter;
  return true;
}

// The integer parameter's value when it lies within [low, high].
bool IntegerFitting(void *handle, const char *name, long long low, long long high,
                    const char *variable, long long *value) {
  const Parameter *parameter;
  if (!NumberInRange(handle, name, 'i', ParseInteger, value, &parameter)) return false;
  // This check happens after min and max. For example, value 3000000000 with no bounds passes
  // ParseInteger but fails here for pf_get_integer, whose limit is INT_MAX.
  if (*value >= low && *value <= high) return true;
  pf_error("Parameter %s's value %s does not fit %s.", name, parameter->value.c_str(), variable);
  return false;
}

int CopyString(void *handle, const char *name, char type, char *buffer, int size) {
  if (buffer == nullptr) return -1;
  const Parameter *parameter = Typed(handle, name, type);
  if (parameter == nullptr) return -1;
  // Never cut: a cut string, a file name above all, names something else.
  if (size <= 0 || parameter->value.size() >= static_cast<size_t>(size)) {
    pf_error("Parameter %s's value does not fit a buffer of %d bytes.", name, size);
    return -1;
  }
  // Copying size()+1 bytes takes the terminating NUL along with the text.
  memcpy(buffer, parameter->value.c_str(), parameter->value.size() + 1);
  return 0;
}

}  // namespace

PfStandinFile *pf_standin_parse(const char *name, const char *text, size_t length) {
  const char *shown = name != nullptr ? name : "<parameters>";
  // A null text is allowed only with length 0, where it parses as empty text and gives a file with
  // no parameters.
  if (text == nullptr && length > 0) {
    pf_error("%s: no text", shown);
    return nullptr;
  }
  try {
    return Parse(shown, std::string_view(text != nullptr ? text : "", length));
  } catch (const std::bad_alloc &) {
    pf_error("%s: out of memory", shown);
    return nullptr;
  }
}

PfStandinFile *pf_standin_open(const char *path) {
  if (path == nullptr) {
    pf_error("pf_standin_open: no file name");
    return nullptr;
  }
  FILE *stream = fopen(path, "r");
  if (stream == nullptr) {
    pf_error("%s: cannot open: %s", path, strerror(errno));
    return nullptr;
  }
  std::string text;
  bool complete = true;
  try {
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, got);
  } catch (const std::bad_alloc &) {
    complete = false;
    // Setting ENOMEM makes the report name the real cause.
    errno = ENOMEM;
  }
  // errno is saved because fclose may change it before the report is printed.
  int error = errno;
  if (ferror(stream)) complete = false;
  fclose(stream);
  if (!complete) {
    pf_error("%s: cannot read: %s", path, strerror(error));
    return nullptr;
  }
  return pf_standin_parse(path, text.data(), text.size());
}

void pf_standin_close(PfStandinFile *file) {
  // Deleting a null pointer does nothing, so closing a null handle is allowed.
  delete file;
}

int pf_get_integer(void *handle, const char *name, int *value) {
  long long number;
  // *value is written only after every check passes.
  if (value == nullptr || !IntegerFitting(handle, name, INT_MIN, INT_MAX, "an int", &number))
    return -1;
  *value = static_cast<int>(number);
  return 0;
}

int pf_get_uint(void *handle, const char *name, unsigned int *value) {
  long long number;
  if (value == nullptr || !IntegerFitting(handle, name, 0, UINT_MAX, "an unsigned int", &number))
    return -1;
  *value = static_cast<unsigned int>(number);
  return 0;
}

int pf_get_double(void *handle, const char *name, double *value) {
  double number;
  const Parameter *parameter;
  // The result goes to a local first, so *value stays untouched on failure.
  if (value == nullptr || !NumberInRange(handle, name, 'r', ParseReal, &number, &parameter))
    return -1;
  *value = number;
  return 0;
}

int pf_get_boolean(void *handle, const char *name, int *value) {
  if (value == nullptr) return -1;
  const Parameter *parameter = Typed(handle, name, 'b');
  if (parameter == nullptr) return -1;
  // Typed has already refused an empty value, so only the yes or no checked at open reaches this
  // parse.
  return ParseBoolean(parameter->value, value) ? 0 : -1;
}

int pf_get_string(void *handle, const char *name, char *buffer, int size) {
  return CopyString(handle, name, 's', buffer, size);
}

int pf_get_file(void *handle, const char *name, char *buffer, int size) {
  return CopyString(handle, name, 'f', buffer, size);
}

char *_pf_create_string(const char *text) {
  // strdup allocates the copy with malloc; the caller frees it with free.
  return text != nullptr ? strdup(text) : nullptr;
}

void pf_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  // Callers pass messages without a newline, and this adds one.
  fputc('\n', stderr);
}
