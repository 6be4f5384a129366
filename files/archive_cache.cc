// The member cache of an archive and its index by header offset.
#include "files/archive_cache.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "support/memory.h"

namespace {

constexpr uint32_t kFirstCapacity = 10;
constexpr uint32_t kFirstIndexSlots = 64;
// Arena chunks double from a size that holds a probe's few records to one
// that makes the chunks of a large archive few.
constexpr uint32_t kFirstChunk = 4096;
constexpr uint32_t kLargestChunk = 1u << 20;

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

// Rebuilds the index with at least twice as many slots as records, keeping
// it at most half full, up to 2^27 slots (2 GiB): those already outnumber
// the members of the largest archive (4 GiB of 60-byte headers), so an
// index held there still has empty slots.
void GrowIndex(ArchiveFile *archive) {
  constexpr uint32_t kMostIndexSlots = 1u << 27;
  uint32_t current = archive->offset_index_slots;
  uint32_t slots = current ? current : kFirstIndexSlots;
  while ((uint64_t{slots} < uint64_t{archive->count} * 2 || slots == current) &&
         slots < kMostIndexSlots) {
    slots *= 2;
  }
  if (slots == current) return;
  uint32_t bytes = slots * static_cast<uint32_t>(sizeof(ArchiveOffsetSlot));
  ArchiveOffsetSlot *index = static_cast<ArchiveOffsetSlot *>(Malloc(bytes));
  memset(index, 0, bytes);
  for (uint32_t i = 0; i < archive->count; i++) IndexInsert(index, slots, archive->members[i]);
  Free(archive->offset_index);
  archive->offset_index = index;
  archive->offset_index_slots = slots;
}

// While records come in rising offset order, as every walk makes them, the
// cache array is sorted and a binary search finds a record.
ArchiveMember *SearchSorted(const ArchiveFile *archive, uint32_t offset) {
  uint32_t low = 0, high = archive->count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    uint32_t found = archive->members[middle]->offset;
    if (found == offset) return archive->members[middle];
    if (found < offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

ArchiveMember *SearchIndex(const ArchiveFile *archive, uint32_t offset) {
  uint32_t slots = archive->offset_index_slots;
  for (uint32_t slot = SlotOf(offset, slots); archive->offset_index[slot].member != nullptr;
       slot = (slot + 1) & (slots - 1)) {
    if (archive->offset_index[slot].offset == offset) return archive->offset_index[slot].member;
  }
  return nullptr;
}

// Faults in the pages of a fresh chunk with one call, where the kernel can:
// the chunk is about to be filled, and page by page each first touch would
// cost a fault of its own, most of a long walk's time. Only a hint: a kernel
// without it leaves the pages to fault as usual.
void Prefault(void *chunk, uint32_t size) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(chunk) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(chunk) + size) & ~(page - 1);
  if (end <= begin) return;
#ifdef MADV_POPULATE_WRITE
  int saved_errno = errno;
  madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
  errno = saved_errno;
#endif
}

}  // namespace

struct ArchiveArena {
  ArchiveArena *previous; /* the chunk filled before this one */
  uint32_t size;          /* of this chunk, this header included */
  uint32_t used;
};

void *ArchiveCacheAllocate(ArchiveFile *archive, uint32_t size) {
  constexpr uint32_t kHeader = (sizeof(ArchiveArena) + 7) & ~7u;
  size = (size + 7) & ~7u;
  ArchiveArena *chunk = archive->arena;
  if (chunk == nullptr || chunk->size - chunk->used < size) {
    uint32_t chunk_size = chunk == nullptr              ? kFirstChunk
                          : chunk->size < kLargestChunk ? chunk->size * 2
                                                        : kLargestChunk;
    if (chunk_size < kHeader + size) chunk_size = kHeader + size;
    ArchiveArena *fresh = static_cast<ArchiveArena *>(Malloc(chunk_size));
    Prefault(fresh, chunk_size);
    *fresh = ArchiveArena{chunk, chunk_size, kHeader};
    archive->arena = chunk = fresh;
  }
  void *memory = reinterpret_cast<char *>(chunk) + chunk->used;
  chunk->used += size;
  return memory;
}

ArchiveMember *ArchiveCachedMember(const ArchiveFile *archive, uint32_t offset) {
  if (archive->count == 0) return nullptr;
  ArchiveMember *last = archive->members[archive->count - 1];
  if (last->offset == offset) return last;
  if (offset > archive->highest_cached_offset) return nullptr;
  return archive->offset_index_slots ? SearchIndex(archive, offset) : SearchSorted(archive, offset);
}

// Every member takes at least a 60-byte header of a file below 4 GiB, so the
// doubled capacity stays far below a 32-bit allocation. The index is made
// by the first record that comes out of order, and kept from then on.
void ArchiveCacheAppend(ArchiveFile *archive, ArchiveMember *member) {
  if (archive->count == archive->capacity) {
    archive->capacity = archive->capacity ? archive->capacity * 2 : kFirstCapacity;
    archive->members = static_cast<ArchiveMember **>(Realloc(
        archive->members, archive->capacity * static_cast<uint32_t>(sizeof(ArchiveMember *))));
  }
  bool in_order = archive->count == 0 || member->offset > archive->highest_cached_offset;
  archive->members[archive->count++] = member;
  if (in_order) archive->highest_cached_offset = member->offset;
  if (in_order && archive->offset_index_slots == 0) return;
  uint32_t slots = archive->offset_index_slots;
  if (slots == 0 || uint64_t{archive->count} * 2 > slots) GrowIndex(archive);
  if (slots == archive->offset_index_slots) IndexInsert(archive->offset_index, slots, member);
}

void ArchiveCacheRelease(ArchiveFile *archive) {
  while (archive->arena != nullptr) {
    ArchiveArena *chunk = archive->arena;
    archive->arena = chunk->previous;
    Free(chunk);
  }
  Free(archive->members);
  Free(archive->offset_index);
  archive->members = nullptr;
  archive->offset_index = nullptr;
  archive->capacity = archive->count = archive->offset_index_slots = 0;
  archive->highest_cached_offset = 0;
}
