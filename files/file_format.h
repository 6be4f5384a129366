/* File format detection.
 *
 * FileFormat tells from a file object's status and first bytes what the file
 * holds: a 32-bit SPARC ELF object, shared object, executable or core file, a
 * 64-bit SPARC ELF file of any type, an ar archive, or something else. It
 * reads at most 68 bytes and puts the object's position back where it was.
 * Contents it does not recognise give FILE_FORMAT_OTHER; failures of the
 * file operations it uses (status, seek, tell, a read cut short because the
 * file is shorter than its status says) end the process with their reports.
 *
 * FileFormatFd does the same over a duplicate of an open descriptor, which it
 * closes again; the caller's descriptor stays open, but its file offset
 * (shared with the duplicate) is not kept. Reports name "*unknown file*".
 *
 * FileFormatName gives the constant's name for a code ("FILE_FORMAT_ARCHIVE"),
 * or "unknown format" for a number that is no code; the string is static. */
#ifndef VELL_FILES_FILE_FORMAT_H
#define VELL_FILES_FILE_FORMAT_H

#include "files/file_call.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

/* The codes run object, shared object, executable, core, while ELF's e_type
 * runs relocatable (1), executable (2), shared object (3), core (4). Codes 5
 * to 10 are never produced. */
enum FileFormatCode {
  FILE_FORMAT_OBJECT = 0,
  FILE_FORMAT_SHARED_OBJECT = 1,
  FILE_FORMAT_EXECUTABLE = 2,
  FILE_FORMAT_CORE = 3,
  FILE_FORMAT_ARCHIVE = 4,
  FILE_FORMAT_ELF64 = 11,
  FILE_FORMAT_OTHER = 12
};

int FileFormat(FileCall *file);
int FileFormatFd(int descriptor);
const char *FileFormatName(int code);

VELL_END_DECLS

#endif
