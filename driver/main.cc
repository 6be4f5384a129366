// The driver: one program installed under every product's name. It works out
// the product from the name it was started under, reads its own options,
// analyses the compile command, finds the product home and replaces itself
// with the product script or the run-time server program. Every path ends in
// execve or exit.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "driver/driver_command_line.h"
#include "driver/driver_entry.h"
#include "driver/driver_handoff.h"
#include "driver/driver_options.h"
#include "driver/driver_paths.h"
#include "driver/driver_state.h"
#include "reports/reports.h"
#include "support/fatal_signals.h"
#include "support/instrumentation.h"
#include "support/path_utils.h"
#include "support/safe_stdio.h"

extern char **environ;

namespace {

const char kProgramPrefix[] = "Tarvenic Driver";

// The duplicate of stderr published in DRIVER_STDERR, or -1.
int driver_stderr = -1;

void PublishDriverStderr() {
  if (getenv("NO_DRIVER_STDERR") != nullptr) return;
  // Above the standard descriptors: a closed stdin or stdout must stay
  // closed for the compiler, and 0 reads as no stream to later programs.
  driver_stderr = fcntl(2, F_DUPFD, 3);
  if (driver_stderr < 0) {
    fprintf(stderr, "Can't dup() stderr.\n");
    exit(1);
  }
  static char assignment[64];
  snprintf(assignment, sizeof assignment, "DRIVER_STDERR=%d\n", driver_stderr);
  putenv(assignment);
}

void ReadDebugSwitches(int argc, char **argv) {
  is_debug = getenv("DRIVER_DEBUG") != nullptr;
  is_verbose = getenv("VELL_IS_VERBOSE") != nullptr;
  if (!is_debug) return;
  is_verbose = 1;
  fprintf(stderr, "driver:");
  fflush(stderr);
  print_argv(argc, argv);
  fprintf(stderr, "\n");
  fflush(stderr);
}

void SetIdentity(const char *program) {
  ProgramMessagePrefix = kProgramPrefix;
  ProgramProductName = kProgramPrefix;
  ProgramVersionString = "010105";
  ProgramFilename = program;
}

// Whether `file` is the program this process runs. When that cannot be told,
// it counts as this program: a restart is skipped rather than risked.
bool IsRunningProgram(const struct stat &file) {
  struct stat running;
  if (stat("/proc/self/exe", &running) != 0) {
    const char *exec_name = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (exec_name == nullptr || stat(exec_name, &running) != 0) return true;
  }
  return running.st_dev == file.st_dev && running.st_ino == file.st_ino;
}

// Set for the variant only: a variant that starts the driver again (a wrapper
// around it) finds it there and must not restart. The driver started next
// takes it out of the environment, so it reaches no later program.
const char kRestartMarker[] = "VELL_DRIVER_RESTARTED";

// Whether this run is the restart of another; forgets the marker.
bool TakeRestartMarker() {
  if (getenv(kRestartMarker) == nullptr) return false;
  unsetenv(kRestartMarker);
  return true;
}

// Replaces the process with the instrumented variant of the driver when one
// lies beside it. A missing variant or a failed exec is silent. The variant
// is started at most once in a run: not when it is the very program running
// (a link to the driver, or the variant itself once restarted: a copy of the
// driver would otherwise restart itself forever), nor by a driver that the
// variant started in turn. The stderr duplicate is closed on the way, so the
// variant publishes its own.
void RestartInstrumented(char **argv) {
  static const char kSuffix[] = ".vell";
  if (TakeRestartMarker() || zelkor_is_running() || self_path[0] == '\0') return;
  // A name cut short of its suffix would name another file.
  if (strlen(self_path) + sizeof kSuffix > kPathBufferSize) return;
  char variant[kPathBufferSize];
  StrcpynVa(variant, kPathBufferSize, self_path, kSuffix, (char *)nullptr);
  struct stat status;
  if (stat(variant, &status) == 0 && !IsRunningProgram(status)) {
    if (driver_stderr >= 0) fcntl(driver_stderr, F_SETFD, FD_CLOEXEC);
    setenv(kRestartMarker, "1", 1);
    execve(variant, argv, environ);
    unsetenv(kRestartMarker);
    if (driver_stderr >= 0) fcntl(driver_stderr, F_SETFD, 0);
  }
  errno = 0;
}

void ReadOsVersion() {
  struct utsname names;
  if (uname(&names) < 0) {
    fprintf(stderr, "%s: can't read OS version.\n", invoked_name);
    exit(1);
  }
  StrcpynVa(os_version, kPathBufferSize, names.sysname, " ", names.release, (char *)nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  PublishDriverStderr();
  ReadDebugSwitches(argc, argv);
  const char *program = argv[0] != nullptr ? argv[0] : "";
  const char *slash = strrchr(program, '/');
  invoked_name = slash != nullptr ? slash + 1 : program;
  SetIdentity(program);
  SetupFatalSignalHandlers();
  search_path = getenv("PATH");
  is_32_bits = is_64_bits = 0;
  const char *found = FastWhich(program, search_path, nullptr);
  if (found != nullptr) {
    RequireWholePath(found, "driver program", program);
    Strcpyn(self_path, found, kPathBufferSize);
  }
  RestartInstrumented(argv);
  if (!IdentifyProduct()) PrintUsageAndExit();
  if (product_id == 2 && invoke_viewer) look_for_viewfile = 1;
  ReadOsVersion();
  StartOptionsStrings();
  command_argc = argc;
  command_argv = argv;
  AnalyseCommandLine();
  ReadBuildOptionVariables();
  if (self_path[0] == '\0') {
    fprintf(stderr, "%s error: %s not on search path.\n", ProgramFilename, program);
    exit(1);
  }
  LocateProductHome();
  LookUpCompiler();
  HandOver();
}
