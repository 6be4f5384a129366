#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/cleanup.h"
#include "support/safe_stdio.h"
#include "test_util.h"

namespace {

// The line of support/safe_stdio.cc that holds `text`, for the assertion
// reports, which name the module and the line.
unsigned LineOf(const std::string &text) {
  std::ifstream source(VELL_SOURCE_DIR "/support/safe_stdio.cc");
  std::string line;
  for (unsigned number = 1; std::getline(source, line); number++) {
    if (line.find(text) != std::string::npos) return number;
  }
  ADD_FAILURE() << "no line holds " << text;
  return 0;
}

// The whole stderr of a failed assertion: the report, then the call chain,
// whose register values change from run to run and are only checked for
// their shape.
testing::Matcher<const std::string &> FailedAssertion(const std::string &condition) {
  std::string head = "Error: safe-stdio:" + std::to_string(LineOf(condition)) +
                     ": failed assertion `" + condition + "'\nThis is happening while in:\n";
  return testing::Truly([head](const std::string &text) {
    if (text.compare(0, head.size(), head) != 0) return false;
    std::string chain = text.substr(head.size());
    if (chain.compare(0, 9, "Globals: ") != 0 || chain.find("\n #0  pc=0x") == std::string::npos ||
        chain.back() != '\n')
      return false;
    for (size_t at = chain.find('\n'); at + 1 < chain.size(); at = chain.find('\n', at + 1)) {
      if (chain[at + 1] != '\t' && chain.compare(at + 1, 2, " #") != 0) return false;
    }
    return true;
  });
}

#define EXPECT_FAILED_ASSERTION(body, condition) \
  EXPECT_EXIT(body, testing::ExitedWithCode(1), FailedAssertion(condition))

class CheckedStdio : public testing::Test {
 protected:
  TempDir dir;
  std::string four = dir.Write("four", "abcd");
};

TEST_F(CheckedStdio, WritesSeeksAndReadsBack) {
  FILE *stream = Fopen((dir / "out").c_str(), "w+");
  Fwrite("hello, world", 12, stream);
  Fseek(stream, -5, SEEK_END);
  char buffer[12] = {};
  EXPECT_EQ(Fread(buffer, 5, stream), 5u);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(FreadNullOk(buffer, 4, stream), 0u);
  Fseek(stream, 0, SEEK_SET);
  EXPECT_EQ(FreadNullOk(buffer, 5, stream), 5u);
  EXPECT_EQ(Fread(buffer, 0, stream), 0u);
  Fclose(stream);
  EXPECT_EQ(ReadFile(dir / "out"), "hello, world");
}

TEST_F(CheckedStdio, MissingFileIsNamedWithItsMode) {
  std::string missing = dir / "missing";
  EXPECT_FATAL(Fopen(missing.c_str(), "r"), "Error: Couldn't open " + missing +
                                                " for mode r.\nSystem error code: No such file "
                                                "or directory\n");
}

// A failure the caller left in errno must not appear as the read's own.
TEST_F(CheckedStdio, ShortReadNamesFileAndCounts) {
  std::string report = "Error: Read only 4 bytes, out of 10, from file " + four + ".\n";
  for (auto read_all : {Fread, FreadNullOk}) {
    EXPECT_FATAL(
        {
          FILE *stream = Fopen(four.c_str(), "r");
          char buffer[10];
          errno = ENOENT;
          read_all(buffer, sizeof buffer, stream);
        },
        report);
  }
}

TEST_F(CheckedStdio, StreamNotFromFopenIsUnknown) {
  EXPECT_FATAL(
      {
        char buffer[10];
        Fread(buffer, sizeof buffer, fopen(four.c_str(), "r"));
      },
      "Error: Read only 4 bytes, out of 10, from file <unknown>.\n");
}

// Reading a directory yields nothing, with an error: not an end of file.
TEST_F(CheckedStdio, ReadErrorIsFatalEvenWhenNothingWasRead) {
  EXPECT_FATAL(
      {
        char buffer[10];
        FreadNullOk(buffer, sizeof buffer, Fopen(dir.path().c_str(), "r"));
      },
      "Error: Read only 0 bytes, out of 10, from file " + dir.path() +
          ".\nSystem error code: Is a directory\n");
}

// A write larger than the stream's buffer reaches the device at once; a small
// one is buffered and fails when the stream is closed. A failed fclose still
// gives the descriptor back, and a clean-up at the exit of the report may
// open a file on it.
TEST_F(CheckedStdio, FullDeviceFailsWriteAndClose) {
  static std::string log;
  log = dir / "log";
  static Cleanup write_log = {[](int, void *) {
                                Fclose(Fopen(log.c_str(), "w"));
                                return 0;
                              },
                              nullptr};
  EXPECT_FATAL(
      {
        std::vector<char> block(1 << 16);
        Fwrite(block.data(), block.size(), Fopen("/dev/full", "w"));
      },
      "Error: Wrote only 0 bytes, out of 65536, into file /dev/full.\n\n"
      "System error code: No space left on device\n");
  EXPECT_FATAL(
      {
        InitializeCleanups();
        AddCleanup(&write_log);
        FILE *stream = Fopen("/dev/full", "w");
        Fwrite("x", 1, stream);
        Fclose(stream);
      },
      "Error: Couldn't close file /dev/full.\nSystem error code: No space left on device\n");
}

TEST_F(CheckedStdio, SeekOnPipeNamesOrigin) {
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    long offset;
    int origin;
    const char *text;
  } cases[] = {
      {16, SEEK_SET, "0x10 (from start)"},
      {0, SEEK_CUR, "0 (from current position)"},
      {-2, SEEK_END, "0xfffffffffffffffe (from end)"},
  };
  for (const auto &c : cases) {
    EXPECT_FATAL(Fseek(Fopen(fifo.c_str(), "r+"), c.offset, c.origin),
                 std::string("Error: Couldn't seek to offset ") + c.text + " on file " + fifo +
                     ".\nSystem error code: Illegal seek\n");
  }
  EXPECT_FATAL(Fseek(Fopen(fifo.c_str(), "r+"), 1, 7),
               "Error: Couldn't seek to offset 0x1 (from <invalid from>) on file " + fifo +
                   ".\nSystem error code: Invalid argument\n");
}

// The table covers descriptors 0 to 63: a stream beyond them works but has no name.
TEST_F(CheckedStdio, DescriptorBeyondTableIsUnknown) {
  EXPECT_FATAL(
      {
        int descriptor;
        while ((descriptor = open("/dev/null", O_RDONLY)) >= 0 && descriptor < 63) {
        }
        FILE *stream = Fopen(four.c_str(), "r");
        if (fileno(stream) < 64) abort();
        Fclose(stream);
        stream = Fopen(four.c_str(), "r");
        char buffer[10];
        Fread(buffer, sizeof buffer, stream);
      },
      "Error: Read only 4 bytes, out of 10, from file <unknown>.\n");
}

// Fclose forgets the name, so the descriptor's next stream carries its own.
TEST_F(CheckedStdio, DescriptorOpensAgainAfterFclose) {
  std::string other = dir.Write("other", "xy");
  EXPECT_FATAL(
      {
        FILE *first = Fopen(four.c_str(), "r");
        int descriptor = fileno(first);
        Fclose(first);
        FILE *second = Fopen(other.c_str(), "r");
        if (fileno(second) != descriptor) abort();
        char buffer[10];
        Fread(buffer, sizeof buffer, second);
      },
      "Error: Read only 2 bytes, out of 10, from file " + other + ".\n");
}

TEST_F(CheckedStdio, ProgrammingErrorsFailAssertions) {
  const char *file = four.c_str();
  EXPECT_FAILED_ASSERTION(Fopen(nullptr, "r"), "name && *name");
  EXPECT_FAILED_ASSERTION(Fopen("", "r"), "name && *name");
  EXPECT_FAILED_ASSERTION(Fopen(file, nullptr), "mode && *mode");
  EXPECT_FAILED_ASSERTION(Fopen(file, ""), "mode && *mode");
  // A plain fclose leaves the name behind for the descriptor.
  EXPECT_FAILED_ASSERTION(
      {
        fclose(Fopen(file, "r"));
        Fopen(file, "r");
      },
      "open_files[f] == NULL");
  EXPECT_FAILED_ASSERTION(Fclose(nullptr), "stream != NULL");
  EXPECT_FAILED_ASSERTION(Fread(nullptr, 1, Fopen(file, "r")), "buffer != NULL || count == 0");
}

}  // namespace
