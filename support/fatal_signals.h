/* Fatal-signal handling, the crash report and call chains.
 *
 * signame and sys_siglist name the host's signals 0 to 50 by their host
 * numbers; SignalName and SignalDescription read them, giving row 0's texts
 * for any number outside the tables.
 *
 * SetupFatalSignalHandlers makes hang-up, quit, illegal instruction, abort,
 * arithmetic exception, bus error, segmentation fault and bad system call
 * (and emulation trap where the host has it) produce the crash report, and
 * ignores broken pipes. The report (VellFatalSignalMessage) goes to stderr
 * through Printf: the signal, the machine state, a plea to send the output to
 * SupportAddress, the call chain with registers, the memory around the fault
 * and the texts registered with VellRegisterFatalSignalText; then exit(1)
 * runs the clean-ups, which see IsAsyncCleanup() == 1. A second fatal signal
 * while the report is being written ends the process with status 1 at once.
 * Installed this way the handler gets no signal information, so the signal
 * code reads 0; the machine state and the fault address come from the
 * machine context. A handler installed through Signal gets both.
 *
 * The printers never fault: every memory read they make for the report goes
 * through ReadMemorySafely, and unreadable memory is shown as such. Addresses
 * print at full pointer width. Chain arrays are those of RecordCallChain
 * (support/processor.h). */
#ifndef VELL_SUPPORT_FATAL_SIGNALS_H
#define VELL_SUPPORT_FATAL_SIGNALS_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

extern const char *const signame[51];
extern const char *const sys_siglist[51];
const char *SignalName(int number);
const char *SignalDescription(int number);

/* The capacity of the chains that the report and PrintCurrentStackChain print. */
#define VELL_CALL_CHAIN_CAPACITY 101

typedef void (*VellSignalHandler)(int signal, siginfo_t *info, void *context);

/* Installs `handler` with SA_SIGINFO and an empty mask. Returns the previous
 * handler (SIG_DFL and SIG_IGN come back cast to the handler type), or
 * SIG_ERR cast likewise when the system refuses. */
VellSignalHandler Signal(int signal, VellSignalHandler handler);
void SetupFatalSignalHandlers(void);

/* The crash report; `info` and `context` may be null. Never returns. */
void VellFatalSignalMessage(int signal, siginfo_t *info, void *context) VELL_NORETURN;

/* Prints the global registers (when `globals` is not null), then one line per
 * chain entry up to the first zero pc (or zero frame, when `frames` is given)
 * or `max` entries, each followed by its frame's words when `frames` is
 * given. */
void PrintStackChain(const uintptr_t *globals, const uintptr_t *pcs, const uintptr_t *frames,
                     int max);
/* Prints the chain of its caller; only the low byte of `with_registers`
 * counts, and a non-zero one adds the global registers and frame words. */
void PrintCurrentStackChain(int with_registers);
/* Prints the 32-bit words from `start` to `start` + `length` (both rounded
 * down to a multiple of 4), each in hex and as characters. */
void DumpMemoryContents(uintptr_t start, size_t length);

VELL_END_DECLS

#endif
