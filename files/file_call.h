/* File objects: one handle for whole files and for windows onto them.
 *
 * A FileCall carries a file's name and sends every operation through a table
 * of eleven functions (its variant). OpenFile, OpenFileCheck and OpenFileFd
 * make FILE-backed objects over a C library stream; file_call_open_subfile
 * makes a sub-file, a window onto a byte range of a FILE-backed object that
 * reads and writes through its parent's stream. Callers use only the
 * operations declared here, never a table directly.
 *
 * Failures: every operation succeeds or ends the process through Quit with a
 * message naming the file. Only OpenFileCheck (null) and FreadCheck (a short
 * count) hand a failure back. Offsets, lengths and sizes are unsigned 32-bit
 * byte counts: a file of 4 GiB or more is refused when it is opened, and a
 * write that would carry a file past 4 GiB fails.
 *
 * Status: file_call_fstat of a FILE-backed object asks the file system; a
 * read window reports its parent's status as read at open, with st_size set
 * to the window's length.
 *
 * Seeks: the origin is 0 (start), 1 (current position) or 2 (end). From the
 * start, the offset is read as an unsigned 32-bit position, so the whole
 * range is reachable; from the current position or the end it is a signed
 * displacement. A target before 0 or beyond 32 bits fails.
 *
 * Ownership: the record, its name and its state belong to the object and are
 * released by file_call_fclose, which happens exactly once. A FILE-backed
 * object owns its sub-files: closing it releases every sub-file still open on
 * it, which must not be used afterwards. The stream takes over the descriptor
 * given to OpenFileFd. A block from file_call_mmap_block is read-only, stays
 * valid after its file is closed, and is released only by
 * file_call_free_mmap_block. Reads MMAP_READ_FILES (option table) to choose
 * between a real mapping and a heap copy. */
#ifndef VELL_FILES_FILE_CALL_H
#define VELL_FILES_FILE_CALL_H

#include <stdint.h>
#include <sys/stat.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct FileCall FileCall;

/* The variant: slot order is fixed; the exported operations call by slot. */
typedef struct FileCallOps {
  int (*feof)(FileCall *file);
  uint32_t (*fread)(void *buffer, uint32_t size, uint32_t count, FileCall *file);
  uint32_t (*fwrite)(const void *buffer, uint32_t size, uint32_t count, FileCall *file);
  int (*fclose)(FileCall *file);
  int (*fflush)(FileCall *file);
  int (*fseek)(FileCall *file, int32_t offset, int origin);
  int64_t (*ftell)(FileCall *file); /* position, or -1 */
  int (*fstat)(FileCall *file, struct stat *status);
  const void *(*mmap_block)(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment);
  uint32_t (*file_size)(FileCall *file);
  FileCall *(*open_subfile)(FileCall *file, const char *name, uint32_t offset, uint32_t length);
} FileCallOps;

struct FileCall {
  const FileCallOps *ops;
  char *name;  /* copy of the name given to the opener; printed by every report */
  void *state; /* the variant's own record */
};

/* Whole files. The mode goes to fopen/fdopen unchanged; its first character
 * chooses reading ('r') or writing ('w'), anything else ends the process with
 * "Unsupported file access mode: <mode>". */
FileCall *OpenFile(const char *name, const char *mode);
/* Null, with errno 0, when the file cannot be opened or its status read. A
 * file of 4 GiB or more is refused with a report all the same. */
FileCall *OpenFileCheck(const char *name, const char *mode);
/* Over an open descriptor, which the object then owns. A null name reads
 * "*unknown file*" in reports. The object's position starts at 0 whatever
 * the descriptor's offset: the first operation moves the stream there, so
 * writes in mode "w" overwrite the file from its start. */
FileCall *OpenFileFd(int descriptor, const char *name, const char *mode);

int file_call_feof(FileCall *file);
uint32_t file_call_fread(void *buffer, uint32_t size, uint32_t count, FileCall *file);
/* As file_call_fread, but a short count is returned instead of reported. */
uint32_t FreadCheck(void *buffer, uint32_t size, uint32_t count, FileCall *file);
uint32_t file_call_fwrite(const void *buffer, uint32_t size, uint32_t count, FileCall *file);
void file_call_fclose(FileCall *file);
void file_call_fflush(FileCall *file);
void file_call_fseek(FileCall *file, int32_t offset, int origin);
/* The object's own position; (uint32_t)-1 only if the variant reports -1
 * with errno 0. */
uint32_t file_call_ftell(FileCall *file);
void file_call_fstat(FileCall *file, struct stat *status);
/* Address of a read-only block holding length bytes from offset, aligned to
 * alignment (0 counts as 1). */
const void *file_call_mmap_block(FileCall *file, uint32_t offset, uint32_t length,
                                 uint32_t alignment);
void file_call_free_mmap_block(const void *address);
uint32_t file_call_file_size(FileCall *file);
/* Copies `count` bytes from `from`'s position to `to`'s position, through
 * file_call_fread and file_call_fwrite (and their reports). */
void CopyFileCallBytes(FileCall *from, FileCall *to, uint32_t count);
/* A window of length bytes from offset; a writing parent takes length 0 only.
 * The sub-file is listed on the FILE-backed object at the root. */
FileCall *file_call_open_subfile(FileCall *file, const char *name, uint32_t offset,
                                 uint32_t length);

VELL_END_DECLS

#endif
