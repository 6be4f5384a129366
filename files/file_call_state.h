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

#include "files/file_call.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct FileCallStream {
  FileCall *subfiles; /* open sub-files, newest first, linked through their `next` */
  uint32_t position;  /* this object's own position */
  FileCall *owner;    /* whose position the stream stands at, or null */
  uint32_t size;      /* st_size at open, raised by writes that end beyond it */
  FILE *stream;
} FileCallStream;

typedef struct FileCallSubfile {
  FileCall *next;    /* next sub-file on the parent's list */
  uint32_t position; /* an offset in the parent, not in the window */
  FileCall *parent;  /* always FILE-backed */
  uint32_t start;    /* the window's first byte in the parent */
  uint32_t size;     /* the window's length; a writable window grows */
  int32_t at_end;    /* -1 once a read or seek has reached the window's end, else 0 */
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

/* A record with a copy of the name; the state is the caller's, handed over. */
FileCall *MakeFileCall(const FileCallOps *ops, const char *name, void *state);
/* Releases the state, the name and the record. */
void ReleaseFileCall(FileCall *file);

/* A window of the FILE-backed `parent`, pushed on its sub-file list. */
FileCall *MakeSubfile(FileCall *parent, const char *name, uint32_t offset, uint32_t length,
                      const FileCallOps *ops);
/* The mmap_block slot of the FILE-backed variant. */
const void *StreamMmapBlock(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment);

/* The slots that refuse a direction the object was not opened for. */
uint32_t RefuseRead(void *buffer, uint32_t size, uint32_t count, FileCall *file);
uint32_t RefuseWrite(const void *buffer, uint32_t size, uint32_t count, FileCall *file);

/* Puts the stream at `position`, without a seek (and the C library's
 * re-synchronisation of the descriptor) when it already stands there.
 * Returns 0 on success, like fseeko. */
int MoveStream(FILE *stream, uint32_t position);

/* How many of `count` items of `size` bytes can be transferred from
 * `position` without carrying it past the largest 32-bit offset. */
uint32_t ItemsWithin32Bits(uint32_t position, uint32_t size, uint32_t count);

VELL_END_DECLS

#endif
