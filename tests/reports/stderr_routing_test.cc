/*
 * Checks that UseDriverStderr sends reports to the descriptor named by DRIVER_STDERR and empties
 * that variable, and that UseRealStderr sends them back. Values naming no writable open descriptor
 * leave reports on stderr. It also checks the shell advice texts from EnvironmentVariableChange
 * and EnvironmentVariableClear, that the PC printf filtering switch always returns 0, and that the
 * fatal-signal text list keeps only the 100 newest entries.
 */
#include "reports/stderr_routing.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "reports/reports.h"
#include "test_util.h"

namespace {

// Makes descriptor `number` an open, empty file at `path`.
void OpenAs(const std::string &path, int number) {
  // O_TRUNC makes the file empty, and dup2 places it at the wanted number before the extra
  // descriptor is closed.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || dup2(fd, number) != number) abort();
  close(fd);
}

TEST(StderrRouting, ReportsFollowTheSwitches) {
  TempDir dir;
  std::string driver_file = dir / "driver-stderr";
  // "5\n" is taken as descriptor 5, trailing newline and all, since both driver-stream warnings
  // land in the file.
  EXPECT_STDERR(
      {
        ProgramMessagePrefix = "zelkor";
        OpenAs(driver_file, 5);
        setenv("DRIVER_STDERR", "5\n", 1);
        UseDriverStderr();
        Warn("to the driver stream");
        // Taken: this process and the programs it starts see an empty value.
        if (system("test \"${DRIVER_STDERR-unset}\" = ''") != 0) Warn("not emptied");
        UseRealStderr();
        Warn("to the real stderr");
        UseDriverStderr();
        Warn("to the driver stream again");
        UseRealStderr();
      },
      "zelkor: Warning: to the real stderr\n");
  EXPECT_EQ(ReadFile(driver_file),
            "zelkor: Warning: to the driver stream\nzelkor: Warning: to the driver stream again\n");
}

TEST(StderrRouting, NoUsableDriverStreamLeavesStderrAlone) {
  // 63 is closed, 62 open for reading only.
  const char *const values[] = {nullptr, "", "abc", "0", "-3", "99999999999", "63", "62"};
  for (const char *value : values) {
    SCOPED_TRACE(value != nullptr ? value : "(unset)");
    // Calling UseDriverStderr twice must leave DriverStderr at -2 with RealStderr moved off 2.
    // strtol returns nonzero for "-3", "99999999999", "63" and "62", so those values are emptied.
    // "", "abc" and "0" return 0 and are kept.
    EXPECT_STDERR(
        {
          ProgramMessagePrefix = "zelkor";
          close(63);
          int read_only = open("/dev/null", O_RDONLY);
          if (read_only < 0 || dup2(read_only, 62) != 62) abort();
          if (value != nullptr) {
            setenv("DRIVER_STDERR", value, 1);
          } else {
            unsetenv("DRIVER_STDERR");
          }
          UseDriverStderr();
          UseDriverStderr();
          const char *after = getenv("DRIVER_STDERR");
          if (DriverStderr != -2 || RealStderr == 2) abort();
          if ((after == nullptr) != (value == nullptr)) abort();
          // A number that names no open stream is still taken out of reach
          // of later programs; text without a number is left as it was.
          bool emptied = value != nullptr && strtol(value, nullptr, 10) != 0;
          if (after != nullptr && strcmp(after, emptied ? "" : value) != 0) abort();
          Warn("still here");
        },
        "zelkor: Warning: still here\n");
  }
}

TEST(StderrRouting, RealStderrBeforeAnyDriverStderrDoesNothing) {
  // Before any driver switch DriverStderr is -1, and UseRealStderr leaves RealStderr at 2.
  EXPECT_STDERR(
      {
        UseRealStderr();
        if (RealStderr != 2 || DriverStderr != -1) abort();
        Warn("here");
      },
      "Warning: here\n");
}

TEST(EnvironmentAdvice, ChangeAndClearTexts) {
  // Both shell forms put the new value in front of the variable's current contents.
  EXPECT_STREQ(EnvironmentVariableChange("ZELKOROPTIONS", "-leaks-at-exit=yes"),
               "  (csh) setenv ZELKOROPTIONS \"-leaks-at-exit=yes $ZELKOROPTIONS\"\n"
               "  (ksh) ZELKOROPTIONS=\"-leaks-at-exit=yes $ZELKOROPTIONS\"; export ZELKOROPTIONS");
  EXPECT_STREQ(EnvironmentVariableClear("ZELKOROPTIONS"),
               "  (csh) unsetenv ZELKOROPTIONS\n  (ksh) unset ZELKOROPTIONS");
  // Texts beyond 1024 bytes come back whole.
  std::string name(1500, 'N');
  std::string value(700, 'v');
  std::string change = EnvironmentVariableChange(name.c_str(), value.c_str());
  EXPECT_EQ(change, "  (csh) setenv " + name + " \"" + value + " $" + name + "\"\n  (ksh) " + name +
                        "=\"" + value + " $" + name + "\"; export " + name);
  EXPECT_EQ(std::string(EnvironmentVariableClear(name.c_str())),
            "  (csh) unsetenv " + name + "\n  (ksh) unset " + name);
  // The name is copied as plain text, so format directives in it are not expanded.
  EXPECT_STREQ(EnvironmentVariableClear("%s%n"), "  (csh) unsetenv %s%n\n  (ksh) unset %s%n");
}

TEST(PCPrintfFiltering, SwitchHasNoEffect) {
  EXPECT_EQ(SetPCPrintfFiltering(1), 0);
  EXPECT_EQ(SetPCPrintfFiltering(0), 0);
}

TEST(FatalSignalTexts, KeepsTheHundredNewest) {
  // With nothing registered, not even the heading is printed.
  EXPECT_STDERR(VellPrintFatalSignalText(), "");
  std::string expected = "---- Prior information ----\n";
  // Registering 101 texts keeps texts 2 through 101, and each %s is printed literally.
  for (int i = 2; i <= 101; i++) expected += "text " + std::to_string(i) + " %s\n";
  EXPECT_STDERR(
      {
        for (int i = 1; i <= 101; i++) {
          VellRegisterFatalSignalText(("text " + std::to_string(i) + " %s").c_str());
        }
        VellPrintFatalSignalText();
      },
      expected);
}

}  // namespace
