#include "support/fatal_signals.h"

#include <stdint.h>

#include "options/reports.h"

// Walks the frame-pointer chain of the caller. The crash report completes this
// with registers and the memory dump.
void PrintCurrentStackChain(int) {
  void **frame = static_cast<void **>(__builtin_frame_address(0));
  for (int i = 0; frame != nullptr && i < 101; i++) {
    void *pc = frame[1];
    if (pc == nullptr) break;
    Printf(" #%d  pc=0x%lx;\n", i, (unsigned long)(uintptr_t)pc);
    void **next = static_cast<void **>(*frame);
    if (next <= frame) break;
    frame = next;
  }
}
