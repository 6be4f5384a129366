/* ar archives (static libraries): reading and writing.
 *
 * The format: the global magic "!<arch>\n", then members, each a 60-byte
 * text header at an even offset followed by its data (and one pad byte when
 * the data length is odd). An optional symbol table member comes first: "/"
 * with a 32-bit count and offsets, or "/SYM64/" with 64-bit ones (both most
 * significant byte first); an optional long-name table member "//" comes
 * right after it (or first). A long name runs up to the first '\n' in that
 * table, without the '/' that stands right before it, so a name that is a
 * path keeps its slashes.
 *
 * Reading. ArchiveFileOpen takes an open, readable file object and returns
 * an ArchiveFile, or null (without a report) when the file is not an
 * archive. Headers are read on demand; every member is handed out as an
 * ArchiveMember whose `file` is a read sub-file over the member's data,
 * named with the member's name, so it can be read, mapped or probed like a
 * file of its own. A member reached again, by any route, is the same record.
 *
 * What is read follows what is asked, not what a header claims: opening
 * reads the magic and at most two headers; a long name is read from its own
 * place in the long-name table (through a window of a few kilobytes), which
 * is mapped whole only by ArchiveFileLongNameTable; the symbol table is
 * mapped by the first ArchiveFileNextString, and only as far as its count,
 * offsets and names reach.
 *
 * ArchiveFileFirstMemberHead is the one quiet entry: it reads the first
 * bytes of the first ordinary member and reports nothing, whatever the file
 * holds.
 *
 * Writing. ArchiveFileCreate (or ArchiveFileClone, which carries a source's
 * long-name table over as the first member) starts an archive at a path;
 * then, member by member, ArchiveFileCloneMember writes a copy of a source
 * member's header and hands out a writable sub-file positioned for the data,
 * the caller writes the data through it, and ArchiveFileFinishMember closes
 * it and rewrites the header's size field when the bytes written differ
 * from the size expected (ArchiveFileCopyMembers does all three for every
 * ordinary member of a source). Names of 16 bytes or more (and names the
 * source kept in its own long-name table) are collected into a new
 * long-name table, unless the archive was cloned. ArchiveFileFinish pads the archive to an
 * even length, puts the collected table (padded with NULs to a multiple of
 * 4 bytes) in front of the members, runs the archiver named by the option
 * RANLIB_NAME (default "/usr/ccs/bin/ar", searched on PATH when it holds no
 * '/') with the one argument RANLIB_OPTIONS (default "qs"; empty: none) and
 * the archive's file name, in the archive's directory, to add the symbol
 * table; and only then puts the archive at its path. ArchiveFileAbort throws
 * the unfinished archive away.
 *
 * The archive at the path is never touched before it is complete: the new
 * one is written into a temporary file beside it (".<name>.XXXXXX", created
 * afresh under the umask), which the archiver works on and which is renamed
 * onto the path at the end, taking the old file's mode when it replaces one.
 * A symbolic link at the path is written through: its target receives the
 * archive and the link stays. A writer that fails or ends half-way, or
 * ArchiveFileAbort, leaves the old archive as it was, and the temporary
 * file is removed (at exit, through the clean-up handlers, when the process
 * ends through a report; a child of the writing process that ends leaves it
 * be). So an archive may be rewritten onto itself: its
 * reader reads the old file to the end. An existing path that is a
 * directory, not a regular file, or not writable is refused at creation.
 *
 * Members are written one at a time: ArchiveFileCloneMember and
 * ArchiveFileFinish finish a member still open first. The source archive and
 * its members must stay open while they are cloned (a new member takes its
 * name from the source member's sub-file).
 *
 * Failures: any structural fault found while reading (a header or member
 * data running past the end, a missing header terminator, a size field with
 * no digits or beyond 32 bits, a long-name reference that does not lead to a
 * name ended by '\n' inside the long-name table, a name over 1023 bytes, a
 * symbol table whose count, offsets and NUL-terminated names do not fit its
 * data or that names an offset with no member, 64-bit offsets beyond 32
 * bits included) ends the process with "Improperly formatted archive file:
 * <name of the archive's file>."; that can happen inside any lookup. Read,
 * seek and mapping failures end it with the file objects' reports. Nothing is
 * ever read outside the file or outside a mapped table. Writing ends the
 * process on any failure: the file objects' reports (which name the
 * archive's path, or the member whose data was being written through its
 * sub-file), "Could not open file <path> for writing." when the
 * temporary file cannot be made or the path is refused (with ": it is not a
 * regular file" before the period for a device, pipe or socket), "The
 * long-name table of archive <path> grows beyond 4 GiB.", the archiver's
 * ("Could not fork process to create archive symbol table", "Child process
 * exited with status = N.", "Child received signal N (NAME - TEXT)", "Child
 * process stopped.", "Child process doesn't exist?", "Child process died
 * somehow?"), and "Could not rename <temporary> to <path>.". The archiver's
 * child reports a bad RANLIB_NAME ("Option -ranlib-name has bad value
 * (NULL)", an internal error), a failed chdir ("chdir error in
 * add_symbol_table: <reason>") or a failed exec ("execlp(PROGRAM, ARGV0,
 * [OPTION, ]FILE) failure.") itself and ends with status 1; it runs none of
 * the parent's exit handlers.
 *
 * Ownership: an ArchiveFile being read owns its member records, their
 * sub-files, the mapped tables and the returned symbol names, all valid
 * until ArchiveFileFree. Its file object stays the caller's and must stay
 * open until after ArchiveFileFree, then be closed by the caller. An
 * ArchiveFile being written owns its file object, its member records and its
 * long-name table; ArchiveFileFinish or ArchiveFileAbort releases them all
 * and the ArchiveFile itself (never ArchiveFileFree). */
#ifndef VELL_FILES_ARCHIVE_H
#define VELL_FILES_ARCHIVE_H

#include <stdint.h>

#include "files/file_call.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

#define ARCHIVE_MAGIC "!<arch>\n"
#define ARCHIVE_MAGIC_LENGTH 8
#define ARCHIVE_HEADER_LENGTH 60
#define ARCHIVE_NAME_MAX 1023

typedef struct ArchiveMember {
  FileCall *file;  /* read sub-file over the data, named with the member's name */
  uint32_t offset; /* of the member's header in the archive */
  uint32_t size;   /* data length from the header, without the pad byte */
  char header[ARCHIVE_HEADER_LENGTH]; /* as read; a short name field gains its '/' */
} ArchiveMember;

/* A slot of the offset index; the offset is kept beside the record so that
 * a probe does not have to visit the record itself. */
typedef struct ArchiveOffsetSlot {
  uint32_t offset;
  ArchiveMember *member; /* null: an empty slot */
} ArchiveOffsetSlot;

typedef struct ArchiveArena ArchiveArena;
typedef struct ArchiveWriting ArchiveWriting;

typedef struct ArchiveFile {
  FileCall *file;          /* the caller's */
  uint32_t length;         /* file_call_file_size at open */
  uint32_t first_member;   /* header offset of the first ordinary member */
  uint32_t capacity;       /* slots in members */
  uint32_t count;          /* records in members */
  ArchiveMember **members; /* the member cache, in the order the records were made */
  ArchiveMember *symbol_table;
  uint32_t symbols_left;
  const char *symbol_name;            /* the name last returned */
  const unsigned char *symbol_offset; /* its offset entry; null before the first name */
  const void *symbol_block;           /* the mapped symbol table data, as far as its names reach */
  /* The long-name table. Reading: null until ArchiveFileLongNameTable maps
   * it; string_table_length is its length from open on (0: no table). */
  char *string_table;
  uint32_t string_table_length;
  /* The cache indexed by header offset: open addressing over a power-of-two
   * number of slots (0 while empty), so that a lookup does not walk it. */
  ArchiveOffsetSlot *offset_index;
  uint32_t offset_index_slots;
  uint32_t highest_cached_offset; /* a walk's next member lies beyond it: no probe */
  /* Offset past the last member reached along the chain of headers from
   * first_member: symbol entries must name members on that chain. */
  uint32_t chain_end;
  uint32_t symbol_entry_size;   /* 4 ("/"), 8 ("/SYM64/"), 0 without a symbol table */
  uint32_t symbol_block_length; /* bytes of the symbol table mapped */
  uint32_t string_table_at;     /* offset of the long-name table's data in the file */
  /* A window onto the long-name table, through which names are read while
   * the table is not mapped: its bytes from name_window_at on. */
  char *name_window;
  uint32_t name_window_at;
  uint32_t name_window_length;
  int quiet;           /* structural faults refuse the lookup instead of being reported */
  ArchiveArena *arena; /* the records of an archive being read; null when writing */
  /* Writing: first_member is 8 while the archive collects its own long-name
   * table (string_table, a heap buffer of name + "/\n" entries), any other
   * value once ArchiveFileClone copied a source's table in; `file` is the
   * archive's own; `members` holds every member written. */
  ArchiveWriting *writing; /* the paths and state of an archive being written; null when reading */
} ArchiveFile;

ArchiveFile *ArchiveFileOpen(FileCall *file);
/* The first ordinary member, after the two tables; null when there is none. */
ArchiveMember *ArchiveFileFirstMember(ArchiveFile *archive);
ArchiveMember *ArchiveFileNextMember(ArchiveFile *archive, ArchiveMember *member);
/* The first ordinary member, in archive order, with exactly that name. */
ArchiveMember *ArchiveMemberNamed(ArchiveFile *archive, const char *name);
/* The symbol table's names in table order, then null; null at once when the
 * archive has no symbol table. */
const char *ArchiveFileNextString(ArchiveFile *archive);
/* The member that defines the name last returned by ArchiveFileNextString
 * (still the last one after the end); null before the first name. */
ArchiveMember *ArchiveFileStringMember(ArchiveFile *archive);
/* The whole long-name table (string_table_length bytes), mapped on the first
 * call; null when the archive has none. */
const char *ArchiveFileLongNameTable(ArchiveFile *archive);
/* Copies up to `length` bytes from the start of the first ordinary member's
 * data into `buffer` and returns how many; 0 when the file is not an
 * archive, when the archive is malformed on the way to that member (where
 * ArchiveFileFirstMember would end the process), or when it has no ordinary
 * member. Reports nothing; reads the magic, at most three headers, a long
 * name and those bytes. Leaves only the file's position changed. */
uint32_t ArchiveFileFirstMemberHead(FileCall *file, void *buffer, uint32_t length);
/* Releases the archive and everything it made; the file object stays open. */
void ArchiveFileFree(ArchiveFile *archive);

/* A new archive for `path`, holding the magic; written into a temporary file
 * beside the path until ArchiveFileFinish. */
ArchiveFile *ArchiveFileCreate(const char *path);
/* As ArchiveFileCreate, and the long-name table of `source` (an archive
 * being read), if it has one, written as the first member; the members
 * cloned from `source` then keep their name fields. */
ArchiveFile *ArchiveFileClone(const char *path, ArchiveFile *source);
/* Starts a member with a copy of `source`'s header (the name field the
 * reader completed, date, ids and mode), its size field set to
 * `expected_size`; the returned member's `file` is a writable sub-file
 * where the data goes. */
ArchiveMember *ArchiveFileCloneMember(ArchiveFile *archive, ArchiveMember *source,
                                      uint32_t expected_size);
/* Closes the member's sub-file; rewrites its header when the bytes written
 * differ from its size field. */
void ArchiveFileFinishMember(ArchiveFile *archive, ArchiveMember *member);
/* Copies every ordinary member of `source` (an archive being read), in
 * order, header and data: ArchiveFileCloneMember with the member's size, its
 * data read from the start of its sub-file, ArchiveFileFinishMember. */
void ArchiveFileCopyMembers(ArchiveFile *archive, ArchiveFile *source);
/* Completes the archive (long-name table, symbol table through the archiver)
 * and puts it at its path; releases the ArchiveFile. */
void ArchiveFileFinish(ArchiveFile *archive);
/* Throws the unfinished archive away, also while a member is open; the path
 * keeps what it held. Releases the ArchiveFile. */
void ArchiveFileAbort(ArchiveFile *archive);

VELL_END_DECLS

#endif
