// Reading ar archives: hand-made fixtures for the format's corners, a table
// of malformed archives, and real archives from the machine's ar and cc.
#include "files/archive.h"

#include <fcntl.h>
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
  OpenArchive(const TempDir &dir, const std::string &bytes, const std::string &name = "lib.a")
      : path_(dir.Write(name, bytes)),
        file_(OpenFile(path_.c_str(), "r")),
        archive_(ArchiveFileOpen(file_)) {}
  ~OpenArchive() {
    if (archive_ != nullptr) ArchiveFileFree(archive_);
    file_call_fclose(file_);
  }
  ArchiveFile *operator->() const { return archive_; }
  ArchiveFile *get() const { return archive_; }
  const std::string &path() const { return path_; }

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
    for (ArchiveMember *m : Members()) names.push_back(m->file->name);
    return names;
  }
  // "symbol@header offset of its member", in table order.
  std::vector<std::string> Symbols() const {
    std::vector<std::string> symbols;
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

std::string Header(const ArchiveMember *member) {
  return std::string(member->header, ARCHIVE_HEADER_LENGTH);
}

TEST(ArchiveRead, NotAnArchive) {
  TempDir dir;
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
  EXPECT_EQ(members[1]->offset, 8u + 66);
  EXPECT_EQ(members[0]->size, 5u);
  EXPECT_EQ(ReadAll(members[0]->file), "12345");
  // A name without its slash gains one in the stored header; a full field cannot.
  EXPECT_EQ(Header(members[1]).substr(0, 16), "foo.o/          ");
  EXPECT_EQ(Header(members[2]).substr(0, 16), "sixteen_bytes.oo");
  EXPECT_EQ(Header(members[0]).substr(0, 16), "foo.o/          ");
  EXPECT_EQ(ReadAll(members[3]->file), "odd");
  EXPECT_EQ(ArchiveFileNextMember(archive.get(), members[3]), nullptr);
}

// A blank name field is the empty name, wherever the member stands; it must
// not be taken for the symbol table's "/".
TEST(ArchiveRead, BlankNameIsTheEmptyName) {
  TempDir dir;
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
  EXPECT_EQ(archive->first_member, 8u + 60 + table.size() + 1);  // padded
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"a_very_long_member_name.o", "foo", "foo.o",
                                                       "shorter_but_16.o", "foo.o"}));
  ArchiveMember *foo_o = ArchiveMemberNamed(archive.get(), "foo.o");
  ASSERT_NE(foo_o, nullptr);
  EXPECT_EQ(ReadAll(foo_o->file), "foo.o");
  EXPECT_EQ(ReadAll(ArchiveMemberNamed(archive.get(), "foo")->file), "foo");
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "fo"), nullptr);
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "foo.o.o"), nullptr);
  // The record found by name is the one the walk made: same record, same sub-file.
  EXPECT_EQ(foo_o, archive.Members()[2]);
  EXPECT_EQ(ArchiveMemberNamed(archive.get(), "shorter_but_16.o"), archive.Members()[3]);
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
  EXPECT_EQ(ArchiveFileStringMember(archive.get()), nullptr);
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "a");
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "bb");
  ArchiveMember *one = ArchiveFileStringMember(archive.get());
  EXPECT_EQ(one->offset, first);
  EXPECT_STREQ(ArchiveFileNextString(archive.get()), "ccc");
  EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  EXPECT_EQ(ArchiveFileStringMember(archive.get())->offset, second);
  EXPECT_EQ(archive.Members()[0], one);
  EXPECT_EQ(archive.Names(), (std::vector<std::string>{"one.o", "two.o"}));
}

TEST(ArchiveRead, EmptySymbolTableIsMappedOnce) {
  TempDir dir;
  ArchiveBytes bytes;
  bytes.SymbolTable({}).Member("a.o/", "a");
  OpenArchive archive(dir, bytes.str());
  for (int i = 0; i < 3; i++) EXPECT_EQ(ArchiveFileNextString(archive.get()), nullptr);
  int blocks = 0;
  for (MappedBlock *block = all_allocated_blocks; block != nullptr; block = block->next) blocks++;
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(ArchiveFileStringMember(archive.get()), nullptr);
}

TEST(ArchiveRead, TablesAreMappedWhenTheOptionIsOn) {
  TempDir dir;
  ArchiveBytes bytes;
  bytes.SymbolTable({{8 + 60 + 12 + 60 + 24, "sym"}})
      .LongNames("long_member_name_one.o/\n")
      .Member("/0", "data");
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
  EXPECT_EQ(all_allocated_blocks, nullptr);
}

TEST(ArchiveRead, CacheGrowsGeometricallyAndKeepsOneRecordPerMember) {
  TempDir dir;
  ArchiveBytes bytes;
  for (int i = 0; i < 1000; i++)
    bytes.Member("m" + std::to_string(i) + "/", std::string(i % 3, 'x'));
  OpenArchive archive(dir, bytes.str());
  std::vector<ArchiveMember *> members = archive.Members();
  ASSERT_EQ(members.size(), 1000u);
  EXPECT_EQ(archive->count, 1000u);
  EXPECT_EQ(archive->capacity, 1280u);  // 10, 20, 40, ... 1280
  for (int i : {0, 1, 499, 998, 999}) {
    EXPECT_EQ(ArchiveCachedMember(archive.get(), members[i]->offset), members[i]);
    EXPECT_EQ(ArchiveMemberNamed(archive.get(), ("m" + std::to_string(i)).c_str()), members[i]);
  }
  EXPECT_EQ(ArchiveCachedMember(archive.get(), members[1]->offset + 2), nullptr);
  EXPECT_EQ(archive->count, 1000u);
}

TEST(ArchiveRead, MalformedMemberIsReportedWhenReached) {
  TempDir dir;
  ArchiveBytes bytes;
  bytes.Member("good.o/", "ok").Member("bad.o/", "no", "", "!\n");
  OpenArchive archive(dir, bytes.str());
  ArchiveMember *good = ArchiveFileFirstMember(archive.get());
  ASSERT_NE(good, nullptr);
  EXPECT_FATAL(ArchiveFileNextMember(archive.get(), good),
               "Error: Improperly formatted archive file: " + archive.path() + ".\n");
}

// Each archive here is malformed somewhere; a full walk must end with the
// one report, never read outside the file or a mapped table.
TEST(ArchiveRead, MalformedArchivesTable) {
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
  };
  TempDir dir;
  int index = 0;
  for (const Case &c : cases) {
    std::string path = dir.Write("bad" + std::to_string(index++) + ".a", c.bytes);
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

TEST(ArchiveRead, LongestNameIsAccepted) {
  TempDir dir;
  std::string name(1023, 'n');
  OpenArchive archive(dir, ArchiveBytes().LongNames(name + "/\n").Member("/0", "ab").str());
  EXPECT_EQ(archive.Names(), std::vector<std::string>{name});
}

// Offsets past 2 GiB: a sparse archive whose first member holds 3 GB.
TEST(ArchiveRead, MembersBeyond2GiB) {
  TempDir dir;
  const uint32_t big = 3000000000u;
  const uint64_t second = 8 + 60 + uint64_t{big};
  std::string first_header = ArchiveBytes().Member("big/", "", std::to_string(big)).str();
  std::string second_member = ArchiveBytes().Member("tail/", "tail").str().substr(8);
  std::string path = MakeSparseFile(dir / "sparse.a", second + second_member.size());
  int fd = open(path.c_str(), O_WRONLY);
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
  EXPECT_EQ(ArchiveFileNextMember(archive, ArchiveFileFirstMember(archive)), tail);
  EXPECT_EQ(ArchiveFileNextMember(archive, tail), nullptr);
  ArchiveFileFree(archive);
  file_call_fclose(file);
}

// Real archives, made at test time with the machine's compiler and archiver.
class RealArchive : public testing::Test {
 protected:
  void SetUp() override {
    if (system(
            "command -v cc >/dev/null && command -v ar >/dev/null && command -v nm >/dev/null") !=
        0) {
      GTEST_SKIP() << "no cc, ar or nm";
    }
    dir_.Write("a.c", "int foo(void) { return 1; }\nint bar = 2;\n");
    dir_.Write("a_long_object_file_name.c", "int baz(void) { return 3; }\nchar qux[7];\n");
    dir_.Write("fifteen_chars.c", "static int hidden;\nint visible(void) { return hidden; }\n");
    dir_.Write("odd.txt", "odd");
    dir_.Write("empty.txt", "");
    dir_.Write("exactly16chars.x", "sixteen\n");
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

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RealArchive, MembersMatchTheArchiver) {
  OpenArchive archive(dir_, ReadFile(dir_ / "lib.a"), "copy.a");
  EXPECT_EQ(archive.Names(), Lines(Ar("t lib.a")));
  // "ar tO" prints each member's data offset in hex.
  std::vector<std::string> offsets = Lines(Ar("tO lib.a"));
  std::vector<ArchiveMember *> members = archive.Members();
  ASSERT_EQ(offsets.size(), members.size());
  for (size_t i = 0; i < members.size(); i++) {
    std::string name = members[i]->file->name;
    std::ostringstream expected;
    expected << name << " 0x" << std::hex << members[i]->offset + ARCHIVE_HEADER_LENGTH;
    EXPECT_EQ(offsets[i], expected.str());
    std::string data = Ar("p lib.a " + name);
    EXPECT_EQ(members[i]->size, data.size()) << name;
    EXPECT_EQ(ReadAll(members[i]->file), data) << name;
    EXPECT_EQ(ArchiveMemberNamed(archive.get(), name.c_str()), members[i]);
  }
  EXPECT_EQ(FileFormat(members[0]->file), FILE_FORMAT_OTHER);  // not a SPARC object
  EXPECT_EQ(FileFormat(ArchiveMemberNamed(archive.get(), "empty.txt")->file), FILE_FORMAT_OTHER);
}

TEST_F(RealArchive, SymbolTableMatchesTheArmap) {
  OpenArchive archive(dir_, ReadFile(dir_ / "lib.a"), "copy.a");
  ASSERT_NE(archive->symbol_table, nullptr);
  // The index comes first: "Archive index:", then "<symbol> in <member>"
  // lines up to an empty line.
  std::vector<std::string> expected;
  bool in_index = false;
  for (const std::string &line :
       Lines(RunCommand("nm --print-armap " + (dir_ / "lib.a") + " 2>/dev/null"))) {
    if (line == "Archive index:") {
      in_index = true;
    } else if (in_index && line.empty()) {
      break;
    } else if (in_index) {
      expected.push_back(line);
    }
  }
  std::vector<std::string> seen;
  for (const char *name = ArchiveFileNextString(archive.get()); name != nullptr;
       name = ArchiveFileNextString(archive.get())) {
    seen.push_back(std::string(name) + " in " + ArchiveFileStringMember(archive.get())->file->name);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_GE(seen.size(), 5u);
}

}  // namespace
