// Fuzzes what users type as options: MatchOptionName against properties of
// the comparison, ParseOptionsString on any text (with any alias list, with
// and without bootstrap), checking every row it leaves set, and
// GetOptionsEnvironString over an environment made of the input. Nothing may
// end the process.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "options/option_parse.h"
#include "options/option_parse_state.h"
#include "options/option_table.h"

extern char **environ;

namespace {

std::string Folded(const std::string &text) {
  std::string folded;
  for (char c : text) folded += FoldOptionNameChar(c);
  return folded;
}

// The text folded, without hyphens: what the comparison looks at.
std::string Essence(const std::string &text) {
  std::string essence;
  for (char c : Folded(text)) {
    if (c != '-') essence += c;
  }
  return essence;
}

// A loose match needs the text, cut at its end or at some '=', to be the
// name once both are folded and rid of hyphens and underscores.
bool SomeCutIsTheName(const std::string &text, const std::string &name) {
  std::string wanted = Essence(name);
  for (size_t cut = 0; cut <= text.size(); cut++) {
    if ((cut == text.size() || text[cut] == '=') && Essence(text.substr(0, cut)) == wanted) {
      return true;
    }
  }
  return false;
}

void CheckNameComparison(const std::string &text, const std::string &name) {
  const char *a = text.c_str(), *b = name.c_str();
  int loose = MatchOptionName(a, b, OPTION_MATCH_LOOSE);
  int prefix = MatchOptionName(a, b, OPTION_MATCH_PREFIX);
  if ((loose != 0 && loose != 1) || (prefix != 0 && prefix != 1)) abort();
  if (loose && !prefix) abort();
  if (loose && !SomeCutIsTheName(a, b)) abort();
  std::string folded_text = Folded(a), folded_name = Folded(b);
  if (MatchOptionName(folded_text.c_str(), folded_name.c_str(), OPTION_MATCH_LOOSE) != loose) {
    abort();
  }
  if (MatchOptionName(folded_text.c_str(), folded_name.c_str(), OPTION_MATCH_PREFIX) != prefix) {
    abort();
  }
  if (!MatchOptionName(a, a, OPTION_MATCH_LOOSE)) abort();
}

void ParseText(void *text) {
  ParseOptionsString(static_cast<const std::string *>(text)->c_str());
}

// Every row set by parsing holds a value of its kind.
void CheckRows() {
  if (option_arena.cursor > option_arena.end) abort();
  for (int32_t index = 1; index < NUMBER_OF_OPTIONS; index++) {
    const Option &row = options_array[index];
    if (!(row.flags & OPTION_EXPLICIT_BIT)) continue;
    if (BootstrapOptions && !(row.flags & OPTION_BOOTSTRAP_BIT)) abort();
    switch (OptionKindOf(index)) {
      case OPTION_KIND_BOOL:
        if (row.value > 1) abort();
        break;
      case OPTION_KIND_STRING:
        if (row.value != 0 && strlen(reinterpret_cast<const char *>(row.value)) == 0) abort();
        break;
      default:
        if (row.value > UINT32_MAX) abort();
    }
  }
}

// The result is null or the non-empty value of the one right entry.
void CheckEnvironment(const std::vector<std::string> &entries) {
  std::vector<char *> vector;
  for (const std::string &entry : entries) vector.push_back(const_cast<char *>(entry.c_str()));
  vector.push_back(nullptr);
  static const char kName[] = "ZELKOROPTIONS=";
  char **saved = environ;
  environ = vector.data();
  const char *report;
  const char *value = nullptr;
  bool returned = RunCatchingExit(
      [](void *result) {
        *static_cast<const char **>(result) = GetOptionsEnvironString("ZELKOROPTIONS");
      },
      &value, &report);
  environ = saved;
  if (!returned) abort();
  if (value == nullptr) return;
  for (const std::string &entry : entries) {
    if (value == entry.c_str() + strlen(kName) && entry.compare(0, strlen(kName), kName) == 0 &&
        *value != '\0') {
      return;
    }
  }
  abort();
}

// Option text from pieces: row names as users write them, words that the
// parser gives a meaning, and raw bytes.
std::string OptionText(FuzzedDataProvider &provider, size_t pieces) {
  static const char *const kWords[] = {"-",
                                       "=",
                                       " ",
                                       "\t",
                                       "\n",
                                       "'",
                                       "\"",
                                       "\\",
                                       ":",
                                       "yes",
                                       "no",
                                       "on",
                                       "0x",
                                       "-0",
                                       "first",
                                       "batch",
                                       "all",
                                       "2147483648",
                                       "-option-aliases=",
                                       "4294967295",
                                       "ZELKOROPTIONS="};
  std::string text;
  for (size_t i = 0; i < pieces && provider.remaining_bytes() > 0; i++) {
    switch (provider.ConsumeIntegralInRange(0, 2)) {
      case 0:
        text += "-";
        text += PrettifyOptionName(
            options_array[provider.ConsumeIntegralInRange(0, NUMBER_OF_OPTIONS - 1)].name);
        break;
      case 1:
        text += provider.PickValueInArray(kWords);
        break;
      default:
        text += provider.ConsumeRandomLengthString(16);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  std::string text = provider.ConsumeRandomLengthString(64);
  std::string name = provider.ConsumeRandomLengthString(32);
  CheckNameComparison(text, name);

  std::vector<std::string> entries;
  int count = provider.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; i++) {
    std::string entry = provider.ConsumeRandomLengthString(32);
    if (provider.ConsumeBool()) entry = "ZELKOROPTIONS" + entry;
    entries.push_back(entry.c_str());
  }
  CheckEnvironment(entries);

  std::string aliases = OptionText(provider, provider.ConsumeIntegralInRange(0, 8));
  // As PutOption's caller, the harness keeps the text alive; ClearOptions
  // below forgets it, and the next run's text may lie at the same address.
  if (provider.ConsumeBool() && aliases[0] != '\0') {
    PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(aliases.c_str()));
  }
  BootstrapOptions = provider.ConsumeBool();
  std::string options = provider.ConsumeBool() ? provider.ConsumeRemainingBytesAsString()
                                               : OptionText(provider, SIZE_MAX);
  const char *report;
  if (!RunCatchingExit(ParseText, &options, &report)) abort();
  CheckRows();
  BootstrapOptions = 0;
  ClearOptions();
  return 0;
}
