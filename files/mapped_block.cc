// Mapped blocks: read-only views of a file's bytes, either a real mapping
// (MMAP_READ_FILES on and the alignment allows it) or an aligned heap copy.
// Every block is recorded, so that it can be freed from its address alone.
#include <errno.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_call.h"
#include "files/file_call_state.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "support/memory.h"

MappedBlock *all_allocated_blocks = nullptr;

namespace {

void RecordBlock(void *base, const void *address, uint32_t length, int32_t kind) {
  MappedBlock *block = static_cast<MappedBlock *>(Malloc(sizeof(MappedBlock)));
  *block = MappedBlock{base, address, length, kind, all_allocated_blocks};
  all_allocated_blocks = block;
}

// A mapping past the file's end would fault when read, and one of a stream
// with buffered writes would miss them: such ranges are copied instead,
// where the read reports a short file.
bool RangeIsOnDisk(FileCall *file, uint64_t end) {
  FILE *stream = StreamState(file)->stream;
  if (file->ops == &stream_write_ops && fflush(stream) != 0) return false;
  struct stat status;
  return fstat(fileno(stream), &status) == 0 && end <= static_cast<uint64_t>(status.st_size);
}

// The mapping path; null when it gives up, and the caller copies instead.
const void *TryMapping(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment) {
  uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  uint32_t delta = offset % page;
  uint64_t map_length = static_cast<uint64_t>(length) + delta;
  if (offset % alignment != 0 || map_length > UINT32_MAX) return nullptr;
  if (!RangeIsOnDisk(file, static_cast<uint64_t>(offset) + length)) return nullptr;
  void *base = mmap(nullptr, map_length, PROT_READ, MAP_SHARED | MAP_NORESERVE,
                    fileno(StreamState(file)->stream), offset - delta);
  if (base == MAP_FAILED) {
    errno = 0;
    return nullptr;
  }
  const char *address = static_cast<const char *>(base) + delta;
  if (reinterpret_cast<uintptr_t>(address) % alignment != 0) {
    munmap(base, map_length);
    errno = 0;
    return nullptr;
  }
  RecordBlock(base, address, static_cast<uint32_t>(map_length), MAPPED_BLOCK_MAPPING);
  return address;
}

const void *HeapCopy(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment) {
  if (alignment < 8) alignment = 8;
  if (static_cast<uint64_t>(length) + alignment > UINT32_MAX) {
    errno = EFBIG;
    return nullptr;
  }
  char *base = static_cast<char *>(Malloc(length + alignment));
  char *address = base + (alignment - reinterpret_cast<uintptr_t>(base) % alignment);
  RecordBlock(base, address, length, MAPPED_BLOCK_HEAP_COPY);
  uint32_t saved = file_call_ftell(file);
  file_call_fseek(file, static_cast<int32_t>(offset), SEEK_SET);
  file_call_fread(address, 1, length, file);
  file_call_fseek(file, static_cast<int32_t>(saved), SEEK_SET);
  return address;
}

}  // namespace

const void *StreamMmapBlock(FileCall *file, uint32_t offset, uint32_t length, uint32_t alignment) {
  if (alignment == 0) alignment = 1;
  if (GetBoolOption(OPTION_MMAP_READ_FILES)) {
    const void *mapped = TryMapping(file, offset, length, alignment);
    if (mapped != nullptr) return mapped;
  }
  return HeapCopy(file, offset, length, alignment);
}

void file_call_free_mmap_block(const void *address) {
  MappedBlock **link = &all_allocated_blocks;
  while (*link != nullptr && (*link)->address != address) link = &(*link)->next;
  if (*link == nullptr) {
    InternalError("Can't find mmap block to free it.");
    return;
  }
  MappedBlock *block = *link;
  *link = block->next;
  if (block->kind == MAPPED_BLOCK_HEAP_COPY) {
    Free(block->base);
  } else {
    munmap(block->base, block->length);
  }
  Free(block);
}
