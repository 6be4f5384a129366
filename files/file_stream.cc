// FILE-backed file objects: the three openers and the stream variant.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "files/file_call.h"
#include "files/file_call_state.h"
#include "reports/reports.h"
#include "support/memory.h"

namespace {

const char kUnknownFile[] = "*unknown file*";

FILE *StreamOf(FileCall *file) {
  return StreamState(file)->stream;
}

// The owner protocol: put the shared stream back at this object's position
// when a sub-file (or nobody) has had it since.
void Reposition(FileCall *file) {
  FileCallStream *state = StreamState(file);
  if (state->owner == file) return;
  if (MoveStream(file, state->position) != 0) {
    Quit("Unable to reset file pointer for file %s.", file->name);
  }
  state->owner = file;
}

int StreamFeof(FileCall *file) {
  return feof(StreamOf(file));
}

uint32_t StreamFread(void *buffer, uint32_t size, uint32_t count, FileCall *file) {
  Reposition(file);
  FileCallStream *state = StreamState(file);
  // A file that grew past 4 GiB since it was opened is read only up to there.
  count = ItemsWithin32Bits(state->position, size, count);
  size_t got = fread(buffer, size, count, state->stream);
  NoteTransfer(state, uint64_t{got} * size, got == count || size == 1);
  state->position += static_cast<uint32_t>(got * size);
  return static_cast<uint32_t>(got);
}

uint32_t StreamFwrite(const void *buffer, uint32_t size, uint32_t count, FileCall *file) {
  Reposition(file);
  FileCallStream *state = StreamState(file);
  uint32_t fits = ItemsWithin32Bits(state->position, size, count);
  size_t written = fwrite(buffer, size, fits, state->stream);
  NoteTransfer(state, uint64_t{written} * size, written == fits);
  if (written == fits && fits < count) errno = EFBIG;
  state->position += static_cast<uint32_t>(written * size);
  if (state->position > state->size) state->size = state->position;
  return static_cast<uint32_t>(written);
}

int StreamFclose(FileCall *file) {
  Reposition(file);
  FileCallStream *state = StreamState(file);
  int result = fclose(state->stream);
  if (result != 0) return result;
  while (state->subfiles != nullptr) {
    FileCall *subfile = state->subfiles;
    state->subfiles = SubfileState(subfile)->next;
    ReleaseSubfile(subfile);
  }
  ReleaseFileCall(file);
  return 0;
}

int StreamFflush(FileCall *file) {
  return fflush(StreamOf(file));
}

// Best-effort mode, after the internal error about the origin: the object
// takes the stream at its own position, and the C library, asked with the
// caller's origin, refuses the seek unless the stream already stands at the
// target of an invalid origin, 0.
int SeekWithInvalidOrigin(FileCall *file, int32_t offset, int origin) {
  Reposition(file);
  FileCallStream *state = StreamState(file);
  int64_t at = state->stream_at >= 0 ? state->stream_at : ftello(state->stream);
  if (at == 0) {
    state->position = 0;
    state->stream_at = 0;
    return 0;
  }
  return fseeko(state->stream, offset, origin);
}

int StreamFseek(FileCall *file, int32_t offset, int origin) {
  FileCallStream *state = StreamState(file);
  int64_t target;
  switch (origin) {
    case SEEK_SET:
      target = static_cast<uint32_t>(offset);
      break;
    case SEEK_CUR:
      target = static_cast<int64_t>(state->position) + offset;
      break;
    case SEEK_END:
      target = static_cast<int64_t>(state->size) + offset;
      break;
    default:
      InternalError("Invalid wherefrom argument %d passed to f_fseek.", origin);
      return SeekWithInvalidOrigin(file, offset, origin);
  }
  if (target < 0 || target > UINT32_MAX) {
    errno = target < 0 ? EINVAL : EOVERFLOW;
    return -1;
  }
  // The stream goes straight to the absolute target, from wherever its last
  // user left it (so the end is the tracked size even when the file on disk
  // has another length), and is not moved when it already stands there.
  if (MoveStream(file, static_cast<uint32_t>(target)) != 0) {
    state->owner = nullptr;
    return -1;
  }
  state->position = static_cast<uint32_t>(target);
  state->owner = file;
  return 0;
}

int64_t StreamFtell(FileCall *file) {
  Reposition(file);
  return StreamState(file)->position;
}

int StreamFstat(FileCall *file, struct stat *status) {
  return fstat(fileno(StreamOf(file)), status);
}

uint32_t StreamFileSize(FileCall *file) {
  return StreamState(file)->size;
}

FileCall *StreamOpenReadSubfile(FileCall *file, const char *name, uint32_t offset,
                                uint32_t length) {
  return MakeSubfile(file, name, offset, length, &subfile_read_ops, nullptr);
}

FileCall *StreamOpenWriteSubfile(FileCall *file, const char *name, uint32_t offset,
                                 uint32_t length) {
  if (length != 0) InternalError("Can't open subfile %s for write with non-zero size.", name);
  return MakeSubfile(file, name, offset, length, &subfile_write_ops, nullptr);
}

const FileCallOps *OpsForMode(const char *mode) {
  if (mode[0] == 'r') return &stream_read_ops;
  if (mode[0] == 'w') return &stream_write_ops;
  Quit("Unsupported file access mode: %s", mode);
}

// Offsets are 32-bit: a larger file is refused here rather than misread later.
void RefuseLargeFile(const struct stat &status, const char *name) {
  if (status.st_size <= static_cast<off_t>(UINT32_MAX)) return;
  errno = 0;
  Quit("File %s is too large (%lld bytes): files of 4 GiB or more are not supported.", name,
       static_cast<long long>(status.st_size));
}

// A large file read through the object is mostly read on (an archive walk,
// a copy), and a file written through it is mostly written on (an archive
// above all). Their streams get a buffer of this size, in the object's own
// block, so that they cost few system calls; small files read, and what is
// not a regular file, keep the C library's.
constexpr uint32_t kLargeBuffer = 65536;

// The object over an open stream whose status has been read and accepted.
FileCall *MakeStreamObject(const FileCallOps *ops, const char *name, FILE *stream,
                           const struct stat &status) {
  RefuseLargeFile(status, name);
  bool large = S_ISREG(status.st_mode) &&
               (ops == &stream_write_ops || status.st_size >= static_cast<off_t>(kLargeBuffer));
  uint32_t buffer = large ? kLargeBuffer : 0;
  FileCall *file = MakeFileCall(ops, name, sizeof(FileCallStream) + buffer, nullptr);
  FileCallStream *state = StreamState(file);
  *state =
      FileCallStream{nullptr, 0, file, static_cast<uint32_t>(status.st_size), stream, 0, status};
  if (large) setvbuf(stream, reinterpret_cast<char *>(state + 1), _IOFBF, buffer);
  return file;
}

FileCall *OpenByName(const char *name, const char *mode, bool must_succeed) {
  errno = 0;
  FILE *stream = fopen(name, mode);
  if (stream == nullptr) {
    if (!must_succeed) {
      errno = 0;
      return nullptr;
    }
    if (mode[0] == 'r') Quit("Could not open file %s for reading.", name);
    Quit("Could not open file %s for writing.", name);
  }
  const FileCallOps *ops = OpsForMode(mode);
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) {
    if (must_succeed) Quit("Could not stat file %s.", name);
    fclose(stream);
    errno = 0;
    return nullptr;
  }
  return MakeStreamObject(ops, name, stream, status);
}

}  // namespace

const FileCallOps stream_read_ops = {
    .feof = StreamFeof,
    .fread = StreamFread,
    .fwrite = RefuseWrite,
    .fclose = StreamFclose,
    .fflush = StreamFflush,
    .fseek = StreamFseek,
    .ftell = StreamFtell,
    .fstat = StreamFstat,
    .mmap_block = StreamMmapBlock,
    .file_size = StreamFileSize,
    .open_subfile = StreamOpenReadSubfile,
};

const FileCallOps stream_write_ops = {
    .feof = StreamFeof,
    .fread = RefuseRead,
    .fwrite = StreamFwrite,
    .fclose = StreamFclose,
    .fflush = StreamFflush,
    .fseek = StreamFseek,
    .ftell = StreamFtell,
    .fstat = StreamFstat,
    .mmap_block = StreamMmapBlock,
    .file_size = StreamFileSize,
    .open_subfile = StreamOpenWriteSubfile,
};

FileCallStream *StreamState(FileCall *file) {
  return static_cast<FileCallStream *>(file->state);
}

FileCall *OpenFile(const char *name, const char *mode) {
  return OpenByName(name, mode, true);
}

FileCall *OpenFileCheck(const char *name, const char *mode) {
  return OpenByName(name, mode, false);
}

FileCall *OpenFileFd(int descriptor, const char *name, const char *mode) {
  const char *shown = name != nullptr ? name : kUnknownFile;
  const FileCallOps *ops = OpsForMode(mode);
  FILE *stream = fdopen(descriptor, mode);
  if (stream == nullptr) Quit("Could not convert fd to FILE.");
  struct stat status;
  if (fstat(descriptor, &status) != 0) Quit("Could not stat file %s.", shown);
  FileCall *file = MakeStreamObject(ops, shown, stream, status);
  // The object's positions count from the start of the file. A descriptor
  // that stands elsewhere is moved there by the first operation that uses
  // the stream; one that cannot seek (a pipe) is taken as it stands.
  int saved_errno = errno;
  off_t offset = ftello(stream);
  errno = saved_errno;
  StreamState(file)->stream_at = offset;
  if (offset > 0) StreamState(file)->owner = nullptr;
  return file;
}
