// Reading ar archives: headers on demand, member records through the cache,
// long names through a window onto their table, the symbol table mapped as
// far as its names reach. Offsets are computed in 64 bits, so that no field
// of a hostile archive can wrap a check around; every read is bounded by the
// file or by a mapped table.
//
// A structural fault is reported where it is found, unless the archive was
// opened quietly (for ArchiveFileFirstMemberHead): then the function that
// found it returns its "refused" value, and its callers pass that on.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "files/archive.h"
#include "files/archive_cache.h"
#include "files/file_call.h"
#include "files/file_call_state.h"
#include "reports/reports.h"
#include "support/memory.h"

namespace {

constexpr uint32_t kNameFieldLength = ARCHIVE_NAME_WIDTH;
// A long name and its "/\n" end.
constexpr uint32_t kLongestLongNameEntry = ARCHIVE_NAME_MAX + 2;
constexpr uint32_t kNameWindowLength = 16384;
// The first part of a symbol table mapped; it doubles while the names run on.
constexpr uint32_t kFirstSymbolPrefix = 65536;

typedef char Header[ARCHIVE_HEADER_LENGTH];
typedef char MemberName[ARCHIVE_NAME_MAX + 1];

// What a read at a header offset found.
enum class Place { kMember, kEnd, kRefused };

[[noreturn]] void ImproperlyFormatted(const ArchiveFile *archive) {
  errno = 0;  // a structural fault, not a failed system call
  Quit("Improperly formatted archive file: %s.", archive->file->name);
}

// A structural fault: the report, or false for a quiet archive.
bool Refuse(const ArchiveFile *archive) {
  if (!archive->quiet) ImproperlyFormatted(archive);
  return false;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads `length` bytes at `offset` of the archive's file; a short read is the
// file objects' report, or false for a quiet archive.
bool ReadAt(const ArchiveFile *archive, uint32_t offset, void *buffer, uint32_t length) {
  file_call_fseek(archive->file, static_cast<int32_t>(offset), SEEK_SET);
  if (archive->quiet) return FreadCheck(buffer, 1, length, archive->file) == length;
  file_call_fread(buffer, 1, length, archive->file);
  return true;
}

// Reads the header at `*offset` (made even first) into `header`.
Place ReadHeader(const ArchiveFile *archive, uint64_t *offset, Header header) {
  if (*offset % 2 != 0) *offset += 1;
  if (*offset == archive->length || *offset == archive->length + 1ull) return Place::kEnd;
  if (*offset + ARCHIVE_HEADER_LENGTH > archive->length ||
      !ReadAt(archive, static_cast<uint32_t>(*offset), header, ARCHIVE_HEADER_LENGTH) ||
      memcmp(header + ARCHIVE_TERMINATOR_AT, ARCHIVE_TERMINATOR, 2) != 0) {
    Refuse(archive);
    return Place::kRefused;
  }
  return Place::kMember;
}

// A decimal number in a field of `width` bytes: blanks, then at least one
// digit, up to the first non-digit. False when there is no digit. The fields
// read are at most 15 bytes wide, so the value cannot overflow.
bool DecimalField(const char *field, uint32_t width, uint64_t *value) {
  uint32_t at = 0;
  while (at < width && field[at] == ' ') at++;
  uint32_t first_digit = at;
  *value = 0;
  for (; at < width && IsDigit(field[at]); at++) *value = *value * 10 + (field[at] - '0');
  return at != first_digit;
}

// The data length.
bool SizeField(const ArchiveFile *archive, const Header header, uint32_t *size) {
  uint64_t value;
  if (!DecimalField(header + ARCHIVE_SIZE_AT, ARCHIVE_SIZE_WIDTH, &value) || value > UINT32_MAX)
    return Refuse(archive);
  *size = static_cast<uint32_t>(value);
  return true;
}

// Reads a member's header and size, checking that its data lies inside the
// archive.
Place ReadMemberHeader(const ArchiveFile *archive, uint64_t *offset, Header header,
                       uint32_t *size) {
  Place place = ReadHeader(archive, offset, header);
  if (place != Place::kMember) return place;
  if (!SizeField(archive, header, size)) return Place::kRefused;
  if (*offset + ARCHIVE_HEADER_LENGTH + *size > archive->length) {
    Refuse(archive);
    return Place::kRefused;
  }
  return Place::kMember;
}

uint64_t OffsetAfter(uint64_t offset, uint32_t size) {
  return offset + ARCHIVE_HEADER_LENGTH + size;
}

// The offset past a member and its pad byte; held at the largest 32-bit
// offset, which is the end of the largest archive there can be.
uint32_t OffsetPastPadded(uint64_t offset, uint32_t size) {
  uint64_t next = OffsetAfter(offset, size);
  next += next % 2;
  return next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
}

// The long-name table's bytes from `at` (inside the table) on: at least as
// many as a whole entry takes, or the rest of the table when it is shorter.
// Read through the window while the table is not mapped; null when a quiet
// archive's read falls short.
const char *LongNameBytes(ArchiveFile *archive, uint32_t at, uint32_t *available) {
  uint32_t rest = archive->string_table_length - at;
  if (archive->string_table != nullptr) {
    *available = rest;
    return archive->string_table + at;
  }
  uint32_t wanted = rest < kLongestLongNameEntry ? rest : kLongestLongNameEntry;
  uint64_t window_end = uint64_t{archive->name_window_at} + archive->name_window_length;
  if (archive->name_window == nullptr || at < archive->name_window_at ||
      uint64_t{at} + wanted > window_end) {
    if (archive->name_window == nullptr)
      archive->name_window = static_cast<char *>(Malloc(kNameWindowLength));
    uint32_t length = rest < kNameWindowLength ? rest : kNameWindowLength;
    archive->name_window_length = 0;
    if (!ReadAt(archive, archive->string_table_at + at, archive->name_window, length))
      return nullptr;
    archive->name_window_at = at;
    archive->name_window_length = length;
  }
  *available = archive->name_window_at + archive->name_window_length - at;
  return archive->name_window + (at - archive->name_window_at);
}

// The index of the name field's last non-blank byte; -1 for a blank field.
int LastNonBlank(const char *header) {
  int last = kNameFieldLength - 1;
  while (last >= 0 && header[last] == ' ') last--;
  return last;
}

// A name field "/<decimal>" refers to the long-name table; the name there
// runs up to the first '\n', less the '/' right before it. The last name may
// end at a '/' that is the table's last byte, its newline cut off.
bool LongName(ArchiveFile *archive, const Header header, MemberName name, uint32_t *length) {
  uint64_t offset;
  if (!DecimalField(header + 1, kNameFieldLength - 1, &offset) ||
      offset >= archive->string_table_length)
    return Refuse(archive);
  uint32_t available;
  const char *start = LongNameBytes(archive, static_cast<uint32_t>(offset), &available);
  if (start == nullptr) return false;
  uint32_t searched = available < kLongestLongNameEntry ? available : kLongestLongNameEntry;
  const char *end = static_cast<const char *>(memchr(start, '\n', searched));
  bool at_table_end = searched == archive->string_table_length - offset;
  if (end == nullptr && at_table_end && start[searched - 1] == '/') end = start + searched;
  if (end == nullptr) return Refuse(archive);
  if (end > start && end[-1] == '/') end--;
  uint32_t found = static_cast<uint32_t>(end - start);
  if (found > ARCHIVE_NAME_MAX) return Refuse(archive);
  memcpy(name, start, found);
  name[found] = '\0';
  *length = found;
  return true;
}

// Decodes the name field into `name` and its length. A short name without
// its terminating slash gains one in `header`, so that a copied header
// carries the slash-terminated form.
bool DecodeName(ArchiveFile *archive, Header header, MemberName name, uint32_t *length) {
  if (ArchiveNameFieldIsLongName(header)) return LongName(archive, header, name, length);
  int last = LastNonBlank(header);
  uint32_t found = static_cast<uint32_t>(last + 1);
  if (last >= 0 && header[last] == '/') {
    found--;
  } else if (last >= 0 && found < kNameFieldLength) {
    // A blank field stays blank: with a slash it would read as the symbol
    // table's name.
    header[found] = '/';
  }
  memcpy(name, header, found);
  name[found] = '\0';
  *length = found;
  return true;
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

// The width of a symbol table's count and offsets, from its name field; 0
// for any other member.
uint32_t SymbolEntrySize(const Header header) {
  if (NameFieldIs(header, "/")) return 4;
  if (NameFieldIs(header, "/SYM64/")) return 8;
  return 0;
}

// The record of a member whose header has been read and checked; null when
// its name refuses it.
ArchiveMember *MakeRecord(ArchiveFile *archive, uint32_t offset, Header header, uint32_t size) {
  MemberName name;
  uint32_t length;
  if (!DecodeName(archive, header, name, &length)) return nullptr;
  uint32_t data_at = offset + ARCHIVE_HEADER_LENGTH;
  ArchiveMember *member =
      static_cast<ArchiveMember *>(ArchiveCacheAllocate(archive, sizeof(ArchiveMember)));
  member->offset = offset;
  member->size = size;
  memcpy(member->header, header, ARCHIVE_HEADER_LENGTH);
  void *record = ArchiveCacheAllocate(archive, static_cast<uint32_t>(SubfileFootprint(name)));
  member->file = OpenSubfileIn(record, archive->file, name, data_at, size);
  if (member->file == nullptr) SubfileRefused(archive->file, name, data_at, size);
  ArchiveCacheAppend(archive, member);
  return member;
}

ArchiveMember *MakeMember(ArchiveFile *archive, uint64_t offset) {
  Header header;
  uint32_t size;
  if (ReadMemberHeader(archive, &offset, header, &size) != Place::kMember) return nullptr;
  return MakeRecord(archive, static_cast<uint32_t>(offset), header, size);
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

uint64_t BigEndian(const unsigned char *bytes, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; i++) value = value << 8 | bytes[i];
  return value;
}

// Maps the symbol table as far as its count, its offsets and as many
// NUL-terminated names reach, and checks once that they fit its data; the
// walk then needs no checks. The mapped part grows by doubling, so bytes
// past the names, however many the header claims, are neither read nor held.
void MapSymbolTable(ArchiveFile *archive) {
  uint32_t size = archive->symbol_table->size;
  uint32_t entry = archive->symbol_entry_size;
  if (size < entry) ImproperlyFormatted(archive);
  FileCall *table = archive->symbol_table->file;
  uint64_t count = 0, names_at = 0, scanned = 0, found = 0;
  for (uint32_t length = size < kFirstSymbolPrefix ? size : kFirstSymbolPrefix;;) {
    const unsigned char *block =
        static_cast<const unsigned char *>(file_call_mmap_block(table, 0, length, entry));
    archive->symbol_block = block;
    archive->symbol_block_length = length;
    if (found == 0 && scanned == 0) {
      count = BigEndian(block, entry);
      if (count > (size - entry) / entry) ImproperlyFormatted(archive);
      names_at = entry + entry * count;
      scanned = names_at;
    }
    for (; found < count && scanned < length; scanned++) {
      if (block[scanned] == '\0') found++;
    }
    if (found == count) return;
    if (length == size) ImproperlyFormatted(archive);
    file_call_free_mmap_block(block);
    archive->symbol_block = nullptr;
    uint64_t next = uint64_t{length} * 2 > names_at ? uint64_t{length} * 2 : names_at + length;
    length = next < size ? static_cast<uint32_t>(next) : size;
  }
}

// The member whose header stands at `offset` on the chain of headers that
// starts at the first member. A symbol entry that names any other place, the
// archive's end included, is malformed: headers found elsewhere could
// overlap every few bytes and make records without bound. The chain is
// followed forward only as far as the entries need, so a whole symbol walk
// stays linear.
ArchiveMember *ChainMemberAt(ArchiveFile *archive, uint64_t offset) {
  if (offset >= UINT32_MAX) ImproperlyFormatted(archive);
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
    archive->chain_end = OffsetPastPadded(member->offset, member->size);
    if (member->offset == offset) return member;
    if (archive->chain_end > offset) ImproperlyFormatted(archive);
  }
}

// Finds the two tables from the first two headers, before anything is
// allocated: a fault there leaves nothing behind. Null when the file is not
// an archive, or when a quiet archive is refused.
ArchiveFile *OpenArchive(FileCall *file, bool quiet) {
  ArchiveFile found = {};
  found.file = file;
  found.length = file_call_file_size(file);
  found.first_member = ARCHIVE_MAGIC_LENGTH;
  found.quiet = quiet;
  if (found.length < ARCHIVE_MAGIC_LENGTH) return nullptr;
  char magic[ARCHIVE_MAGIC_LENGTH];
  if (!ReadAt(&found, 0, magic, ARCHIVE_MAGIC_LENGTH)) return nullptr;
  if (memcmp(magic, ARCHIVE_MAGIC, ARCHIVE_MAGIC_LENGTH) != 0) return nullptr;
  Header header, symbols_header;
  uint32_t size, symbols_size = 0;
  uint64_t offset = found.first_member;
  Place place = ReadMemberHeader(&found, &offset, header, &size);
  if (place == Place::kMember) found.symbol_entry_size = SymbolEntrySize(header);
  if (found.symbol_entry_size != 0) {
    memcpy(symbols_header, header, ARCHIVE_HEADER_LENGTH);
    symbols_size = size;
    found.first_member = OffsetPastPadded(offset, size);
    offset = found.first_member;
    place = ReadMemberHeader(&found, &offset, header, &size);
  }
  if (place == Place::kRefused) return nullptr;
  if (place == Place::kMember && NameFieldIs(header, "//")) {
    found.string_table_at = static_cast<uint32_t>(offset) + ARCHIVE_HEADER_LENGTH;
    found.string_table_length = size;
    found.first_member = OffsetPastPadded(offset, size);
  }
  found.chain_end = found.first_member;
  ArchiveFile *archive = static_cast<ArchiveFile *>(Malloc(sizeof(ArchiveFile)));
  *archive = found;
  if (archive->symbol_entry_size != 0) {
    archive->symbol_table = MakeRecord(archive, ARCHIVE_MAGIC_LENGTH, symbols_header, symbols_size);
  }
  return archive;
}

}  // namespace

int ArchiveNameFieldIsLongName(const char *header) {
  int last = LastNonBlank(header);
  return last >= 0 && IsDigit(header[last]) && header[0] == '/';
}

ArchiveFile *ArchiveFileOpen(FileCall *file) {
  return OpenArchive(file, false);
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
  while (ReadMemberHeader(archive, &offset, header, &size) == Place::kMember) {
    MemberName decoded;
    uint32_t length;
    if (!DecodeName(archive, header, decoded, &length)) return nullptr;
    if (length == wanted && memcmp(decoded, name, length) == 0) return MemberAt(archive, offset);
    offset = OffsetAfter(offset, size);
  }
  return nullptr;
}

const char *ArchiveFileNextString(ArchiveFile *archive) {
  if (archive->symbol_table == nullptr) return nullptr;
  if (archive->symbol_block == nullptr) MapSymbolTable(archive);
  const unsigned char *block = static_cast<const unsigned char *>(archive->symbol_block);
  uint32_t entry = archive->symbol_entry_size;
  if (archive->symbol_offset == nullptr) {
    uint32_t count = static_cast<uint32_t>(BigEndian(block, entry));
    if (count == 0) return nullptr;
    archive->symbol_offset = block + entry;
    archive->symbol_name = reinterpret_cast<const char *>(block + entry + uint64_t{entry} * count);
    archive->symbols_left = count - 1;
    return archive->symbol_name;
  }
  if (archive->symbols_left == 0) return nullptr;
  archive->symbols_left--;
  archive->symbol_offset += entry;
  archive->symbol_name += strlen(archive->symbol_name) + 1;
  return archive->symbol_name;
}

ArchiveMember *ArchiveFileStringMember(ArchiveFile *archive) {
  if (archive->symbol_offset == nullptr) return nullptr;
  return ChainMemberAt(archive, BigEndian(archive->symbol_offset, archive->symbol_entry_size));
}

const char *ArchiveFileLongNameTable(ArchiveFile *archive) {
  if (archive->string_table == nullptr && archive->string_table_length != 0) {
    archive->string_table = static_cast<char *>(const_cast<void *>(file_call_mmap_block(
        archive->file, archive->string_table_at, archive->string_table_length, 0)));
  }
  return archive->string_table;
}

uint32_t ArchiveFileFirstMemberHead(FileCall *file, void *buffer, uint32_t length) {
  ArchiveFile *archive = OpenArchive(file, true);
  if (archive == nullptr) return 0;
  ArchiveMember *first = ArchiveFileFirstMember(archive);
  uint32_t got = first != nullptr ? FreadCheck(buffer, 1, length, first->file) : 0;
  ArchiveFileFree(archive);
  return got;
}

void ArchiveFileFree(ArchiveFile *archive) {
  if (archive->symbol_block != nullptr) file_call_free_mmap_block(archive->symbol_block);
  if (archive->string_table != nullptr) file_call_free_mmap_block(archive->string_table);
  Free(archive->name_window);
  // Newest first: each sub-file is then at the head of its parent's list,
  // and closing it does not walk the list.
  for (uint32_t i = archive->count; i-- > 0;) {
    ArchiveMember *member = archive->members[i];
    if (member->file != nullptr) file_call_fclose(member->file);
    if (archive->arena == nullptr) Free(member);
  }
  ArchiveCacheRelease(archive);
  Free(archive);
}
