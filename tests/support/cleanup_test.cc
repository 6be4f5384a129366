/*
 * Tests the clean-up registry. Records added with AddCleanup run at exit, newest first, with
 * at_exit 1. They can be withdrawn, run early, or withdrawn while the exit run is under way. Each
 * body runs under EXPECT_STDERR, and the expected text includes what the records print when that
 * body's process exits. The records a, b and c share PrintCall, which prints its argument and the
 * flag.
 */
#include "support/cleanup.h"

#include <stdio.h>
#include <stdlib.h>

#include "reports/reports.h"
#include "test_util.h"

namespace {

int PrintCall(int at_exit, void *argument) {
  fprintf(stderr, "%s %d\n", static_cast<const char *>(argument), at_exit);
  // ExecuteCleanup passes this return value back, and the test checks it is 7.
  return 7;
}

int ExitDuringRun(int at_exit, void *) {
  fprintf(stderr, "exiting %d\n", at_exit);
  exit(0);
}

Cleanup a = {PrintCall, const_cast<char *>("a")};
Cleanup b = {PrintCall, const_cast<char *>("b")};
Cleanup c = {PrintCall, const_cast<char *>("c")};

TEST(Cleanups, RunAtExitNewestFirst) {
  EXPECT_STDERR(
      {
        AddCleanup(&a);
        AddCleanup(&b);
        AddCleanup(&c);
      },
      "c 1\nb 1\na 1\n");
}

// When a record is registered twice, removal drops only the later registration, so a still runs
// once, after b. With a single registration, removing it means it never runs.
TEST(Cleanups, RemoveTakesTheNewestRegistrationOnly) {
  EXPECT_STDERR(
      {
        AddCleanup(&a);
        AddCleanup(&b);
        AddCleanup(&a);
        AddCleanup(&c);
        RemoveCleanup(&a);
      },
      "c 1\nb 1\na 1\n");
  EXPECT_STDERR(
      {
        AddCleanup(&a);
        AddCleanup(&b);
        AddCleanup(&c);
        RemoveCleanup(&a);
      },
      "c 1\nb 1\n");
}

// ExecuteCleanup runs the record at once with at_exit 0 and keeps it registered, so b prints again
// at exit.
TEST(Cleanups, ExecuteRunsNowAndLeavesTheRegistration) {
  EXPECT_STDERR(
      {
        AddCleanup(&b);
        if (ExecuteCleanup(&b) != 7) abort();
        fprintf(stderr, "before exit\n");
      },
      "b 0\nbefore exit\nb 1\n");
}

// At DebugLevel 3, removing a record that is not registered prints a diagnostic. At the default
// level, as in the last check, it prints nothing.
TEST(Cleanups, RemovingAnUnknownRecordIsADiagnostic) {
  EXPECT_STDERR(
      {
        DebugLevel = 3;
        RemoveCleanup(&a);
        AddCleanup(&b);
        RemoveCleanup(&a);
      },
      "Diag: RemoveCleanup: Could not find cleanup.\n"
      "Diag: RemoveCleanup: Could not find cleanup.\n"
      "b 1\n");
  EXPECT_STDERR(RemoveCleanup(&a), "");
}

// Exiting from inside the exit run ends the process without starting the run again, so a record
// registered twice prints only once.
TEST(Cleanups, ExitInsideTheRunDoesNotStartItAgain) {
  static Cleanup exiting = {ExitDuringRun, nullptr};
  EXPECT_STDERR(
      {
        AddCleanup(&exiting);
        AddCleanup(&exiting);
      },
      "exiting 1\n");
}

int RemoveB(int at_exit, void *) {
  fprintf(stderr, "removing b %d\n", at_exit);
  RemoveCleanup(&b);
  return 0;
}

// A clean-up that withdraws a later one, or itself, while the exit run is
// under way: the run passes over the withdrawn registration.
TEST(Cleanups, WithdrawnDuringTheRunIsSkipped) {
  static Cleanup remover = {RemoveB, nullptr};
  EXPECT_STDERR(
      {
        AddCleanup(&a);
        AddCleanup(&b);
        AddCleanup(&remover);
      },
      "removing b 1\na 1\n");
}

// Setting the async flag twice still leaves it reading 1.
TEST(Cleanups, AsyncFlagIsSetForGood) {
  EXPECT_STDERR(
      {
        if (IsAsyncCleanup() != 0) abort();
        SetAsyncCleanup();
        SetAsyncCleanup();
        if (IsAsyncCleanup() != 1) abort();
      },
      "");
}

TEST(Cleanups, NullRecordIsAnInternalError) {
  EXPECT_EXIT(AddCleanup(nullptr), testing::ExitedWithCode(1),
              testing::StartsWith("Internal error: AddCleanup: null cleanup record.\n"));
}

}  // namespace
