/* Checked allocation.
 *
 * Malloc, Realloc and Strdup never return null: a failed request is explained
 * (swap exhausted, data-segment limit reached, or an unexpected error code)
 * and ends the process through Quit with exit status 1. Blocks belong to the
 * caller and are given back with Free (or free). Malloc(0) yields a valid,
 * distinct, freeable pointer. Sizes are 32-bit byte counts. */
#ifndef VELL_SUPPORT_MEMORY_H
#define VELL_SUPPORT_MEMORY_H

#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

void *Malloc(uint32_t size);
void *Realloc(void *pointer, uint32_t size);
void Free(void *pointer);
/* A null argument is an internal error; in best-effort mode, where that error
 * returns, the result is a new empty string. */
char *Strdup(const char *string);
/* Explains a failed request of `size` bytes made by the call described in
 * `text`, and ends the process. */
void MallocFailure(const char *text, uint32_t size) VELL_NORETURN;

VELL_END_DECLS

#endif
