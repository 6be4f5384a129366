/*
 * Helpers for the file tests: the expected report texts, a reader that drains a file object, a
 * sparse-file maker and a builder for archive bytes. ArchiveBytes methods each append to one byte
 * string and return the builder so calls chain; the table methods all go through Member with
 * special member names. MakeSparseTablesArchive combines these to place two tables that each claim
 * 2000000000 bytes in a sparse file, and returns the offsets of its two members.
 */
#include "files_test_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "reports/reports.h"

std::string SystemError(int error) {
  // strerror's text for the code on a line of its own, as each report ends.
  return "System error code: " + std::string(strerror(error)) + "\n";
}

std::string InternalErrorText(const std::string &text) {
  return "Internal error: " + text + "\nIf possible, please send a bug report to " +
         SupportAddress +
         "\nincluding the product name and version\n(  Solaris 2 (32-bit)),\n"
         "plus your compiler name and version, operating system version,\n"
         "this and any preceding error messages, and ideally a uuencoded copy\n"
         "of any object or data files involved.\nThank you.\n";
}

// Runs a shell check that is true only when cc, ar and nm are all found.
bool HaveCompilerAndArchiver() {
  return system(
             "command -v cc >/dev/null && command -v ar >/dev/null && command -v nm >/dev/null") ==
         0;
}

std::string ReadAll(FileCall *file) {
  std::string text;
  char buffer[256];
  uint32_t got;
  while ((got = FreadCheck(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

std::string MakeSparseFile(const std::string &path, uint64_t size,
                           const std::vector<std::pair<uint64_t, std::string>> &pieces) {
  // Sizing the file first leaves every byte not written below as a zero-filled hole; failures are
  // only recorded, and the path is returned regardless.
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
    ADD_FAILURE() << "cannot make " << path;
  for (const auto &[offset, bytes] : pieces) {
    if (pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "cannot write " << path;
  }
  if (fd >= 0) close(fd);
  return path;
}

ArchiveBytes &ArchiveBytes::Member(const std::string &name_field, const std::string &data,
                                   const std::string &size_field, const std::string &terminator,
                                   bool pad) {
  // 58 bytes of space-padded fields: name at 0, date 16, user 28, group 34, mode 40, size 48; the
  // terminator follows them.
  std::string header(58, ' ');
  header.replace(0, name_field.size(), name_field);
  header.replace(16, 1, "0");  // date
  header.replace(28, 1, "0");  // user
  header.replace(34, 1, "0");  // group
  header.replace(40, 3, "644");
  // An empty size_field means the real data length; a given one lets a header claim a size its
  // data lacks.
  std::string size = size_field.empty() ? std::to_string(data.size()) : size_field;
  header.replace(48, size.size(), size);
  // Cuts back a size text that ran past the field's ten columns.
  header.resize(58, ' ');
  bytes_ += header + terminator + data;
  // Odd-length data gets one '\n' so the next member starts at an even offset.
  if (pad && data.size() % 2 != 0) bytes_ += '\n';
  return *this;
}

std::string SymbolTableData(const std::vector<std::pair<uint64_t, std::string>> &entries,
                            int width) {
  // Writes the value's low width bytes, most significant first; e.g. width 4 and 0x0102 give 00 00
  // 01 02.
  auto big = [width](uint64_t value) {
    std::string bytes(width, '\0');
    for (int i = 0; i < width; i++) bytes[i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    return bytes;
  };
  // The count, then every offset, then every name followed by a NUL.
  std::string data = big(entries.size());
  for (const auto &entry : entries) data += big(entry.first);
  for (const auto &entry : entries) data += entry.second + '\0';
  return data;
}

ArchiveBytes &ArchiveBytes::SymbolTable(
    const std::vector<std::pair<uint32_t, std::string>> &entries) {
  // Widens the 32-bit offsets to the 64-bit pairs SymbolTableData takes, with its default width.
  return Member("/", SymbolTableData({entries.begin(), entries.end()}));
}

ArchiveBytes &ArchiveBytes::Sym64Table(
    const std::vector<std::pair<uint64_t, std::string>> &entries) {
  return Member("/SYM64/", SymbolTableData(entries, 8));
}

ArchiveBytes &ArchiveBytes::LongNames(const std::string &names) {
  return Member("//", names);
}

ArchiveBytes &ArchiveBytes::Raw(const std::string &bytes) {
  bytes_ += bytes;
  return *this;
}

const char kLongMemberName[] = "a_first_long_member_name.o";

SparseTablesArchive MakeSparseTablesArchive(const std::string &path) {
  const uint32_t claim = 2000000000;
  const std::string claimed = std::to_string(claim);
  // 8 + 60 + 2000000000 = 2000000068; the long member then lies the same 60 + 2000000000 further
  // on, at 4000000128, still within 32 bits.
  const uint32_t names_at = 8 + 60 + claim;
  SparseTablesArchive made{path, names_at + 60 + claim, 0};
  std::string long_member = ArchiveBytes()
                                .Member("/0", std::string("\x7f"
                                                          "ELF\x02\x01\x01",
                                                          7))
                                .str()
                                .substr(8);
  // The short member starts right after the long member's bytes.
  made.short_member = made.long_member + static_cast<uint32_t>(long_member.size());
  std::string short_member = ArchiveBytes().Member("short.o/", "data").str().substr(8);
  std::string symbols =
      ArchiveBytes()
          .Member("/", SymbolTableData({{made.long_member, "long"}, {made.short_member, "short"}}),
                  claimed)
          .str();
  std::string names =
      ArchiveBytes().Member("//", kLongMemberName + std::string("/\n"), claimed).str().substr(8);
  // The file ends at the short member's last byte.
  MakeSparseFile(path, made.short_member + short_member.size(),
                 {{0, symbols},
                  {names_at, names},
                  {made.long_member, long_member},
                  {made.short_member, short_member}});
  return made;
}
