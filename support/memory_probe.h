/* Reading memory that may not be there.
 *
 * ReadMemorySafely copies `length` bytes from `address` into `buffer` only
 * when every one of them can be read, and never faults doing so: unmapped
 * pages, guard pages and pages without read permission all count as
 * unreadable. The copy is made by the kernel, so instrumentation sees no
 * stray loads either. It returns 1 on success and 0 otherwise (the buffer's
 * contents are then unspecified); errno is left as it was. Usable from a
 * signal handler. */
#ifndef VELL_SUPPORT_MEMORY_PROBE_H
#define VELL_SUPPORT_MEMORY_PROBE_H

#include <stddef.h>
#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

int ReadMemorySafely(uintptr_t address, void *buffer, size_t length);

VELL_END_DECLS

#endif
