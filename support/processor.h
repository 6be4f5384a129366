/* The processor-specific operations under the crash report: the only code
 * that knows the host's registers, frame layout and signal context.
 *
 * Written for x86-64 and aarch64 Linux. Call chains come from the
 * frame-pointer chain, so they are complete only through code built with
 * -fno-omit-frame-pointer; every read of a frame goes through
 * ReadMemorySafely, so a broken chain ends the walk instead of faulting.
 *
 * A call chain is two parallel arrays: pcs[k] is a return address and
 * frames[k] the frame pointer of the function that contains it. Entry 0 is
 * where the caller of RecordCallChain returns to. The walk stops at a frame
 * pointer that is misaligned, does not lie above the previous one (within
 * 4 MiB of it), or whose frame record is unreadable; it then stores a zero
 * entry, unless all `max` entries were filled.
 *
 * The global-register record holds VELL_GLOBAL_REGS words named by
 * VellGlobalRegNames; each frame shows VELL_FRAME_WORDS stack words named by
 * VellFrameWordNames, word i lying at FrameWordAddress(frame, i). What was
 * chosen for each processor is described in processor.cc. */
#ifndef VELL_SUPPORT_PROCESSOR_H
#define VELL_SUPPORT_PROCESSOR_H

#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

#define VELL_GLOBAL_REGS 8
#define VELL_FRAME_WORDS 16

extern const char *const VellGlobalRegNames[VELL_GLOBAL_REGS];
extern const char *const VellFrameWordNames[VELL_FRAME_WORDS];

/* `frames` may be null; then only return addresses are recorded. */
void RecordCallChain(uintptr_t *pcs, uintptr_t *frames, int max);
/* Stores the caller's current values of the global registers. */
void RecordGlobalRegs(uintptr_t *record);
/* The return address of the function that calls it (0 if it cannot be read). */
uintptr_t GetReturnAddress(void);
/* Ends the process with `status` through the exit system call: no exit
 * handlers, no stdio flush. */
void ExitQuietly(int status) VELL_NORETURN;

/* Address of frame word `index` (0 to VELL_FRAME_WORDS - 1) of `frame`. */
uintptr_t FrameWordAddress(uintptr_t frame, int index);
/* The program counter, next program counter (0: the processor has none) and
 * stack pointer saved in a signal handler's machine context. */
void SignalContextState(const void *context, uintptr_t *pc, uintptr_t *npc, uintptr_t *sp);
/* The faulting data address the processor saved with the context (what a
 * fault's siginfo would carry in si_addr). */
uintptr_t SignalContextFaultAddress(const void *context);
/* The global registers as they were when the signal arrived. */
void SignalContextGlobalRegs(const void *context, uintptr_t *record);

VELL_END_DECLS

#endif
