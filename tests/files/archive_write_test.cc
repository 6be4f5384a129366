// Writing ar archives: the bytes written before the archiver runs, the
// archiver's command line and every way it can fail, and the old archive at
// the path, which nothing but a complete new archive may replace.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <set>

#include "files/archive.h"
#include "files/file_call_state.h"
#include "files_test_util.h"
#include "options/option_parse.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "support/cleanup.h"
#include "support/fatal_signals.h"
#include "support/fork_exec_seam.h"
#include "test_util.h"

namespace {

const char kOldArchive[] = "!<arch>\nthe old archive's bytes";
// The temporary name the archiver is given for "lib.a".
const char kTemporary[] = R"(\.lib\.a\.[A-Za-z0-9]{6})";

class ArchiveWriteTest : public testing::Test {
 public:
  void SetUp() override { saved_umask_ = umask(022); }
  void TearDown() override {
    umask(saved_umask_);
    ClearOptions();
    vell_process_calls = {fork, waitpid};
    BestEffort_DontQuitOnInternalError = 0;
  }

  std::string Path(const std::string &name = "lib.a") const { return dir_ / name; }

  // Makes the archiver a script that records where it ran, its arguments
  // and the archive as it found it, then runs `then` and exits with
  // `status`.
  void UseRecordingArchiver(int status = 0, const std::string &then = "") {
    archiver_ = records_.Write("archiver.sh", "#!/bin/sh\npwd > " + records_ / "cwd" +
                                                  "\nprintf '%s\\n' \"$@\" > " + records_ / "args" +
                                                  "\nfor file; do :; done\ncp \"$file\" " +
                                                  records_ / "archive" + "\n" + then + "\nexit " +
                                                  std::to_string(status) + "\n");
    chmod(archiver_.c_str(), 0755);
    PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>(archiver_.c_str()));
  }
  std::string Recorded(const std::string &what) const { return ReadFile(records_ / what); }

  // The entries of the archive's directory.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    DIR *directory = opendir(dir_.path().c_str());
    while (dirent *entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(directory);
    return names;
  }

  // Copies every member of the archive `source` into a new archive at
  // `path`, made by ArchiveFileCreate, or ArchiveFileClone when `clone`.
  void Copy(const std::string &source, const std::string &path, bool clone = false) {
    std::string source_path = records_.Write("source.a", source);
    FileCall *file = OpenFile(source_path.c_str(), "r");
    ArchiveFile *reading = ArchiveFileOpen(file);
    ArchiveFile *writing =
        clone ? ArchiveFileClone(path.c_str(), reading) : ArchiveFileCreate(path.c_str());
    ArchiveFileCopyMembers(writing, reading);
    ArchiveFileFinish(writing);
    ArchiveFileFree(reading);
    file_call_fclose(file);
  }

  TempDir dir_, records_;
  std::string archiver_;
  mode_t saved_umask_;
};

// `text` as a regular expression that matches it alone.
std::string Literal(const std::string &text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), "\\$&");
}

// A member as the writer puts it: its pad byte is 0x00.
std::string Member(const std::string &name_field, const std::string &data) {
  std::string bytes = ArchiveBytes().Member(name_field, data, "", "`\n", false).str().substr(8);
  return data.size() % 2 ? bytes + '\0' : bytes;
}

// The long-name table member of a file written under umask 022 by this
// process, with the date the writer read (taken from `written`).
std::string TableMember(const std::string &table, const std::string &written, size_t at = 8) {
  std::string padded = table + std::string((4 - table.size() % 4) % 4, '\0');
  std::string header =
      ArchiveBytes().Member("//", padded, "", "`\n", false).str().substr(8, ARCHIVE_HEADER_LENGTH);
  auto field = [&header](size_t from, size_t width, const std::string &text) {
    header.replace(from, width, text + std::string(width - text.size(), ' '));
  };
  field(16, 12, written.substr(at + 16, 12));
  field(28, 6, std::to_string(getuid()));
  field(34, 6, std::to_string(getgid()));
  field(40, 8, "100644");
  return header + padded;
}

std::vector<std::string> Names(const std::string &path) {
  FileCall *file = OpenFile(path.c_str(), "r");
  ArchiveFile *archive = ArchiveFileOpen(file);
  std::vector<std::string> names;
  for (ArchiveMember *m = ArchiveFileFirstMember(archive); m != nullptr;
       m = ArchiveFileNextMember(archive, m)) {
    names.push_back(std::string(m->file->name) + "=" + ReadAll(m->file));
  }
  ArchiveFileFree(archive);
  file_call_fclose(file);
  return names;
}

TEST_F(ArchiveWriteTest, CreateThenFinishRunsTheArchiverInTheArchivesDirectory) {
  UseRecordingArchiver();
  ArchiveFileFinish(ArchiveFileCreate(Path().c_str()));
  EXPECT_EQ(Recorded("archive"), "!<arch>\n");
  EXPECT_EQ(ReadFile(Path()), "!<arch>\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"lib.a"});  // no ".tmp" link, no temporary file
  EXPECT_TRUE(
      std::regex_match(Recorded("args"), std::regex(std::string("qs\n") + kTemporary + "\n")))
      << Recorded("args");
  char *real = realpath(dir_.path().c_str(), nullptr);
  EXPECT_EQ(Recorded("cwd"), std::string(real) + "\n");
  free(real);
}

// Names from the name field, from the source's long-name table and from a
// full 16-byte field; odd and empty data.
TEST_F(ArchiveWriteTest, MembersTheirNamesAndPadding) {
  UseRecordingArchiver();
  std::string forty(40, 'f');
  std::string source_table = "seventeen_bytes.o/\n" + forty + "/\nshort.o/\n";
  std::string source = ArchiveBytes()
                           .LongNames(source_table)
                           .Member("abc/", "12345")
                           .Member("fifteen_bytes.o", "")
                           .Member("sixteen_bytes.oo", "xy")
                           .Member("/0", "seventeen")
                           .Member("/19", "forty")
                           .Member("/61", "held in the table")
                           .Member("a b.o/", "blank")
                           .str();
  Copy(source, Path());
  std::string written = ReadFile(Path());
  std::string table = "sixteen_bytes.oo/\nseventeen_bytes.o/\n" + forty + "/\nshort.o/\n";
  EXPECT_EQ(written, "!<arch>\n" + TableMember(table, written) + Member("abc/", "12345") +
                         Member("fifteen_bytes.o/", "") + Member("/0", "xy") +
                         Member("/18", "seventeen") + Member("/37", "forty") +
                         Member("/79", "held in the table") + Member("a b.o/", "blank"));
  EXPECT_EQ(Recorded("archive"), written);
  EXPECT_EQ(Names(Path()),
            (std::vector<std::string>{"abc=12345", "fifteen_bytes.o=", "sixteen_bytes.oo=xy",
                                      "seventeen_bytes.o=seventeen", forty + "=forty",
                                      "short.o=held in the table", "a b.o=blank"}));
  long date = std::stol(written.substr(8 + 16, 12));
  EXPECT_LE(labs(date - time(nullptr)), 60);
}

// A '/' inside a name, or at its end, stays part of it through the reader,
// the writer and the reader again, in a name field or in the table.
TEST_F(ArchiveWriteTest, NamesHoldingSlashesReadBackWhole) {
  UseRecordingArchiver();
  const std::vector<std::string> names = {"sub/a.o", "ab/", "/usr/src/project/lib/file_one.o",
                                          "a_name_that_ends/with/"};
  ArchiveBytes source;
  source.LongNames("/usr/src/project/lib/file_one.o/\na_name_that_ends/with//\n")
      .Member("sub/a.o/", "1")
      .Member("ab//", "2")
      .Member("/0", "3")
      .Member("/33", "4");
  Copy(source.str(), Path());
  EXPECT_EQ(Names(Path()), (std::vector<std::string>{names[0] + "=1", names[1] + "=2",
                                                     names[2] + "=3", names[3] + "=4"}));
}

// The table member is padded with NULs to a multiple of 4 bytes; a name of
// 15 bytes stays in its field and makes no table at all.
TEST_F(ArchiveWriteTest, LongNameTablePadding) {
  UseRecordingArchiver();
  for (size_t length : {15, 16, 17, 18, 19}) {
    std::string name(length, 'n');
    Copy(length < 16 ? ArchiveBytes().Member(name, "d").str()
                     : ArchiveBytes().LongNames(name + "/\n").Member("/0", "d").str(),
         Path());
    std::string written = ReadFile(Path());
    std::string expected =
        length < 16 ? "!<arch>\n" + Member(name + "/", "d")
                    : "!<arch>\n" + TableMember(name + "/\n", written) + Member("/0", "d");
    EXPECT_EQ(written, expected) << length;
  }
  // 16 bytes: an 18-byte table written as 20 bytes, two of them NULs.
  Copy(ArchiveBytes().Member(std::string(16, 'n'), "d").str(), Path());
  EXPECT_EQ(ReadFile(Path()).substr(8 + 48, 10), "20        ");
}

// The header is written with the size expected and rewritten only when the
// bytes written differ; the archive then stands just after that header.
TEST_F(ArchiveWriteTest, FinishMemberRewritesTheHeaderOnlyWhenTheSizeDiffers) {
  UseRecordingArchiver();
  std::string source_path = records_.Write("source.a", ArchiveBytes().Member("m.o/", "abc").str());
  FileCall *file = OpenFile(source_path.c_str(), "r");
  ArchiveFile *reading = ArchiveFileOpen(file);
  ArchiveMember *source = ArchiveFileFirstMember(reading);
  for (uint32_t expected : {3u, 5u, 1u}) {
    ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
    ArchiveMember *member = ArchiveFileCloneMember(writing, source, expected);
    file_call_fwrite("abc", 1, 3, member->file);
    ArchiveFileFinishMember(writing, member);
    EXPECT_EQ(member->file, nullptr);
    EXPECT_EQ(member->size, 3u);
    EXPECT_EQ(StreamState(writing->file)->stream_at, expected == 3 ? 8 + 60 + 3 : 8 + 60)
        << expected;
    ArchiveFileFinish(writing);
    EXPECT_EQ(ReadFile(Path()), "!<arch>\n" + Member("m.o/", "abc")) << expected;
  }
  ArchiveFileFree(reading);
  file_call_fclose(file);
}

// A member still open is finished before the next one starts or the
// archive ends.
TEST_F(ArchiveWriteTest, AnOpenMemberIsFinishedFirst) {
  UseRecordingArchiver();
  std::string source_path =
      records_.Write("source.a", ArchiveBytes().Member("a/", "").Member("b/", "").str());
  FileCall *file = OpenFile(source_path.c_str(), "r");
  ArchiveFile *reading = ArchiveFileOpen(file);
  ArchiveMember *a = ArchiveFileFirstMember(reading);
  ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
  file_call_fwrite("1", 1, 1, ArchiveFileCloneMember(writing, a, 0)->file);
  file_call_fwrite("22", 1, 2,
                   ArchiveFileCloneMember(writing, ArchiveFileNextMember(reading, a), 0)->file);
  ArchiveFileFinish(writing);
  EXPECT_EQ(ReadFile(Path()), "!<arch>\n" + Member("a/", "1") + Member("b/", "22"));
  ArchiveFileFree(reading);
  file_call_fclose(file);
}

// A member read before is copied whole all the same.
TEST_F(ArchiveWriteTest, CopyMembersReadsEachMemberFromItsStart) {
  UseRecordingArchiver();
  std::string source_path = records_.Write("source.a", ArchiveBytes().Member("a/", "abc").str());
  FileCall *file = OpenFile(source_path.c_str(), "r");
  ArchiveFile *reading = ArchiveFileOpen(file);
  EXPECT_EQ(ReadAll(ArchiveFileFirstMember(reading)->file), "abc");
  ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
  ArchiveFileCopyMembers(writing, reading);
  ArchiveFileFinish(writing);
  EXPECT_EQ(ReadFile(Path()), "!<arch>\n" + Member("a/", "abc"));
  ArchiveFileFree(reading);
  file_call_fclose(file);
}

// A clone copies the source's long-name table, fetched through the reader,
// as its first member; the members keep their references into it.
TEST_F(ArchiveWriteTest, CloneCarriesTheSourcesTableOver) {
  UseRecordingArchiver();
  std::string table = "a_very_long_member_name.o/\nanother_long_name.o/\n";  // 48 bytes
  std::string source = ArchiveBytes()
                           .LongNames(table)
                           .Member("/27", "second")
                           .Member("b.o/", "b")
                           .Member("/0", "first")
                           .str();
  Copy(source, Path(), true);
  std::string written = ReadFile(Path());
  EXPECT_EQ(written, "!<arch>\n" + TableMember(table, written) + Member("/27", "second") +
                         Member("b.o/", "b") + Member("/0", "first"));
  EXPECT_EQ(Names(Path()), (std::vector<std::string>{"another_long_name.o=second", "b.o=b",
                                                     "a_very_long_member_name.o=first"}));
  // A 27-byte table is padded with one NUL.
  Copy(ArchiveBytes().LongNames(table.substr(0, 27)).Member("/0", "x").str(), Path(), true);
  written = ReadFile(Path());
  EXPECT_EQ(written, "!<arch>\n" + TableMember(table.substr(0, 27), written) + Member("/0", "x"));
}

// The archiver gets argv0 from its program's last component, the option as
// one argument (none when empty) and the archive's name, in its directory;
// a path without '/' is handed over as it is.
TEST_F(ArchiveWriteTest, TheArchiversCommandLine) {
  UseRecordingArchiver();
  struct Case {
    const char *options;  // null: the default
    bool relative;
    std::string args;
  } cases[] = {
      {nullptr, false, std::string("qs\n") + kTemporary + "\n"},
      {"", false, std::string(kTemporary) + "\n"},
      {"-x y", false, std::string("-x y\n") + kTemporary + "\n"},
      {nullptr, true, std::string("qs\n") + kTemporary + "\n"},
  };
  char *real = realpath(dir_.path().c_str(), nullptr);
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          if (c.options != nullptr)
            PutOption(OPTION_RANLIB_OPTIONS, reinterpret_cast<OptionWord>(c.options));
          if (c.relative && chdir(dir_.path().c_str()) != 0) abort();
          ArchiveFileFinish(ArchiveFileCreate(c.relative ? "lib.a" : Path().c_str()));
          exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::regex_match(Recorded("args"), std::regex(c.args))) << Recorded("args");
    EXPECT_EQ(Recorded("cwd"), std::string(real) + "\n");
  }
  free(real);
  // argv0, as a program sees it.
  setenv("VELL_RECORD_DIR", records_.path().c_str(), 1);
  PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>(VELL_BIN_DIR "/vell-recorder"));
  PutOption(OPTION_RANLIB_OPTIONS, reinterpret_cast<OptionWord>("qs"));
  ArchiveFileFinish(ArchiveFileCreate(Path().c_str()));
  unsetenv("VELL_RECORD_DIR");
  std::string argv = Recorded("argv");
  EXPECT_TRUE(std::regex_match(
      argv, std::regex(std::string("vell-recorder") + '\0' + "qs" + '\0' + kTemporary + '\0')))
      << argv;
}

pid_t StrangeChild(pid_t child, int *status, int) {
  *status = 0xffff;  // neither exited, nor signalled, nor stopped
  return child;
}

int Announce(int, void *) {
  fputs("clean-up\n", stderr);
  return 0;
}
Cleanup announce = {Announce, nullptr};

// Every failure of the archiver, or of the process on the way, ends the
// process with its report and leaves the old archive as it was, without a
// temporary file beside it.
TEST_F(ArchiveWriteTest, FailuresKeepTheOldArchive) {
  const std::string exited = "Error: Child process exited with status = 1\\.\n";
  struct Case {
    const char *what;
    std::function<void(ArchiveWriteTest *)> setup;
    std::string stderr_pattern;
  } cases[] = {
      {"archiver exits 2", [](ArchiveWriteTest *t) { t->UseRecordingArchiver(2); },
       "Error: Child process exited with status = 2\\.\n"},
      {"archiver false",
       [](ArchiveWriteTest *) {
         PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>("false"));
       },
       exited},
      // The child's report ends it without the parent's exit handlers: the
      // clean-up registered here runs once, in the parent.
      {"the default archiver is absent", [](ArchiveWriteTest *) { AddCleanup(&announce); },
       std::string("Error: execlp\\(/usr/ccs/bin/ar, ar, qs, ") + kTemporary +
           "\\) failure\\.\nSystem error code: No such file or directory\n" + exited +
           "clean-up\n"},
      {"an archiver not on PATH, without options",
       [](ArchiveWriteTest *) {
         PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>("no-such-archiver"));
         PutOption(OPTION_RANLIB_OPTIONS, reinterpret_cast<OptionWord>(""));
       },
       std::string("Error: execlp\\(no-such-archiver, no-such-archiver, ") + kTemporary +
           "\\) failure\\.\nSystem error code: No such file or directory\n" + exited},
      {"an empty archiver name",
       [](ArchiveWriteTest *) { PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>("")); },
       Literal(InternalErrorText("Option -ranlib-name has bad value (NULL)")) + exited},
      {"an empty archiver name, best effort",
       [](ArchiveWriteTest *) {
         PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>(""));
         BestEffort_DontQuitOnInternalError = 1;
       },
       Literal(InternalErrorText("Option -ranlib-name has bad value (NULL)")) + exited},
      {"archiver killed", [](ArchiveWriteTest *t) { t->UseRecordingArchiver(0, "kill -TERM $$"); },
       Literal(std::string("Error: Child received signal 15 (SIGTERM - ") +
               SignalDescription(SIGTERM) + ")\n")},
      {"no fork", [](ArchiveWriteTest *) { vell_process_calls.fork_call = FailingFork; },
       "Error: Could not fork process to create archive symbol table\n"
       "System error code: Resource temporarily unavailable\n"},
      {"no child to wait for",
       [](ArchiveWriteTest *) {
         vell_process_calls = {PretendFork, NoChildToWaitFor};
       },
       "Error: Child process doesn't exist\\?\nSystem error code: No child processes\n"},
      {"stopped child",
       [](ArchiveWriteTest *) {
         vell_process_calls = {PretendFork, StoppedChild};
       },
       "Error: Child process stopped\\.\n"},
      {"strange child",
       [](ArchiveWriteTest *) {
         vell_process_calls = {PretendFork, StrangeChild};
       },
       "Error: Child process died somehow\\?\n"},
  };
  for (const Case &c : cases) {
    std::string path = dir_.Write("lib.a", kOldArchive);
    std::string captured;
    EXPECT_EXIT_CAPTURING(
        {
          c.setup(this);
          Copy(ArchiveBytes().Member("a_long_member_name.o", "data").str(), path);
        },
        1, &captured);
    EXPECT_TRUE(std::regex_match(captured, std::regex(c.stderr_pattern))) << c.what << ":\n"
                                                                          << captured;
    EXPECT_EQ(ReadFile(path), kOldArchive) << c.what;
    EXPECT_EQ(Entries(), std::set<std::string>{"lib.a"}) << c.what;
  }
}

// A process that ends while a member is being written leaves the old
// archive and no temporary file; ArchiveFileAbort does the same and returns.
TEST_F(ArchiveWriteTest, EndingHalfWayOrAbortingKeepsTheOldArchive) {
  std::string source_path = records_.Write("source.a", ArchiveBytes().Member("m.o/", "abc").str());
  FileCall *file = OpenFile(source_path.c_str(), "r");
  ArchiveFile *reading = ArchiveFileOpen(file);
  for (bool existed : {true, false}) {
    if (existed) dir_.Write("lib.a", kOldArchive);
    EXPECT_FATAL(
        {
          ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
          ArchiveMember *member =
              ArchiveFileCloneMember(writing, ArchiveFileFirstMember(reading), 3);
          file_call_fwrite("abc", 1, 3, member->file);
          errno = 0;
          Quit("Stopped half-way.");
        },
        "Error: Stopped half-way.\n");
    ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
    ArchiveMember *member = ArchiveFileCloneMember(writing, ArchiveFileFirstMember(reading), 3);
    file_call_fwrite("ab", 1, 2, member->file);
    ArchiveFileAbort(writing);
    EXPECT_EQ(Entries(), existed ? std::set<std::string>{"lib.a"} : std::set<std::string>{});
    if (existed) {
      EXPECT_EQ(ReadFile(Path()), kOldArchive);
    }
    unlink(Path().c_str());
  }
  ArchiveFileFree(reading);
  file_call_fclose(file);
}

// The temporary file belongs to the process writing: a child of that
// process that ends through exit (and so runs its copy of the clean-ups),
// its streams flushed before the fork, leaves it be.
TEST_F(ArchiveWriteTest, AChildEndingLeavesTheTemporaryFile) {
  UseRecordingArchiver();
  EXPECT_EXIT(
      {
        ArchiveFile *writing = ArchiveFileCreate(Path().c_str());
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) exit(0);
        if (waitpid(child, nullptr, 0) != child) abort();
        ArchiveFileFinish(writing);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Path()), "!<arch>\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"lib.a"});
}

// The new archive takes the old file's mode, or a new file's under the
// umask; a symbolic link at the path is written through and stays a link.
TEST_F(ArchiveWriteTest, ModeAndSymbolicLinks) {
  UseRecordingArchiver();
  auto mode = [](const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0u;
  };
  ArchiveFileFinish(ArchiveFileCreate(Path().c_str()));
  EXPECT_EQ(mode(Path()), 0644u);
  chmod(Path().c_str(), 0750);
  Copy(ArchiveBytes().LongNames("a_long_member_name.o/\n").Member("/0", "x").str(), Path(), true);
  EXPECT_EQ(mode(Path()), 0750u);
  EXPECT_EQ(ReadFile(Path()).substr(8 + 40, 8), "100750  ");  // the cloned table's header

  symlink("real.a", Path("link.a").c_str());
  for (bool dangling : {true, false}) {
    Copy(ArchiveBytes().Member("m.o/", dangling ? "1" : "2").str(), Path("link.a"));
    struct stat status;
    ASSERT_EQ(lstat(Path("link.a").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(Path("real.a")), "!<arch>\n" + Member("m.o/", dangling ? "1" : "2"));
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"lib.a", "link.a", "real.a"}));
}

TEST_F(ArchiveWriteTest, PathsThatCannotBecomeAnArchive) {
  mkdir(Path("directory").c_str(), 0755);
  struct Case {
    std::string path, text;
  } cases[] = {
      {Path("directory"),
       "Error: Could not open file " + Path("directory") + " for writing.\n" + SystemError(EISDIR)},
      {Path("lib.a/"),
       "Error: Could not open file " + Path("lib.a/") + " for writing.\n" + SystemError(EISDIR)},
      {Path("missing/lib.a"), "Error: Could not open file " + Path("missing/lib.a") +
                                  " for writing.\n" + SystemError(ENOENT)},
      {"/dev/null",
       "Error: Could not open file /dev/null for writing: it is not a regular file.\n"},
  };
  for (const Case &c : cases) EXPECT_FATAL(ArchiveFileCreate(c.path.c_str()), c.text) << c.path;
  EXPECT_EQ(Entries(), std::set<std::string>{"directory"});
}

}  // namespace
