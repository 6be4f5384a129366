#include "support/memory.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "reports/reports.h"
#include "support/memory_seam.h"

VellAllocatorCalls vell_allocator_calls = {malloc, realloc, strdup};

// Start of the data segment, for hosts that do not report their data size.
extern "C" char __data_start[] __attribute__((weak));

namespace {

// The kernel's count of the process's data memory (VmData, in bytes), which
// is what RLIMIT_DATA limits here: the break's segment and the private
// writable mappings that large blocks come from. Read with plain system
// calls into a stack buffer, since memory has just run out. -1 if unknown.
int64_t DataSegmentSize() {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char status[4096];
  ssize_t got = read(fd, status, sizeof status - 1);
  close(fd);
  if (got <= 0) return -1;
  status[got] = '\0';
  const char *field = strstr(status, "\nVmData:");
  if (field == nullptr) return -1;
  char *end;
  long long kilobytes = strtoll(field + 8, &end, 10);
  return end == field + 8 || kilobytes < 0 ? -1 : kilobytes * 1024;
}

// Room left before the data-size limit stops the process's data growing. The
// host has no ulimit(UL_GMEMLIM); its equivalent is the soft RLIMIT_DATA less
// the data memory in use (where the host does not say, the limit counted from
// the start of the data segment less the break). Clamped into 32 bits rather
// than wrapped, so that the message never shows a small number for a large
// room.
uint32_t DataSpaceLeft(rlim_t soft_limit) {
  if (soft_limit == RLIM_INFINITY) return UINT32_MAX;
  int64_t in_use = DataSegmentSize();
  if (in_use < 0) {
    uintptr_t data_start = reinterpret_cast<uintptr_t>(__data_start);
    if (data_start == 0) return UINT32_MAX;
    in_use = static_cast<int64_t>(reinterpret_cast<uintptr_t>(sbrk(0)) - data_start);
  }
  if (static_cast<uint64_t>(in_use) >= soft_limit) return 0;
  uint64_t left = soft_limit - static_cast<uint64_t>(in_use);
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
