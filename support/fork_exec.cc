// Child processes. The child is made with fork rather than vfork: it may write
// a report before it ends, which a vfork child must not do in borrowed memory.
#include "support/fork_exec.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reports/reports.h"
#include "support/fatal_signals.h"
#include "support/fork_exec_seam.h"
#include "support/memory.h"
#include "support/safe_stdio.h"

VellProcessCalls vell_process_calls = {fork, waitpid};

namespace {

int status_word;

const char kStandardDirectories[] = "/bin:/usr/bin";

const char *OrNullText(const char *text) {
  return text != nullptr ? text : "(null)";
}

bool FieldIs(const char *field, size_t length, const char *directory) {
  return length == strlen(directory) && strncmp(field, directory, length) == 0;
}

// Whether one ':'-separated field of `path` is exactly "/bin" or "/usr/bin";
// "/usr/bin/" names the same directory but does not count.
bool HasStandardDirectory(const char *path) {
  for (const char *field = path;; field++) {
    size_t length = strcspn(field, ":");
    if (FieldIs(field, length, "/bin") || FieldIs(field, length, "/usr/bin")) return true;
    field += length;
    if (*field == '\0') return false;
  }
}

// A child must be able to find the system's commands even when the caller's
// PATH leaves them out.
void RepairPath() {
  const char *old_path = getenv("PATH");
  if (old_path != nullptr && HasStandardDirectory(old_path)) return;
  Diagnostic("The PATH variable doesn't have /bin or /usr/bin. \nPATH=%s", OrNullText(old_path));
  Diagnostic("Adding them.");
  // An unset PATH gets the two directories alone: appending to nothing would
  // leave an empty first field, which execvp reads as the current directory.
  char *assignment = old_path != nullptr
                         ? StrdupVa("PATH=", old_path, ":", kStandardDirectories, nullptr)
                         : StrdupVa("PATH=", kStandardDirectories, nullptr);
  if (putenv(assignment) != 0) Quit("ForkExec: can't set %s", assignment);
  Diagnostic("The PATH variable now has them.\nPATH=%s", getenv("PATH"));
}

void TraceCall(char *const argv[]) {
  fputs(" ForkExec( ", stderr);
  for (int i = 0; argv[i] != nullptr; i++) fprintf(stderr, "%s ", argv[i]);
  fputs(")\n", stderr);
  fflush(stderr);
}

VELL_NORETURN void RunChild(const char *file, char *const argv[]) {
  execvp(file, argv);
  int error = errno;
  fprintf(stderr, "Error: Couldn't execvp %s using path=(%s)\n", file, OrNullText(getenv("PATH")));
  errno = error;
  perror("Error code");
  _exit(1);
}

// Waits for this very child, not whichever child ends next: another child of
// the caller must not lend its status to this one.
void WaitForChild(pid_t child, const char *file) {
  pid_t ended;
  do {
    ended = vell_process_calls.waitpid_call(child, &status_word, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) Quit("Child process doesn't exist");
  if (WIFSTOPPED(status_word)) Quit("%s Stopped?", file);
  if (WIFSIGNALED(status_word)) {
    int number = WTERMSIG(status_word);
    Error("%s received signal %d (%s - %s)", file, number, SignalName(number),
          SignalDescription(number));
  }
}

}  // namespace

int *ForkExec(const char *file, char *const argv[]) {
  if (file == nullptr || argv == nullptr) {
    Quit("ForkExec: bad argument: %#lx %#lx", (unsigned long)(uintptr_t)file,
         (unsigned long)(uintptr_t)argv);
  }
  if (DebugLevel >= 1) TraceCall(argv);
  RepairPath();
  fflush(stderr);
  fflush(stdout);
  errno = 0;
  pid_t child = vell_process_calls.fork_call();
  if (child < 0) {
    fprintf(stderr, "Error: ForkExec(%s ...) couldn't fork\n", file);
    perror("Error code");
    Quit("-");
  }
  if (child == 0) RunChild(file, argv);
  WaitForChild(child, file);
  return &status_word;
}

int *ForkExecVa(const char *file, int count, ...) {
  const int most_arguments = (int)(UINT32_MAX / sizeof(char *)) - 2;
  if (count < 0 || count > most_arguments) Quit("ForkExecVa: bad argument count %d", count);
  char **argv = static_cast<char **>(Malloc((uint32_t)((count + 2) * sizeof(char *))));
  argv[0] = const_cast<char *>(file);
  va_list arguments;
  va_start(arguments, count);
  for (int i = 1; i <= count; i++) argv[i] = va_arg(arguments, char *);
  va_end(arguments);
  argv[count + 1] = nullptr;
  int *status = ForkExec(file, argv);
  Free(argv);
  return status;
}
