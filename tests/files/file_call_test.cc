// FILE-backed file objects: openers, the exported operations and their
// reports, the owner protocol, and the 32-bit size limit.
#include "files/file_call.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file_call_state.h"
#include "files_test_util.h"
#include "reports/reports.h"
#include "test_util.h"

namespace {

// 2^32 bytes, the first size the file objects refuse; one byte less is the largest they accept, as
// the last two tests check.
constexpr uint64_t k4GiB = 1ull << 32;

TEST(OpenFile, MissingFile) {
  TempDir dir;
  std::string missing = dir / "missing";
  // Setting errno to ENOENT first lets the next check show that OpenFileCheck returns null for a
  // missing file and leaves errno at zero, not at the open's error.
  errno = ENOENT;
  EXPECT_EQ(OpenFileCheck(missing.c_str(), "r"), nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_FATAL(OpenFile(missing.c_str(), "r"),
               "Error: Could not open file " + missing + " for reading.\n" + SystemError(ENOENT));
  // A path through a directory that does not exist fails the same way when opening for writing,
  // with ENOENT in the report.
  std::string nowhere = dir / "no/such/dir";
  EXPECT_FATAL(OpenFile(nowhere.c_str(), "w"),
               "Error: Could not open file " + nowhere + " for writing.\n" + SystemError(ENOENT));
}

TEST(OpenFile, UnsupportedModeIsReportedAfterTheFileIsOpened) {
  TempDir dir;
  std::string path = dir / "appended";
  EXPECT_FATAL(OpenFile(path.c_str(), "a"), "Error: Unsupported file access mode: a\n");
  // The mode is refused only after the open has run, so the file that mode "a" created is already
  // there.
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // OpenFileFd gets an already open descriptor; errno is cleared first, and the expected report
  // carries no system-error line.
  EXPECT_FATAL(
      {
        int fd = open(path.c_str(), O_RDONLY);
        errno = 0;
        OpenFileFd(fd, "x", "a+");
      },
      "Error: Unsupported file access mode: a+\n");
}

TEST(OpenFile, RefusedDirectionsNameTheFile) {
  TempDir dir;
  std::string path = dir.Write("data", "abc");
  // Writing to a file opened only for reading names its path in the report.
  EXPECT_FATAL(
      {
        FileCall *file = OpenFile(path.c_str(), "r");
        errno = 0;
        file_call_fwrite("x", 1, 1, file);
      },
      "Error: File " + path + " not opened for write.\n");
  // A null name passed to OpenFileFd shows in the report as *unknown file*.
  EXPECT_FATAL(
      {
        FileCall *file = OpenFileFd(open(path.c_str(), O_WRONLY), nullptr, "w");
        errno = 0;
        char byte;
        file_call_fread(&byte, 1, 1, file);
      },
      "Error: File *unknown file* not opened for read.\n");
}

TEST(FileCall, ShortReadsAtTheEndAndOnError) {
  TempDir dir;
  std::string path = dir.Write("data", "0123456789");
  FileCall *file = OpenFile(path.c_str(), "r");
  char buffer[16];
  file_call_fseek(file, 6, SEEK_SET);
  // From offset 6 of 10 bytes only 4 remain, so FreadCheck returns the short count 4 and marks
  // end-of-file instead of failing.
  EXPECT_EQ(FreadCheck(buffer, 1, 10, file), 4u);
  EXPECT_NE(file_call_feof(file), 0);
  file_call_fseek(file, 6, SEEK_SET);
  // The same short read through file_call_fread is fatal, and the report says the end was reached.
  EXPECT_FATAL(file_call_fread(buffer, 1, 10, file),
               "Error: Read only 4 bytes, out of 10, from file " + path +
                   ".\nAttempt to read past end-of-file.\n");
  file_call_fclose(file);

  // A directory opens for reading, but a read fails without reaching an end.
  EXPECT_FATAL(
      {
        FileCall *directory = OpenFile(dir.path().c_str(), "r");
        file_call_fread(buffer, 2, 5, directory);
      },
      "Error: Read only 0 bytes, out of 10, from file " + dir.path() + ".\n" + SystemError(EISDIR));
}

TEST(FileCall, WriteModeTracksSizeWithoutAskingTheFileSystem) {
  TempDir dir;
  std::string path = dir.Write("fifty", std::string(50, 'a'));
  // Opened write-only without truncation, the 50 existing bytes stay, and a seek to the end puts
  // the position at 50.
  FileCall *file = OpenFileFd(open(path.c_str(), O_WRONLY), path.c_str(), "w");
  file_call_fseek(file, 0, SEEK_END);
  EXPECT_EQ(file_call_ftell(file), 50u);
  std::string hundred(100, 'b');
  // Ten items of ten bytes: the call returns the item count 10, and the tracked size becomes 50 +
  // 100 = 150.
  EXPECT_EQ(file_call_fwrite(hundred.data(), 10, 10, file), 10u);
  EXPECT_EQ(file_call_file_size(file), 150u);
  EXPECT_EQ(file_call_ftell(file), 150u);
  // Going back the whole 150 from the current position lands exactly at 0.
  file_call_fseek(file, -150, SEEK_CUR);
  EXPECT_EQ(file_call_ftell(file), 0u);
  file_call_fclose(file);
  // After the close the file holds the old 50 bytes followed by the 100 written.
  EXPECT_EQ(ReadFile(path), std::string(50, 'a') + hundred);
}

TEST(FileCall, SeekFailuresNameTheOrigin) {
  TempDir dir;
  std::string path = dir.Write("data", "0123456789");
  FileCall *file = OpenFile(path.c_str(), "r");
  file_call_fseek(file, 4, SEEK_SET);
  // From position 4, -5 lands before the start; the report prints the offset as a 32-bit hex
  // value, so -5 shows as 0xfffffffb.
  EXPECT_FATAL(file_call_fseek(file, -5, SEEK_CUR),
               "Error: Seek to offset 0xfffffffb (from current position) failed for file " + path +
                   ".\n\n" + SystemError(EINVAL));
  // -11 from the end of a 10-byte file also lands before the start, printed as 0xfffffff5.
  EXPECT_FATAL(file_call_fseek(file, -11, SEEK_END),
               "Error: Seek to offset 0xfffffff5 (from end) failed for file " + path + ".\n\n" +
                   SystemError(EINVAL));
  // Origin 7 is none of SEEK_SET, SEEK_CUR or SEEK_END, so it is an internal error, and fatal
  // while best-effort mode is off.
  EXPECT_FATAL(file_call_fseek(file, 0, 7),
               InternalErrorText("Invalid wherefrom argument 7 passed to f_fseek."));
  // In best-effort mode the C library refuses the origin, unless the stream
  // already stands at the target (0), when no seek is made at all.
  EXPECT_FATAL(
      {
        BestEffort_DontQuitOnInternalError = 1;
        file_call_fseek(file, 3, 7);
      },
      InternalErrorText("Invalid wherefrom argument 7 passed to f_fseek.") +
          "Error: Seek to offset 0x3 (from <invalid from>) failed for file " + path + ".\n\n" +
          SystemError(EINVAL));
  // EXPECT_STDERR lets the block run to its end, so abort() turns any moved position into a
  // failure; only the internal-error text may be printed.
  EXPECT_STDERR(
      {
        BestEffort_DontQuitOnInternalError = 1;
        file_call_fseek(file, 0, SEEK_SET);
        file_call_fseek(file, 3, 7);
        if (file_call_ftell(file) != 0) abort();
      },
      InternalErrorText("Invalid wherefrom argument 7 passed to f_fseek."));
  file_call_fclose(file);
}

TEST(FileCall, FullFileSystemIsNamed) {
  // The test needs a device whose writes fail with ENOSPC; without one it is skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // A 65536-byte block, which the report counts as 0 of 65536 bytes written.
  std::vector<char> block(1 << 16, 'x');
  EXPECT_FATAL(
      {
        FileCall *file = OpenFile("/dev/full", "w");
        file_call_fwrite(block.data(), block.size(), 1, file);
      },
      "Error: Wrote only 0 bytes, out of 65536, into file /dev/full.\nFile system may be full.\n" +
          SystemError(ENOSPC));
  // One byte is taken into the stream's buffer, so the write succeeds and the error first shows at
  // the flush.
  EXPECT_FATAL(
      {
        FileCall *file = OpenFile("/dev/full", "w");
        file_call_fwrite("x", 1, 1, file);
        file_call_fflush(file);
      },
      "Error: Write failed for file /dev/full\nFile system may be full.\n" + SystemError(ENOSPC));
  // The same buffered byte with no flush fails at the close instead, with a close report.
  EXPECT_FATAL(
      {
        FileCall *file = OpenFile("/dev/full", "w");
        file_call_fwrite("x", 1, 1, file);
        file_call_fclose(file);
      },
      "Error: Close failed for file /dev/full.\nFile system may be full.\n" + SystemError(ENOSPC));
}

TEST(FileCall, DescriptorAwayFromTheStartIsReadFromTheStart) {
  TempDir dir;
  std::string path = dir.Write("data", "0123456789");
  int fd = open(path.c_str(), O_RDONLY);
  // The shared offset is moved to 6 before wrapping; ftell of 0 and a read of "012" show the
  // object ignores where the descriptor stood.
  ASSERT_EQ(lseek(fd, 6, SEEK_SET), 6);
  FileCall *file = OpenFileFd(fd, "data", "r");
  EXPECT_EQ(file_call_ftell(file), 0u);
  char buffer[3];
  file_call_fread(buffer, 1, 3, file);
  EXPECT_EQ(std::string(buffer, 3), "012");
  file_call_fclose(file);
}

TEST(FileCall, PipesAreReadAsTheyStand) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "piped", 5), 5);
  // Closing the write end lets reads reach end-of-file after the five bytes instead of blocking.
  close(fds[1]);
  FileCall *file = OpenFileFd(fds[0], "pipe", "r");
  EXPECT_EQ(ReadAll(file), "piped");
  // The position counts the bytes consumed even on a pipe, here 5.
  EXPECT_EQ(file_call_ftell(file), 5u);
  // A window onto a pipe cannot take the stream, nor the pipe take it back.
  char byte;
  // The window fails on its first read, when it must seek the pipe to its start, and the pipe
  // answers ESPIPE.
  EXPECT_FATAL(file_call_fread(&byte, 1, 1, file_call_open_subfile(file, "window", 0, 2)),
               "Error: Unable to reset file pointer for subfile window.\n" + SystemError(ESPIPE));
  // Closing the window hands the stream back; the owner's next read must seek to its own position
  // 5, and that fails the same way.
  EXPECT_FATAL(
      {
        file_call_fclose(file_call_open_subfile(file, "window", 0, 2));
        file_call_fread(&byte, 1, 1, file);
      },
      "Error: Unable to reset file pointer for file pipe.\n" + SystemError(ESPIPE));
  file_call_fclose(file);
}

// A child process shares the descriptor's offset and may move it (a C
// library syncs its read streams at exit); the object must not take the
// kernel's word for where its stream stands. This covers a seek within the
// stream's buffer; a read that crosses the buffer's end after such a move
// fetches from the moved offset, as any stdio stream does.
TEST(FileCall, StreamPlaceIsKeptNotAskedOfTheKernel) {
  TempDir dir;
  std::string path = dir.Write("data", "0123456789");
  FileCall *file = OpenFile(path.c_str(), "r");
  char buffer[2];
  file_call_fread(buffer, 1, 2, file);
  // The child moves the shared offset to 12, past the end, and _exit skips the exit-time flushing
  // of its streams.
  pid_t child = fork();
  if (child == 0) {
    lseek(fileno(StreamState(file)->stream), 12, SEEK_SET);
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  // A read of "45" after this seek shows the kept position, not the child's 12, decides where
  // reading resumes.
  file_call_fseek(file, 4, SEEK_SET);
  file_call_fread(buffer, 1, 2, file);
  EXPECT_EQ(std::string(buffer, 2), "45");
  file_call_fclose(file);
}

// A large file read by the object and its windows in turn, forward and back,
// short steps and long: every read gives the file's own bytes.
TEST(FileCall, LargeFileThroughTheObjectAndItsWindows) {
  TempDir dir;
  std::string bytes;
  // Decimal counters joined by commas, built until at least 300000 bytes, so a read from the wrong
  // place is unlikely to match.
  for (int i = 0; bytes.size() < 300000; i++) bytes += std::to_string(i) + ",";
  std::string path = dir.Write("large", bytes);
  FileCall *file = OpenFile(path.c_str(), "r");
  // The window covers file bytes 1000 up to 200999.
  FileCall *window = file_call_open_subfile(file, "window", 1000, 200000);
  char buffer[100];
  const uint32_t steps[][2] = {{0, 10},  {70, 3},      {4000, 90},  {9000, 1},
                               {5, 100}, {150000, 50}, {149990, 7}, {299900, 100}};
  for (const auto &step : steps) {
    file_call_fseek(file, static_cast<int32_t>(step[0]), SEEK_SET);
    file_call_fread(buffer, 1, step[1], file);
    ASSERT_EQ(std::string(buffer, step[1]), bytes.substr(step[0], step[1])) << step[0];
    // Reducing by 199000 keeps seek plus a read of at most 100 bytes inside the window; e.g.
    // 299900 maps to 100900, which is file offset 101900.
    uint32_t inside = step[0] % 199000;
    file_call_fseek(window, static_cast<int32_t>(inside), SEEK_SET);
    file_call_fread(buffer, 1, step[1], window);
    ASSERT_EQ(std::string(buffer, step[1]), bytes.substr(1000 + inside, step[1])) << inside;
  }
  file_call_fclose(file);
}

TEST(FileCall, OwnPositionSurvivesASubfileAndCloseReleasesSubfiles) {
  TempDir dir;
  std::string path = dir.Write("data", "0123456789");
  FileCall *file = OpenFile(path.c_str(), "r");
  char buffer[4];
  file_call_fread(buffer, 1, 2, file);
  FileCall *sub = file_call_open_subfile(file, "sub", 6, 4);
  // The sub-file reads bytes 6 to 9 while the owner stands at 2; afterwards the owner still
  // reports 2 and its next read gives "234".
  EXPECT_EQ(ReadAll(sub), "6789");
  EXPECT_EQ(file_call_ftell(file), 2u);
  file_call_fread(buffer, 1, 3, file);
  EXPECT_EQ(std::string(buffer, 3), "234");
  file_call_open_subfile(file, "another", 0, 1);
  // Closing the file releases both sub-files (the leak checker would tell).
  file_call_fclose(file);
}

TEST(FileCall, FilesOf4GiBOrMoreAreRefused) {
  TempDir dir;
  // Exactly 2^32 bytes, one past the largest size allowed; ftruncate leaves it as a hole rather
  // than written data.
  std::string path = MakeSparseFile(dir / "huge", k4GiB);
  std::string report = "Error: File " + path +
                       " is too large (4294967296 bytes): files of 4 GiB or more are not "
                       "supported.\n";
  // All three openers make the same size check and print the same report.
  EXPECT_FATAL(OpenFile(path.c_str(), "r"), report);
  EXPECT_FATAL(OpenFileCheck(path.c_str(), "r"), report);
  EXPECT_FATAL(OpenFileFd(open(path.c_str(), O_RDONLY), path.c_str(), "r"), report);
}

TEST(FileCall, TheWhole32BitRangeIsReachable) {
  TempDir dir;
  // 2^32 - 1 bytes, the largest size accepted.
  std::string path = MakeSparseFile(dir / "largest", k4GiB - 1);
  {
    int fd = open(path.c_str(), O_WRONLY);
    // "end" fills offsets 0xFFFFFFFC to 0xFFFFFFFE, the file's last three bytes.
    ASSERT_EQ(pwrite(fd, "end", 3, static_cast<off_t>(k4GiB - 4)), 3);
    close(fd);
  }
  FileCall *file = OpenFile(path.c_str(), "r");
  EXPECT_EQ(file_call_file_size(file), UINT32_MAX);
  // 0xFFFFFFFC does not fit int32_t, so it travels as a negative value and ftell reads it back as
  // the unsigned 0xFFFFFFFC.
  file_call_fseek(file, static_cast<int32_t>(0xFFFFFFFCu), SEEK_SET);
  EXPECT_EQ(file_call_ftell(file), 0xFFFFFFFCu);
  EXPECT_EQ(ReadAll(file), "end");
  // After the three bytes the position is 0xFFFFFFFF, so one more step from the current position
  // overflows with EOVERFLOW.
  EXPECT_EQ(file_call_ftell(file), UINT32_MAX);
  EXPECT_FATAL(file_call_fseek(file, 1, SEEK_CUR),
               "Error: Seek to offset 0x1 (from current position) failed for file " + path +
                   ".\n\n" + SystemError(EOVERFLOW));
  file_call_fclose(file);

  // No write may carry the file past 4 GiB.
  EXPECT_FATAL(
      {
        FileCall *out = OpenFileFd(open(path.c_str(), O_WRONLY), path.c_str(), "w");
        file_call_fseek(out, 0, SEEK_END);
        file_call_fwrite("xy", 1, 2, out);
      },
      "Error: Wrote only 0 bytes, out of 2, into file " + path + ".\n" + SystemError(EFBIG));
}

}  // namespace
