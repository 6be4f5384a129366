/* Inside the archive module: the member cache shared by the reader and the
 * writer. Records are kept in the order made (members[0..count)) and indexed
 * by header offset; both grow geometrically, so a walk over n members costs
 * O(n). The cache owns neither the records nor their sub-files. */
#ifndef VELL_FILES_ARCHIVE_CACHE_H
#define VELL_FILES_ARCHIVE_CACHE_H

#include <stdint.h>

#include "files/archive.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

/* The record whose header is at `offset`, or null; the record made last is
 * compared first. */
ArchiveMember *ArchiveCachedMember(const ArchiveFile *archive, uint32_t offset);
/* Appends a record at an offset the cache does not hold yet. */
void ArchiveCacheAppend(ArchiveFile *archive, ArchiveMember *member);
/* Releases the cache's arrays (not the records) and empties it. */
void ArchiveCacheRelease(ArchiveFile *archive);

VELL_END_DECLS

#endif
