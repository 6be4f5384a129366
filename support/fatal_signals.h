/* Fatal-signal handling and call chains.
 *
 * PrintCurrentStackChain prints the call chain of its caller to stderr, one
 * " #%d  pc=0x...;" line per frame; with a non-zero argument it adds the
 * registers of each frame. */
#ifndef VELL_SUPPORT_FATAL_SIGNALS_H
#define VELL_SUPPORT_FATAL_SIGNALS_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

void PrintCurrentStackChain(int with_registers);

VELL_END_DECLS

#endif
