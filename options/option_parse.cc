#include "options/option_parse.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "options/option_parse_state.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "support/array.h"
#include "support/memory.h"

extern char **environ;

namespace {

constexpr size_t kFirstBlockSize = 4096;
// Room a new block keeps beyond its text, so that a run of short texts
// shares one block.
constexpr size_t kSpareRoom = 4096;
// The longest text whose block (text, terminator, spare room) a 32-bit
// allocation can hold.
constexpr size_t kLongestText = UINT32_MAX - kSpareRoom - 1;

char first_block[kFirstBlockSize];

// Every heap block the arena has taken. None is ever freed, since option
// values may still point into them; the list keeps them reachable.
Array *heap_blocks = nullptr;

}  // namespace

OptionArena option_arena = {first_block, kFirstBlockSize, first_block,
                            first_block + kFirstBlockSize};

namespace {

bool IsNameSeparator(char c) {
  return c == '_' || c == '-';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

const char *SkipBlanks(const char *text) {
  while (IsBlank(*text)) text++;
  return text;
}

// ---- The arena.

bool ArenaHasRoom(size_t bytes) {
  return static_cast<size_t>(option_arena.end - option_arena.cursor) > bytes;
}

void TakeArenaBlock(size_t size) {
  char *block = static_cast<char *>(Malloc(static_cast<uint32_t>(size)));
  if (heap_blocks == nullptr) heap_blocks = ArrayMake();
  ArrayPushEnd(heap_blocks, block);
  option_arena = {block, size, block, block + size};
}

// Copies a quoted stretch that starts after the opening `quote` to `*out`.
// Returns the text after the closing quote, or the text's end when there is
// none; then the token so far is terminated and reported.
const char *CopyQuoted(const char *text, char quote, const char *token, char **out) {
  while (*text != '\0' && *text != quote) {
    char c = *text++;
    if (c == '\\' && *text != '\0') c = *text++;
    *(*out)++ = c;
  }
  if (*text == quote) return text + 1;
  **out = '\0';
  Warn("Option '%s' has mismatched quotes.", token);
  return text;
}

// Copies the token at the start of `text` (no separator there) to `token`
// and terminates it. Returns the text after the token and the one separator
// that ended it.
const char *CopyToken(const char *text, char *token) {
  char *out = token;
  while (*text != '\0' && !IsBlank(*text)) {
    char c = *text++;
    if (c == '"' || c == '\'') {
      text = CopyQuoted(text, c, token, &out);
      continue;
    }
    // A backslash that ends the text has nothing to quote and is kept.
    if (c == '\\' && *text != '\0') c = *text++;
    *out++ = c;
  }
  if (*text != '\0') text++;
  *out = '\0';
  return text;
}

struct TokenClaim {
  OptionTokenClaim claim;
  void *context;
};

void ApplyToken(char *token, const TokenClaim &owner) {
  if (owner.claim != nullptr && owner.claim(token, owner.context)) return;
  if (*token == '-') {
    token++;
  } else {
    Warn("Option '%s' missing leading hyphen (will process anyway).", token);
  }
  if (!ParseLiteralOption(token)) Warn("Unrecognized option '-%s' ignored.", token);
}

// Applies the tokens lying one after another in [first, end), from the last
// to the first. A loop rather than a recursion per token: a text may hold
// any number of tokens.
void ApplyTokensBackwards(char *first, char *end, const TokenClaim &owner) {
  while (end > first) {
    char *token = end - 1;  // the terminator of the last token not yet applied
    while (token > first && token[-1] != '\0') token--;
    ApplyToken(token, owner);
    end = token;
  }
}

// ---- Aliases.

struct AliasPair {
  const char *alias;
  const char *target;
};

// The pairs parsed from the OPTION_ALIASES text at `source`, split in place
// in a copy of that text; `original` is the text as it was read.
struct AliasList {
  const char *source;
  char *original;
  char *text;
  Narray *pairs;
} aliases = {nullptr, nullptr, nullptr, nullptr};

void ForgetAliases() {
  Free(aliases.original);
  Free(aliases.text);
  if (aliases.pairs != nullptr) NarrayFree(aliases.pairs);
  aliases = {nullptr, nullptr, nullptr, nullptr};
}

// Whether the list was built from what the option holds now. The pointer
// alone cannot tell: a caller may free its text and put a new one that lands
// at the same address, or refill the token it gave ParseLiteralOption.
bool AliasesAreCurrent(const char *source) {
  if (source != aliases.source) return false;
  return source == nullptr || strcmp(source, aliases.original) == 0;
}

// Pairs alias:target are separated by blanks. Runs of blanks, tabs and
// newlines all count as one separator, so that a list laid out with more
// than one blank loses no pair.
void BuildAliases(const char *source) {
  ForgetAliases();
  aliases.source = source;
  if (source == nullptr) return;
  aliases.original = Strdup(source);
  aliases.text = Strdup(source);
  aliases.pairs = NarrayMake(sizeof(AliasPair));
  char *pair = aliases.text;
  for (;;) {
    while (IsBlank(*pair)) pair++;
    char *colon = strchr(pair, ':');
    if (colon == nullptr) return;
    *colon = '\0';
    AliasPair entry = {pair, colon + 1};
    NarrayPushEnd(aliases.pairs, &entry);
    char *blank = colon + 1 + strcspn(colon + 1, " \t\n");
    if (*blank == '\0') return;
    *blank = '\0';
    pair = blank + 1;
  }
}

// The option name the token stands for: an alias's target, or the token.
const char *ResolveAlias(const char *token) {
  const char *source = GetStringOption(OPTION_OPTION_ALIASES);
  if (!AliasesAreCurrent(source)) BuildAliases(source);
  if (aliases.pairs == nullptr) return token;
  const AliasPair *pairs = static_cast<const AliasPair *>(aliases.pairs->data);
  for (uint32_t i = 0; i < aliases.pairs->count; i++) {
    if (MatchOptionName(token, pairs[i].alias, OPTION_MATCH_LOOSE)) return pairs[i].target;
  }
  return token;
}

// The first row after the placeholder row 0 whose name matches, or 0.
int32_t FindOption(const char *name) {
  for (int32_t index = 1; index < NUMBER_OF_OPTIONS; index++) {
    if (MatchOptionName(name, options_array[index].name, OPTION_MATCH_LOOSE)) return index;
  }
  return 0;
}

// ---- Values. Each conversion sets *word and returns true, or warns naming
// the token and returns false. `value` is null when the token has no '='.

struct BooleanWord {
  const char *word;
  OptionWord value;
};

// Tried in this order.
const BooleanWord kBooleanWords[] = {{"no", 0}, {"yes", 1}, {"false", 0}, {"true", 1}, {"n", 0},
                                     {"y", 1},  {"f", 0},   {"t", 1},     {"off", 0},  {"on", 1}};

bool ConvertBoolean(const char *token, const char *value, OptionWord *word) {
  if (value == nullptr || *value == '\0') {
    *word = 1;
    return true;
  }
  for (const BooleanWord &entry : kBooleanWords) {
    if (MatchOptionName(value, entry.word, OPTION_MATCH_LOOSE)) {
      *word = entry.value;
      return true;
    }
  }
  Warn("Option '%s' must be a boolean.", token);
  return false;
}

const char *const kMessagesChoices[] = {"first", "batch", "all"};

bool ConvertMessagesChoice(const char *token, const char *value, OptionWord *word) {
  if (value != nullptr && *value != '\0') {
    for (OptionWord i = 0; i < sizeof kMessagesChoices / sizeof kMessagesChoices[0]; i++) {
      if (MatchOptionName(value, kMessagesChoices[i], OPTION_MATCH_PREFIX)) {
        *word = i;
        return true;
      }
    }
  }
  Warn("Option '%s' must be one of '%s', '%s', or '%s'.", token, kMessagesChoices[0],
       kMessagesChoices[1], kMessagesChoices[2]);
  return false;
}

bool ConvertNumber(const char *token, const char *value, OptionWord *word) {
  if (value == nullptr || *value == '\0') {
    Warn("Option '%s' is missing a numeric value.", token);
    return false;
  }
  // strtol's range error is the saturation wanted here, not a failure to
  // leave in errno for a later report.
  int saved_errno = errno;
  char *rest;
  long number = strtol(value, &rest, 0);
  errno = saved_errno;
  if (*rest != '\0') {
    Warn("Option '%s' must have a numeric value.", token);
    return false;
  }
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  *word = static_cast<uint32_t>(static_cast<int32_t>(number));
  return true;
}

bool ConvertString(const char *token, const char *value, OptionWord *word) {
  if (value == nullptr) {
    Warn("Option '%s' is missing a string value.\n  Use '%s=' to set it to the empty string.",
         token, token);
    return false;
  }
  *word = *value == '\0' ? 0 : reinterpret_cast<OptionWord>(value);
  return true;
}

bool ConvertValue(int32_t index, const char *token, OptionWord *word) {
  const char *equals = strchr(token, '=');
  const char *value = equals == nullptr ? nullptr : equals + 1;
  int kind = OptionKindOf(index);
  switch (kind) {
    case OPTION_KIND_BOOL:
      return ConvertBoolean(token, value, word);
    case OPTION_KIND_INT:
    case OPTION_KIND_UINT:
    case OPTION_KIND_INT_ALIAS:
      if (index == OPTION_MESSAGES) return ConvertMessagesChoice(token, value, word);
      return ConvertNumber(token, value, word);
    case OPTION_KIND_STRING:
      return ConvertString(token, value, word);
  }
  Quit("Internal error: option '%s' has unknown option type %d.", token, kind);
}

}  // namespace

int MatchOptionName(const char *text, const char *name, OptionNameMatch mode) {
  if (text == nullptr || name == nullptr) return 0;
  while (*text != '\0' && *name != '\0') {
    if (*text == *name || FoldOptionNameChar(*text) == FoldOptionNameChar(*name)) {
      text++;
      name++;
    } else if (IsNameSeparator(*text)) {
      text++;
    } else if (IsNameSeparator(*name)) {
      name++;
    } else {
      return 0;
    }
  }
  if (mode == OPTION_MATCH_PREFIX) return 1;
  return (*text == '\0' || *text == '=') && *name == '\0';
}

void ParseOptionsString(const char *text) {
  ParseOptionsStringClaiming(text, nullptr, nullptr);
}

void ParseOptionsStringClaiming(const char *text, OptionTokenClaim claim, void *context) {
  if (text == nullptr) return;
  text = SkipBlanks(text);
  if (*text == '\0') return;
  size_t length = strlen(text);
  if (length > kLongestText) {
    Warn("Option string of %zu bytes is too long; ignored.", length);
    return;
  }
  if (!ArenaHasRoom(length + 1)) TakeArenaBlock(length + 1 + kSpareRoom);
  // Every token is copied before any is applied, so that quote warnings come
  // in text order while the tokens are applied from the last to the first.
  char *first = option_arena.cursor;
  while ((text = NextOptionToken(text, option_arena.cursor)) != nullptr) {
    option_arena.cursor += strlen(option_arena.cursor) + 1;
  }
  ApplyTokensBackwards(first, option_arena.cursor, TokenClaim{claim, context});
}

const char *NextOptionToken(const char *text, char *token) {
  if (text == nullptr) return nullptr;
  text = SkipBlanks(text);
  if (*text == '\0') return nullptr;
  return CopyToken(text, token);
}

int ParseLiteralOption(const char *token) {
  if (token == nullptr) return 0;
  int32_t index = FindOption(ResolveAlias(token));
  if (index == 0) return 0;
  if (BootstrapOptions && !(options_array[index].flags & OPTION_BOOTSTRAP_BIT)) return 1;
  OptionWord word;
  if (ConvertValue(index, token, &word)) {
    PutOption(index, word);
  } else {
    options_array[index].flags &= ~OPTION_EXPLICIT_BIT;
  }
  return 1;
}

const char *GetOptionsEnvironString(const char *name) {
  if (name == nullptr || *name == '\0' || environ == nullptr) return nullptr;
  size_t length = strlen(name);
  for (char **entry = environ; *entry != nullptr; entry++) {
    if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
      if ((*entry)[length + 1] != '\0') return *entry + length + 1;
    } else if (MatchOptionName(*entry, name, OPTION_MATCH_PREFIX)) {
      Warn(
          "Possible misspelled options environment variable ignored:\n (%s)\n The correct name is "
          "%s.",
          *entry, name);
    }
  }
  return nullptr;
}

void ClearOptions(void) {
  for (int32_t index = 1; index < NUMBER_OF_OPTIONS; index++) {
    options_array[index].flags &= ~OPTION_EXPLICIT_BIT;
  }
  option_arena.cursor = option_arena.start;
  option_arena.end = option_arena.start + option_arena.size;
  *option_arena.start = '\0';
  // OPTION_ALIASES reads null now; a text assigned later may sit where the
  // old one did, so the list must not be kept by its pointer.
  ForgetAliases();
}
