/* Inside the option parser: the option arena, where ParseOptionsString copies
 * tokens and where the string values it sets live. Not for callers of
 * option_parse.h; tests read it to check where tokens go.
 *
 * The first block is a static, zero-filled 4096-byte array. A text of L bytes
 * (after its leading blanks) that does not fit before `end` with its
 * terminator gets a new heap block of L + 4097 bytes, which becomes the
 * current one; earlier blocks stay allocated, since values may point into
 * them. All tokens of one text fit in the block chosen for it: each token
 * with its terminator takes no more bytes than the text it consumed with its
 * separator, so the tokens of L bytes of text take at most L + 1. */
#ifndef VELL_OPTIONS_OPTION_PARSE_STATE_H
#define VELL_OPTIONS_OPTION_PARSE_STATE_H

#include <stddef.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct OptionArena {
  char *start;  /* first byte of the current block */
  size_t size;  /* bytes in the current block */
  char *cursor; /* where the next token goes */
  char *end;    /* start + size */
} OptionArena;

extern OptionArena option_arena;

VELL_END_DECLS

#endif
