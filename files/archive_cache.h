/* Inside the archive module: the header's layout and the member cache,
 * shared by the reader and the writer. Records are kept in the order made (members[0..count)).
 * While they come in rising offset order, as every walk makes them, a record is found by binary
 * search; the first record out of order makes an index by header offset, kept from then on. Both
 * grow geometrically, so a walk over n members costs O(n). The cache owns neither the records nor
 * their sub-files. */
#ifndef VELL_FILES_ARCHIVE_CACHE_H
#define VELL_FILES_ARCHIVE_CACHE_H

#include <stdint.h>

#include "files/archive.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

/* A member header's text fields: where each begins and how wide it is. */
enum ArchiveHeaderLayout {
  ARCHIVE_NAME_AT = 0,
  ARCHIVE_NAME_WIDTH = 16,
  ARCHIVE_DATE_AT = 16,
  ARCHIVE_DATE_WIDTH = 12,
  ARCHIVE_UID_AT = 28,
  ARCHIVE_UID_WIDTH = 6,
  ARCHIVE_GID_AT = 34,
  ARCHIVE_GID_WIDTH = 6,
  ARCHIVE_MODE_AT = 40,
  ARCHIVE_MODE_WIDTH = 8,
  ARCHIVE_SIZE_AT = 48,
  ARCHIVE_SIZE_WIDTH = 10,
  ARCHIVE_TERMINATOR_AT = 58
};
#define ARCHIVE_TERMINATOR "`\n"

/* Whether a header's name field refers to the long-name table: '/' first,
 * a decimal digit as its last non-blank byte. */
int ArchiveNameFieldIsLongName(const char *header);

/* The record whose header is at `offset`, or null; the record made last is
 * compared first. */
ArchiveMember *ArchiveCachedMember(const ArchiveFile *archive, uint32_t offset);
/* Appends a record at an offset the cache does not hold yet. */
void ArchiveCacheAppend(ArchiveFile *archive, ArchiveMember *member);
/* Memory for the records of an archive being read (its member records and
 * their sub-files' records): `size` bytes, 8-aligned, carved from chunks the
 * archive owns, which grow with the archive read. An archive with an arena
 * keeps every member record there; ArchiveCacheRelease frees them all at
 * once. An archive being written has none, and its records are freed one by
 * one. */
void *ArchiveCacheAllocate(ArchiveFile *archive, uint32_t size);
/* Releases the cache's arrays and the arena (not records allocated apart)
 * and empties it. */
void ArchiveCacheRelease(ArchiveFile *archive);

VELL_END_DECLS

#endif
