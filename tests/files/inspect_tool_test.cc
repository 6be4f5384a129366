// End-to-end tests of the vell-inspect tool.
#include <errno.h>
#include <string.h>
#include <sys/wait.h>

#include <set>
#include <sstream>
#include <vector>

#include "files_test_util.h"
#include "test_util.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// `prefix` goes before the tool in the command: an environment, for instance
// "env -i NAME=value ", or a program that runs it.
ToolRun Inspect(const TempDir &dir, const std::string &arguments, const std::string &prefix = "") {
  std::string out = dir / "stdout", err = dir / "stderr";
  std::string command =
      prefix + VELL_BIN_DIR + "/vell-inspect " + arguments + " >" + out + " 2>" + err;
  int status = system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

TEST(InspectTool, Usage) {
  TempDir dir;
  for (const char *arguments :
       {"", "-s", "-x file", "-s --", "--rewrite", "--rewrite a.a", "--rewrite a.a b.a c.a"}) {
    ToolRun run = Inspect(dir, arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "usage: vell-inspect [-s] FILE...\n"
              "       vell-inspect --rewrite SRC DST\n"
              "Options of the family's table are read from ZELKOROPTIONS (for example "
              "-mmap-read-files).\n")
        << arguments;
  }
}

// An archive with both tables, a nested archive as a member and a text
// member; `offsets` receives the members' header offsets.
std::string TwoMemberArchive(uint32_t first, uint32_t second, std::vector<uint32_t> *offsets) {
  ArchiveBytes bytes;
  bytes.SymbolTable({{second, "alpha"}, {first, "beta"}}).LongNames("a_rather_long_name.o/\n");
  offsets->push_back(static_cast<uint32_t>(bytes.size()));
  bytes.Member("/0", "!<arch>\n");
  offsets->push_back(static_cast<uint32_t>(bytes.size()));
  bytes.Member("text.txt/", "hello");
  return bytes.str();
}

TEST(InspectTool, ListsFilesMembersAndSymbols) {
  TempDir dir;
  std::vector<uint32_t> offsets;
  TwoMemberArchive(0, 0, &offsets);
  std::string first = std::to_string(offsets[0]), second = std::to_string(offsets[1]);
  std::vector<uint32_t> unused;
  std::string archive = dir.Write("lib.a", TwoMemberArchive(offsets[0], offsets[1], &unused));
  std::string plain = dir.Write("-plain.txt", "plain");
  std::string members = "file\t" + archive + "\t4\tFILE_FORMAT_ARCHIVE\n" + "member\t" + first +
                        "\t8\t4\ta_rather_long_name.o\n" + "member\t" + second +
                        "\t5\t12\ttext.txt\n";
  ToolRun run = Inspect(dir, "-s -- " + archive + " " + plain);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, members + "symbol\t" + second + "\talpha\n" + "symbol\t" + first + "\tbeta\n" +
                         "file\t" + plain + "\t12\tFILE_FORMAT_OTHER\n");
  run = Inspect(dir, archive);
  EXPECT_EQ(run.out, members);
}

// Names are fields of a line: tabs, newlines, other control bytes and the
// backslash come out escaped, so no name can forge a line.
TEST(InspectTool, NamesCannotBreakTheLineFormat) {
  TempDir dir;
  std::string archive = dir.Write(
      "odd.a", ArchiveBytes().Member("a\tb\nmember\t9/", "x").Member("c\\\x01/", "").str());
  ToolRun run = Inspect(dir, archive);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "file\t" + archive + "\t4\tFILE_FORMAT_ARCHIVE\n" +
                         "member\t8\t1\t12\ta\\tb\\nmember\\t9\n" +
                         "member\t70\t0\t12\tc\\\\\\001\n");
}

TEST(InspectTool, FailuresGetTheLibrarysReport) {
  TempDir dir;
  std::string missing = dir / "missing.a";
  ToolRun run = Inspect(dir, missing);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vell-inspect: Error: Could not open file " + missing + " for reading.\n" +
                         SystemError(ENOENT));

  // The members before the fault are listed; then the report.
  std::string bad =
      dir.Write("bad.a", ArchiveBytes().Member("ok.txt/", "ok").Member("/0", "x").str());
  run = Inspect(dir, bad);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "file\t" + bad + "\t4\tFILE_FORMAT_ARCHIVE\nmember\t8\t2\t12\tok.txt\n");
  EXPECT_EQ(run.err, "vell-inspect: Error: Improperly formatted archive file: " + bad + ".\n");
}

// An archive whose tables claim nearly 4 GB of a sparse file is listed in
// little memory: the listing needs no table at all, and the one long name
// is read from its own place.
TEST(InspectTool, ClaimedTablesCostNothing) {
  TempDir dir;
  SparseTablesArchive sparse = MakeSparseTablesArchive(dir / "sparse.a");
  std::string peak = dir / "peak";
  ToolRun run = Inspect(dir, "-s " + sparse.path, VELL_BIN_DIR "/vell-peak-memory " + peak + " ");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.status, 0);
  std::string long_at = std::to_string(sparse.long_member);
  std::string short_at = std::to_string(sparse.short_member);
  EXPECT_EQ(run.out, "file\t" + sparse.path + "\t4\tFILE_FORMAT_ARCHIVE\n" + "member\t" + long_at +
                         "\t7\t12\t" + kLongMemberName + "\n" + "member\t" + short_at +
                         "\t4\t12\tshort.o\n" + "symbol\t" + long_at + "\tlong\n" + "symbol\t" +
                         short_at + "\tshort\n");
  EXPECT_LT(std::stol(ReadFile(peak)), 128 * 1024);  // kilobytes
}

// The option variable is applied at start-up, with the library's warnings.
TEST(InspectTool, ReadsTheOptionVariable) {
  TempDir dir;
  std::string plain = dir.Write("plain.txt", "plain");
  ToolRun run = Inspect(dir, plain,
                        "env -i zelkoroptions=-x "
                        "'ZELKOROPTIONS=-mmap-read-files -no-such -chain-length=x' ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "file\t" + plain + "\t12\tFILE_FORMAT_OTHER\n");
  EXPECT_EQ(run.err,
            "vell-inspect: Warning: Possible misspelled options environment variable ignored:\n"
            " (zelkoroptions=-x)\n"
            " The correct name is ZELKOROPTIONS.\n"
            "vell-inspect: Warning: Option 'chain-length=x' must have a numeric value.\n"
            "vell-inspect: Warning: Unrecognized option '-no-such' ignored.\n");
}

TEST(InspectTool, AgreesWithTheArchiver) {
  if (system("command -v cc >/dev/null && command -v ar >/dev/null") != 0) GTEST_SKIP();
  TempDir dir;
  dir.Write("one.c", "int one(void) { return 1; }\n");
  dir.Write("a_long_second_object.c", "int two(void) { return 2; }\n");
  RunCommand("cd " + dir.path() + " && cc -c one.c a_long_second_object.c && " +
             "ar rcs lib.a one.o a_long_second_object.o one.c");
  ToolRun run = Inspect(dir, dir / "lib.a");
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::string line, names;
  std::getline(lines, line);
  while (std::getline(lines, line)) names += line.substr(line.rfind('\t') + 1) + "\n";
  EXPECT_EQ(names, RunCommand("ar t " + (dir / "lib.a")));
}

// Archives made by the machine's archiver, rewritten through the library:
// the archiver, nm and our own reader must see the same archive. The
// rewrite adds the index the archiver makes, so an archive made without one
// is compared with a copy of it given its index by "ar s".
class Rewrite : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCompilerAndArchiver()) GTEST_SKIP() << "no cc, ar or nm";
    dir_.Write("a.c", "int abc(void) { return 1; }\n");
    dir_.Write("fifteen_chars.c", "int fifteen; int more(void) { return 2; }\n");
    dir_.Write("a_sixteen_char.c", "char sixteen[3];\n");
    dir_.Write("seventeen_chars.c", "static int hidden; int *seventeen = &hidden;\n");
    dir_.Write(std::string(kForty) + ".c", "int forty(int x) { return x * 40; }\n");
    dir_.Write("odd.txt", "odd");
    dir_.Write("a blank.txt", "blank\n");
    dir_.Write("empty.txt", "");
    RunCommand("cd " + dir_.path() + " && cc -c a.c fifteen_chars.c a_sixteen_char.c " +
               "seventeen_chars.c " + kForty + ".c");
  }
  static constexpr const char *kForty = "a_member_name_of_forty_bytes_in_all_xy";  // + ".o"
  // Makes `name` with "ar" and the given operation from the members.
  std::string Make(const std::string &name, const std::string &operation) {
    RunCommand("cd " + dir_.path() + " && ar " + operation + " " + name +
               " a.o odd.txt fifteen_chars.o 'a blank.txt' a_sixteen_char.o empty.txt"
               " seventeen_chars.o " +
               kForty + ".o");
    return dir_ / name;
  }
  // Rewrites `source` into `target` and compares what the tools see.
  void ExpectRewriteAgrees(const std::string &source, const std::string &target) {
    std::string indexed = dir_ / "indexed.a";
    RunCommand("cp " + source + " " + indexed + " && ar s " + indexed);
    ToolRun run = Inspect(dir_, "--rewrite " + source + " " + target);
    EXPECT_EQ(run.err, "") << source;
    ASSERT_EQ(run.status, 0) << source;
    EXPECT_EQ(RunCommand("ar t " + target), RunCommand("ar t " + source)) << source;
    EXPECT_EQ(RunCommand("ar p " + target), RunCommand("ar p " + source)) << source;
    EXPECT_EQ(Armap(target), Armap(indexed)) << source;
    EXPECT_EQ(Members(target), Members(source)) << source;
  }
  // The index as nm prints it.
  std::string Armap(const std::string &path) {
    std::string text = RunCommand("nm --print-armap " + path + " 2>/dev/null; true");
    return text.substr(0, text.find("\n\n"));
  }
  // Our reader's member lines, less the header offsets.
  std::vector<std::string> Members(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(Inspect(dir_, path).out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("member\t", 0) == 0) lines.push_back(line.substr(line.find('\t', 7)));
    }
    return lines;
  }
  TempDir dir_;
};

TEST_F(Rewrite, ArchivesMadeByTheArchiver) {
  for (const char *operation : {"rc", "rcS"}) {
    std::string source = Make(std::string("made-") + operation + ".a", operation);
    ExpectRewriteAgrees(source, dir_ / "rewritten.a");
    std::set<size_t> lengths;
    std::istringstream names(RunCommand("ar t " + source));
    for (std::string name; std::getline(names, name);) lengths.insert(name.size());
    EXPECT_EQ(lengths, (std::set<size_t>{3, 7, 9, 11, 15, 16, 17, 40}));
  }
  // With its index, the rewrite's index is the source's own.
  std::string source = Make("again.a", "rc");
  ExpectRewriteAgrees(source, dir_ / "rewritten.a");
  EXPECT_EQ(Armap(dir_ / "rewritten.a"), Armap(source));
  EXPECT_NE(Armap(source), "");
}

TEST_F(Rewrite, ArchivesOfThisMachine) {
  int rewritten = 0;
  for (const char *name : {"libc_nonshared.a", "libc.a", "libgtest.a", "libbz2.a"}) {
    for (const char *directory : {"/usr/lib/x86_64-linux-gnu/", "/usr/lib/aarch64-linux-gnu/",
                                  "/usr/lib/", "/usr/lib64/"}) {
      std::string path = std::string(directory) + name;
      if (access(path.c_str(), R_OK) != 0) continue;
      ExpectRewriteAgrees(path, dir_ / "rewritten.a");
      rewritten++;
      break;
    }
  }
  if (rewritten == 0) GTEST_SKIP() << "no system archive found";
}

// Rewriting onto itself reads the old archive to its end; a failing
// archiver leaves the old archive byte for byte, wherever it stands.
TEST_F(Rewrite, OntoItselfAndWithAFailingArchiver) {
  std::string archive = Make("self.a", "rc");
  std::string before = ReadFile(archive);
  std::string copy = dir_.Write("copy.a", before);
  ExpectRewriteAgrees(copy, archive);
  ExpectRewriteAgrees(archive, archive);
  before = ReadFile(archive);
  std::string other = dir_.Write("other.a", "!<arch>\n");
  for (const std::string &target : {archive, other}) {
    ToolRun run =
        Inspect(dir_, "--rewrite " + archive + " " + target, "ZELKOROPTIONS=-ranlib-name=false ");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vell-inspect: Error: Child process exited with status = 1.\n");
  }
  EXPECT_EQ(ReadFile(archive), before);
  EXPECT_EQ(ReadFile(other), "!<arch>\n");
  std::string leftovers = RunCommand("ls -A " + dir_.path() + " | grep '^\\.' || true");
  EXPECT_EQ(leftovers, "");
}

TEST(InspectTool, RewriteRefusesWhatIsNotAnArchive) {
  TempDir dir;
  std::string plain = dir.Write("plain.txt", "plain");
  ToolRun run = Inspect(dir, "--rewrite " + plain + " " + (dir / "out.a"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vell-inspect: Error: File " + plain + " is not an archive.\n");
  std::string missing = dir / "missing.a";
  run = Inspect(dir, "--rewrite " + missing + " " + (dir / "out.a"));
  EXPECT_EQ(run.err, "vell-inspect: Error: Could not open file " + missing + " for reading.\n" +
                         SystemError(ENOENT));
  EXPECT_EQ(RunCommand("ls " + dir.path()), "plain.txt\nstderr\nstdout\n");
}

}  // namespace
