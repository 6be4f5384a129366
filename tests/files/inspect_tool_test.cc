// End-to-end tests of the vell-inspect tool.
#include <errno.h>
#include <string.h>
#include <sys/wait.h>

#include <sstream>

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
  for (const char *arguments : {"", "-s", "-x file", "-s --"}) {
    ToolRun run = Inspect(dir, arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "usage: vell-inspect [-s] FILE...\n"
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

}  // namespace
