/*
 * Runs real children through sh with ForkExec and ForkExecVa, then checks the wait status they
 * return and the text written to stderr. SetUp fixes PATH, DebugLevel, ProgramMessagePrefix and
 * errno, because the messages and the PATH repair under test depend on all four. The failure paths
 * for fork and waitpid are reached by replacing the function pointers in vell_process_calls.
 */
#include "support/fork_exec.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "reports/reports.h"
#include "support/fork_exec_seam.h"
#include "test_util.h"

namespace {

class ForkExecTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both standard directories are present, so ForkExec leaves PATH alone, and exec-failure
    // messages print exactly path=(/usr/bin:/bin).
    setenv("PATH", "/usr/bin:/bin", 1);
    // Zero keeps the call trace and the PATH diagnostics off; the tests that check them raise the
    // level themselves.
    DebugLevel = 0;
    // With no prefix, messages start with a bare "Error:"; the signal test sets a prefix to see it
    // prepended.
    ProgramMessagePrefix = nullptr;
    errno = 0;
  }
};

// Runs a shell command line as a child; returns the raw status.
int RunShell(const char *command_line) {
  // The count 2 is the number of variadic words after the program name, so the child runs sh -c
  // command_line; the result is dereferenced to get the raw wait status.
  return *ForkExecVa("sh", 2, "-c", command_line);
}

TEST_F(ForkExecTest, NormalExitsReturnTheirCodeSilently) {
  // 128 and 200 show that codes above 127 pass through whole, and every code, 0 included, must
  // leave stderr empty.
  for (int code : {0, 3, 128, 200}) {
    std::string command_line = "exit " + std::to_string(code);
    testing::internal::CaptureStderr();
    int status = RunShell(command_line.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(WIFEXITED(status)) << code;
    EXPECT_EQ(WEXITSTATUS(status), code);
  }
}

TEST_F(ForkExecTest, ChildKilledBySignalIsReportedAndItsStatusReturned) {
  ProgramMessagePrefix = "Tarvenic Driver";
  testing::internal::CaptureStderr();
  // In sh, $$ is the shell's own pid, so the child kills itself with SIGKILL. ForkExec reports
  // this once, with the prefix, and still returns the status instead of ending.
  int status = RunShell("kill -9 $$");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tarvenic Driver: Error: sh received signal 9 (SIGKILL - Killed)\n");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), 9);
}

TEST_F(ForkExecTest, MissingProgramMakesTheChildExplainAndExitWithOne) {
  testing::internal::CaptureStderr();
  // Here the exec fails inside the child, so the child writes the explanation and exits 1. The
  // parent sees an ordinary exit, not an error of its own.
  int status = *ForkExecVa("vell-no-such-program", 1, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't execvp vell-no-such-program using path=(/usr/bin:/bin)\n"
            "Error code: No such file or directory\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(ForkExecTest, TraceAtDebugLevelOneAndArgumentsInOrder) {
  DebugLevel = 1;
  testing::internal::CaptureStderr();
  // sh -c binds the word after the script to $0 and the next to $1, so the script succeeds only if
  // a and b arrive in that order. The trace lists every word, separated by single spaces.
  int status = *ForkExecVa("sh", 4, "-c", "test \"$0,$1\" = a,b", "a", "b");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " ForkExec( sh -c test \"$0,$1\" = a,b a b )\n");
  EXPECT_EQ(status, 0);
}

TEST_F(ForkExecTest, NoArgumentsGivesTheProgramItsNameOnly) {
  TempDir dir;
  // The script succeeds only if $# is 0 and $0 is its own path, so a count of 0 must still pass
  // the program name as argv[0] and nothing after it.
  std::string program = dir.Write("no-arguments", "#!/bin/sh\ntest $# = 0 && test \"$0\" = \"" +
                                                      (dir / "no-arguments") + "\"\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  EXPECT_EQ(*ForkExecVa(program.c_str(), 0), 0);
}

// Each row: PATH before (null for unset) and PATH after, for both the caller
// and the child.
struct PathCase {
  const char *before;
  const char *after;
};

TEST_F(ForkExecTest, PathGainsTheStandardDirectoriesOnlyWhenItHasNeither) {
  // Only a PATH that has neither /bin nor /usr/bin as a whole entry gets ":/bin:/usr/bin"
  // appended. "/usr/bin/" and "/usr/bin/x" are not matches, an empty PATH still gets the leading
  // colon, and an unset PATH becomes "/bin:/usr/bin".
  const PathCase cases[] = {
      {"/opt/x/bin:/usr/local/bin", "/opt/x/bin:/usr/local/bin:/bin:/usr/bin"},
      {"/opt/x/bin:/bin", "/opt/x/bin:/bin"},
      {"/usr/bin:/opt/x/bin", "/usr/bin:/opt/x/bin"},
      {"/usr/bin/", "/usr/bin/:/bin:/usr/bin"},
      {"/usr/bin/x:/x/bin", "/usr/bin/x:/x/bin:/bin:/usr/bin"},
      {"::/bin:", "::/bin:"},
      {"", ":/bin:/usr/bin"},
      {nullptr, "/bin:/usr/bin"},
  };
  for (const PathCase &row : cases) {
    SCOPED_TRACE(row.before != nullptr ? row.before : "(unset)");
    // The child compares its own PATH while the caller checks getenv afterwards, so the repair
    // must be made in the caller's environment before the fork.
    std::string check = std::string("test \"$PATH\" = '") + row.after + "'";
    // Each mismatch writes a line, so any wrong value shows up as non-empty captured text.
    EXPECT_STDERR(
        {
          if (row.before != nullptr) {
            setenv("PATH", row.before, 1);
          } else {
            unsetenv("PATH");
          }
          int status = RunShell(check.c_str());
          if (status != 0) fprintf(stderr, "child saw another PATH\n");
          const char *now = getenv("PATH");
          if (now == nullptr || strcmp(now, row.after) != 0) fprintf(stderr, "PATH=%s\n", now);
        },
        "");
  }
}

TEST_F(ForkExecTest, RepairIsExplainedAtDebugLevelThreeAndDoneOnce) {
  // At level 3 the first call prints the trace, then the diagnosis with PATH before and after. The
  // second call prints only the trace because PATH now holds both directories. An unset PATH
  // prints as (null).
  EXPECT_STDERR(
      {
        setenv("PATH", "/opt/x", 1);
        DebugLevel = 3;
        RunShell("exit 0");
        RunShell("exit 0");
      },
      " ForkExec( sh -c exit 0 )\n"
      "Diag: The PATH variable doesn't have /bin or /usr/bin. \nPATH=/opt/x\n"
      "Diag: Adding them.\n"
      "Diag: The PATH variable now has them.\nPATH=/opt/x:/bin:/usr/bin\n"
      " ForkExec( sh -c exit 0 )\n");
  EXPECT_STDERR(
      {
        unsetenv("PATH");
        DebugLevel = 3;
        RunShell("exit 0");
      },
      " ForkExec( sh -c exit 0 )\n"
      "Diag: The PATH variable doesn't have /bin or /usr/bin. \nPATH=(null)\n"
      "Diag: Adding them.\n"
      "Diag: The PATH variable now has them.\nPATH=/bin:/usr/bin\n");
}

// The status returned must be that of the child ForkExec started, even when
// another child of the caller has already ended and waits to be collected.
TEST_F(ForkExecTest, AnotherEndedChildDoesNotLendItsStatus) {
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(7);
  siginfo_t info;
  // The other child exits 7. WNOWAIT waits until it has ended but leaves it uncollected, so a wait
  // for any child would return 7 instead of 3.
  ASSERT_EQ(waitid(P_PID, other, &info, WEXITED | WNOWAIT), 0);
  int status = RunShell("exit 3");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  int other_status = 0;
  // The other child is still collectable, which shows ForkExec waited only for its own pid.
  ASSERT_EQ(waitpid(other, &other_status, 0), other);
  EXPECT_EQ(WEXITSTATUS(other_status), 7);
}

// The handler writes this counter, and volatile sig_atomic_t is the type a signal handler may
// write.
volatile sig_atomic_t interruptions;

void CountInterruption(int) {
  interruptions = interruptions + 1;
}

// A signal caught while waiting must not be taken for a missing child.
TEST_F(ForkExecTest, WaitingSurvivesACaughtSignal) {
  EXPECT_STDERR(
      {
        struct sigaction action = {};
        action.sa_handler = CountInterruption;  // no SA_RESTART: waiting is interrupted
        sigaction(SIGUSR1, &action, nullptr);
        int status = RunShell("sleep 0.1; kill -USR1 $PPID; sleep 0.1; exit 4");
        if (interruptions != 1 || status != 4 << 8) fprintf(stderr, "status %#x\n", status);
      },
      "");
}

TEST_F(ForkExecTest, FailuresToStartOrWaitForTheChildEndTheProcess) {
  // A fork failing with "Resource temporarily unavailable" prints both the errno line and the
  // system-error line. A pretended fork followed by a wait that finds no child, or one that
  // reports a stopped child, is also fatal.
  EXPECT_FATAL(
      {
        vell_process_calls.fork_call = FailingFork;
        RunShell("exit 0");
      },
      "Error: ForkExec(sh ...) couldn't fork\n"
      "Error code: Resource temporarily unavailable\n"
      "Error: -\n"
      "System error code: Resource temporarily unavailable\n");
  EXPECT_FATAL(
      {
        vell_process_calls.fork_call = PretendFork;
        vell_process_calls.waitpid_call = NoChildToWaitFor;
        RunShell("exit 0");
      },
      "Error: Child process doesn't exist\nSystem error code: No child processes\n");
  EXPECT_FATAL(
      {
        vell_process_calls.fork_call = PretendFork;
        vell_process_calls.waitpid_call = StoppedChild;
        RunShell("exit 0");
      },
      "Error: sh Stopped?\n");
}

TEST_F(ForkExecTest, MissingProgramOrVectorOrNegativeCountIsRefused) {
  // The message prints both bad pointers as 0.
  EXPECT_FATAL(
      {
        errno = 0;
        ForkExec(nullptr, nullptr);
      },
      "Error: ForkExec: bad argument: 0 0\n");
  EXPECT_FATAL(
      {
        errno = 0;
        ForkExecVa("sh", -1);
      },
      "Error: ForkExecVa: bad argument count -1\n");
}

}  // namespace
