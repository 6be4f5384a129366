#include "support/memory.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "options/reports.h"
#include "support/memory_seam.h"

VellAllocatorCalls vell_allocator_calls = {malloc, realloc, strdup};

// Start of the data segment, from which the data-size limit is counted.
extern "C" char __data_start[] __attribute__((weak));

namespace {

// Room left below the break before the data-size limit stops it growing. The
// host has no ulimit(UL_GMEMLIM); its equivalent is the start of the data
// segment plus the soft RLIMIT_DATA. Clamped into 32 bits rather than
// wrapped, so that the message never shows a small number for a large room.
uint32_t DataSpaceLeft(rlim_t soft_limit) {
  uintptr_t brk_now = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t data_start = reinterpret_cast<uintptr_t>(__data_start);
  if (soft_limit == RLIM_INFINITY || data_start == 0) return UINT32_MAX;
  uintptr_t max_brk = data_start + soft_limit;
  if (max_brk <= brk_now) return 0;
  uintptr_t left = max_brk - brk_now;
  return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}

}  // namespace

void MallocFailure(const char *text, uint32_t size) {
  struct rlimit limit;
  rlim_t soft = 0, hard = 0;
  if (getrlimit(RLIMIT_DATA, &limit) == 0) {
    soft = limit.rlim_cur;
    hard = limit.rlim_max;
  }
  uint32_t space_left = DataSpaceLeft(soft);
  if (errno == ENOMEM) {
    errno = 0;
    if (space_left <= size && soft != 0 && soft != hard) {
      Quit(
          "Memory allocation failed during a request for %u bytes.\n"
          "This is usually caused by exhausting the available swap space.\n"
          "This failure can also be caused by exceeding the data segment size limit.\n"
          "Space left in the data segment is %u bytes.\n%s\n",
          size, space_left, text);
    }
    Quit(
        "Memory allocation failed during a request for %u bytes.\n"
        "This is usually caused by exhausting the available swap space.\n%s\n",
        size, text);
  }
  Quit("Memory allocation failed with unknown error code %d during a request for %u bytes.\n%s\n",
       errno, size, text);
}

void *Malloc(uint32_t size) {
  void *block = vell_allocator_calls.malloc_call(size);
  if (block != nullptr) return block;
  if (size == 0) {
    block = vell_allocator_calls.malloc_call(1);
    if (block != nullptr) return block;
  }
  errno = ENOMEM;
  MallocFailure("Call to malloc failed.", size);
}

void *Realloc(void *pointer, uint32_t size) {
  void *block = vell_allocator_calls.realloc_call(pointer, size);
  if (block == nullptr && size == 0) {
    // realloc(p, 0) may free p and return null; hand back a live block.
    block = vell_allocator_calls.malloc_call(1);
  }
  if (block == nullptr) MallocFailure("Call to realloc failed.", size);
  return block;
}

void Free(void *pointer) {
  if (pointer != nullptr) free(pointer);
}

char *Strdup(const char *string) {
  if (string == nullptr) {
    InternalError("NULL passed to strdup.");
    string = "";
  }
  char *copy = vell_allocator_calls.strdup_call(string);
  if (copy == nullptr)
    MallocFailure("Call to strdup failed.", static_cast<uint32_t>(strlen(string) + 1));
  return copy;
}
