// The kernel reports an unreadable source as EFAULT instead of raising a
// signal, so letting it do the copy is a probe that cannot fault. Reading from
// our own process is always permitted; where a sandbox forbids the call
// anyway, a pipe does the same job with plain write and read.
#include "support/memory_probe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Small enough to fit any pipe's buffer, so a write never blocks.
const size_t kPipeChunk = 4096;

bool CopyThroughPipe(uintptr_t address, char *buffer, size_t length) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  bool copied = true;
  for (size_t done = 0; copied && done < length;) {
    size_t chunk = length - done < kPipeChunk ? length - done : kPipeChunk;
    copied = write(ends[1], reinterpret_cast<const void *>(address + done), chunk) ==
                 static_cast<ssize_t>(chunk) &&
             read(ends[0], buffer + done, chunk) == static_cast<ssize_t>(chunk);
    done += chunk;
  }
  close(ends[0]);
  close(ends[1]);
  return copied;
}

bool CopyThroughKernel(uintptr_t address, void *buffer, size_t length) {
  struct iovec local = {buffer, length};
  struct iovec remote = {reinterpret_cast<void *>(address), length};
  ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (copied >= 0) return static_cast<size_t>(copied) == length;
  if (errno != ENOSYS && errno != EPERM) return false;
  return CopyThroughPipe(address, static_cast<char *>(buffer), length);
}

}  // namespace

int ReadMemorySafely(uintptr_t address, void *buffer, size_t length) {
  if (length == 0) return 1;
  if (address + length < address) return 0;
  int saved_errno = errno;
  bool readable = CopyThroughKernel(address, buffer, length);
  errno = saved_errno;
  return readable;
}
