// Sub-files: windows onto a byte range of a FILE-backed object, reading and
// writing through the parent's stream under the owner protocol.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "files/file_call.h"
#include "files/file_call_state.h"
#include "reports/reports.h"
#include "support/memory.h"

namespace {

FileCallStream *ParentState(FileCall *subfile) {
  return StreamState(SubfileState(subfile)->parent);
}

// The owner protocol, applied to the parent's stream.
void Reposition(FileCall *subfile) {
  FileCallSubfile *state = SubfileState(subfile);
  FileCallStream *parent = ParentState(subfile);
  if (parent->owner == subfile) return;
  if (MoveStream(state->parent, state->position) != 0) {
    Quit("Unable to reset file pointer for subfile %s.", subfile->name);
  }
  parent->owner = subfile;
}

// Whether `length` bytes at parent offset `offset` fall outside the window;
// 64-bit arithmetic, so no wrap-around can bring a far request inside.
bool OutsideWindow(const FileCallSubfile *state, int64_t offset, uint64_t length) {
  if (offset < static_cast<int64_t>(state->start)) return true;
  return static_cast<uint64_t>(offset - state->start) + length > state->size;
}

int SubfileFeof(FileCall *subfile) {
  return SubfileState(subfile)->at_end;
}

uint32_t SubfileFread(void *buffer, uint32_t size, uint32_t count, FileCall *subfile) {
  Reposition(subfile);
  FileCallSubfile *state = SubfileState(subfile);
  if (size == 0) return 0;
  uint32_t remaining = state->size - (state->position - state->start);
  uint32_t fit = remaining / size;
  uint32_t rest = remaining % size;
  uint32_t wanted = fit < count ? fit : count;
  FileCallStream *parent = ParentState(subfile);
  size_t got = fread(buffer, size, wanted, parent->stream);
  NoteTransfer(parent, uint64_t{got} * size, got == wanted || size == 1);
  if (rest == 0 && got == wanted && fit <= count) state->at_end = -1;
  state->position += static_cast<uint32_t>(got * size);
  return static_cast<uint32_t>(got);
}

uint32_t SubfileFwrite(const void *buffer, uint32_t size, uint32_t count, FileCall *subfile) {
  Reposition(subfile);
  FileCallSubfile *state = SubfileState(subfile);
  FileCallStream *parent = ParentState(subfile);
  uint32_t fits = ItemsWithin32Bits(state->position, size, count);
  size_t written = fwrite(buffer, size, fits, parent->stream);
  NoteTransfer(parent, uint64_t{written} * size, written == fits);
  if (written == fits && fits < count) errno = EFBIG;
  if (written == 0) return 0;
  state->position += static_cast<uint32_t>(written * size);
  if (state->position - state->start > state->size) state->size = state->position - state->start;
  if (state->position > parent->size) parent->size = state->position;
  return static_cast<uint32_t>(written);
}

int SubfileFflush(FileCall *subfile) {
  Reposition(subfile);
  return fflush(ParentState(subfile)->stream);
}

// A read window's parent is a read stream, which holds no output to flush;
// flushing it would only throw away its read-ahead.
int SubfileReadFflush(FileCall *) {
  return 0;
}

int SubfileFclose(FileCall *subfile) {
  file_call_fflush(subfile);
  CloseSubfileUnflushed(subfile);
  return 0;
}

int SubfileFseek(FileCall *subfile, int32_t offset, int origin) {
  FileCallSubfile *state = SubfileState(subfile);
  int64_t end = static_cast<int64_t>(state->start) + state->size;
  int64_t target;
  switch (origin) {
    case SEEK_SET:
      target = static_cast<int64_t>(state->start) + static_cast<uint32_t>(offset);
      break;
    case SEEK_CUR:
      target = static_cast<int64_t>(state->position) + offset;
      break;
    case SEEK_END:
      target = end + offset;
      break;
    default:
      InternalError("Invalid wherefrom argument %d passed to f_fseek.", origin);
      // Going on in best-effort mode: the seek fails and the position stays.
      errno = EINVAL;
      return -1;
  }
  if (OutsideWindow(state, target, 0)) {
    errno = ESPIPE;
    return -1;
  }
  state->position = static_cast<uint32_t>(target);
  state->at_end = target == end ? -1 : 0;
  // The parent's stream follows when it is next needed: a probe that seeks
  // away and back costs no seek of the stream at all.
  FileCallStream *parent = ParentState(subfile);
  if (parent->owner == subfile) parent->owner = nullptr;
  return 0;
}

int64_t SubfileFtell(FileCall *subfile) {
  Reposition(subfile);
  FileCallSubfile *state = SubfileState(subfile);
  return state->position - state->start;
}

// The parent is a read stream, whose file the family does not change while
// reading it: its status at open stands, which spares a probe of every
// archive member a system call.
int SubfileReadFstat(FileCall *subfile, struct stat *status) {
  *status = ParentState(subfile)->status_at_open;
  status->st_size = SubfileState(subfile)->size;
  return 0;
}

int SubfileWriteFstat(FileCall *subfile, struct stat *status) {
  int result = fstat(fileno(ParentState(subfile)->stream), status);
  if (result == 0) status->st_size -= SubfileState(subfile)->start;
  return result;
}

uint32_t SubfileFileSize(FileCall *subfile) {
  return SubfileState(subfile)->size;
}

// Where `length` bytes at window offset `offset` lie in the parent: false,
// with errno EIO, when they do not lie inside the window.
bool InParent(const FileCallSubfile *state, uint32_t offset, uint32_t length, uint32_t *at) {
  int64_t parent_offset = static_cast<int64_t>(state->start) + offset;
  if (OutsideWindow(state, parent_offset, length)) {
    errno = EIO;
    return false;
  }
  *at = static_cast<uint32_t>(parent_offset);
  return true;
}

const void *SubfileMmapBlock(FileCall *subfile, uint32_t offset, uint32_t length,
                             uint32_t alignment) {
  FileCallSubfile *state = SubfileState(subfile);
  uint32_t at;
  if (!InParent(state, offset, length, &at)) return nullptr;
  return file_call_mmap_block(state->parent, at, length, alignment);
}

FileCall *SubfileOpenSubfile(FileCall *subfile, const char *name, uint32_t offset,
                             uint32_t length) {
  FileCallSubfile *state = SubfileState(subfile);
  uint32_t at;
  if (!InParent(state, offset, length, &at)) return nullptr;
  return file_call_open_subfile(state->parent, name, at, length);
}

}  // namespace

const FileCallOps subfile_read_ops = {
    .feof = SubfileFeof,
    .fread = SubfileFread,
    .fwrite = RefuseWrite,
    .fclose = SubfileFclose,
    .fflush = SubfileReadFflush,
    .fseek = SubfileFseek,
    .ftell = SubfileFtell,
    .fstat = SubfileReadFstat,
    .mmap_block = SubfileMmapBlock,
    .file_size = SubfileFileSize,
    .open_subfile = SubfileOpenSubfile,
};

const FileCallOps subfile_write_ops = {
    .feof = SubfileFeof,
    .fread = RefuseRead,
    .fwrite = SubfileFwrite,
    .fclose = SubfileFclose,
    .fflush = SubfileFflush,
    .fseek = SubfileFseek,
    .ftell = SubfileFtell,
    .fstat = SubfileWriteFstat,
    .mmap_block = SubfileMmapBlock,
    .file_size = SubfileFileSize,
    .open_subfile = SubfileOpenSubfile,
};

FileCallSubfile *SubfileState(FileCall *file) {
  return static_cast<FileCallSubfile *>(file->state);
}

size_t SubfileFootprint(const char *name) {
  return FileCallFootprint(sizeof(FileCallSubfile), name);
}

FileCall *MakeSubfile(FileCall *parent, const char *name, uint32_t offset, uint32_t length,
                      const FileCallOps *ops, void *memory) {
  // A window must lie within the 32-bit offsets of its parent: one that ran
  // past them would wrap round onto the parent's first bytes.
  if (uint64_t{offset} + length > UINT32_MAX) {
    errno = EFBIG;
    return nullptr;
  }
  FileCallStream *parent_state = StreamState(parent);
  FileCall *subfile = MakeFileCall(ops, name, sizeof(FileCallSubfile), memory);
  *SubfileState(subfile) =
      FileCallSubfile{parent_state->subfiles, offset, parent, offset, length, 0, memory != nullptr};
  parent_state->subfiles = subfile;
  return subfile;
}

FileCall *OpenSubfileIn(void *memory, FileCall *file, const char *name, uint32_t offset,
                        uint32_t length) {
  if (file->ops == &subfile_read_ops || file->ops == &subfile_write_ops) {
    FileCallSubfile *state = SubfileState(file);
    if (!InParent(state, offset, length, &offset)) return nullptr;
    file = state->parent;
  }
  if (file->ops != &stream_read_ops) {
    errno = EBADF;
    return nullptr;
  }
  return MakeSubfile(file, name, offset, length, &subfile_read_ops, memory);
}

void CloseSubfileUnflushed(FileCall *subfile) {
  FileCallStream *parent = ParentState(subfile);
  FileCall **link = &parent->subfiles;
  while (*link != nullptr && *link != subfile) link = &SubfileState(*link)->next;
  if (*link == nullptr) Quit("Unable to find subfile for file %s.", subfile->name);
  *link = SubfileState(subfile)->next;
  parent->owner = nullptr;
  ReleaseSubfile(subfile);
}

void ReleaseSubfile(FileCall *subfile) {
  if (!SubfileState(subfile)->borrowed) ReleaseFileCall(subfile);
}
