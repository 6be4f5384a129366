/*
 * Tests CallLinker, which runs the linker named by VELL_LINKER for a numbered product, either
 * forking and waiting (is_fork 1) or replacing the process (is_fork 0). SetUp clears every
 * variable involved, writes an executable shell script as the linker and points VELL_LINKER at it.
 * The script dumps its argv and chosen variables into a record file, which Record() reads back.
 * Each check looks at stderr text, the exit status or that record. The last tests run the nld
 * program through the shell with environment assignments.
 */
#include "support/linker_call.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

// A linker that records its command line and the variables CallLinker hands
// it in the file "record" beside itself, then ends as FAKE_LD_EXIT or
// FAKE_LD_SIGNAL say.
const char kFakeLinker[] =
    "#!/bin/sh\n"
    "{ printf '[%s]\\n' \"$0\" \"$@\"\n"
    "  env | grep -E '^(LINKER_CALLED_|COLLECT_GCC_OPTIONS=)' | sort; } > \"${0%/*}/record\"\n"
    "if [ -n \"$FAKE_LD_SIGNAL\" ]; then kill -\"$FAKE_LD_SIGNAL\" $$; fi\n"
    "exit \"${FAKE_LD_EXIT:-0}\"\n";

// These are unset before each test, so values inherited from the environment running the tests
// cannot change which linker runs, what is traced or which guards look set.
const char *const kVariablesCallLinkerReads[] = {
    "VELL_LINKER",           "VELL_COLLECTOR",      "VELL_HOME",         "VELL_IS_VERBOSE",
    "VELL_COLLECT_OPTIONS",  "COLLECT_GCC_OPTIONS", "CALL_LINKER_DEBUG", "DRIVER_DEBUG",
    "BRASTELOPTIONS",        "DRUMBALTOPTIONS",     "ZELKOROPTIONS",     "LINKER_CALLED_zelkor",
    "LINKER_CALLED_tessvin", "FAKE_LD_EXIT",        "FAKE_LD_SIGNAL",    "NLD_PRODUCT",
};

// Every test calls CallLinker in a death-test child, whose environment
// starts as the driver would leave it: VELL_HOME set and VELL_LINKER naming
// the fake linker.
class LinkerCallTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : kVariablesCallLinkerReads) unsetenv(name);
    // The script lives in the test's temporary directory, so its record file lands beside it,
    // where Record() reads it.
    linker_ = dir_.Write("fake-ld", kFakeLinker);
    ASSERT_EQ(chmod(linker_.c_str(), 0755), 0);
    // A fixed PATH makes exec-failure messages print path=(/usr/bin:/bin).
    setenv("PATH", "/usr/bin:/bin", 1);
    // CallLinker refuses to run without VELL_HOME.
    setenv("VELL_HOME", "/opt/home", 1);
    setenv("VELL_LINKER", linker_.c_str(), 1);
  }

  std::string Record() const { return ReadFile(dir_ / "record"); }

  TempDir dir_;
  std::string linker_;
};

// A writable command line, as CallLinker wants one.
class CommandLine {
 public:
  CommandLine(std::initializer_list<const char *> words) {
    for (const char *word : words) words_.push_back(strdup(word));
    // CallLinker swaps argv[0] for the linker path, so words_ keeps the original pointers and the
    // destructor frees exactly what strdup allocated. vector_ adds the terminating null that an
    // exec needs.
    vector_ = words_;
    vector_.push_back(nullptr);
  }
  ~CommandLine() {
    for (char *word : words_) free(word);
  }
  // The pointer stays valid while the object lives, because vector_ is never grown after
  // construction.
  char **argv() { return vector_.data(); }

 private:
  std::vector<char *> words_;
  std::vector<char *> vector_;
};

// Printing the result turns a return value into stderr text that EXPECT_STDERR can compare.
void ReportReturn(int code) {
  fprintf(stderr, "returned %d\n", code);
}

TEST_F(LinkerCallTest, ForkModeReturnsTheWholeExitCode) {
  // In fork mode the linker's exit code comes back whole, values above 127 included, and nothing
  // is printed.
  for (const char *code : {"0", "3", "128", "200"}) {
    EXPECT_STDERR(
        {
          setenv("FAKE_LD_EXIT", code, 1);
          CommandLine line({"ld", "-o", "prog"});
          ReportReturn(CallLinker(0, 1, line.argv()));
        },
        std::string("returned ") + code + "\n");
  }
}

TEST_F(LinkerCallTest, ForkModeLinkerKilledBySignalReturns128PlusTheSignal) {
  // A linker killed by a signal is reported, and the result is 128 plus the signal number:
  // SIGKILL, 9, gives 137.
  EXPECT_STDERR(
      {
        setenv("FAKE_LD_SIGNAL", "9", 1);
        CommandLine line({"ld", "-o", "prog"});
        ReportReturn(CallLinker(0, 1, line.argv()));
      },
      "Error: " + linker_ + " received signal 9 (SIGKILL - Killed)\nreturned 137\n");
}

TEST_F(LinkerCallTest, QuietCallReplacesTheFirstWordAndSetsTheGuard) {
  // With no verbose or debug variable set, the call prints nothing and rewrites argv[0] to the
  // VELL_LINKER path. It leaves LINKER_CALLED_zelkor at 1 in the caller's environment as well as
  // the linker's.
  EXPECT_STDERR(
      {
        CommandLine line({"ld", "-o", "prog", "prog.o"});
        int code = CallLinker(0, 1, line.argv());
        if (code != 0 || strcmp(line.argv()[0], linker_.c_str()) != 0) ReportReturn(code);
        if (strcmp(getenv("LINKER_CALLED_zelkor"), "1") != 0) fprintf(stderr, "no guard\n");
      },
      "");
  // The record holds one bracketed line per argument, then the guard as the linker's environment
  // had it.
  EXPECT_EQ(Record(), "[" + linker_ + "]\n[-o]\n[prog]\n[prog.o]\nLINKER_CALLED_zelkor=1\n");
}

TEST_F(LinkerCallTest, VerboseShowsTheForkedCommand) {
  // Setting VELL_IS_VERBOSE, even to an empty value, prints the forkexec line, where each argument
  // is followed by a space.
  EXPECT_STDERR(
      {
        setenv("VELL_IS_VERBOSE", "", 1);
        CommandLine line({"ld", "-o", "prog", "prog.o"});
        CallLinker(0, 1, line.argv());
      },
      "Zelkor: forkexec(" + linker_ + ", [" + linker_ + " -o prog prog.o ])\n");
}

TEST_F(LinkerCallTest, EitherDebugVariableTracesTheCallAndTheEnvironment) {
  // Either variable, even empty, prints the call, the three options variables and the linker
  // variables, showing (null) for unset ones and nothing after "=" for empty ones. The
  // COLLECT_GCC_OPTIONS assignment follows. The forkexec line appears although VELL_IS_VERBOSE is
  // unset.
  for (const char *debug_variable : {"CALL_LINKER_DEBUG", "DRIVER_DEBUG"}) {
    EXPECT_STDERR(
        {
          setenv(debug_variable, "", 1);
          setenv("BRASTELOPTIONS", "-b", 1);
          setenv("ZELKOROPTIONS", "", 1);
          setenv("VELL_HOME", "", 1);
          setenv("VELL_COLLECT_OPTIONS", "-Q", 1);
          CommandLine line({"gld", "-o", "prog"});
          CallLinker(2, 1, line.argv());
        },
        "CallLinker(product_id=2,is_fork=1,argv=gld -o prog)\n"
        "environ=BRASTELOPTIONS=-b\n"
        "DRUMBALTOPTIONS=(null)\n"
        "ZELKOROPTIONS=\n"
        "VELL_LINKER=" +
            linker_ +
            "\n"
            "VELL_COLLECTOR=(null)\n"
            "VELL_HOME=\n"
            "\n"
            "putenv(COLLECT_GCC_OPTIONS= -Q)\n"
            "Drumbalt: forkexec(" +
            linker_ + ", [" + linker_ + " -o prog ])\n");
  }
}

TEST_F(LinkerCallTest, CollectOptionsAreAppendedAfterABlank) {
  const struct {
    const char *old_value;
    const char *expected;
  } cases[] = {{nullptr, "COLLECT_GCC_OPTIONS= -Q\n"}, {"-v", "COLLECT_GCC_OPTIONS=-v -Q\n"}};
  for (const auto &row : cases) {
    EXPECT_STDERR(
        {
          if (row.old_value != nullptr) setenv("COLLECT_GCC_OPTIONS", row.old_value, 1);
          setenv("VELL_COLLECT_OPTIONS", "-Q", 1);
          CommandLine line({"ld"});
          CallLinker(1, 1, line.argv());
        },
        "");
    EXPECT_EQ(Record(), "[" + linker_ + "]\n" + row.expected + "LINKER_CALLED_tessvin=1\n");
  }
}

TEST_F(LinkerCallTest, EmptyLinkerVariableMeansTheSystemLinker) {
  // An empty VELL_LINKER falls back to /usr/ccs/bin/ld. Here it is absent, so the forked child
  // explains the exec failure and exits 1, which CallLinker returns.
  EXPECT_STDERR(
      {
        setenv("VELL_LINKER", "", 1);
        setenv("VELL_IS_VERBOSE", "1", 1);
        CommandLine line({"ld", "-o", "prog"});
        ReportReturn(CallLinker(0, 1, line.argv()));
      },
      "Zelkor: forkexec(/usr/ccs/bin/ld, [/usr/ccs/bin/ld -o prog ])\n"
      "Error: Couldn't execvp /usr/ccs/bin/ld using path=(/usr/bin:/bin)\n"
      "Error code: No such file or directory\n"
      "returned 1\n");
}

TEST_F(LinkerCallTest, RefusesToRunWithoutTheDriversHome) {
  // The refusal carries product 4's prefix and ends the process.
  EXPECT_FATAL(
      {
        unsetenv("VELL_HOME");
        CommandLine line({"ld"});
        CallLinker(4, 1, line.argv());
      },
      "Grelmot: CallLinker requires getenv(VELL_HOME)\nit must called from inside the driver\n");
}

// Guards of several products live side by side: entering the linker for one
// product must leave the others' guards in force.
TEST_F(LinkerCallTest, GuardRefusesASecondEntryForTheSameProductOnly) {
  // Products 0 and 1 each run once and set their own guards. The third call, for product 0 again,
  // finds its guard set and ends the process, while product 1's guard never blocked product 0.
  EXPECT_FATAL(
      {
        CommandLine first({"ld"});
        CommandLine second({"ld"});
        CommandLine third({"ld"});
        ReportReturn(CallLinker(0, 1, first.argv()));
        ReportReturn(CallLinker(1, 1, second.argv()));
        CallLinker(0, 1, third.argv());
      },
      "returned 0\nreturned 0\nZelkor: attempt to recursively call linker; exiting\n");
  // The record comes from product 1's run, whose environment already carried product 0's guard, so
  // both guards are listed, sorted.
  EXPECT_EQ(Record(), "[" + linker_ + "]\nLINKER_CALLED_tessvin=1\nLINKER_CALLED_zelkor=1\n");
  // An empty value still counts as a set guard, so product 1 in exec mode is refused before
  // anything runs.
  EXPECT_FATAL(
      {
        setenv("LINKER_CALLED_tessvin", "", 1);
        CommandLine line({"ld"});
        CallLinker(1, 0, line.argv());
      },
      "Tessvinix: attempt to recursively call linker; exiting\n");
}

TEST_F(LinkerCallTest, ExecModeBecomesTheLinker) {
  // In exec mode the process becomes the linker, so exit code 5 is the script's own and the trace
  // says execvp instead of forkexec. Product 2's guard reaches the linker through the environment.
  EXPECT_EXIT(
      {
        setenv("VELL_IS_VERBOSE", "1", 1);
        setenv("FAKE_LD_EXIT", "5", 1);
        CommandLine line({"ld", "-o", "prog", "prog.o"});
        CallLinker(2, 0, line.argv());
      },
      testing::ExitedWithCode(5),
      WholeStderr("Drumbalt: execvp(" + linker_ + ", [" + linker_ + " -o prog prog.o ])\n"));
  EXPECT_EQ(Record(), "[" + linker_ + "]\n[-o]\n[prog]\n[prog.o]\nLINKER_CALLED_drumbalt=1\n");
}

TEST_F(LinkerCallTest, ExecModeFailureIsExplained) {
  // When execvp fails, the error comes first, then the command that was tried, and the process
  // ends.
  EXPECT_FATAL(
      {
        setenv("VELL_LINKER", "/nonexistent/ld", 1);
        CommandLine line({"ld", "-o", "prog"});
        CallLinker(5, 0, line.argv());
      },
      "Fandrel: execvp failed: No such file or directory\n"
      "Fandrel: execvp(/nonexistent/ld, [/nonexistent/ld -o prog ])\n");
}

TEST_F(LinkerCallTest, UnknownProductOrEmptyCommandLineIsRefused) {
  // -1 and 6 lie just outside the product numbers 0 to 5 used by these tests.
  for (int product_id : {-1, 6}) {
    EXPECT_FATAL(
        {
          CommandLine line({"ld"});
          CallLinker(product_id, 1, line.argv());
        },
        "CallLinker: no product has the number " + std::to_string(product_id) + "\n");
  }
  // An argv whose first entry is the terminating null is refused, with product 3's prefix.
  EXPECT_FATAL(
      {
        CommandLine line({});
        CallLinker(3, 1, line.argv());
      },
      "Brastel: CallLinker needs a linker command line\n");
}

// The stand-in product linker, run as a compiler would run it.
class ProductLinkerTest : public LinkerCallTest {
 protected:
  // Runs `nld` with the given environment assignments and arguments; returns
  // the exit status and stores what it wrote on stderr.
  int RunNld(const std::string &assignments, const std::string &arguments) {
    // env applies the assignments to nld alone, and stderr goes to a file in the test directory so
    // it can be read back.
    std::string command =
        "env " + assignments + " " + nld_ + " " + arguments + " 2>" + (dir_ / "stderr");
    int status = system(command.c_str());
    stderr_ = ReadFile(dir_ / "stderr");
    // A run ended by a signal yields -1, which no expectation below matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string nld_ = VELL_BIN_DIR "/nld";
  std::string stderr_;
};

TEST_F(ProductLinkerTest, HandsItsCommandLineToTheLinker) {
  // nld takes VELL_HOME and VELL_LINKER from the fixture and the product from NLD_PRODUCT, then
  // execs the linker, so its exit code is the script's 4.
  EXPECT_EQ(RunNld("NLD_PRODUCT=zelkor VELL_IS_VERBOSE=1 FAKE_LD_EXIT=4", "-o hello hello.o"), 4);
  EXPECT_EQ(stderr_, "Zelkor: execvp(" + linker_ + ", [" + linker_ + " -o hello hello.o ])\n");
  EXPECT_EQ(Record(), "[" + linker_ + "]\n[-o]\n[hello]\n[hello.o]\nLINKER_CALLED_zelkor=1\n");
}

TEST_F(ProductLinkerTest, SecondEntryForTheSameProductIsRefused) {
  // With VELL_LINKER pointing at nld itself, nld execs into nld. The second run finds the drumbalt
  // guard already set, prints the refusal after the first execvp line and exits 1.
  EXPECT_EQ(RunNld("NLD_PRODUCT=drumbalt VELL_IS_VERBOSE=1 VELL_LINKER=" + nld_, "-o x"), 1);
  EXPECT_EQ(stderr_, "Drumbalt: execvp(" + nld_ + ", [" + nld_ +
                         " -o x ])\nDrumbalt: attempt to recursively call linker; exiting\n");
}

TEST_F(ProductLinkerTest, NeedsTheProductName) {
  // An unknown product name makes nld list the accepted names and exit 1.
  EXPECT_EQ(RunNld("NLD_PRODUCT=nothing", "-o x"), 1);
  EXPECT_EQ(stderr_,
            "nld: NLD_PRODUCT must name one of: zelkor tessvin drumbalt brastel grelmot "
            "fandrel.\n");
}

}  // namespace
