// Processor-specific half of the crash report, for x86-64 and aarch64 Linux.
//
// "Global registers": the processor has no register bank shared by all
// frames, so we print the registers most likely to hold the operands of a
// faulting instruction. In a crash report they come from the signal context
// (their values at the fault); RecordGlobalRegs gives the caller's values at
// the call, which matter most for the registers a call preserves.
//   x86-64:  %rax %rbx %rcx %rdx %rsi %rdi %rbp %rsp (the eight legacy
//            general registers; %rsp is the caller's stack pointer).
//   aarch64: x0 to x7 (the argument and result registers).
//
// Per-frame words: registers are not saved at fixed places in a frame, so a
// frame shows the sixteen stack words where a function keeps its saved
// registers and locals, named as the host's disassembler writes them.
//   x86-64:  the words just below the frame pointer, -0x8(%rbp) to
//            -0x80(%rbp).
//   aarch64: the words just above the frame record, [x29, #0x10] to
//            [x29, #0x88].
//
// Both processors keep a frame record {previous frame pointer, return
// address} at the frame pointer, so one walk serves both.
#include "support/processor.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "support/memory_probe.h"

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "support/processor.cc knows x86-64 and aarch64 only"
#endif

namespace {

// A frame record: what the frame pointer points at.
struct FrameRecord {
  uintptr_t previous_frame;
  uintptr_t return_address;
};

const uintptr_t kLowestFrame = 0x10000;
const uintptr_t kLargestFrame = 0x400000;
const uintptr_t kWord = sizeof(uintptr_t);

bool ReadFrameRecord(uintptr_t frame, FrameRecord *record) {
  return ReadMemorySafely(frame, record, sizeof *record) != 0;
}

bool IsPlausibleFrame(uintptr_t frame, uintptr_t lower, uintptr_t upper) {
  return frame % 8 == 0 && frame >= lower && frame < upper;
}

uintptr_t UpperBoundAbove(uintptr_t frame) {
  return frame + kLargestFrame < frame ? UINTPTR_MAX : frame + kLargestFrame;
}

}  // namespace

#if defined(__x86_64__)

const char *const VellGlobalRegNames[VELL_GLOBAL_REGS] = {
    "%rax", "%rbx", "%rcx", "%rdx", "%rsi", "%rdi", "%rbp", "%rsp",
};

const char *const VellFrameWordNames[VELL_FRAME_WORDS] = {
    "-0x8(%rbp)",  "-0x10(%rbp)", "-0x18(%rbp)", "-0x20(%rbp)", "-0x28(%rbp)", "-0x30(%rbp)",
    "-0x38(%rbp)", "-0x40(%rbp)", "-0x48(%rbp)", "-0x50(%rbp)", "-0x58(%rbp)", "-0x60(%rbp)",
    "-0x68(%rbp)", "-0x70(%rbp)", "-0x78(%rbp)", "-0x80(%rbp)",
};

uintptr_t FrameWordAddress(uintptr_t frame, int index) {
  return frame - kWord * static_cast<uintptr_t>(index + 1);
}

// Written without a prologue so that no register is touched before it is
// stored; the record's address arrives in %rdi.
asm(R"(
  .text
  .globl RecordGlobalRegs
  .type RecordGlobalRegs, @function
RecordGlobalRegs:
  .cfi_startproc
  movq %rax, 0(%rdi)
  movq %rbx, 8(%rdi)
  movq %rcx, 16(%rdi)
  movq %rdx, 24(%rdi)
  movq %rsi, 32(%rdi)
  movq %rdi, 40(%rdi)
  movq %rbp, 48(%rdi)
  leaq 8(%rsp), %rax
  movq %rax, 56(%rdi)
  ret
  .cfi_endproc
  .size RecordGlobalRegs, .-RecordGlobalRegs
)");

void ExitQuietly(int status) {
  for (;;) {
    asm volatile("syscall" : : "a"(SYS_exit_group), "D"(status) : "rcx", "r11", "memory");
  }
}

void SignalContextState(const void *context, uintptr_t *pc, uintptr_t *npc, uintptr_t *sp) {
  const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
  *pc = static_cast<uintptr_t>(machine.gregs[REG_RIP]);
  *npc = 0;
  *sp = static_cast<uintptr_t>(machine.gregs[REG_RSP]);
}

uintptr_t SignalContextFaultAddress(const void *context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_CR2]);
}

void SignalContextGlobalRegs(const void *context, uintptr_t *record) {
  static const int kSaved[VELL_GLOBAL_REGS] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX,
                                               REG_RSI, REG_RDI, REG_RBP, REG_RSP};
  const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
  for (int i = 0; i < VELL_GLOBAL_REGS; i++) {
    record[i] = static_cast<uintptr_t>(machine.gregs[kSaved[i]]);
  }
}

#else  // __aarch64__

const char *const VellGlobalRegNames[VELL_GLOBAL_REGS] = {
    "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7",
};

const char *const VellFrameWordNames[VELL_FRAME_WORDS] = {
    "[x29, #0x10]", "[x29, #0x18]", "[x29, #0x20]", "[x29, #0x28]", "[x29, #0x30]", "[x29, #0x38]",
    "[x29, #0x40]", "[x29, #0x48]", "[x29, #0x50]", "[x29, #0x58]", "[x29, #0x60]", "[x29, #0x68]",
    "[x29, #0x70]", "[x29, #0x78]", "[x29, #0x80]", "[x29, #0x88]",
};

uintptr_t FrameWordAddress(uintptr_t frame, int index) {
  return frame + sizeof(FrameRecord) + kWord * static_cast<uintptr_t>(index);
}

asm(R"(
  .text
  .globl RecordGlobalRegs
  .type RecordGlobalRegs, %function
RecordGlobalRegs:
  .cfi_startproc
  stp x0, x1, [x0]
  stp x2, x3, [x0, #16]
  stp x4, x5, [x0, #32]
  stp x6, x7, [x0, #48]
  ret
  .cfi_endproc
  .size RecordGlobalRegs, .-RecordGlobalRegs
)");

void ExitQuietly(int status) {
  for (;;) {
    register long number asm("x8") = SYS_exit_group;
    register long argument asm("x0") = status;
    asm volatile("svc #0" : "+r"(argument) : "r"(number) : "memory");
  }
}

void SignalContextState(const void *context, uintptr_t *pc, uintptr_t *npc, uintptr_t *sp) {
  const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
  *pc = static_cast<uintptr_t>(machine.pc);
  *npc = 0;
  *sp = static_cast<uintptr_t>(machine.sp);
}

uintptr_t SignalContextFaultAddress(const void *context) {
  return static_cast<uintptr_t>(
      static_cast<const ucontext_t *>(context)->uc_mcontext.fault_address);
}

void SignalContextGlobalRegs(const void *context, uintptr_t *record) {
  const mcontext_t &machine = static_cast<const ucontext_t *>(context)->uc_mcontext;
  for (int i = 0; i < VELL_GLOBAL_REGS; i++) record[i] = static_cast<uintptr_t>(machine.regs[i]);
}

#endif

// Kept out of line: the walk starts from this function's own frame.
__attribute__((noinline)) void RecordCallChain(uintptr_t *pcs, uintptr_t *frames, int max) {
  FrameRecord own, caller;
  int stored = 0;
  uintptr_t lower = kLowestFrame, upper = UINTPTR_MAX;
  if (ReadFrameRecord(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), &own) &&
      ReadFrameRecord(own.previous_frame, &caller)) {
    uintptr_t pc = caller.return_address, frame = caller.previous_frame;
    FrameRecord record;
    while (stored < max && IsPlausibleFrame(frame, lower, upper) &&
           ReadFrameRecord(frame, &record)) {
      pcs[stored] = pc;
      if (frames != nullptr) frames[stored] = frame;
      stored++;
      lower = frame;
      upper = UpperBoundAbove(frame);
      pc = record.return_address;
      frame = record.previous_frame;
    }
  }
  if (stored < max) {
    pcs[stored] = 0;
    if (frames != nullptr) frames[stored] = 0;
  }
}

__attribute__((noinline)) uintptr_t GetReturnAddress(void) {
  FrameRecord own, caller;
  if (!ReadFrameRecord(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), &own) ||
      !ReadFrameRecord(own.previous_frame, &caller)) {
    return 0;
  }
  return caller.return_address;
}
