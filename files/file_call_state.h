/* Inside the file objects: the variants' state records, the four operation
 * tables and the list of mapped blocks, shared by the FILE-backed variant,
 * the sub-file variant and the block mapper. Not for callers of file_call.h;
 * tests read it to check positions, owners and block kinds.
 *
 * A FILE-backed object and its sub-files share one stream. `owner` says whose
 * position the stream stands at; each variant moves the stream back to its
 * own position before any operation that depends on it, when it is not the
 * owner (null owner: nobody, so the next user re-positions). The stream is
 * never moved to where it already stands (the C library would still make a
 * system call), a sub-file's seek only sets its position and leaves the
 * stream to the next operation that needs it, and a read window's flush does
 * nothing: so a walk over an archive's members costs few system calls. */
#ifndef VELL_FILES_FILE_CALL_STATE_H
#define VELL_FILES_FILE_CALL_STATE_H

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include "files/file_call.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct FileCallStream {
  FileCall *subfiles; /* open sub-files, newest first, linked through their `next` */
  uint32_t position;  /* this object's own position */
  FileCall *owner;    /* whose position the stream stands at, or null */
  uint32_t size;      /* st_size at open, raised by writes that end beyond it */
  FILE *stream;
  /* Where the stream stands, as the file objects moved it; -1 when that is
   * not known (after a transfer that stopped inside an item, a failed
   * seek, or over a descriptor that cannot tell). Kept here rather than
   * asked of the C library, which may ask the kernel, whose offset other
   * processes sharing the descriptor can move. */
  int64_t stream_at;
  /* The file's status as read at open: read windows report it (with their
   * own size) without asking the file system again for every member. */
  struct stat status_at_open;
} FileCallStream;

typedef struct FileCallSubfile {
  FileCall *next;    /* next sub-file on the parent's list */
  uint32_t position; /* an offset in the parent, not in the window */
  FileCall *parent;  /* always FILE-backed */
  uint32_t start;    /* the window's first byte in the parent */
  uint32_t size;     /* the window's length; a writable window grows */
  int32_t at_end;    /* -1 once a read or seek has reached the window's end, else 0 */
  int32_t borrowed;  /* 1: the record lies in memory its maker keeps; closing frees nothing */
} FileCallSubfile;

enum MappedBlockKind { MAPPED_BLOCK_HEAP_COPY = 0, MAPPED_BLOCK_MAPPING = 1 };

typedef struct MappedBlock {
  void *base;          /* what mmap or Malloc returned: what is released */
  const void *address; /* what the caller got: the key for freeing */
  uint32_t length;     /* mapped length (with the distance from the page start), or copied */
  int32_t kind;        /* a MappedBlockKind */
  struct MappedBlock *next;
} MappedBlock;

/* Every block handed out and not yet freed, newest first. */
extern MappedBlock *all_allocated_blocks;

extern const FileCallOps stream_read_ops;
extern const FileCallOps stream_write_ops;
extern const FileCallOps subfile_read_ops;
extern const FileCallOps subfile_write_ops;

FileCallStream *StreamState(FileCall *file);
FileCallSubfile *SubfileState(FileCall *file);

/* A record, its state (`state_size` bytes, zeroed) and a copy of the name,
 * in one block of FileCallFootprint bytes: `memory` when given (8-aligned),
 * else one allocation. An archive makes one for every member. */
FileCall *MakeFileCall(const FileCallOps *ops, const char *name, size_t state_size, void *memory);
size_t FileCallFootprint(size_t state_size, const char *name);
/* Releases the state, the name and the record of an object made without
 * `memory`. */
void ReleaseFileCall(FileCall *file);

/* A window of the FILE-backed `parent`, pushed on its sub-file list; its
 * record in `memory` (SubfileFootprint bytes) when that is given. Null, with
 * errno, when the window would run past the 32-bit offsets. */
FileCall *MakeSubfile(FileCall *parent, const char *name, uint32_t offset, uint32_t length,
                      const FileCallOps *ops, void *memory);
size_t SubfileFootprint(const char *name);
/* A read window like file_call_open_subfile's on the readable `file`, with
 * its record in `memory` (SubfileFootprint(name) bytes, 8-aligned), which
 * the caller keeps until the window is closed, or its parent is, and then
 * releases itself: an archive keeps its members' records together. Null,
 * with errno, where file_call_open_subfile would fail, and for an object
 * not open for reading. */
FileCall *OpenSubfileIn(void *memory, FileCall *file, const char *name, uint32_t offset,
                        uint32_t length);
/* A sub-file's close without its flush: the data it wrote stays in the
 * parent's stream, which writes it in large blocks and reports any failure
 * under the parent's name. For a writer that closes a window for every
 * piece of a file it writes (an archive's members), where a flush each
 * would cost a system call each. */
void CloseSubfileUnflushed(FileCall *subfile);
/* Releases a sub-file's record unless its memory is borrowed. */
void ReleaseSubfile(FileCall *subfile);
/* The report of a sub-file that could not be made. */
[[noreturn]] void SubfileRefused(FileCall *file, const char *name, uint32_t offset,
                                 uint32_t length);
/* The mmap_block slot of the FILE-backed variant. */
const void *StreamMmapBlock(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment);

/* The slots that refuse a direction the object was not opened for. */
uint32_t RefuseRead(void *buffer, uint32_t size, uint32_t count, FileCall *file);
uint32_t RefuseWrite(const void *buffer, uint32_t size, uint32_t count, FileCall *file);

/* Puts the stream of the FILE-backed `root` at `position`, without a seek
 * (and the C library's re-synchronisation of the descriptor) when it already
 * stands there. A read stream that must move a short way forward reads the
 * gap instead, mostly out of the bytes it holds already: so a walk that
 * steps from header to data to the next header costs no system call beyond
 * the reads. Returns 0 on success, like fseeko. */
int MoveStream(FileCall *root, uint32_t position);

/* Notes that `bytes` went through the stream: its place moved by that much
 * when `exact`. Otherwise (a transfer that stopped inside an item) its place
 * is not known and lies beyond the position of the object that moved it:
 * nobody owns the stream then, so that the next user moves it back to its
 * own position. */
void NoteTransfer(FileCallStream *state, uint64_t bytes, bool exact);

/* How many of `count` items of `size` bytes can be transferred from
 * `position` without carrying it past the largest 32-bit offset. */
uint32_t ItemsWithin32Bits(uint32_t position, uint32_t size, uint32_t count);

VELL_END_DECLS

#endif
