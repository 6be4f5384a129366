// Reading ar archives: headers on demand, member records through the cache,
// the long-name table and the symbol table used in place. Offsets are
// computed in 64 bits, so that no field of a hostile archive can wrap a
// check around; every read is bounded by the file or by a mapped table.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "files/archive.h"
#include "files/archive_cache.h"
#include "files/file_call.h"
#include "reports/reports.h"
#include "support/memory.h"

namespace {

constexpr uint32_t kNameFieldLength = 16;
constexpr uint32_t kSizeFieldAt = 48;
constexpr uint32_t kSizeFieldLength = 10;
constexpr uint32_t kTerminatorAt = 58;
constexpr char kTerminator[] = "`\n";
constexpr uint32_t kSymbolTableAlignment = 4;

typedef char Header[ARCHIVE_HEADER_LENGTH];
typedef char MemberName[ARCHIVE_NAME_MAX + 1];

[[noreturn]] void ImproperlyFormatted(const ArchiveFile *archive) {
  errno = 0;  // a structural fault, not a failed system call
  Quit("Improperly formatted archive file: %s.", archive->file->name);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the header at `*offset` (made even first) into `header`; false when
// the offset is the archive's end, where no member begins.
bool ReadHeader(const ArchiveFile *archive, uint64_t *offset, Header header) {
  if (*offset % 2 != 0) *offset += 1;
  if (*offset == archive->length || *offset == archive->length + 1ull) return false;
  if (*offset + ARCHIVE_HEADER_LENGTH > archive->length) ImproperlyFormatted(archive);
  file_call_fseek(archive->file, static_cast<int32_t>(*offset), SEEK_SET);
  file_call_fread(header, 1, ARCHIVE_HEADER_LENGTH, archive->file);
  if (memcmp(header + kTerminatorAt, kTerminator, 2) != 0) ImproperlyFormatted(archive);
  return true;
}

// The data length: blanks, then at least one digit, up to the first non-digit.
uint32_t SizeField(const ArchiveFile *archive, const Header header) {
  const char *field = header + kSizeFieldAt;
  uint32_t at = 0;
  while (at < kSizeFieldLength && field[at] == ' ') at++;
  uint32_t first_digit = at;
  uint64_t size = 0;
  for (; at < kSizeFieldLength && IsDigit(field[at]); at++) size = size * 10 + (field[at] - '0');
  if (at == first_digit || size > UINT32_MAX) ImproperlyFormatted(archive);
  return static_cast<uint32_t>(size);
}

// Reads a member's header and size, checking that its data lies inside the
// archive; false at the archive's end.
bool ReadMemberHeader(const ArchiveFile *archive, uint64_t *offset, Header header, uint32_t *size) {
  if (!ReadHeader(archive, offset, header)) return false;
  *size = SizeField(archive, header);
  if (*offset + ARCHIVE_HEADER_LENGTH + *size > archive->length) ImproperlyFormatted(archive);
  return true;
}

uint64_t OffsetAfter(uint64_t offset, uint32_t size) {
  return offset + ARCHIVE_HEADER_LENGTH + size;
}

// A name field "/<decimal>" refers to the long-name table; the name there
// runs up to the first '/' or '\n', which must lie inside the table.
uint32_t LongName(const ArchiveFile *archive, const Header header, MemberName name) {
  uint32_t at = 1;
  while (at < kNameFieldLength && header[at] == ' ') at++;
  uint32_t first_digit = at;
  uint64_t offset = 0;
  for (; at < kNameFieldLength && IsDigit(header[at]); at++)
    offset = offset * 10 + (header[at] - '0');
  if (at == first_digit || archive->string_table == nullptr ||
      offset >= archive->string_table_length) {
    ImproperlyFormatted(archive);
  }
  const char *start = archive->string_table + offset;
  const char *table_end = archive->string_table + archive->string_table_length;
  const char *end = start;
  while (end < table_end && *end != '/' && *end != '\n') end++;
  uint64_t length = static_cast<uint64_t>(end - start);
  if (end == table_end || length > ARCHIVE_NAME_MAX) ImproperlyFormatted(archive);
  memcpy(name, start, length);
  name[length] = '\0';
  return static_cast<uint32_t>(length);
}

// Decodes the name field into `name` and returns its length. A short name
// without its terminating slash gains one in `header`, so that a copied
// header carries the slash-terminated form.
uint32_t DecodeName(const ArchiveFile *archive, Header header, MemberName name) {
  int last = kNameFieldLength - 1;
  while (last >= 0 && header[last] == ' ') last--;
  if (last >= 0 && IsDigit(header[last]) && header[0] == '/')
    return LongName(archive, header, name);
  uint32_t length = static_cast<uint32_t>(last + 1);
  if (last >= 0 && header[last] == '/') {
    length--;
  } else if (last >= 0 && length < kNameFieldLength) {
    // A blank field stays blank: with a slash it would read as the symbol
    // table's name.
    header[length] = '/';
  }
  memcpy(name, header, length);
  name[length] = '\0';
  return length;
}

// The special members: the name field is the special name and blanks.
bool NameFieldIs(const Header header, const char *special) {
  size_t length = strlen(special);
  if (memcmp(header, special, length) != 0) return false;
  for (size_t at = length; at < kNameFieldLength; at++) {
    if (header[at] != ' ') return false;
  }
  return true;
}

ArchiveMember *MakeMember(ArchiveFile *archive, uint64_t offset) {
  Header header;
  uint32_t size;
  if (!ReadMemberHeader(archive, &offset, header, &size)) return nullptr;
  MemberName name;
  DecodeName(archive, header, name);
  ArchiveMember *member = static_cast<ArchiveMember *>(Malloc(sizeof(ArchiveMember)));
  member->offset = static_cast<uint32_t>(offset);
  member->size = size;
  memcpy(member->header, header, ARCHIVE_HEADER_LENGTH);
  member->file =
      file_call_open_subfile(archive->file, name, member->offset + ARCHIVE_HEADER_LENGTH, size);
  ArchiveCacheAppend(archive, member);
  return member;
}

// Every route to a member comes here, so that each member has one record.
ArchiveMember *MemberAt(ArchiveFile *archive, uint64_t offset) {
  if (offset % 2 != 0) offset += 1;
  if (offset <= UINT32_MAX) {
    ArchiveMember *cached = ArchiveCachedMember(archive, static_cast<uint32_t>(offset));
    if (cached != nullptr) return cached;
  }
  return MakeMember(archive, offset);
}

// The offset past a member and its pad byte; held at the largest 32-bit
// offset, which is the end of the largest archive there can be.
uint32_t OffsetPastPadded(const ArchiveMember *member) {
  uint64_t next = OffsetAfter(member->offset, member->size);
  next += next % 2;
  return next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
}

void MapLongNameTable(ArchiveFile *archive, ArchiveMember *table) {
  archive->string_table =
      static_cast<char *>(const_cast<void *>(file_call_mmap_block(table->file, 0, table->size, 0)));
  archive->string_table_length = table->size;
}

uint32_t Big32(const unsigned char *bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Maps the symbol table and checks, once, that its count, its offsets and
// as many NUL-terminated names fit its data; the walk then needs no checks.
void MapSymbolTable(ArchiveFile *archive) {
  uint32_t size = archive->symbol_table->size;
  if (size < 4) ImproperlyFormatted(archive);
  const unsigned char *block = static_cast<const unsigned char *>(
      file_call_mmap_block(archive->symbol_table->file, 0, size, kSymbolTableAlignment));
  archive->symbol_block = block;
  uint64_t count = Big32(block);
  uint64_t names_at = 4 + 4 * count;
  if (names_at > size) ImproperlyFormatted(archive);
  const unsigned char *name = block + names_at;
  const unsigned char *end = block + size;
  for (uint64_t i = 0; i < count; i++) {
    const void *nul = memchr(name, '\0', static_cast<size_t>(end - name));
    if (nul == nullptr) ImproperlyFormatted(archive);
    name = static_cast<const unsigned char *>(nul) + 1;
  }
}

// The member whose header stands at `offset` on the chain of headers that
// starts at the first member. A symbol entry that names any other place, the
// archive's end included, is malformed: headers found elsewhere could
// overlap every few bytes and make records without bound. The chain is
// followed forward only as far as the entries need, so a whole symbol walk
// stays linear.
ArchiveMember *ChainMemberAt(ArchiveFile *archive, uint64_t offset) {
  offset += offset % 2;
  if (offset < archive->first_member) ImproperlyFormatted(archive);
  if (offset < archive->chain_end) {
    ArchiveMember *reached = ArchiveCachedMember(archive, static_cast<uint32_t>(offset));
    if (reached == nullptr) ImproperlyFormatted(archive);
    return reached;
  }
  for (;;) {
    ArchiveMember *member = MemberAt(archive, archive->chain_end);
    if (member == nullptr) ImproperlyFormatted(archive);
    archive->chain_end = OffsetPastPadded(member);
    if (member->offset == offset) return member;
    if (archive->chain_end > offset) ImproperlyFormatted(archive);
  }
}

}  // namespace

ArchiveFile *ArchiveFileOpen(FileCall *file) {
  uint32_t length = file_call_file_size(file);
  if (length < ARCHIVE_MAGIC_LENGTH) return nullptr;
  char magic[ARCHIVE_MAGIC_LENGTH];
  file_call_fseek(file, 0, SEEK_SET);
  file_call_fread(magic, 1, ARCHIVE_MAGIC_LENGTH, file);
  if (memcmp(magic, ARCHIVE_MAGIC, ARCHIVE_MAGIC_LENGTH) != 0) return nullptr;
  ArchiveFile *archive = static_cast<ArchiveFile *>(Malloc(sizeof(ArchiveFile)));
  memset(archive, 0, sizeof *archive);
  archive->file = file;
  archive->length = length;
  archive->first_member = ARCHIVE_MAGIC_LENGTH;
  ArchiveMember *member = MemberAt(archive, archive->first_member);
  if (member != nullptr && NameFieldIs(member->header, "/")) {
    archive->symbol_table = member;
    archive->first_member = OffsetPastPadded(member);
    member = MemberAt(archive, archive->first_member);
  }
  if (member != nullptr && NameFieldIs(member->header, "//")) {
    MapLongNameTable(archive, member);
    archive->first_member = OffsetPastPadded(member);
  }
  archive->chain_end = archive->first_member;
  return archive;
}

ArchiveMember *ArchiveFileFirstMember(ArchiveFile *archive) {
  return MemberAt(archive, archive->first_member);
}

ArchiveMember *ArchiveFileNextMember(ArchiveFile *archive, ArchiveMember *member) {
  return MemberAt(archive, OffsetAfter(member->offset, member->size));
}

ArchiveMember *ArchiveMemberNamed(ArchiveFile *archive, const char *name) {
  size_t wanted = strlen(name);
  uint64_t offset = archive->first_member;
  Header header;
  uint32_t size;
  while (ReadMemberHeader(archive, &offset, header, &size)) {
    MemberName decoded;
    uint32_t length = DecodeName(archive, header, decoded);
    if (length == wanted && memcmp(decoded, name, length) == 0) return MemberAt(archive, offset);
    offset = OffsetAfter(offset, size);
  }
  return nullptr;
}

const char *ArchiveFileNextString(ArchiveFile *archive) {
  if (archive->symbol_table == nullptr) return nullptr;
  if (archive->symbol_block == nullptr) MapSymbolTable(archive);
  const unsigned char *block = static_cast<const unsigned char *>(archive->symbol_block);
  if (archive->symbol_offset == nullptr) {
    uint32_t count = Big32(block);
    if (count == 0) return nullptr;
    archive->symbol_offset = block + 4;
    archive->symbol_name = reinterpret_cast<const char *>(block + 4 + 4ull * count);
    archive->symbols_left = count - 1;
    return archive->symbol_name;
  }
  if (archive->symbols_left == 0) return nullptr;
  archive->symbols_left--;
  archive->symbol_offset += 4;
  archive->symbol_name += strlen(archive->symbol_name) + 1;
  return archive->symbol_name;
}

ArchiveMember *ArchiveFileStringMember(ArchiveFile *archive) {
  if (archive->symbol_offset == nullptr) return nullptr;
  return ChainMemberAt(archive, Big32(archive->symbol_offset));
}

void ArchiveFileFree(ArchiveFile *archive) {
  if (archive->symbol_block != nullptr) file_call_free_mmap_block(archive->symbol_block);
  if (archive->string_table != nullptr) file_call_free_mmap_block(archive->string_table);
  // Newest first: each sub-file is then at the head of its parent's list,
  // and closing it does not walk the list.
  for (uint32_t i = archive->count; i-- > 0;) {
    ArchiveMember *member = archive->members[i];
    if (member->file != nullptr) file_call_fclose(member->file);
    Free(member);
  }
  ArchiveCacheRelease(archive);
  Free(archive);
}
