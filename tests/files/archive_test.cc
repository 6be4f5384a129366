// Reading ar archives: hand-made fixtures for the format's corners, a table
// of malformed archives, and real archives from the machine's ar and cc.
#include "files/archive.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "files/archive_cache.h"
#include "files/file_call_state.h"
#include "files/file_format.h"
#include "files_test_util.h"
#include "options/option_table.h"
#include "test_util.h"

namespace {

// An archive file written from bytes and opened for reading.
class OpenArchive {
 public:
  // Members are initialized in declaration order, path_ then file_ then archive_; archive_ is null
  // when the bytes are not an archive, and the tests check get() before use.
  OpenArchive(const TempDir &dir, const std::string &bytes, const std::string &name = "lib.a")
      : path_(dir.Write(name, bytes)),
        file_(OpenFile(path_.c_str(), "r")),
        archive_(ArchiveFileOpen(file_)) {}
  // The archive is freed before its file is closed, since its members read through that file.
  ~OpenArchive() {
    if (archive_ != nullptr) ArchiveFileFree(archive_);
    file_call_fclose(file_);
  }
  ArchiveFile *operator->() const { return archive_; }
  ArchiveFile *get() const { return archive_; }
  const std::string &path() const { return path_; }

  // Walks header by header from the first member; a malformed header reached on the way ends the
  // process with the format report.
  std::vector<ArchiveMember *> Members() const {
    std::vector<ArchiveMember *> members;
    for (ArchiveMember *m = ArchiveFileFirstMember(archive_); m != nullptr;
         m = ArchiveFileNextMember(archive_, m)) {
      members.push_back(m);
    }
    return members;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // m->file is the member's sub-file, named without the name field's trailing '/'.
    for (ArchiveMember *m : Members()) names.push_back(m->file->name);
    return names;
  }
  // "symbol@header offset of its member", in table order.
  std::vector<std::string> Symbols() const {
    std::vector<std::string> symbols;
    // NextString advances a cursor kept in the archive, so a second Symbols() call starts at the
    // end and returns nothing.
    for (const char *name = ArchiveFileNextString(archive_); name != nullptr;
         name = ArchiveFileNextString(archive_)) {
      symbols.push_back(std::string(name) + "@" +
                        std::to_string(ArchiveFileStringMember(archive_)->offset));
    }
    return symbols;
  }

 private:
  std::string path_;
  FileCall *file_;
  ArchiveFile *archive_;
};

// The raw header bytes as stored; there are 60 of them, by the offsets the tests compute.
std::string Header(const ArchiveMember *member) {
  return std::string(member->header, ARCHIVE_HEADER_LENGTH);
}

TEST(ArchiveRead, NotAnArchive) {
  TempDir dir;
  // Seven bytes without the magic's newline, and the thin-archive magic, are both refused with
  // null.
  for (const std::string &bytes : {std::string("!<arch>"), std::string("!<thin>\nmore bytes")}) {
    std::string path = dir.Write("not.a", bytes);
    FileCall *file = OpenFile(path.c_str(), "r");
    EXPECT_EQ(ArchiveFileOpen(file), nullptr) << bytes;
    file_call_fclose(file);
  }
}

TEST(ArchiveRead, MagicOnly) {
  TempDir dir;
  OpenArchive archive(dir, "!<arch>\n");
  ASSERT_NE(archive.get(), nullptr);
  // 8 is the magic's length, the offset of the first header.
  EXPECT_EQ(archive->first_member, 8u);
  EXPECT_EQ(ArchiveFileFirstMember(archive.get()), nullptr);
  EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  EXPECT_EQ(ArchiveFileStringMember(archive.get()), nullptr);
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), ""), nullptr);
}

TEST(ArchiveRead, PlainMembersPaddingAndNames) {
  TempDir dir;
  ArchiveBytes bytes;
  bytes
      .Member("foo.o/", "12345")  // odd: one pad byte follows
      .Member("foo.o", "x")
      .Member("sixteen_bytes.oo", "")
      .Member("last", "odd", "", "`\n", false);  // the last pad byte is missing
  OpenArchive archive(dir, bytes.str());
  EXPECT_EQ(archive->first_member, 8u);
  EXPECT_EQ(archive->symbol_table, nullptr);
  std::vector<ArchiveMember *> members = archive.Members();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(archive.Names(),
            (std::vector<std::string>{"foo.o", "foo.o", "sixteen_bytes.oo", "last"}));
  EXPECT_EQ(members[0]->offset, 8u);
  // foo.o's 5 data bytes get one pad byte, so the next header is at 8 + 60 + 5 + 1 = 74.
  EXPECT_EQ(members[1]->offset, 8u + 66);
  EXPECT_EQ(members[0]->size, 5u);
  EXPECT_EQ(ReadAll(members[0]->file), "12345");
  // A name without its slash gains one in the stored header; a full field cannot.
  EXPECT_EQ(Header(members[1]).substr(0, 16), "foo.o/          ");
  EXPECT_EQ(Header(members[2]).substr(0, 16), "sixteen_bytes.oo");
  EXPECT_EQ(Header(members[0]).substr(0, 16), "foo.o/          ");
  // The last member's missing pad byte at the file's end still lets its data be read and the walk
  // end normally.
  EXPECT_EQ(ReadAll(members[3]->file), "odd");
  EXPECT_EQ(ArchiveFileNextMember(archive.get(), members[3]), nullptr);
}

// A blank name field is the empty name, wherever the member stands; it must
// not be taken for the symbol table's "/".
TEST(ArchiveRead, BlankNameIsTheEmptyName) {
  TempDir dir;
  // Blank name fields stand both first and last, so no position can make a blank field the symbol
  // table.
  OpenArchive archive(dir,
                      ArchiveBytes().Member("", "ab").Member("b.o/", "c").Member("", "d").str());
  EXPECT_EQ(archive->symbol_table, nullptr);
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"", "b.o", ""}));
  for (ArchiveMember *member : archive.Members()) {
    EXPECT_NE(Header(member).substr(0, 16), "/               ");
  }
}

TEST(ArchiveRead, LongNamesAndLookupByName) {
  TempDir dir;
  // The first entry, 25 name bytes plus "/\n", is 27 bytes long, so the second entry sits at
  // offset 27; the table is 45 bytes in all.
  std::string table = "a_very_long_member_name.o/\nshorter_but_16.o/\n";
  ArchiveBytes bytes;
  bytes.LongNames(table)
      .Member("/0", "first")
      .Member("foo/", "foo")
      .Member("foo.o/", "foo.o")
      .Member("/27", "second")
      .Member("foo.o/", "again");
  OpenArchive archive(dir, bytes.str());
  EXPECT_EQ(archive->string_table_length, table.size());
  // First member: 8 + 60 + 45 + 1 pad byte = 114.
  EXPECT_EQ(archive->first_member, 8u + 60 + table.size() + 1);  // padded
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"a_very_long_member_name.o", "foo", "foo.o",
                                                       "shorter_but_16.o", "foo.o"}));
  // foo.o is stored twice; the lookup gives the earlier one, members[2], not members[4].
  ArchiveMember *foo_o = ArchiveMemberNamed(archive.get(), "foo.o");
  ASSERT_NE(foo_o, nullptr);
  EXPECT_EQ(ReadAll(foo_o->file), "foo.o");
  EXPECT_EQ(ReadAll(ArchiveMemberNamed(archive.get(), "foo")->file), "foo");
  // Lookup matches whole names only, neither a prefix nor a longer name.
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "fo"), nullptr);
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "foo.o.o"), nullptr);
  // The record found by name is the one the walk made: same record, same sub-file.
  EXPECT_EQ(foo_o, archive.Members()[2]);
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "shorter_but_16.o"), archive.Members()[3]);
}

// A long name ends at the '\n' of its entry, without the '/' right before it;
// a '/' inside it stays, as in the full paths "ar rcP" stores. The last
// entry's newline may be missing at the table's end.
TEST(ArchiveRead, LongNamesEndAtTheirNewline) {
  TempDir dir;
  // Each member's data is its own name, and its long-name field points at the entry's offset in
  // the table built alongside.
  const std::vector<std::string> names = {"/usr/src/project/lib/file_one.o", "no_slash_at_the_end",
                                          "x/y", "a_name_that_ends/with/", "the_last_one_is_cut"};
  std::string table;
  ArchiveBytes members;
  for (const std::string &name : names) {
    members.Member("/" + std::to_string(table.size()), name);
    // One entry lacks the '/' before its newline; both forms must read back the same name.
    table += name + (name == "no_slash_at_the_end" ? "\n" : "/\n");
  }
  // Drops the last newline, so the final entry ends at the table's end.
  table.pop_back();
  // substr(8) drops the members' own magic so the long-name table comes before them.
  OpenArchive archive(dir, ArchiveBytes().LongNames(table).str() + members.str().substr(8));
  EXPECT_EQ(archive.Names(), names);
  for (ArchiveMember *member : archive.Members()) {
    EXPECT_EQ(ArchiveMemberNamed(archive.get(), member->file->name), member);
    EXPECT_EQ(ReadAll(member->file), member->file->name);
  }
}

// "/SYM64/" is the symbol table with 64-bit count and offsets: never a member.
TEST(ArchiveRead, Sym64SymbolTable) {
  TempDir dir;
  // 8 + 2 * 8 + "a\0bb\0" = 29 data bytes, padded to 30.
  uint32_t first = 8 + 60 + 30;
  // The first member's 2 data bytes are even, so there is no pad and the second header follows 62
  // bytes on.
  uint32_t second = first + 60 + 2;
  ArchiveBytes bytes;
  // The table lists the later member first; the symbol walk keeps table order.
  bytes.Sym64Table({{second, "a"}, {first, "bb"}}).Member("one.o/", "1\n").Member("two.o/", "2\n");
  OpenArchive archive(dir, bytes.str());
  ASSERT_NE(archive->symbol_table, nullptr);
  EXPECT_EQ(archive->first_member, first);
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"one.o", "two.o"}));
  EXPECT_EQ(archive.Symbols(), (std::vector<std::string>{"a@" + std::to_string(second),
                                                         "bb@" + std::to_string(first)}));
}

TEST(ArchiveRead, SymbolTableWalk) {
  TempDir dir;
  // Offsets of the members after a 3-entry table ("a\0bb\0ccc\0": 9 bytes
  // + 16 = 25 data bytes, padded to 26).
  uint32_t first = 8 + 60 + 26;
  uint32_t second = first + 60 + 2;
  ArchiveBytes bytes;
  bytes.SymbolTable({{second, "a"}, {first, "bb"}, {second, "ccc"}})
      .Member("one.o/", "1\n")
      .Member("two.o/", "2\n");
  OpenArchive archive(dir, bytes.str());
  ASSERT_NE(archive->symbol_table, nullptr);
  EXPECT_EQ(archive->first_member, first);
  // Before any string is read there is no current member.
  EXPECT_EQ(ArchiveFileStringMember(archive.get()), nullptr);
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "a");
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "bb");
  ArchiveMember *one = ArchiveFileStringMember(archive.get());
  EXPECT_EQ(one->offset, first);
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "ccc");
  EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  // Past the end the walk stays at null, and the member of the last string returned stays current.
  EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  EXPECT_EQ(ArchiveFileStringMember(archive.get())->offset, second);
  // The member found through the symbol table is the same record the member walk returns.
  EXPECT_EQ(archive.Members()[0], one);
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"one.o", "two.o"}));
}

TEST(ArchiveRead, EmptySymbolTableIsMappedOnce) {
  TempDir dir;
  ArchiveBytes bytes;
  bytes.SymbolTable({}).Member("a.o/", "a");
  OpenArchive archive(dir, bytes.str());
  // Repeated calls at the end of an empty table must not map it again.
  for (int i = 0; i < 3; i++) EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  int blocks = 0;
  // all_allocated_blocks is the global list of blocks held for reading; only the symbol table's
  // one block may be there.
  for (MappedBlock *block = all_allocated_blocks; block != nullptr; block = block->next) blocks++;
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(ArchiveFileStringMember(archive.get()), nullptr);
}

TEST(ArchiveRead, TablesAreMappedWhenTheOptionIsOn) {
  TempDir dir;
  ArchiveBytes bytes;
  // The symbol's offset 8 + 60 + 12 + 60 + 24 = 164 skips a 12-byte symbol table (4-byte count,
  // 4-byte offset, "sym\0") and the 24-byte long-name table to reach the member.
  bytes.SymbolTable({{8 + 60 + 12 + 60 + 24, "sym"}})
      .LongNames("long_member_name_one.o/\n")
      .Member("/0", "data");
  // PutOption sets a global read option, so it is switched back before the end; the inner scope
  // frees the archive before the last check.
  PutOption(OPTION_MMAP_READ_FILES, 1);
  {
    OpenArchive archive(dir, bytes.str());
    EXPECT_EQ(archive.Symbols(), (std::vector<std::string>{"sym@164"}));
    EXPECT_EQ(archive.Names(), (std::vector<std::string>{"long_member_name_one.o"}));
    for (MappedBlock *block = all_allocated_blocks; block != nullptr; block = block->next) {
      EXPECT_EQ(block->kind, MAPPED_BLOCK_MAPPING);
    }
  }
  PutOption(OPTION_MMAP_READ_FILES, 0);
  // Freeing the archive returned every mapped block.
  EXPECT_EQ(all_allocated_blocks, nullptr);
}

TEST(ArchiveRead, CacheGrowsGeometricallyAndKeepsOneRecordPerMember) {
  TempDir dir;
  ArchiveBytes bytes;
  // Names m0/ to m999/ with 0, 1 or 2 data bytes, so every third member carries a pad byte.
  for (int i = 0; i < 1000; i++)
    bytes.Member("m" + std::to_string(i) + "/", std::string(i % 3, 'x'));
  OpenArchive archive(dir, bytes.str());
  std::vector<ArchiveMember *> members = archive.Members();
  ASSERT_EQ(members.size(), 1000u);
  EXPECT_EQ(archive->count, 1000u);
  EXPECT_EQ(archive->capacity, 1280u);  // 10, 20, 40, ... 1280
  for (int i : {0, 1, 499, 998, 999}) {
    // ArchiveCachedMember looks a record up by header offset; name lookups give the same records.
    EXPECT_EQ(ArchiveCachedMember(archive.get(), members[i]->offset), members[i]);
    EXPECT_EQ(ArchiveMemberNamed(archive.get(), ("m" + std::to_string(i)).c_str()), members[i]);
  }
  // An offset inside a member is no header: the result is null, and count shows no record was
  // added.
  EXPECT_EQ(ArchiveCachedMember(archive.get(), members[1]->offset + 2), nullptr);
  EXPECT_EQ(archive->count, 1000u);
}

TEST(ArchiveRead, MalformedMemberIsReportedWhenReached) {
  TempDir dir;
  ArchiveBytes bytes;
  // The second member's terminator is wrong; opening and reading the first member still succeed.
  bytes.Member("good.o/", "ok").Member("bad.o/", "no", "", "!\n");
  OpenArchive archive(dir, bytes.str());
  ArchiveMember *good = ArchiveFileFirstMember(archive.get());
  ASSERT_NE(good, nullptr);
  // The report carries the file's path and ends the process.
  EXPECT_FATAL(ArchiveFileNextMember(archive.get(), good),
               "Error: Improperly formatted archive file: " + archive.path() + ".\n");
}

// Each archive here is malformed somewhere; a full walk must end with the
// one report, never read outside the file or a mapped table.
TEST(ArchiveRead, MalformedArchivesTable) {
  // 1024 bytes, one over the longest long name that is accepted.
  std::string long_name(1024, 'n');
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"header past the end", "!<arch>\nshort header"},
      {"header cut by one byte", ArchiveBytes().Member("a.o/", "").str().substr(0, 67)},
      {"bad terminator", ArchiveBytes().Member("a.o/", "ab", "", "\n`").str()},
      {"size field without digits", ArchiveBytes().Member("a.o/", "ab", "two").str()},
      {"size field of blanks", ArchiveBytes().Member("a.o/", "ab", "          ").str()},
      {"size beyond 32 bits", ArchiveBytes().Member("a.o/", "ab", "4294967298").str()},
      {"largest size, data past the end", ArchiveBytes().Member("a.o/", "ab", "4294967295").str()},
      {"data one byte past the end", ArchiveBytes().Member("a.o/", "abc", "4", "`\n", false).str()},
      {"data past the end, odd length",
       ArchiveBytes().Member("a.o/", "abcde", "6", "`\n", false).str()},
      {"long name without a table", ArchiveBytes().Member("/0", "ab").str()},
      {"long name past the table", ArchiveBytes().LongNames("abc/\n").Member("/5", "ab").str()},
      {"long name far past the table",
       ArchiveBytes().LongNames("abc/\n").Member("/999999999999999", "ab").str()},
      {"long name without digits", ArchiveBytes().LongNames("abc/\n").Member("/x1", "ab").str()},
      {"long name without an end", ArchiveBytes().LongNames("abcdef").Member("/2", "ab").str()},
      {"long name over 1023 bytes",
       ArchiveBytes().LongNames(long_name + "/\n").Member("/0", "ab").str()},
      {"long name table after a member",
       ArchiveBytes().Member("a.o/", "a").LongNames("abc/\n").Member("/0", "b").str()},
      {"symbol table without a count", ArchiveBytes().Member("/", "\0\0", "").str()},
      {"symbol count beyond the data",
       ArchiveBytes().Member("/", std::string("\0\0\0\x03", 4) + "abcd").str()},
      {"symbol count of 2^32-1",
       ArchiveBytes().Member("/", std::string("\xff\xff\xff\xff\0\0\0\x08", 8)).str()},
      {"symbol name without its NUL",
       ArchiveBytes().Member("/", SymbolTableData({{8, "a"}, {8, "b"}}).substr(0, 14)).str()},
      {"symbol at the archive's end", ArchiveBytes().SymbolTable({{8 + 60 + 10, "x"}}).str()},
      {"symbol into member data", ArchiveBytes()
                                      .SymbolTable({{8 + 60 + 10 + 60, "x"}})
                                      .Member("a.o/", std::string(80, 'z'))
                                      .str()},
      {"symbol beyond 32 bits", ArchiveBytes().SymbolTable({{0xFFFFFFFF, "x"}}).str()},
      // A well-formed header inside a member's data is no member: headers found
      // there could overlap every few bytes and make records without end.
      {"symbol naming a header inside member data",
       ArchiveBytes()
           .SymbolTable({{8 + 60 + 10 + 60 + 8, "x"}})
           .Member("a.o/", std::string(8, 'z') + ArchiveBytes().Member("in.o/", "").str().substr(8))
           .str()},
      {"symbol naming the symbol table", ArchiveBytes().SymbolTable({{8, "x"}}).str()},
      {"long name ended by '/' inside the table",
       ArchiveBytes().LongNames("abc/def").Member("/0", "ab").str()},
      {"64-bit table without a whole count",
       ArchiveBytes().Member("/SYM64/", std::string(4, '\0')).str()},
      {"64-bit symbol count beyond the data",
       ArchiveBytes().Member("/SYM64/", SymbolTableData({{8, "a"}}, 8).substr(0, 15)).str()},
      {"64-bit symbol offset beyond 32 bits",
       ArchiveBytes().Sym64Table({{(1ull << 32) + 8 + 60 + 26, "x"}}).Member("a.o/", "").str()},
  };
  TempDir dir;
  int index = 0;
  // Each case gets its own file so the expected message carries its own path.
  for (const Case &c : cases) {
    std::string path = dir.Write("bad" + std::to_string(index++) + ".a", c.bytes);
    // Inside the fatal block every read path runs: the member walk with data reads, the symbol
    // walk and a lookup of a name no member has. A null from open aborts and a finished walk
    // prints "no report", so neither matches the expected message.
    EXPECT_FATAL(
        {
          FileCall *file = OpenFile(path.c_str(), "r");
          ArchiveFile *archive = ArchiveFileOpen(file);
          if (archive == nullptr) abort();
          for (ArchiveMember *m = ArchiveFileFirstMember(archive); m != nullptr;
               m = ArchiveFileNextMember(archive, m)) {
            ReadAll(m->file);
          }
          while (ArchiveFileNextString(archive) != nullptr) ArchiveFileStringMember(archive);
          ArchiveMemberNamed(archive, "none");
          fprintf(stderr, "no report\n");
          exit(1);
        },
        "Error: Improperly formatted archive file: " + path + ".\n")
        << c.what;
  }
}

// 1023 bytes is the longest long name accepted.
TEST(ArchiveRead, LongestNameIsAccepted) {
  TempDir dir;
  std::string name(1023, 'n');
  OpenArchive archive(dir, ArchiveBytes().LongNames(name + "/\n").Member("/0", "ab").str());
  EXPECT_EQ(archive.Names(), std::vector<std::string>{name});
}

// The driver's probe asks for the first member's first bytes and must never
// be ended by the reader: every archive the reader would refuse on the way
// to that member gives 0 bytes, without a word; what lies beyond it does not
// matter.
TEST(ArchiveRead, FirstMemberHeadReportsNothing) {
  // 9 bytes; the expected head is the first 5.
  std::string elf64(
      "\x7f"
      "ELF\x02rest",
      9);
  // In the first case the symbol's offset 8 + 60 + 10 + 60 + 24 skips a 10-byte symbol table and
  // the 23-byte long-name table padded to 24.
  struct Case {
    const char *what;
    std::string bytes;
    std::string head;
  } cases[] = {
      {"both tables and a long name",
       ArchiveBytes()
           .SymbolTable({{8 + 60 + 10 + 60 + 24, "f"}})
           .LongNames("a_long_member_name.o/\n\n")
           .Member("/0", elf64)
           .str(),
       elf64.substr(0, 5)},
      {"a short member", ArchiveBytes().Member("a.o/", "ab").str(), "ab"},
      {"a fault past the first member",
       ArchiveBytes().Member("a.o/", elf64).Member("b.o/", "x", "", "!!").str(),
       elf64.substr(0, 5)},
      {"no member", "!<arch>\n", ""},
      {"only tables", ArchiveBytes().SymbolTable({}).LongNames("x/\n").str(), ""},
      {"not an archive", "!<thin>\n" + ArchiveBytes().Member("a.o/", elf64).str().substr(8), ""},
      {"too short for the magic", "!<ar", ""},
      {"truncated header", ArchiveBytes().Member("a.o/", elf64).str().substr(0, 40), ""},
      {"truncated data", ArchiveBytes().Member("a.o/", elf64).str().substr(0, 70), ""},
      {"bad terminator", ArchiveBytes().Member("a.o/", elf64, "", "\n`").str(), ""},
      {"size without digits", ArchiveBytes().Member("a.o/", elf64, "nine").str(), ""},
      {"symbol table past the end", ArchiveBytes().Member("/", "abcd", "99").str(), ""},
      {"long name without a table", ArchiveBytes().Member("/0", elf64).str(), ""},
      {"long name without an end", ArchiveBytes().LongNames("abcd").Member("/0", elf64).str(), ""},
      {"long name past the table", ArchiveBytes().LongNames("ab/\n").Member("/9", elf64).str(), ""},
  };
  TempDir dir;
  for (const Case &c : cases) {
    std::string path = dir.Write("probe.a", c.bytes);
    FileCall *file = OpenFile(path.c_str(), "r");
    char head[5];
    // Returns how many bytes it copied, at most sizeof head, and 0 for each archive below that the
    // reader would refuse before its first member.
    uint32_t got = ArchiveFileFirstMemberHead(file, head, sizeof head);
    EXPECT_EQ(std::string(head, got), c.head) << c.what;
    // No sub-file may stay open on the stream, and no block may stay mapped, after the probe.
    EXPECT_EQ(StreamState(file)->subfiles, nullptr) << c.what;
    EXPECT_EQ(all_allocated_blocks, nullptr) << c.what;
    file_call_fclose(file);
  }
}

// Tables that claim nearly 4 GB of a sparse file: opening, a walk that needs
// a long name, a lookup and a symbol walk read and hold what they need, not
// what the headers claim.
TEST(ArchiveRead, TablesAreReadAsFarAsAsked) {
  TempDir dir;
  // The archive's tables claim nearly 4 GB, but the file is sparse and holds little data.
  SparseTablesArchive sparse = MakeSparseTablesArchive(dir / "sparse.a");
  struct rusage before, after;
  // Peak resident size taken before and after bounds what the reading held.
  getrusage(RUSAGE_SELF, &before);
  FileCall *file = OpenFile(sparse.path.c_str(), "r");
  char head[5];
  EXPECT_EQ(ArchiveFileFirstMemberHead(file, head, sizeof head), 5u);
  ArchiveFile *archive = ArchiveFileOpen(file);
  std::vector<std::string> names;
  for (ArchiveMember *m = ArchiveFileFirstMember(archive); m != nullptr;
       m = ArchiveFileNextMember(archive, m)) {
    names.push_back(std::string(m->file->name) + "@" + std::to_string(m->offset));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       kLongMemberName + std::string("@") + std::to_string(sparse.long_member),
                       "short.o@" + std::to_string(sparse.short_member)}));
  EXPECT_EQ(ArchiveMemberNamed(archive, kLongMemberName)->offset, sparse.long_member);
  std::vector<std::string> symbols;
  for (const char *name = ArchiveFileNextString(archive); name != nullptr;
       name = ArchiveFileNextString(archive)) {
    symbols.push_back(std::string(name) + "@" +
                      std::to_string(ArchiveFileStringMember(archive)->offset));
  }
  EXPECT_EQ(symbols, (std::vector<std::string>{"long@" + std::to_string(sparse.long_member),
                                               "short@" + std::to_string(sparse.short_member)}));
  // The walk read long names without mapping the whole long-name table.
  EXPECT_EQ(archive->string_table, nullptr);
  // The held part of the symbol table stays within 65536 bytes.
  EXPECT_LE(archive->symbol_block_length, 65536u);
  ArchiveFileFree(archive);
  file_call_fclose(file);
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in kilobytes on Linux, so growth must stay below 64 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
}

// The whole long-name table, for whoever needs it (a copy of the archive),
// is mapped once, on demand.
TEST(ArchiveRead, LongNameTableIsMappedWhenAskedFor) {
  TempDir dir;
  std::string table = "a_very_long_member_name.o/\n";
  OpenArchive archive(dir, ArchiveBytes().LongNames(table).Member("/0", "x").str());
  EXPECT_EQ(archive->string_table, nullptr);
  // The table is mapped on the first call, and the same pointer comes back after.
  const char *mapped = ArchiveFileLongNameTable(archive.get());
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::string(mapped, archive->string_table_length), table);
  EXPECT_EQ(ArchiveFileLongNameTable(archive.get()), mapped);
  EXPECT_EQ(archive.Names(), std::vector<std::string>{"a_very_long_member_name.o"});
  OpenArchive plain(dir, ArchiveBytes().Member("a.o/", "x").str(), "plain.a");
  // An archive without a long-name table gives null.
  EXPECT_EQ(ArchiveFileLongNameTable(plain.get()), nullptr);
}

// Offsets past 2 GiB: a sparse archive whose first member holds 3 GB.
TEST(ArchiveRead, MembersBeyond2GiB) {
  TempDir dir;
  // 3000000000 exceeds 2^31 but fits 32 bits, so the second header's offset, 8 + 60 + 3000000000 =
  // 3000000068, needs 64-bit arithmetic.
  const uint32_t big = 3000000000u;
  const uint64_t second = 8 + 60 + uint64_t{big};
  std::string first_header = ArchiveBytes().Member("big/", "", std::to_string(big)).str();
  std::string second_member = ArchiveBytes().Member("tail/", "tail").str().substr(8);
  // A sparse file of that length takes little disk; only the two headers and the tail data are
  // written.
  std::string path = MakeSparseFile(dir / "sparse.a", second + second_member.size());
  int fd = open(path.c_str(), O_WRONLY);
  // 68 bytes: the magic and the first header, with the 3 GB of data left as a hole.
  ASSERT_EQ(pwrite(fd, first_header.data(), first_header.size(), 0), 68);
  ASSERT_EQ(pwrite(fd, second_member.data(), second_member.size(), static_cast<off_t>(second)),
            static_cast<ssize_t>(second_member.size()));
  close(fd);
  FileCall *file = OpenFile(path.c_str(), "r");
  ArchiveFile *archive = ArchiveFileOpen(file);
  ArchiveMember *tail = ArchiveMemberNamed(archive, "tail");
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->offset, second);
  EXPECT_EQ(ReadAll(tail->file), "tail");
  // The walk jumps over the 3 GB of data straight to the tail member.
  EXPECT_EQ(ArchiveFileNextMember(archive, ArchiveFileFirstMember(archive)), tail);
  EXPECT_EQ(ArchiveFileNextMember(archive, tail), nullptr);
  ArchiveFileFree(archive);
  file_call_fclose(file);
}

// Real archives, made at test time with the machine's compiler and archiver.
class RealArchive : public testing::Test {
 protected:
  void SetUp() override {
    // Skips when cc, ar or nm is missing.
    if (!HaveCompilerAndArchiver()) GTEST_SKIP() << "no cc, ar or nm";
    dir_.Write("a.c", "int foo(void) { return 1; }\nint bar = 2;\n");
    dir_.Write("a_long_object_file_name.c", "int baz(void) { return 3; }\nchar qux[7];\n");
    dir_.Write("fifteen_chars.c", "static int hidden;\nint visible(void) { return hidden; }\n");
    dir_.Write("odd.txt", "odd");
    dir_.Write("empty.txt", "");
    dir_.Write("exactly16chars.x", "sixteen\n");
    // The names probe the 16-byte name field: fifteen_char.o takes 15 bytes with its '/',
    // exactly16chars.x fills the field, and a_long_object_file_name.o needs the long-name table;
    // odd.txt and empty.txt give odd and empty data.
    RunCommand("cd " + dir_.path() +
               " && cc -c a.c a_long_object_file_name.c fifteen_chars.c && mv fifteen_chars.o "
               "fifteen_char.o && ar rcs lib.a a.o odd.txt a_long_object_file_name.o empty.txt "
               "fifteen_char.o exactly16chars.x 2>&1");
  }
  std::string Ar(const std::string &arguments) {
    return RunCommand("cd " + dir_.path() + " && ar " + arguments);
  }
  TempDir dir_;
};

// A final newline adds no empty last line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RealArchive, MembersMatchTheArchiver) {
  // Reads a copy named copy.a beside lib.a, so the archiver's listing of lib.a can be compared.
  OpenArchive archive(dir_, ReadFile(dir_ / "lib.a"), "copy.a");
  EXPECT_EQ(archive.Names(), Lines(Ar("t lib.a")));
  // "ar tO" prints each member's data offset in hex.
  std::vector<std::string> offsets = Lines(Ar("tO lib.a"));
  std::vector<ArchiveMember *> members = archive.Members();
  ASSERT_EQ(offsets.size(), members.size());
  for (size_t i = 0; i < members.size(); i++) {
    std::string name = members[i]->file->name;
    std::ostringstream expected;
    // offset is the header's; adding the header length gives the data offset ar prints.
    expected << name << " 0x" << std::hex << members[i]->offset + ARCHIVE_HEADER_LENGTH;
    EXPECT_EQ(offsets[i], expected.str());
    // ar p prints the member's data, compared byte for byte with the sub-file.
    std::string data = Ar("p lib.a " + name);
    EXPECT_EQ(members[i]->size, data.size()) << name;
    EXPECT_EQ(ReadAll(members[i]->file), data) << name;
    EXPECT_EQ(ArchiveMemberNamed(archive.get(), name.c_str()), members[i]);
  }
  EXPECT_EQ(FileFormat(members[0]->file), FILE_FORMAT_OTHER);  // not a SPARC object
  EXPECT_EQ(FileFormat(ArchiveMemberNamed(archive.get(), "empty.txt")->file), FILE_FORMAT_OTHER);
}

// "<symbol> in <member>" lines of the archive's index, as nm prints it.
std::vector<std::string> Armap(const std::string &path) {
  std::vector<std::string> lines;
  bool in_index = false;
  for (const std::string &line : Lines(RunCommand("nm --print-armap " + path + " 2>/dev/null"))) {
    // Lines before the "Archive index:" heading are skipped, and the index ends at the first blank
    // line.
    if (line == "Archive index:") {
      in_index = true;
    } else if (in_index && line.empty()) {
      break;
    } else if (in_index) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> SymbolsWithMembers(ArchiveFile *archive) {
  std::vector<std::string> seen;
  for (const char *name = ArchiveFileNextString(archive); name != nullptr;
       name = ArchiveFileNextString(archive)) {
    // Each symbol is paired with the name of the member the table points to.
    seen.push_back(std::string(name) + " in " + ArchiveFileStringMember(archive)->file->name);
  }
  return seen;
}

TEST_F(RealArchive, SymbolTableMatchesTheArmap) {
  OpenArchive archive(dir_, ReadFile(dir_ / "lib.a"), "copy.a");
  ASSERT_NE(archive->symbol_table, nullptr);
  std::vector<std::string> seen = SymbolsWithMembers(archive.get());
  EXPECT_EQ(seen, Armap(dir_ / "lib.a"));
  // The three objects define the globals foo, bar, baz, qux and visible; hidden is static and
  // absent.
  EXPECT_GE(seen.size(), 5u);
}

// Members stored with their paths ("ar rcP"): a long one in the long-name
// table, a short one in the name field, both with their slashes.
TEST_F(RealArchive, FullPathsMatchTheArchiver) {
  std::string long_path = dir_ / "a_long_object_file_name.o";
  // ar rcP stores the paths as given: the long absolute path and the relative sub/a.o.
  RunCommand("cd " + dir_.path() + " && mkdir -p sub && cp a.o sub/a.o && ar rcP paths.a " +
             long_path + " sub/a.o");
  OpenArchive archive(dir_, ReadFile(dir_ / "paths.a"), "paths-copy.a");
  // The short one keeps all it stored too; the archiver's own listing cuts
  // a short name field at its first '/' and shows "sub".
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{long_path, "sub/a.o"}));
  // ar shows the long path whole, as the reader does.
  EXPECT_EQ(Lines(Ar("t paths.a"))[0], long_path);
  EXPECT_EQ(ReadAll(ArchiveMemberNamed(archive.get(), long_path.c_str())->file),
            ReadFile(long_path));
}

// A "/SYM64/" index as an archiver writes it, when one can be made to.
TEST_F(RealArchive, Sym64IndexMatchesTheArmap) {
  if (system("command -v llvm-ar >/dev/null") != 0) GTEST_SKIP() << "no llvm-ar";
  // SYM64_THRESHOLD=0 asks llvm-ar for a 64-bit index whatever the archive's size.
  RunCommand("cd " + dir_.path() +
             " && SYM64_THRESHOLD=0 llvm-ar rcs --format=gnu sym64.a a.o "
             "a_long_object_file_name.o fifteen_char.o 2>&1");
  std::string bytes = ReadFile(dir_ / "sym64.a");
  // The name field at offset 8 shows whether a 64-bit index was written; otherwise the test skips.
  if (bytes.compare(8, 16, "/SYM64/         ") != 0) GTEST_SKIP() << "no 64-bit index written";
  OpenArchive archive(dir_, bytes, "sym64-copy.a");
  // Entries in this index are 8 bytes wide.
  EXPECT_EQ(archive->symbol_entry_size, 8u);
  EXPECT_EQ(archive.Names(), Lines(Ar("t sym64.a")));
  std::vector<std::string> seen = SymbolsWithMembers(archive.get());
  EXPECT_EQ(seen, Armap(dir_ / "sym64.a"));
  EXPECT_GE(seen.size(), 4u);
}

}  // namespace
