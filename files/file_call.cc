// The exported file operations: each calls its slot in the object's variant
// and turns a failure into the one report that names the file.
#include "files/file_call.h"

#include <errno.h>
#include <string.h>

#include "files/file_call_state.h"
#include "reports/reports.h"
#include "support/instrumentation.h"
#include "support/memory.h"
#include "support/seek_origin.h"

namespace {

// Forward moves up to this far read the bytes in between instead of seeking:
// the C library's seek costs a system call even inside its buffer, and a gap
// this short is mostly in that buffer already.
constexpr uint32_t kLongestSkipByReading = 4096;

unsigned long long Bytes(uint32_t size, uint32_t count) {
  return static_cast<unsigned long long>(size) * count;
}

}  // namespace

// Where a record's state and name lie in its block: the state right after
// the record, aligned for either variant, and no more: an archive has many.
size_t StateOffset() {
  constexpr size_t kAlign = alignof(FileCallStream) > alignof(FileCallSubfile)
                                ? alignof(FileCallStream)
                                : alignof(FileCallSubfile);
  return (sizeof(FileCall) + kAlign - 1) / kAlign * kAlign;
}

size_t FileCallFootprint(size_t state_size, const char *name) {
  return StateOffset() + state_size + strlen(name) + 1;
}

FileCall *MakeFileCall(const FileCallOps *ops, const char *name, size_t state_size, void *memory) {
  size_t footprint = FileCallFootprint(state_size, name);
  if (memory == nullptr) {
    if (footprint > UINT32_MAX) {
      errno = ENOMEM;  // beyond any 32-bit allocation
      MallocFailure("Call to malloc failed.", UINT32_MAX);
    }
    memory = Malloc(static_cast<uint32_t>(footprint));
  }
  char *block = static_cast<char *>(memory);
  size_t name_at = StateOffset() + state_size;
  memset(block + StateOffset(), 0, state_size);
  memcpy(block + name_at, name, footprint - name_at);
  FileCall *file = static_cast<FileCall *>(memory);
  file->ops = ops;
  file->name = block + name_at;
  file->state = block + StateOffset();
  return file;
}

void ReleaseFileCall(FileCall *file) {
  Free(file);
}

uint32_t RefuseRead(void *, uint32_t, uint32_t, FileCall *file) {
  Quit("File %s not opened for read.", file->name);
}

uint32_t RefuseWrite(const void *, uint32_t, uint32_t, FileCall *file) {
  Quit("File %s not opened for write.", file->name);
}

int MoveStream(FileCall *root, uint32_t position) {
  FileCallStream *state = StreamState(root);
  int64_t at = state->stream_at;
  if (at == position) return 0;
  if (root->ops == &stream_read_ops && at >= 0 && at < position &&
      position - at <= kLongestSkipByReading) {
    char gap[kLongestSkipByReading];
    size_t length = static_cast<size_t>(position - at);
    // Short only at the end of the file; the seek then also clears the end
    // indicator that the read set.
    if (fread(gap, 1, length, state->stream) == length) {
      state->stream_at = position;
      return 0;
    }
  }
  if (fseeko(state->stream, position, SEEK_SET) != 0) {
    state->stream_at = -1;
    return -1;
  }
  state->stream_at = position;
  return 0;
}

void NoteTransfer(FileCallStream *state, uint64_t bytes, bool exact) {
  if (!exact) {
    state->stream_at = -1;
    state->owner = nullptr;
  } else if (state->stream_at >= 0) {
    state->stream_at += static_cast<int64_t>(bytes);
  }
}

uint32_t ItemsWithin32Bits(uint32_t position, uint32_t size, uint32_t count) {
  if (size == 0) return count;
  uint64_t fit = (UINT32_MAX - static_cast<uint64_t>(position)) / size;
  return fit < count ? static_cast<uint32_t>(fit) : count;
}

int file_call_feof(FileCall *file) {
  return file->ops->feof(file);
}

uint32_t FreadCheck(void *buffer, uint32_t size, uint32_t count, FileCall *file) {
  return file->ops->fread(buffer, size, count, file);
}

uint32_t file_call_fread(void *buffer, uint32_t size, uint32_t count, FileCall *file) {
  uint32_t got = file->ops->fread(buffer, size, count, file);
  // A request for no bytes cannot fall short, whatever count the C library gives.
  if (got >= count || size == 0) return got;
  if (file->ops->feof(file)) {
    Quit(
        "Read only %llu bytes, out of %llu, from file %s.\n"
        "Attempt to read past end-of-file.",
        Bytes(size, got), Bytes(size, count), file->name);
  }
  Quit("Read only %llu bytes, out of %llu, from file %s.", Bytes(size, got), Bytes(size, count),
       file->name);
}

uint32_t file_call_fwrite(const void *buffer, uint32_t size, uint32_t count, FileCall *file) {
  zelkor_assert_is_readable(buffer, static_cast<size_t>(Bytes(size, count)));
  uint32_t written = file->ops->fwrite(buffer, size, count, file);
  if (written >= count || size == 0) return written;
  if (errno == ENOSPC) {
    Quit("Wrote only %llu bytes, out of %llu, into file %s.\nFile system may be full.",
         Bytes(size, written), Bytes(size, count), file->name);
  }
  Quit("Wrote only %llu bytes, out of %llu, into file %s.", Bytes(size, written),
       Bytes(size, count), file->name);
}

void file_call_fclose(FileCall *file) {
  if (file->ops->fclose(file) == 0) return;
  if (errno == ENOSPC) Quit("Close failed for file %s.\nFile system may be full.", file->name);
  Quit("Close failed for file %s.", file->name);
}

void file_call_fflush(FileCall *file) {
  if (file->ops->fflush(file) == 0) return;
  if (errno == ENOSPC) Quit("Write failed for file %s\nFile system may be full.", file->name);
  Quit("Write failed for file %s", file->name);
}

void file_call_fseek(FileCall *file, int32_t offset, int origin) {
  if (file->ops->fseek(file, offset, origin) == 0) return;
  // Offsets are 32-bit data: a negative displacement prints as its 32-bit pattern.
  Quit("Seek to offset %#lx (from %s) failed for file %s.\n",
       static_cast<unsigned long>(static_cast<uint32_t>(offset)), SeekOriginText(origin),
       file->name);
}

uint32_t file_call_ftell(FileCall *file) {
  int64_t position = file->ops->ftell(file);
  if (position == -1 && errno != 0) Quit("Ftell failed for file %s.\n", file->name);
  return static_cast<uint32_t>(position);
}

void file_call_fstat(FileCall *file, struct stat *status) {
  if (file->ops->fstat(file, status) != 0) Quit("Fstat failed for file %s.\n", file->name);
}

const void *file_call_mmap_block(FileCall *file, uint32_t offset, uint32_t length,
                                 uint32_t alignment) {
  const void *block = file->ops->mmap_block(file, offset, length, alignment);
  if (block != nullptr) return block;
  Quit("Attempt failed to memory-map file %s\n from %u for %u bytes, aligned %u.", file->name,
       offset, length, alignment);
}

uint32_t file_call_file_size(FileCall *file) {
  return file->ops->file_size(file);
}

void CopyFileCallBytes(FileCall *from, FileCall *to, uint32_t count) {
  char buffer[65536];
  while (count > 0) {
    uint32_t piece = count < sizeof buffer ? count : static_cast<uint32_t>(sizeof buffer);
    file_call_fread(buffer, 1, piece, from);
    file_call_fwrite(buffer, 1, piece, to);
    count -= piece;
  }
}

void SubfileRefused(FileCall *file, const char *name, uint32_t offset, uint32_t length) {
  Quit("Attempt failed to open %s sub-file of %s\n from %u for %u bytes.", name, file->name, offset,
       length);
}

FileCall *file_call_open_subfile(FileCall *file, const char *name, uint32_t offset,
                                 uint32_t length) {
  FileCall *subfile = file->ops->open_subfile(file, name, offset, length);
  if (subfile == nullptr) SubfileRefused(file, name, offset, length);
  return subfile;
}
