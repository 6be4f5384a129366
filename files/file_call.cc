// The exported file operations: each calls its slot in the object's variant
// and turns a failure into the one report that names the file.
#include "files/file_call.h"

#include <errno.h>

#include "files/file_call_state.h"
#include "reports/reports.h"
#include "support/instrumentation.h"
#include "support/memory.h"
#include "support/seek_origin.h"

namespace {

unsigned long long Bytes(uint32_t size, uint32_t count) {
  return static_cast<unsigned long long>(size) * count;
}

}  // namespace

FileCall *MakeFileCall(const FileCallOps *ops, const char *name, void *state) {
  FileCall *file = static_cast<FileCall *>(Malloc(sizeof(FileCall)));
  file->ops = ops;
  file->name = Strdup(name);
  file->state = state;
  return file;
}

void ReleaseFileCall(FileCall *file) {
  Free(file->state);
  Free(file->name);
  Free(file);
}

uint32_t RefuseRead(void *, uint32_t, uint32_t, FileCall *file) {
  Quit("File %s not opened for read.", file->name);
}

uint32_t RefuseWrite(const void *, uint32_t, uint32_t, FileCall *file) {
  Quit("File %s not opened for write.", file->name);
}

int MoveStream(FILE *stream, uint32_t position) {
  if (ftello(stream) == static_cast<off_t>(position)) return 0;
  return fseeko(stream, position, SEEK_SET);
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

FileCall *file_call_open_subfile(FileCall *file, const char *name, uint32_t offset,
                                 uint32_t length) {
  FileCall *subfile = file->ops->open_subfile(file, name, offset, length);
  if (subfile != nullptr) return subfile;
  Quit("Attempt failed to open %s sub-file of %s\n from %u for %u bytes.", name, file->name, offset,
       length);
}
