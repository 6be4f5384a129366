/* The one way for a later stage of a product to run the real linker.
 *
 * CallLinker(product_id, is_fork, argv) runs the linker for the product whose
 * row in vell_products is product_id, with the writable, null-terminated
 * command line argv. argv[0] is overwritten with the linker's path (the
 * environment's VELL_LINKER, or "/usr/ccs/bin/ld" when that is unset or
 * empty); the other words are handed on unchanged.
 *
 * It runs only inside an environment the driver prepared (VELL_HOME set, to
 * any value) and only once per product along one chain of processes: it sets
 * LINKER_CALLED_<name>=1 and refuses to run where that is already set. When
 * VELL_COLLECT_OPTIONS is set, its value is appended to COLLECT_GCC_OPTIONS
 * after a blank. These environment changes last for the rest of the process
 * and pass to the linker; the assignments are never freed.
 *
 * With is_fork zero the linker replaces the process; CallLinker never
 * returns. With is_fork non-zero the linker runs as a child through ForkExec
 * and CallLinker returns its exit code in full, or 128 plus the signal number
 * for a linker ended by a signal, so that no failure reads as success.
 *
 * CALL_LINKER_DEBUG or DRIVER_DEBUG turn on a trace of the call and of the
 * environment it reads; VELL_IS_VERBOSE (or the trace) shows the command
 * being run. Every message goes straight to stderr, prefixed with the
 * product's display name, and every refusal or failure ends the process with
 * exit status 1: a product_id outside the table, an argv without words, an
 * unset VELL_HOME, the guard already set, or a linker that cannot be
 * executed in exec mode. ForkExec's own reports apply in fork mode. */
#ifndef VELL_SUPPORT_LINKER_CALL_H
#define VELL_SUPPORT_LINKER_CALL_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

int CallLinker(int product_id, int is_fork, char **argv);

VELL_END_DECLS

#endif
