/*
 * Gathers the driver's options from environment variables and the command line into OptionsString
 * buffers that later become environment assignments. StartOptionsStrings resets the strings to
 * "NAME=" heads and reads the command options variable. Each word then passes through
 * handle_driver_option, which sets shared flags, records preemptive options, the home, the linker
 * and the automount prefix, and appends most words as blank-separated items.
 * ReadBuildOptionVariables comes last. Each append grows its buffer by doubling.
 */
#include "driver/driver_options.h"

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/driver_paths.h"
#include "driver/driver_state.h"
#include "support/memory.h"
#include "support/path_utils.h"
#include "support/safe_stdio.h"

const char *match_option(const char *word, const char *option) {
  while (*word != '\0' && *option != '\0') {
    // In ASCII an upper-case letter plus 0x20 is its lower-case form, so 'D' (0x44) matches 'd'
    // (0x64).
    if (*word == *option || *word + 0x20 == *option) {
      word++;
      option++;
    } else if (*word == '-' || *word == '_') {
      word++;
    } else {
      return nullptr;
    }
  }
  // A word shorter than the name fails ("-vi" is not "-view"), and so does a longer one
  // ("-viewer"), while "-view=f" yields "f".
  if (*option != '\0') return nullptr;
  if (*word == '=') return word + 1;
  if (*word == '\0') return word;
  return nullptr;
}

namespace {

const char *const kPreemptiveOptions[] = {"-usage",   "-help",         "-version",
                                          "-options", "-printhomedir", "-merge",
                                          "-extract", "-optimize",     "-export"};

// The value of the word as a home option of this product, or null.
const char *MatchHomeOption(const char *word) {
  const char *value = match_option(word, "-home");
  // Product ids up to 2 also accept their own home option's name.
  if (value == nullptr && product_id <= 2) value = match_option(word, ProductHomeOptionName());
  return value;
}

bool QuotingWanted() {
  const char *quotify = getenv("DRIVER_QUOTIFY");
  if (quotify != nullptr) {
    // atoi's value, without its undefined behaviour beyond the int range.
    long value = strtol(quotify, nullptr, 10);
    value = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value;
    // Only the low eight bits count, so "256" gives 256 & 0xFF = 0 and turns quoting off.
    return (value & 0xFF) != 0;
  }
  // Without DRIVER_QUOTIFY, every product but 3 quotes its handed-on words.
  return product_id != 3;
}

// Whether the parser would split, drop or change the word written bare.
bool NeedsQuotes(const char *word) {
  return *word == '\0' || strpbrk(word, " \t\n\"'\\") != nullptr;
}

// Makes room for `more` characters and the terminating NUL.
void Reserve(OptionsString *options, size_t more) {
  size_t needed = static_cast<size_t>(options->length) + more + 1;
  if (needed <= options->capacity) return;
  // Starts at 256 and doubles. For example, an empty string needing 301 bytes grows 256 → 512.
  size_t capacity = options->capacity > 0 ? options->capacity : 256;
  while (capacity < needed) capacity *= 2;
  // The environment the values come from is far smaller than this.
  if (capacity > UINT32_MAX) {
    fprintf(stderr, "%s: the options string grows beyond 4 GiB.\n", invoked_name);
    exit(1);
  }
  options->text = static_cast<char *>(Realloc(options->text, static_cast<uint32_t>(capacity)));
  options->capacity = static_cast<uint32_t>(capacity);
}

void SetPreemptive(const char *word) {
  Strcpyn(preemptive_option, word, kPathBufferSize);
}

}  // namespace

const char *ProductHomeOptionName(void) {
  return VellProductHomeOption(product_id);
}

void OptionsStringAppend(OptionsString *options, ...) {
  va_list pieces;
  va_start(pieces, options);
  for (const char *piece; (piece = va_arg(pieces, const char *)) != nullptr;) {
    size_t length = strlen(piece);
    Reserve(options, length);
    // Copies the NUL too, so the text stays terminated after each piece, while length never counts
    // the NUL.
    memcpy(options->text + options->length, piece, length + 1);
    options->length += static_cast<uint32_t>(length);
  }
  va_end(pieces);
}

void OptionsStringAppendWord(OptionsString *options, const char *word, bool quoted) {
  if (!quoted && !NeedsQuotes(word)) {
    OptionsStringAppend(options, word, (char *)nullptr);
    return;
  }
  // The worst case escapes every character and adds two quotes. Reserve adds the NUL byte. For
  // example, a"b becomes "a\"b", 6 characters.
  Reserve(options, 2 * strlen(word) + 2);
  char *out = options->text + options->length;
  *out++ = '"';
  for (const char *c = word; *c != '\0'; c++) {
    if (*c == '"' || *c == '\\') *out++ = '\\';
    *out++ = *c;
  }
  *out++ = '"';
  *out = '\0';
  options->length = static_cast<uint32_t>(out - options->text);
}

void OptionsStringAppendItem(OptionsString *options, const char *word, bool quoted) {
  OptionsStringAppend(options, " ", (char *)nullptr);
  OptionsStringAppendWord(options, word, quoted);
}

int handle_driver_option(OptionsString *options, const char *word) {
  const char *value;
  // A bare "-v" (or "-v=x") is rewritten so that it sets is_verbose below and is handed on as
  // "-verbose".
  if (match_option(word, "-v") != nullptr) word = "-verbose";
  if (match_option(word, "-verbose") != nullptr) is_verbose = 1;
  if (match_option(word, "-debug") != nullptr) is_debug = 1;

  if ((value = match_option(word, "-zelkored")) != nullptr ||
      (value = match_option(word, "-zelkord")) != nullptr) {
    // True for a bare word or a value starting with lower-case 't' or 'y'. "-zelkored=no" and
    // "-zelkored=T" both give false. The word is not handed on.
    is_zelkored = *value == '\0' || *value == 't' || *value == 'y';
    return 0;
  }
  if (match_option(word, "-ptraced") != nullptr) {
    is_ptraced = 1;
    return 0;
  }
  // Checked before the preemptive list. Each preemptive word overwrites preemptive_option, so the
  // last one seen is kept, and none is appended.
  if (match_option(word, "-view") != nullptr) {
    invoke_viewer = 1;
    look_for_viewfile = 1;
    SetPreemptive(word);
    return 1;
  }
  for (const char *option : kPreemptiveOptions) {
    if (match_option(word, option) != nullptr) {
      SetPreemptive(word);
      return 1;
    }
  }
  if ((value = MatchHomeOption(word)) != nullptr) {
    // Only the first home option counts. Later ones are dropped without notice. The kept one is
    // handed on under the product's own option name, always quoted.
    if (explicit_home == nullptr) {
      explicit_home = Strdup(value);
      char *item = StrdupVa(ProductHomeOptionName(), "=", value, (char *)nullptr);
      OptionsStringAppendItem(options, item, true);
      Free(item);
    }
    return 0;
  }
  // The first -linker and the first -automountprefix are recorded, but every such word is still
  // handed on below.
  if ((value = match_option(word, "-linker")) != nullptr && real_linker[0] == '\0') {
    RequireWholePath(value, "linker", value);
    Strcpyn(real_linker, value, kPathBufferSize);
  }
  if ((value = match_option(word, "-automountprefix")) != nullptr && automount_prefix == nullptr) {
    automount_prefix = Strdup(value);
  }
  OptionsStringAppendItem(options, word, QuotingWanted());
  return 0;
}

void handle_option_variable(const char *variable, OptionsString *options) {
  if (variable == nullptr) return;
  const char *value = getenv(variable);
  if (value == nullptr) return;
  size_t length = strlen(value);
  // TokenizeString takes an int size; a value beyond that is not a word list
  // any shell could have set, so it is taken only up to what fits.
  int size = length + 1 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length + 1);
  char *token = static_cast<char *>(Malloc(static_cast<uint32_t>(size)));
  // The token buffer holds the whole value, so any single word fits in it. The loop ends when
  // TokenizeString returns null.
  for (const char *rest = value; (rest = TokenizeString(rest, token, size)) != nullptr;) {
    handle_driver_option(options, token);
  }
  Free(token);
}

namespace {

void StartAssignment(OptionsString *options, const char *variable) {
  options->length = 0;
  OptionsStringAppend(options, variable, "=", (char *)nullptr);
}

}  // namespace

void StartOptionsStrings(void) {
  // A product without both variable names gets one shared string: build_options_string then points
  // at the command string, and every option lands in the single assignment named options_var.
  if (proj->command_options_var != nullptr && proj->build_options_var != nullptr) {
    StartAssignment(command_options_string, proj->command_options_var);
    StartAssignment(build_options_string, proj->build_options_var);
  } else {
    build_options_string = command_options_string;
    StartAssignment(command_options_string, proj->options_var);
  }
  if (proj->product_option != nullptr) {
    // The product option goes in raw, unquoted.
    OptionsStringAppend(command_options_string, " ", proj->product_option, (char *)nullptr);
  }
  handle_option_variable(proj->command_options_var, command_options_string);
}

void ReadBuildOptionVariables(void) {
  // The product's variable, then VELLOPTIONS (except for product 3), then the build variable. A
  // home or linker set earlier, on the command line included, is not replaced by these.
  handle_option_variable(proj->options_var, build_options_string);
  if (product_id != 3) handle_option_variable("VELLOPTIONS", build_options_string);
  handle_option_variable(proj->build_options_var, build_options_string);
}
