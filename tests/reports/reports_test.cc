/*
 * Checks the text the reports module writes to stderr. This covers the program prefix, the
 * per-file header, warning and error counts, verbosity by DebugLevel, suppression, Quit with and
 * without errno, and the once-per-process bug-report trailers. It also covers Perror,
 * WarnWriteFileFailed codes, and the call chain printed by the where-am-i switch and __eprintf.
 * Each block's expected text and counters assume the module starts with no prior reports.
 */
#include "reports/reports.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "test_util.h"

namespace {

// The expected bug-report text, built from SupportAddress and the name and version that
// SetDriverIdentity sets.
const std::string kTrailer =
    "If possible, please send a bug report to " + std::string(SupportAddress) +
    "\nincluding the product name and version\n(Tarvenic Driver 010105 Solaris 2 (32-bit)),\n"
    "plus your compiler name and version, operating system version,\n"
    "this and any preceding error messages, and ideally a uuencoded copy\n"
    "of any object or data files involved.\nThank you.\n";

// Sets the prefix, product name and version seen in every line and in the trailer. Unsetting
// VELL_WHERE_AM_I turns off the chain listing, and clearing errno keeps Quit from adding a system
// error line.
void SetDriverIdentity() {
  ProgramMessagePrefix = "Tarvenic Driver";
  ProgramProductName = "Tarvenic Driver";
  ProgramVersionString = "010105";
  unsetenv("VELL_WHERE_AM_I");
  errno = 0;
}

// The header follows the prefix and carries the file name. Later reports on the same file show
// only the prefix. A null name drops the header, and going back to a name prints it again. Two
// Warns and a Note make WarningsGenerated 3.
TEST(Reports, FileHeaderOncePerFileAndAgainAfterNoFile) {
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        CurrentFilename = "a.o";
        Warn("first %d", 1);
        Warn("second");
        CurrentFilename = nullptr;
        Note("none");
        CurrentFilename = "a.o";
        Error("third");
        VerboseNoFilename("never printed at level 0");
        if (WarningsGenerated != 3 || ErrorsGenerated != 1) abort();
      },
      "Tarvenic Driver: While processing file a.o:\nWarning: first 1\n"
      "Tarvenic Driver: Warning: second\n"
      "Tarvenic Driver: Note: none\n"
      "Tarvenic Driver: While processing file a.o:\nError: third\n");
}

// Names longer than any buffer still get their header once per change of
// file, also when two of them differ only near their ends.
TEST(Reports, LongFilenamesHeaderOncePerChange) {
  // Two 1503-character names that differ only in the character before ".o". static keeps them
  // alive while CurrentFilename points at them.
  static const std::string first = std::string(1500, 'a') + "1.o";
  static const std::string second = std::string(1500, 'a') + "2.o";
  // No identity is set in this block, so no line carries a prefix.
  EXPECT_STDERR(
      {
        CurrentFilename = first.c_str();
        Warn("x");
        Warn("y");
        CurrentFilename = second.c_str();
        Warn("z");
      },
      "While processing file " + first + ":\nWarning: x\nWarning: y\nWhile processing file " +
          second + ":\nWarning: z\n");
}

// An empty name never counts as already headed, so each report repeats the header.
TEST(Reports, EmptyFilenameHeaderEveryTimeAndNullPrefix) {
  EXPECT_STDERR(
      {
        CurrentFilename = "";
        Warn("x");
        Warn("y");
      },
      "While processing file :\nWarning: x\nWhile processing file :\nWarning: y\n");
}

// At level 1, VerboseNoFilename and Verbose print as Notes (Verbose with the file header), and
// Verify is hidden. At level 4, Verify, Diagnostic and Debug print with their own labels. None of
// them adds to WarningsGenerated.
TEST(Reports, VerboseLevelsAndNoFilenameVariant) {
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        CurrentFilename = "b.o";
        DebugLevel = 1;
        VerboseNoFilename("plain");
        Verbose("v1");
        Verify("hidden");
        DebugLevel = 4;
        Verify("v2");
        Diagnostic("v3");
        Debug("v4");
        if (WarningsGenerated != 0) abort();
      },
      "Tarvenic Driver: Note: plain\n"
      "Tarvenic Driver: While processing file b.o:\nNote: v1\n"
      "Tarvenic Driver: Verify: v2\nTarvenic Driver: Diag: v3\nTarvenic Driver: Debug: v4\n");
}

// Setting 1 both hides and stops counting warnings and errors. Setting 2 suppresses nothing.
TEST(Reports, SuppressionOnlyAtExactlyOne) {
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        SuppressPrintingOfErrorsAndWarnings = 1;
        Warn("gone");
        Error("gone");
        if (WarningsGenerated != 0 || ErrorsGenerated != 0) abort();
        SuppressPrintingOfErrorsAndWarnings = 2;
        Warn("shown");
      },
      "Tarvenic Driver: Warning: shown\n");
}

// Quit ends the process. A nonzero errno adds a "System error code:" line with the strerror text,
// and a null format leaves only that line after the prefix.
TEST(Reports, QuitWithAndWithoutSystemError) {
  EXPECT_FATAL(
      {
        SetDriverIdentity();
        Quit("no error %s", "here");
      },
      "Tarvenic Driver: Error: no error here\n");
  EXPECT_FATAL(
      {
        SetDriverIdentity();
        errno = ENOENT;
        Quit("gone");
      },
      "Tarvenic Driver: Error: gone\nSystem error code: " + std::string(strerror(ENOENT)) + "\n");
  EXPECT_FATAL(
      {
        SetDriverIdentity();
        errno = ENOENT;
        Quit(nullptr);
      },
      "Tarvenic Driver: System error code: " + std::string(strerror(ENOENT)) + "\n");
}

// With BestEffort set, InternalError returns instead of ending the process. The trailer follows
// only the first internal error, so ErrorBugReport adds none afterwards. QuitBugReport runs in a
// fresh fatal block, so its trailer is printed.
TEST(Reports, TrailerOncePerProcessAndBestEffortReturns) {
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        BestEffort_DontQuitOnInternalError = 1;
        InternalError("one");
        InternalError("two");
        ErrorBugReport("three");
      },
      "Tarvenic Driver: Internal error: one\n" + kTrailer +
          "Tarvenic Driver: Internal error: two\nTarvenic Driver: Error: three\n");
  EXPECT_FATAL(
      {
        SetDriverIdentity();
        QuitBugReport("bad %d", 7);
      },
      "Tarvenic Driver: Error: bad 7\n" + kTrailer);
}

// The bulleted summary trailer still prints after the plain one, so the two keep separate
// once-only flags. The second summary call prints nothing.
TEST(Reports, SummaryTrailerHasItsOwnFlag) {
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        BugReport();
        QSummaryBugReport(stderr);
        QSummaryBugReport(stderr);
      },
      kTrailer + " * If possible, please send a bug report to " + SupportAddress +
          " \n * including the product name and version \n"
          " * (Tarvenic Driver 010105 Solaris 2 (32-bit)),\n"
          " * plus your compiler name and version, operating system version,\n"
          " * this and any preceding error messages, and ideally a uuencoded copy\n"
          " * of any object or data files involved.\n * Thank you.\n");
}

// Perror prints nothing for zero or negative errno. A null text prints only the strerror line.
// errno is left as it was.
TEST(Reports, PerrorLeavesErrnoAndSkipsNonPositive) {
  EXPECT_STDERR(
      {
        errno = 0;
        Perror("zero");
        errno = -3;
        Perror("negative");
        errno = EACCES;
        Perror(nullptr);
        Perror("text");
        if (errno != EACCES) abort();
      },
      std::string(strerror(EACCES)) + "\ntext: " + strerror(EACCES) + "\n");
}

TEST(Reports, WarnWriteFileFailedCodes) {
  // Six of the nine codes produce a counted warning line, in the order shown, and the other three
  // print nothing.
  EXPECT_STDERR(
      {
        SetDriverIdentity();
        errno = 0;
        for (int code : {0, 1, 2, 3, 4, 8, 16, 32, 64})
          WarnWriteFileFailed(code, "view file", "v.vv");
        if (WarningsGenerated != 6) abort();
      },
      "Tarvenic Driver: Warning: Could not open view file v.vv for writing.  Cancelling.\n"
      "Tarvenic Driver: Warning: Write to view file v.vv: close failed; probably the file system "
      "is full.\n"
      "Tarvenic Driver: Warning: Write to view file v.vv failed.  Cancelling.\n"
      "Tarvenic Driver: Warning: Bad view file filename option; write cancelled.\n"
      "Tarvenic Driver: Warning: Bad view file filename option; write cancelled.\n"
      "Tarvenic Driver: Warning: File v.vv already exists; write cancelled.\n");
}

// volatile makes the read and write after Warn returns real memory accesses, so they cannot be
// dropped.
volatile int reports_made;

// noipa keeps WarnFromHere from being inlined or analysed away, so it keeps a frame of its own in
// the chain.
[[gnu::noipa]] void WarnFromHere() {
  Warn("here");
  reports_made = reports_made + 1;  // keeps the call from becoming a jump
}

TEST(Reports, WhereAmIPrintsHeadingAndChainOfTheReporter) {
  std::string output;
  EXPECT_EXIT_CAPTURING(
      {
        SetDriverIdentity();
        setenv("VELL_WHERE_AM_I", "", 1);
        WarnFromHere();
        exit(0);
      },
      0, &output);
  // Setting VELL_WHERE_AM_I, even to an empty value, makes a report print a heading, a Globals
  // line and numbered frames after it.
  EXPECT_THAT(output, testing::ContainsRegex("^Tarvenic Driver: Warning: here\n"
                                             "This is happening in Tarvenic Driver:\n"
                                             "Globals: [^\n]*\n\t[^\n]*\n"
                                             " #0  pc=0x[0-9a-f]+;\n\t\\("));
  bool reporter_in_chain = false;
  // Each chain pc is a return address. pc - 1 falls inside the call instruction, so the lookup
  // still names the caller when the call is its last instruction.
  for (uintptr_t pc : ChainPcs(output)) {
    if (FunctionNameAt(pc - 1).find("WarnFromHere") != std::string::npos) reporter_in_chain = true;
  }
  EXPECT_TRUE(reporter_in_chain) << output;
}

TEST(Reports, EprintfReportsChainAndExits) {
  // Even with suppression at 1, __eprintf prints the "while in" heading, the Globals line and
  // frames, then exits with code 1.
  EXPECT_EXIT(
      {
        SetDriverIdentity();
        SuppressPrintingOfErrorsAndWarnings = 1;
        __eprintf("%s:%u: failed assertion `%s'\n", "x.c", 3, "p");
      },
      testing::ExitedWithCode(1),
      testing::ContainsRegex("^This is happening while in:\nGlobals: [^\n]*\n\t[^\n]*\n #0  pc="));
}

}  // namespace
