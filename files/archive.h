/* ar archives (static libraries): reading.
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
 * ArchiveFileOpen takes an open, readable file object and returns an
 * ArchiveFile, or null (without a report) when the file is not an archive.
 * Headers are read on demand; every member is handed out as an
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
 * Failures: any structural fault found while reading (a header or member
 * data running past the end, a missing header terminator, a size field with
 * no digits or beyond 32 bits, a long-name reference that does not lead to a
 * name ended by '\n' inside the long-name table, a name over 1023 bytes, a
 * symbol table whose count, offsets and NUL-terminated names do not fit its
 * data or that names an offset with no member, 64-bit offsets beyond 32
 * bits included) ends the process with "Improperly formatted archive file:
 * <name of the archive's file>."; that can happen inside any lookup. Read,
 * seek and mapping failures end it with the file objects' reports. Nothing is
 * ever read outside the file or outside a mapped table.
 *
 * Ownership: the ArchiveFile owns its member records, their sub-files, the
 * mapped tables and the returned symbol names, all valid until
 * ArchiveFileFree. The file object stays the caller's and must stay open
 * until after ArchiveFileFree, then be closed by the caller. */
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

VELL_END_DECLS

#endif
