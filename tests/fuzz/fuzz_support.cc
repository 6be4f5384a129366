/*
 * Lets a harness run library code that may call exit and come back from it. While RunCatchingExit
 * runs its body, catching_exit is set, so the wrapped exit jumps back to the setjmp point instead
 * of ending the process. Standard error is sent into the fixed buffer captured meanwhile, and
 * ExpectReport then judges that text. MemoryFile hands the library a file object over an anonymous
 * in-memory descriptor.
 */
#include "fuzz_support.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "files/file_call_state.h"

namespace {

// exit_target is valid only while RunCatchingExit is on the stack; catching_exit marks exactly
// that window.
jmp_buf exit_target;
bool catching_exit = false;

// Large enough for any one report of the library; a longer one is cut, which
// ExpectReport then refuses.
char captured[8192];

// write may take only part of the bytes, so this loops; an error or a zero-byte write aborts
// rather than spinning.
void WriteAll(int descriptor, const uint8_t *data, size_t size) {
  while (size > 0) {
    ssize_t written = write(descriptor, data, size);
    if (written <= 0) abort();
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  // Outside RunCatchingExit the flag is false, and exit goes on to the real one that the --wrap
  // link provides.
  if (catching_exit) longjmp(exit_target, 1);
  __real_exit(status);
}

bool RunCatchingExit(void (*body)(void *), void *argument, const char **report) {
  memset(captured, 0, sizeof captured);
  FILE *real_stderr = stderr;
  // One byte is held back, so captured keeps a final NUL even when the stream fills.
  FILE *capture = fmemopen(captured, sizeof captured - 1, "w");
  if (capture == nullptr) abort();
  // Unbuffered, so text printed just before an exit is already in captured when the longjmp skips
  // any flush.
  setvbuf(capture, nullptr, _IONBF, 0);
  stderr = capture;
  catching_exit = true;
  // setjmp gives 0 on the first pass and 1 when __wrap_exit jumps back, making returned false.
  bool returned = setjmp(exit_target) == 0;
  if (returned) body(argument);
  catching_exit = false;
  stderr = real_stderr;
  fclose(capture);
  *report = captured;
  return returned;
}

void ExpectReport(const char *report, const char *const *prefixes) {
  const char kSeverity[] = "Error: ";
  size_t length = strlen(report);
  // The text may hold newlines of its own, taken from the input.
  bool ended = length > 0 && report[length - 1] == '\n' && length < sizeof captured - 1;
  if (ended && strncmp(report, kSeverity, strlen(kSeverity)) == 0) {
    const char *text = report + strlen(kSeverity);
    for (const char *const *prefix = prefixes; *prefix != nullptr; prefix++) {
      if (strncmp(text, *prefix, strlen(*prefix)) == 0) return;
    }
  }
  fprintf(stderr, "Unexpected exit; the report was:\n%s\n", report);
  abort();
}

FileCall *MemoryFile(const uint8_t *data, size_t size, const char *name) {
  int descriptor = memfd_create(name, 0);
  if (descriptor < 0) abort();
  WriteAll(descriptor, data, size);
  if (lseek(descriptor, 0, SEEK_SET) != 0) abort();
  return OpenFileFd(descriptor, name, "r");
}

void FreeStrayMappedBlocks() {
  while (all_allocated_blocks != nullptr) file_call_free_mmap_block(all_allocated_blocks->address);
}
