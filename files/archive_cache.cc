// The member cache of an archive and its index by header offset.
#include "files/archive_cache.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include "support/memory.h"

namespace {

constexpr uint32_t kFirstCapacity = 10;
constexpr uint32_t kFirstIndexSlots = 64;

// Multiply-shift hashing with a random odd multiplier, drawn once per
// process: offsets are chosen by whoever wrote the archive, and a fixed hash
// would let a crafted archive pile its members into one probe chain.
uint64_t HashMultiplier() {
  static const uint64_t multiplier = [] {
    int saved_errno = errno;
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
      value = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull ^
              reinterpret_cast<uintptr_t>(&value);
    }
    errno = saved_errno;
    return value | 1;
  }();
  return multiplier;
}

uint32_t SlotOf(uint32_t offset, uint32_t slots) {
  uint32_t bits = static_cast<uint32_t>(__builtin_ctz(slots));
  return static_cast<uint32_t>((offset * HashMultiplier()) >> (64 - bits));
}

void IndexInsert(ArchiveOffsetSlot *index, uint32_t slots, ArchiveMember *member) {
  uint32_t slot = SlotOf(member->offset, slots);
  while (index[slot].member != nullptr) slot = (slot + 1) & (slots - 1);
  index[slot] = ArchiveOffsetSlot{member->offset, member};
}

// Rebuilds the index with twice the slots, keeping it at most half full. An
// index too large for a 32-bit allocation is not grown: its 2^27 slots
// already outnumber the members of the largest archive (4 GiB of 60-byte
// headers), so it still has empty slots.
void GrowIndex(ArchiveFile *archive) {
  uint32_t slots = archive->offset_index_slots ? archive->offset_index_slots * 2 : kFirstIndexSlots;
  uint64_t wanted = uint64_t{slots} * sizeof(ArchiveOffsetSlot);
  if (wanted > UINT32_MAX) return;
  uint32_t bytes = static_cast<uint32_t>(wanted);
  ArchiveOffsetSlot *index = static_cast<ArchiveOffsetSlot *>(Malloc(bytes));
  memset(index, 0, bytes);
  for (uint32_t i = 0; i < archive->count; i++) IndexInsert(index, slots, archive->members[i]);
  Free(archive->offset_index);
  archive->offset_index = index;
  archive->offset_index_slots = slots;
}

}  // namespace

ArchiveMember *ArchiveCachedMember(const ArchiveFile *archive, uint32_t offset) {
  if (archive->count == 0) return nullptr;
  ArchiveMember *last = archive->members[archive->count - 1];
  if (last->offset == offset) return last;
  if (offset > archive->highest_cached_offset) return nullptr;
  uint32_t slots = archive->offset_index_slots;
  for (uint32_t slot = SlotOf(offset, slots); archive->offset_index[slot].member != nullptr;
       slot = (slot + 1) & (slots - 1)) {
    if (archive->offset_index[slot].offset == offset) return archive->offset_index[slot].member;
  }
  return nullptr;
}

// Every member takes at least a 60-byte header of a file below 4 GiB, so the
// doubled capacity stays far below a 32-bit allocation.
void ArchiveCacheAppend(ArchiveFile *archive, ArchiveMember *member) {
  if (archive->count == archive->capacity) {
    archive->capacity = archive->capacity ? archive->capacity * 2 : kFirstCapacity;
    archive->members = static_cast<ArchiveMember **>(Realloc(
        archive->members, archive->capacity * static_cast<uint32_t>(sizeof(ArchiveMember *))));
  }
  archive->members[archive->count++] = member;
  if (archive->count == 1 || member->offset > archive->highest_cached_offset) {
    archive->highest_cached_offset = member->offset;
  }
  uint32_t slots = archive->offset_index_slots;
  if (uint64_t{archive->count} * 2 > slots) GrowIndex(archive);
  if (slots == archive->offset_index_slots) IndexInsert(archive->offset_index, slots, member);
}

void ArchiveCacheRelease(ArchiveFile *archive) {
  Free(archive->members);
  Free(archive->offset_index);
  archive->members = nullptr;
  archive->offset_index = nullptr;
  archive->capacity = archive->count = archive->offset_index_slots = 0;
  archive->highest_cached_offset = 0;
}
