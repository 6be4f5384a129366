// Helpers shared by the test programs.
#ifndef VELL_TESTS_TEST_UTIL_H
#define VELL_TESTS_TEST_UTIL_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Death-test matcher for the child's whole stderr text.
inline testing::Matcher<const std::string &> WholeStderr(const std::string &text) {
  return testing::Eq(text);
}

// Runs `body` in a death-test child and expects exit status 1 with exactly
// `text` on stderr.
#define EXPECT_FATAL(body, text) EXPECT_EXIT(body, testing::ExitedWithCode(1), WholeStderr(text))

// Runs `body` in a fresh child process that then exits with status 0, and
// expects exactly `text` on its stderr. Process-wide state (once-only
// trailers, counters, remembered names) starts clean in each child.
#define EXPECT_STDERR(body, text) \
  EXPECT_EXIT(                    \
      {                           \
        body;                     \
        exit(0);                  \
      },                          \
      testing::ExitedWithCode(0), WholeStderr(text))

// Death-test matcher that accepts any stderr text and keeps it in `*captured`,
// for tests that take the child's output apart.
inline testing::Matcher<const std::string &> CaptureStderr(std::string *captured) {
  return testing::Truly([captured](const std::string &text) {
    *captured = text;
    return true;
  });
}

// Runs `body` in a death-test child, expects exit status `status` and stores
// the child's whole stderr in `*captured`.
#define EXPECT_EXIT_CAPTURING(body, status, captured) \
  EXPECT_EXIT(body, testing::ExitedWithCode(status), CaptureStderr(captured))

// The program counters of the " #k  pc=0x...;" lines of a printed call chain.
std::vector<uintptr_t> ChainPcs(const std::string &text);

// The name of the function that contains `address` in this process (a
// function of the test program or of a library it loaded), as addr2line
// tells it from the debugging information; "" when it cannot say.
std::string FunctionNameAt(uintptr_t address);

// A fresh temporary directory, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  // Writes `contents` to the file `name` inside the directory; returns its path.
  std::string Write(const std::string &name, const std::string &contents) const;

 private:
  std::string path_;
};

// Reads a whole file; an unreadable file fails the current test.
std::string ReadFile(const std::string &path);

// Runs a shell command; returns its standard output. A non-zero exit fails the test.
std::string RunCommand(const std::string &command);

// Stand-ins for fork and waitpid behind the process seam
// (support/fork_exec_seam.h): a fork that fails with EAGAIN, one that
// pretends to have made child 4242, a wait that finds no child (ECHILD),
// and one that finds the child stopped.
pid_t FailingFork();
pid_t PretendFork();
pid_t NoChildToWaitFor(pid_t child, int *status, int options);
pid_t StoppedChild(pid_t child, int *status, int options);

#endif
