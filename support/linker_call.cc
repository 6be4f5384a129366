/*
 * CallLinker checks the product number and command line, captures the environment values it needs
 * in a LinkerCall, and then requires VELL_HOME before changing anything. It then sets the
 * per-product guard, extends COLLECT_GCC_OPTIONS and puts the chosen linker path into argv[0].
 * Finally it either runs the linker as a child through ForkExec and turns the wait status into an
 * exit code, or replaces the process with execvp. The environment edits are made with putenv, so
 * the linker and every process it starts inherit them.
 */
#include "support/linker_call.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fork_exec.h"
#include "support/product_table.h"
#include "support/safe_stdio.h"

namespace {

const char kDefaultLinker[] = "/usr/ccs/bin/ld";
const char kGuardPrefix[] = "LINKER_CALLED";
// Bounds both the guard's name and its whole assignment, the "=1" included.
const int kGuardSize = 64;

// One guard assignment per product. putenv keeps the buffer itself in the
// environment, so forming one product's guard must never rewrite the buffer
// that already holds another's.
char guard_assignments[VELL_PRODUCT_COUNT][kGuardSize];

// The environment values CallLinker reads, captured once at entry and handed to the helpers.
struct LinkerCall {
  const VellProduct *product;
  int product_id;
  int is_fork;
  const char *linker;
  const char *collector;
  const char *home;
  bool verbose;
  bool debug;
};

const char *OrNullText(const char *text) {
  return text != nullptr ? text : "(null)";
}

// Prints the message exactly as formatted, adding no prefix or newline, then exits with status 1.
VELL_PRINTF(1, 2) VELL_NORETURN void Refuse(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  exit(1);
}

void PrintEnvironmentValue(const char *name) {
  fprintf(stderr, "%s=%s\n", name, OrNullText(getenv(name)));
}

void TraceCall(const LinkerCall &call, char *const argv[]) {
  fprintf(stderr, "CallLinker(product_id=%d,is_fork=%d,argv=", call.product_id, call.is_fork);
  for (int i = 0; argv[i] != nullptr; i++) fprintf(stderr, i == 0 ? "%s" : " %s", argv[i]);
  fputs(")\n", stderr);
  fputs("environ=", stderr);
  PrintEnvironmentValue("BRASTELOPTIONS");
  PrintEnvironmentValue("DRUMBALTOPTIONS");
  PrintEnvironmentValue("ZELKOROPTIONS");
  fprintf(stderr, "VELL_LINKER=%s\n", OrNullText(call.linker));
  fprintf(stderr, "VELL_COLLECTOR=%s\n", OrNullText(call.collector));
  fprintf(stderr, "VELL_HOME=%s\n", OrNullText(call.home));
  fputs("\n", stderr);
}

void TraceExec(const LinkerCall &call, const char *linker_path, char *const argv[]) {
  fprintf(stderr, "%s: %s(%s, [", call.product->display_name, call.is_fork ? "forkexec" : "execvp",
          linker_path);
  for (int i = 0; argv[i] != nullptr; i++) fprintf(stderr, "%s ", argv[i]);
  fputs("])\n", stderr);
  fflush(stderr);
}

// Marks the linker as called for this product, in this process and in all
// that it starts; a product already marked is refused.
void EnterGuard(const LinkerCall &call) {
  char guard_name[kGuardSize];
  StrcpynVa(guard_name, kGuardSize, kGuardPrefix, "_", call.product->name, nullptr);
  // Set by an earlier CallLinker in this process or in an ancestor, since putenv assignments pass
  // to children.
  if (getenv(guard_name) != nullptr) {
    Refuse("%s: attempt to recursively call linker; exiting\n", call.product->display_name);
  }
  // Each product_id has its own row, so this buffer outlives the call as putenv requires.
  char *assignment = guard_assignments[call.product_id];
  StrcpynVa(assignment, kGuardSize, guard_name, "=1", nullptr);
  putenv(assignment);
}

void AppendCollectOptions(const LinkerCall &call) {
  const char *collect_options = getenv("VELL_COLLECT_OPTIONS");
  if (collect_options == nullptr) return;
  const char *old_value = getenv("COLLECT_GCC_OPTIONS");
  // With COLLECT_GCC_OPTIONS "-v" and VELL_COLLECT_OPTIONS "-x" this forms "COLLECT_GCC_OPTIONS=-v
  // -x"; with the old value unset it forms " -x".
  char *assignment = StrdupVa("COLLECT_GCC_OPTIONS=", old_value != nullptr ? old_value : "", " ",
                              collect_options, nullptr);
  // The StrdupVa buffer becomes part of the environment and is never freed.
  putenv(assignment);
  if (call.debug) fprintf(stderr, "putenv(%s)\n", assignment);
}

int ExitCode(int status) {
  // A linker killed by signal 11 gives 139; one that calls exit(2) gives 2.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int CallLinker(int product_id, int is_fork, char **argv) {
  if (product_id < 0 || product_id >= VELL_PRODUCT_COUNT) {
    Refuse("CallLinker: no product has the number %d\n", product_id);
  }
  // The initializers must stay in the field order of LinkerCall.
  LinkerCall call = {&vell_products[product_id],
                     product_id,
                     is_fork,
                     getenv("VELL_LINKER"),
                     getenv("VELL_COLLECTOR"),
                     getenv("VELL_HOME"),
                     getenv("VELL_IS_VERBOSE") != nullptr,
                     getenv("CALL_LINKER_DEBUG") != nullptr || getenv("DRIVER_DEBUG") != nullptr};
  const char *display_name = call.product->display_name;
  if (argv == nullptr || argv[0] == nullptr) {
    Refuse("%s: CallLinker needs a linker command line\n", display_name);
  }
  if (call.debug) TraceCall(call, argv);
  if (call.home == nullptr) {
    Refuse("%s: CallLinker requires getenv(%s)\nit must called from inside the driver\n",
           display_name, "VELL_HOME");
  }
  // Set before the fork or exec so that the linker inherits the guard.
  EnterGuard(call);
  AppendCollectOptions(call);
  // An empty VELL_LINKER counts as unset and selects the default.
  const char *linker_path =
      call.linker != nullptr && call.linker[0] != '\0' ? call.linker : kDefaultLinker;
  argv[0] = const_cast<char *>(linker_path);
  if (call.verbose || call.debug) TraceExec(call, linker_path, argv);
  // ForkExec returns its shared status word, which the next ForkExec overwrites, so it is decoded
  // at once.
  if (is_fork) return ExitCode(*ForkExec(linker_path, argv));
  fflush(nullptr);  // what is still buffered would be lost with this image
  execvp(linker_path, argv);
  fprintf(stderr, "%s: execvp failed: %s\n", display_name, strerror(errno));
  // Reached only when execvp fails; the command is traced even without the verbose or debug
  // switches.
  TraceExec(call, linker_path, argv);
  exit(1);
}
