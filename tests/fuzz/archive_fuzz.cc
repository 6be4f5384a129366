// Fuzzes the archive reader: every route to members and symbols over an
// archive file holding the input, once copying tables and once mapping them.
// The only exit allowed is the reader's report of a malformed archive.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/file_format.h"
#include "fuzz_support.h"
#include "options/option_table.h"

namespace {

struct Run {
  const uint8_t *data;
  size_t size;
  FileCall *file;
  ArchiveFile *archive;
  const ArchiveMember *first;  // once the walk has reached it
};

// A member lies at an even offset, after the one before it, wholly inside
// the file.
void CheckPlace(const ArchiveMember *member, uint64_t after, size_t file_size) {
  if (member->offset % 2 != 0 || member->offset < after ||
      uint64_t{member->offset} + ARCHIVE_HEADER_LENGTH + member->size > file_size) {
    abort();
  }
}

// Every route leads only to members on the chain of headers, so no two
// records overlap.
void CheckRecordsApart(const ArchiveFile *archive) {
  std::vector<const ArchiveMember *> records(archive->members, archive->members + archive->count);
  std::sort(records.begin(), records.end(),
            [](const ArchiveMember *a, const ArchiveMember *b) { return a->offset < b->offset; });
  for (size_t i = 1; i < records.size(); i++) {
    const ArchiveMember *before = records[i - 1];
    if (uint64_t{before->offset} + ARCHIVE_HEADER_LENGTH + before->size > records[i]->offset)
      abort();
  }
}

// Reads a member's data through its sub-file, maps it and probes it; both
// must give the archive's own bytes.
void ReadMember(ArchiveMember *member, const uint8_t *archive_bytes) {
  char *buffer = static_cast<char *>(malloc(member->size + 1));
  file_call_fseek(member->file, 0, SEEK_SET);
  file_call_fread(buffer, 1, member->size, member->file);
  if (memcmp(buffer, archive_bytes + member->offset + ARCHIVE_HEADER_LENGTH, member->size) != 0)
    abort();
  const void *block = file_call_mmap_block(member->file, 0, member->size, 4);
  if (memcmp(block, buffer, member->size) != 0) abort();
  file_call_free_mmap_block(block);
  free(buffer);
  FileFormat(member->file);
}

void LookUpNames(ArchiveFile *archive, ArchiveMember *first) {
  const char *const names[] = {"", "a.o", "/", "//", "a.o/", "/0"};
  for (const char *name : names) ArchiveMemberNamed(archive, name);
  // The first member's own name leads back to it, unless the name holds a
  // NUL byte, which cuts the name the sub-file carries.
  if (first != nullptr) {
    std::string name = first->file->name;
    ArchiveMember *found = ArchiveMemberNamed(archive, name.c_str());
    if (found != first && memchr(first->header, '\0', 16) == nullptr && first->header[0] != '/')
      abort();
  }
}

void WalkArchive(void *argument) {
  Run *run = static_cast<Run *>(argument);
  run->file = MemoryFile(run->data, run->size, "fuzz.a");
  run->archive = ArchiveFileOpen(run->file);
  if (run->archive == nullptr) return;
  ArchiveFile *archive = run->archive;
  ArchiveMember *first = ArchiveFileFirstMember(archive);
  run->first = first;
  uint64_t after = ARCHIVE_MAGIC_LENGTH;
  for (ArchiveMember *m = first; m != nullptr; m = ArchiveFileNextMember(archive, m)) {
    CheckPlace(m, after, run->size);
    after = uint64_t{m->offset} + ARCHIVE_HEADER_LENGTH + m->size;
    ReadMember(m, run->data);
  }
  LookUpNames(archive, first);
  while (ArchiveFileNextString(archive) != nullptr) {
    CheckPlace(ArchiveFileStringMember(archive), ARCHIVE_MAGIC_LENGTH, run->size);
  }
  ArchiveFileStringMember(archive);
  const char *table = ArchiveFileLongNameTable(archive);
  if (table != nullptr &&
      memcmp(table, run->data + archive->string_table_at, archive->string_table_length) != 0)
    abort();
  // A second walk, now through the cache.
  for (ArchiveMember *m = ArchiveFileFirstMember(archive); m != nullptr;
       m = ArchiveFileNextMember(archive, m)) {
  }
  CheckRecordsApart(archive);
}

void Release(Run *run) {
  if (run->archive != nullptr) ArchiveFileFree(run->archive);
  if (run->file != nullptr) file_call_fclose(run->file);
  FreeStrayMappedBlocks();
}

// The quiet probe of the first member's head ends nothing and reports
// nothing (it runs outside RunCatchingExit); it gives the member's first
// bytes where the walk reached that member, and none otherwise.
void ProbeHead(const Run &run) {
  FileCall *file = MemoryFile(run.data, run.size, "fuzz.a");
  uint8_t head[8];
  uint32_t got = ArchiveFileFirstMemberHead(file, head, sizeof head);
  file_call_fclose(file);
  if (run.first == nullptr) {
    if (got != 0) abort();
    return;
  }
  uint32_t expected = run.first->size < sizeof head ? run.first->size : sizeof head;
  if (got != expected ||
      memcmp(head, run.data + run.first->offset + ARCHIVE_HEADER_LENGTH, got) != 0)
    abort();
}

void RunOnce(const uint8_t *data, size_t size) {
  Run run = {data, size, nullptr, nullptr, nullptr};
  const char *report;
  if (!RunCatchingExit(WalkArchive, &run, &report)) {
    const char *const allowed[] = {"Improperly formatted archive file: fuzz.a.", nullptr};
    ExpectReport(report, allowed);
  }
  ProbeHead(run);
  Release(&run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PutOption(OPTION_MMAP_READ_FILES, 0);
  RunOnce(data, size);
  PutOption(OPTION_MMAP_READ_FILES, 1);
  RunOnce(data, size);
  return 0;
}
