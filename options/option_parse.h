/* Option strings: turning users' text into assignments of the option table.
 *
 * ParseOptionsString splits a text such as
 *     -chain-length=10 -log-file='my log'
 * into tokens and applies each one. Blanks, tabs and newlines separate
 * tokens; '...' and "..." group text, blanks included, and are dropped; a
 * backslash (inside quotes too) takes the next character literally, and a
 * backslash that ends the text is kept. Tokens are applied from the last to
 * the first, so the first occurrence of an option in one text stays in force.
 * Each token should start with a hyphen, which is dropped.
 * ParseOptionsStringClaiming lets a program take some tokens itself (options
 * of its own that the table lacks) before the rest are applied, and
 * NextOptionToken is the tokenizer alone, for a caller that needs the words
 * as the parser reads them.
 *
 * ParseLiteralOption applies one token "name" or "name=value" (no leading
 * hyphen). The name may be an alias from the OPTION_ALIASES option (a list of
 * alias:target pairs separated by blanks); it is found by MatchOptionName
 * (loose). The value is converted by the row's kind: booleans take no value
 * or yes/no, true/false, y/n, t/f, on/off; numbers are read as strtol with
 * base 0 and saturate at the 32-bit limits (-1 gives all ones); the MESSAGES
 * row takes first, batch or all, or any prefix of them; a string takes the
 * text after "=", empty meaning null.
 *
 * Bad input never ends the process: an unknown name, a bad or missing value,
 * mismatched quotes, a missing hyphen and a misspelled option variable each
 * draw a warning through Warn, and an option whose value was bad reads its
 * default again, even when an earlier text had set it. A text too long for
 * a 32-bit arena block (4 GiB less 4097 bytes) is ignored with a warning.
 * While BootstrapOptions is on, rows without the bootstrap bit are
 * recognised and left alone. Only a row with an invalid kind (Quit) or
 * memory running out (Malloc) ends the process.
 *
 * Ownership: ParseOptionsString copies tokens into the option arena, a static
 * 4096-byte block followed, for a text that does not fit, by heap blocks
 * that are never freed; string values it sets point there and stay valid
 * until ClearOptions. ParseLiteralOption stores pointers into the caller's
 * token, which the caller keeps alive. GetOptionsEnvironString returns a
 * pointer into the process environment. */
#ifndef VELL_OPTIONS_OPTION_PARSE_H
#define VELL_OPTIONS_OPTION_PARSE_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef enum OptionNameMatch {
  /* The whole name: the text ends, or reaches an '=', where the name ends. */
  OPTION_MATCH_LOOSE,
  /* Either one runs out first, whatever is left of the other. */
  OPTION_MATCH_PREFIX
} OptionNameMatch;

/* Forgiving comparison of a user's text with a name, from the start of both:
 * characters are compared as FoldOptionNameChar gives them (so case and
 * underscore against hyphen do not matter), and a hyphen or underscore that
 * does not match is skipped, first in the text, else in the name. Under the
 * loose match, chain-length, CHAIN_LENGTH, chainlength, Chain_Length=6 and
 * -chain-length match CHAIN_LENGTH; chain-lengths and chain-length_ do not.
 * Returns 1 on a match, else 0 (also for a null argument). */
int MatchOptionName(const char *text, const char *name, OptionNameMatch mode);

/* Applies every token of the text (null or blank: nothing). The text is not
 * modified and need not outlive the call. */
void ParseOptionsString(const char *text);

/* A program's own say over the tokens of a text: called with each token as
 * it stands in the arena (leading hyphen included, valid until ClearOptions),
 * in the order they are applied, before it is applied. Returns non-zero when
 * the program takes the token itself: it is then neither applied nor
 * reported. */
typedef int (*OptionTokenClaim)(const char *token, void *context);

/* ParseOptionsString, offering each token to `claim` first (null: none). */
void ParseOptionsStringClaiming(const char *text, OptionTokenClaim claim, void *context);

/* The tokenizer of ParseOptionsString: copies the first token of `text`,
 * after its leading blanks, tabs and newlines, to `token` and terminates it.
 * `token` needs room for strlen(text) + 1 bytes. Returns the text after the
 * token and the one separator that ended it, or null (nothing copied) when
 * only separators are left or `text` is null. A quote left open draws the
 * mismatched-quotes warning; the token then runs to the end of the text. */
const char *NextOptionToken(const char *text, char *token);

/* Applies one token. Returns 1 when the name was recognised, even when its
 * value was bad or the row was left alone during bootstrap; 0 otherwise
 * (also for a null token). */
int ParseLiteralOption(const char *token);

/* The non-empty value of the environment variable `name`, or null. Entries
 * before it whose names begin, loosely, with `name` (other case, extra
 * hyphens or underscores, a suffix) are reported as possible misspellings. */
const char *GetOptionsEnvironString(const char *name);

/* Forgets every assignment (PutOption's included): every option reads its
 * default again, and the arena is reused from the start of its current block. */
void ClearOptions(void);

VELL_END_DECLS

#endif
