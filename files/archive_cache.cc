// The member cache of an archive and its index by header offset.
#include "files/archive_cache.h"

#include <string.h>

#include "support/memory.h"

namespace {

constexpr uint32_t kFirstCapacity = 10;
constexpr uint32_t kFirstIndexSlots = 64;

// Fibonacci hashing: the high bits of the product spread offsets that share
// their low bits (every member of equal size lands on one stride).
uint32_t SlotOf(uint32_t offset, uint32_t slots) {
  uint32_t bits = static_cast<uint32_t>(__builtin_ctz(slots));
  return static_cast<uint32_t>((offset * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void IndexInsert(ArchiveMember **index, uint32_t slots, ArchiveMember *member) {
  uint32_t slot = SlotOf(member->offset, slots);
  while (index[slot] != nullptr) slot = (slot + 1) & (slots - 1);
  index[slot] = member;
}

// Rebuilds the index with twice the slots, keeping it at most half full.
void GrowIndex(ArchiveFile *archive) {
  uint32_t slots = archive->offset_index_slots ? archive->offset_index_slots * 2 : kFirstIndexSlots;
  uint32_t bytes = slots * static_cast<uint32_t>(sizeof(ArchiveMember *));
  ArchiveMember **index = static_cast<ArchiveMember **>(Malloc(bytes));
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
  uint32_t slots = archive->offset_index_slots;
  for (uint32_t slot = SlotOf(offset, slots); archive->offset_index[slot] != nullptr;
       slot = (slot + 1) & (slots - 1)) {
    if (archive->offset_index[slot]->offset == offset) return archive->offset_index[slot];
  }
  return nullptr;
}

void ArchiveCacheAppend(ArchiveFile *archive, ArchiveMember *member) {
  if (archive->count == archive->capacity) {
    archive->capacity = archive->capacity ? archive->capacity * 2 : kFirstCapacity;
    archive->members = static_cast<ArchiveMember **>(Realloc(
        archive->members, archive->capacity * static_cast<uint32_t>(sizeof(ArchiveMember *))));
  }
  archive->members[archive->count++] = member;
  if (archive->count * 2 > archive->offset_index_slots) {
    GrowIndex(archive);
  } else {
    IndexInsert(archive->offset_index, archive->offset_index_slots, member);
  }
}

void ArchiveCacheRelease(ArchiveFile *archive) {
  Free(archive->members);
  Free(archive->offset_index);
  archive->members = nullptr;
  archive->offset_index = nullptr;
  archive->capacity = archive->count = archive->offset_index_slots = 0;
}
