// The crash report and the call-chain printers. Everything here is portable;
// what depends on the processor lives in processor.cc, and every read of
// memory that may not be there goes through ReadMemorySafely.
#include "support/fatal_signals.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "reports/reports.h"
#include "reports/stderr_routing.h"
#include "support/cleanup.h"
#include "support/memory_probe.h"
#include "support/processor.h"

namespace {

// How many bytes a register's value is looked at as an address.
const size_t kPeekLength = 25;
const int kAddressDigits = 2 * sizeof(uintptr_t);
const int kValuesPerLine = 4;

// Set on the first entry into the report, never cleared.
volatile sig_atomic_t inside_handler = 0;

const int kFatalSignals[] = {
    SIGHUP, SIGQUIT, SIGILL,  SIGABRT,
#ifdef SIGEMT
    SIGEMT,
#endif
    SIGFPE, SIGBUS,  SIGSEGV, SIGSYS,
};

const char *OrEmpty(const char *text) {
  return text != nullptr ? text : "";
}

// Letters, digits, punctuation and the blank; nothing above 0x7e.
bool IsPrintable(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7f;
}

// "name = 0x...", then, when the value is the address of readable memory,
// the word stored there (for a 4-aligned value) and the text stored there
// (when it is printable up to its end or for kPeekLength bytes).
void PrintNamedValue(const char *name, uintptr_t value) {
  Printf("%s = 0x%lx", name, static_cast<unsigned long>(value));
  unsigned char bytes[kPeekLength];
  if (!ReadMemorySafely(value, bytes, sizeof bytes)) return;
  if (value % 4 == 0) {
    uintptr_t word;
    memcpy(&word, bytes, sizeof word);
    Printf(" [0x%lx]", static_cast<unsigned long>(word));
  }
  size_t length = 0;
  for (; length < sizeof bytes && bytes[length] != 0; length++) {
    if (!IsPrintable(bytes[length])) return;
  }
  Printf(" \"%.*s\"%s", static_cast<int>(length), reinterpret_cast<const char *>(bytes),
         length == sizeof bytes ? "..." : "");
}

// Starts value `index` of a list: ", " between values and a new indented
// line after every fourth.
void PrintSeparator(int index) {
  if (index == 0) return;
  Printf(", ");
  if (index % kValuesPerLine == 0) Printf("\n\t");
}

void PrintGlobals(const uintptr_t *globals) {
  Printf("Globals: ");
  for (int i = 0; i < VELL_GLOBAL_REGS; i++) {
    PrintSeparator(i);
    PrintNamedValue(VellGlobalRegNames[i], globals[i]);
  }
  Printf("\n");
}

void PrintFrameWords(uintptr_t frame) {
  Printf("\t(");
  for (int i = 0; i < VELL_FRAME_WORDS; i++) {
    PrintSeparator(i);
    uintptr_t word;
    if (ReadMemorySafely(FrameWordAddress(frame, i), &word, sizeof word)) {
      PrintNamedValue(VellFrameWordNames[i], word);
    } else {
      Printf("%s = (unreadable)", VellFrameWordNames[i]);
    }
  }
  Printf(")\n");
}

void PrintMemoryWord(uintptr_t address) {
  Printf("\t0x%.*lx: ", kAddressDigits, static_cast<unsigned long>(address));
  unsigned char bytes[4];
  if (!ReadMemorySafely(address, bytes, sizeof bytes)) {
    Printf("(unreadable)\n");
    return;
  }
  uint32_t word;
  memcpy(&word, bytes, sizeof word);
  Printf("%.8x ", word);
  for (unsigned char byte : bytes) Printf("%c", IsPrintable(byte) ? byte : '.');
  Printf("\n");
}

// The handlers' flags. On x86-64 the kernel hands every handler the machine
// context, so the handler needs no SA_SIGINFO to report the state at the
// fault; on aarch64 it hands over the context only with SA_SIGINFO. Either
// way the report is told it has no signal information, as without the flag.
#if defined(__x86_64__)
constexpr int kFatalHandlerFlags = SA_NODEFER;
#else
constexpr int kFatalHandlerFlags = SA_NODEFER | SA_SIGINFO;
#endif

void FatalSignalEntry(int signal, siginfo_t *, void *context) {
  VellFatalSignalMessage(signal, nullptr, context);
}

void PrintSignalLines(int signal, const siginfo_t *info, const void *context,
                      uintptr_t fault_address) {
  Printf("%s %s got signal %d (%s - %s)\n",
         ProgramProductName != nullptr ? ProgramProductName : "PANIC:",
         OrEmpty(ProgramVersionString), signal, SignalName(signal), SignalDescription(signal));
  uintptr_t pc = 0, npc = 0, sp = 0;
  if (context != nullptr) SignalContextState(context, &pc, &npc, &sp);
  Printf(" sigcode=%d; pc=0x%lx; npc=0x%lx; sp=0x%lx; addr=0x%lx\n",
         info != nullptr ? info->si_code : 0, static_cast<unsigned long>(pc),
         static_cast<unsigned long>(npc), static_cast<unsigned long>(sp),
         static_cast<unsigned long>(fault_address));
  Printf("Please let Tarvenic know by sending this output to %s.\n Thank you.\n",
         OrEmpty(SupportAddress));
}

}  // namespace

VellSignalHandler Signal(int signal, VellSignalHandler handler) {
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  // Through void (*)(void), the type that stands for "some function".
  using AnyFunction = void (*)(void);
  if (sigaction(signal, &action, &previous) != 0) {
    return reinterpret_cast<VellSignalHandler>(reinterpret_cast<AnyFunction>(SIG_ERR));
  }
  if (previous.sa_flags & SA_SIGINFO) return previous.sa_sigaction;
  return reinterpret_cast<VellSignalHandler>(reinterpret_cast<AnyFunction>(previous.sa_handler));
}

void SetupFatalSignalHandlers(void) {
  struct sigaction action = {};
  action.sa_sigaction = FatalSignalEntry;
  // SA_NODEFER: a fault inside the report must re-enter the handler, which
  // then ends the process with status 1; Linux kills a process outright when
  // a fault signal arrives while it is blocked.
  action.sa_flags = kFatalHandlerFlags;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Kept out of line so that the recorded chain starts at the interrupted code.
__attribute__((noinline)) void VellFatalSignalMessage(int signal, siginfo_t *info, void *context) {
  if (inside_handler) _exit(1);
  inside_handler = 1;
  // A handler installed without SA_NODEFER runs with its signal blocked, and
  // Linux kills a process whose blocked fault recurs: let a second fault in,
  // so that it ends the process with status 1 as above.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  uintptr_t fault_address = info != nullptr      ? reinterpret_cast<uintptr_t>(info->si_addr)
                            : context != nullptr ? SignalContextFaultAddress(context)
                                                 : 0;
  uintptr_t globals[VELL_GLOBAL_REGS];
  RecordGlobalRegs(globals);
  if (context != nullptr) SignalContextGlobalRegs(context, globals);
  SetAsyncCleanup();
  SetPCPrintfFiltering(1);
  PrintSignalLines(signal, info, context, fault_address);
  uintptr_t pcs[VELL_CALL_CHAIN_CAPACITY], frames[VELL_CALL_CHAIN_CAPACITY];
  RecordCallChain(pcs, frames, VELL_CALL_CHAIN_CAPACITY);
  PrintStackChain(globals, pcs, frames, VELL_CALL_CHAIN_CAPACITY);
  SetPCPrintfFiltering(0);
  DumpMemoryContents(fault_address - 64, 128);
  VellPrintFatalSignalText();
  exit(1);
}

void PrintStackChain(const uintptr_t *globals, const uintptr_t *pcs, const uintptr_t *frames,
                     int max) {
  if (globals != nullptr) PrintGlobals(globals);
  for (int k = 0; k < max; k++) {
    if (pcs[k] == 0 || (frames != nullptr && frames[k] == 0)) break;
    Printf(" #%d  pc=0x%lx;\n", k, static_cast<unsigned long>(pcs[k]));
    if (frames != nullptr) PrintFrameWords(frames[k]);
  }
  Flushf();
}

// Kept out of line: the chain it prints starts where it returns to.
__attribute__((noinline)) void PrintCurrentStackChain(int with_registers) {
  bool registers = (with_registers & 0xff) != 0;
  uintptr_t globals[VELL_GLOBAL_REGS];
  uintptr_t pcs[VELL_CALL_CHAIN_CAPACITY], frames[VELL_CALL_CHAIN_CAPACITY];
  if (registers) RecordGlobalRegs(globals);
  RecordCallChain(pcs, frames, VELL_CALL_CHAIN_CAPACITY);
  SetPCPrintfFiltering(1);
  PrintStackChain(registers ? globals : nullptr, pcs, registers ? frames : nullptr,
                  VELL_CALL_CHAIN_CAPACITY);
  SetPCPrintfFiltering(0);
}

void DumpMemoryContents(uintptr_t start, size_t length) {
  uintptr_t first = start & ~uintptr_t{3};
  uintptr_t end = (start + length) & ~uintptr_t{3};
  Printf("memory contents from 0x%lx to 0x%lx:\n", static_cast<unsigned long>(first),
         static_cast<unsigned long>(end));
  for (uintptr_t address = first; address < end; address += 4) PrintMemoryWord(address);
}
