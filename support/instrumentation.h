/* Hooks through which the memory checker's instrumentation talks to the
 * library.
 *
 * In an ordinary build both are constants: the program is never running
 * instrumented, and every buffer handed to a file write is taken as readable.
 * An instrumented build replaces them with the checker's own versions. */
#ifndef VELL_SUPPORT_INSTRUMENTATION_H
#define VELL_SUPPORT_INSTRUMENTATION_H

#include <stddef.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

/* 1 when this process runs under the memory checker's instrumentation; 0 here. */
int zelkor_is_running(void);

/* Called before a buffer is written to a file; returns 1 and does nothing here. */
int zelkor_assert_is_readable(const void *address, size_t length);

VELL_END_DECLS

#endif
