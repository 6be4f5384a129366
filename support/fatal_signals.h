/* Fatal-signal handling and call chains.
 *
 * signame and sys_siglist name the host's signals 0 to 50 by their host
 * numbers; SignalName and SignalDescription read them, giving row 0's texts
 * for any number outside the tables.
 *
 * PrintCurrentStackChain prints the call chain of its caller to stderr, one
 * " #%d  pc=0x...;" line per frame; with a non-zero argument it adds the
 * registers of each frame. */
#ifndef VELL_SUPPORT_FATAL_SIGNALS_H
#define VELL_SUPPORT_FATAL_SIGNALS_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

extern const char *const signame[51];
extern const char *const sys_siglist[51];
const char *SignalName(int number);
const char *SignalDescription(int number);

void PrintCurrentStackChain(int with_registers);

VELL_END_DECLS

#endif
