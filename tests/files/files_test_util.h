// Helpers shared by the file-object, format and archive tests.
#ifndef VELL_TESTS_FILES_FILES_TEST_UTIL_H
#define VELL_TESTS_FILES_FILES_TEST_UTIL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "files/file_call.h"

// The "System error code" line that Quit adds for errno `error`.
std::string SystemError(int error);

// The whole text of an internal error in a test program, which sets no
// product identity: the report and the bug-report trailer.
std::string InternalErrorText(const std::string &text);

// Whether cc, ar and nm are on PATH, for tests on real archives.
bool HaveCompilerAndArchiver();

// Reads the rest of a file object through file_call_fread.
std::string ReadAll(FileCall *file);

// Makes a sparse file of `size` bytes holding only the given pieces (offset,
// bytes), and returns its path.
std::string MakeSparseFile(const std::string &path, uint64_t size,
                           const std::vector<std::pair<uint64_t, std::string>> &pieces = {});

// Builds the bytes of an ar archive member by member, for fixtures that
// real archivers would never write.
class ArchiveBytes {
 public:
  ArchiveBytes() : bytes_("!<arch>\n") {}
  // A member with the given 16-byte name field (padded with blanks) and data;
  // `size_field` replaces the decimal data length when given, `terminator`
  // the closing "`\n". Adds the pad byte after odd data unless told not to.
  ArchiveBytes &Member(const std::string &name_field, const std::string &data,
                       const std::string &size_field = "", const std::string &terminator = "`\n",
                       bool pad = true);
  // A "/" symbol table member: big-endian count, offsets, NUL-ended names.
  ArchiveBytes &SymbolTable(const std::vector<std::pair<uint32_t, std::string>> &entries);
  // The same as a "/SYM64/" member, with 64-bit count and offsets.
  ArchiveBytes &Sym64Table(const std::vector<std::pair<uint64_t, std::string>> &entries);
  // A "//" long-name table member holding `names` as they are.
  ArchiveBytes &LongNames(const std::string &names);
  ArchiveBytes &Raw(const std::string &bytes);
  const std::string &str() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// The data of a symbol table member whose count and offsets take `width`
// bytes each (4 for "/", 8 for "/SYM64/").
std::string SymbolTableData(const std::vector<std::pair<uint64_t, std::string>> &entries,
                            int width = 4);

// A sparse archive of nearly 4 GB with about 300 bytes written: a symbol
// table and a long-name table that each claim 2,000,000,000 bytes, their real
// entries at the front, then the members "/0" (the table's first name,
// kLongMemberName) holding the head of a 64-bit ELF file, and "short.o".
struct SparseTablesArchive {
  std::string path;
  uint32_t long_member, short_member;  // header offsets
};
extern const char kLongMemberName[];
SparseTablesArchive MakeSparseTablesArchive(const std::string &path);

#endif
