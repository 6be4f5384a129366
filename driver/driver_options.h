// The driver's own options: the option-name matcher, the handler that acts
// on a word or hands it on as an item of an options string, and the
// assembly of the command and build options strings.
#ifndef VELL_DRIVER_DRIVER_OPTIONS_H
#define VELL_DRIVER_DRIVER_OPTIONS_H

#include "driver/driver_state.h"
#include "support/vell_defs.h"

// The value of `option` inside `word` (pointing at the word's NUL when it has
// none), or null when the word is not that option. Upper-case letters in the
// word match the name's lower-case ones; "-" and "_" in the word that the
// name does not have are skipped.
const char *match_option(const char *word, const char *option);

// The option under which this product hands on its home: "-zelkor-home",
// "-tessvin-home", "-drumbalt-home", or "-home" for the others.
const char *ProductHomeOptionName(void);

// Appends the pieces, ended by a null pointer, to `options`, growing it.
void OptionsStringAppend(OptionsString *options, ...) VELL_SENTINEL;

// Appends `word` so that the option-string parser gives it back whole: bare,
// or in double quotes when `quoted` is set. A word that would not come back
// whole bare (empty, or holding a blank, tab, newline, quote or backslash)
// is quoted either way, and inside the quotes a '"' or '\' gets a backslash.
// An ordinary word thus reads as it always did.
void OptionsStringAppendWord(OptionsString *options, const char *word, bool quoted);

// An item: a blank, then the word as OptionsStringAppendWord writes it.
void OptionsStringAppendItem(OptionsString *options, const char *word, bool quoted);

// Applies one word; appends to `options` the words it hands on. Returns 1
// when the word was a preemptive option.
int handle_driver_option(OptionsString *options, const char *word);

// Hands each word of the variable's value to the handler with `options`;
// does nothing when the variable is unset or the name is null.
void handle_option_variable(const char *variable, OptionsString *options);

// Steps before the command line: the strings' variable names, the product
// option and the command-options variable.
void StartOptionsStrings(void);
// Steps after the command line: the product's, the family's and the build
// options variables into the build options string.
void ReadBuildOptionVariables(void);

#endif
