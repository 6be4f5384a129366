/*
 * Ends the driver's run by replacing the process with the viewer's server program or with the
 * product's shell script. HandOver sends viewer requests, except for product 1, to StartViewer.
 * Otherwise it refuses 64-bit work for product 1, picks the real linker unless a preemptive option
 * was taken or the product is 3, fills fake_linker_dir, exports the script's variables and execs
 * the script. Both starts put the options strings into the environment and trace the exec under
 * -debug. A failed execve reports errno's reason and exits with status 1.
 */
#include "driver/driver_handoff.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "driver/driver_entry.h"
#include "driver/driver_options.h"
#include "driver/driver_paths.h"
#include "driver/driver_state.h"
#include "reports/reports.h"
#include "support/memory.h"
#include "support/path_utils.h"
#include "support/product_home_dirs.h"
#include "support/safe_stdio.h"

extern char **environ;

namespace {

// When real_linker equals this path, ALD_DONT=true is exported and VELL_LINKER is overwritten even
// if the user set it.
const char kSystemLinker[] = "/usr/ccs/bin/ld";

bool IsExecutable(const char *path) {
  return access(path, X_OK) == 0;
}

bool InstrumentedExecsWanted() {
  // Any value of DISABLE_ZELKORED_EXECS, empty included, turns the instrumented programs off.
  return is_zelkored && getenv("DISABLE_ZELKORED_EXECS") == nullptr;
}

// Puts "name=value" into the environment. The assignment is made to measure
// and never freed, so no value is ever cut short on its way to the script.
const char *PutAssignment(const char *name, const char *value) {
  char *assignment = StrdupVa(name, "=", value, (char *)nullptr);
  // POSIX putenv keeps the pointer itself as part of the environment, so the string has to outlive
  // this call.
  putenv(assignment);
  return assignment;
}

void TraceStart(const char *program, char *const *vector) {
  if (!is_debug) return;
  fprintf(stderr, "%s: putenv(\"%s\")\n", invoked_name, build_options_string->text);
  fprintf(stderr, "%s: Calling execve, with\n\tprogram=\"%s\"\n\targv=\"", invoked_name, program);
  print_argv(-1, vector);
  fprintf(stderr, "\"\n\tenviron=\"");
  // Only the address of the environment is shown, not the variables in it.
  fprintf(stderr, "0x%lx", (unsigned long)(uintptr_t)environ);
  fprintf(stderr, "\"\n");
}

void PutOptionsStrings() {
  // Each text starts with "NAME=" from StartAssignment. When both pointers are one object, the
  // same assignment is simply put twice.
  putenv(build_options_string->text);
  putenv(command_options_string->text);
}

// The report of a failed start, then the system's reason: a refusal for size
// is no installation problem, and the user must be able to tell.
[[noreturn]] void ExecFailed(const char *what, const char *path) {
  // Saved first, since the fprintf calls below may change errno.
  int error = errno;
  fprintf(stderr, "%s: installation problem: exec of %s failed:\n\t%s\n", invoked_name, what, path);
  if (error == E2BIG) {
    fprintf(stderr,
            "\treason: %s (the arguments and the environment, with what the driver adds to "
            "them, are more than the system takes)\n",
            strerror(error));
  } else {
    fprintf(stderr, "\treason: %s\n", strerror(error));
  }
  exit(1);
}

char **NewVector(int slots) {
  return static_cast<char **>(Malloc(static_cast<uint32_t>(slots * sizeof(char *))));
}

// --- viewer ---------------------------------------------------------------

void ServerPath(char *path) {
  // The instrumented server is "corbant.vell". When that file is not executable, cutting at the
  // last dot falls back to plain "corbant" in the same directory.
  bool instrumented = InstrumentedExecsWanted();
  JoinPath(path, "server program", projecthome, "/", ProductHomeSlaveDir(PointerSize()), "/",
           instrumented ? "corbant.vell" : "corbant", (char *)nullptr);
  if (instrumented && !IsExecutable(path)) {
    char *dot = strrchr(path, '.');
    if (dot != nullptr) *dot = '\0';
  }
}

char **ViewerVector(char *viewer_path) {
  // Room for the viewer path, one added word, the passed-on words and the closing null.
  char **vector = NewVector(command_argc + 2);
  int n = 0;
  vector[n++] = viewer_path;
  // Product 2 run under exactly the name "dv" gets every word after argv[0] unchanged, -view words
  // included. It returns before the verbose flag and the options strings are put into the
  // environment.
  if (product_id == 2 && strcmp(invoked_name, "dv") == 0) {
    for (int i = 1; i < command_argc; i++) vector[n++] = command_argv[i];
    vector[n] = nullptr;
    return vector;
  }
  if (product_id == 0) vector[n++] = const_cast<char *>("-viewfile=");
  for (int i = tail_position; i < command_argc; i++) {
    // Drops every word match_option takes as -view, such as "-View" or "-view=f", since the
    // request is already met by starting the viewer.
    if (match_option(command_argv[i], "-view") == nullptr) vector[n++] = command_argv[i];
  }
  vector[n] = nullptr;
  if (is_verbose) putenv(const_cast<char *>("VELL_IS_VERBOSE=1"));
  PutOptionsStrings();
  return vector;
}

[[noreturn]] void StartViewer() {
  static char server_path[kPathBufferSize];
  static char viewer_path[kPathBufferSize];
  ServerPath(server_path);
  JoinPath(viewer_path, "viewer", projecthome, "/",
           proj->viewer_name != nullptr ? proj->viewer_name : "", (char *)nullptr);
  char **vector = ViewerVector(viewer_path);
  TraceStart(server_path, vector);
  // The server program is executed, and the viewer's path reaches it only as argv[0].
  execve(server_path, vector, environ);
  ExecFailed("viewer", server_path);
}

// --- linkers --------------------------------------------------------------

void ChooseRealLinker() {
  // Done before the empty check, so it holds even when real_linker is empty and whereis_brastel
  // finds nothing.
  if (strcmp(real_linker, kSystemLinker) == 0) putenv(const_cast<char *>("ALD_DONT=true"));
  if (real_linker[0] == '\0') return;
  // May overwrite real_linker with the path under the helper's "rld" directory.
  const char *home = whereis_brastel(real_linker, search_path);
  if (home == nullptr) return;
  // Both are option strings of the link helper: the home is one word in them.
  char *home_option = StrdupVa("-home=", home, (char *)nullptr);
  // Keeps any earlier value of product row 3's options variable and adds the home as one more item
  // after it.
  const char *previous = getenv(vell_products[3].options_var);
  OptionsString helper_options = {};
  OptionsStringAppend(&helper_options, vell_products[3].options_var, "=",
                      previous != nullptr ? previous : "", (char *)nullptr);
  OptionsStringAppendItem(&helper_options, home_option, false);
  putenv(helper_options.text);
  OptionsString ald_options = {};
  OptionsStringAppend(&ald_options, "ALD_OPTIONS=", (char *)nullptr);
  // Added with no leading blank, giving "ALD_OPTIONS=-home=<home>", or a quoted word when the home
  // holds a blank or quote.
  OptionsStringAppendWord(&ald_options, home_option, false);
  // Neither option text is freed, because putenv keeps pointers to them.
  putenv(ald_options.text);
  Free(home_option);
  if (is_debug) fprintf(stderr, "real_linker=%s, putenv(%s)\n", real_linker, ald_options.text);
}

const char kSupportContact[] =
    "Support contacts:\n"
    "  Americas:              support@tarvenic.example     +1 555 0100\n"
    "  Europe, Middle East:   support-eu@tarvenic.example  +44 20 7946 0100\n"
    "  Asia and Pacific:      support-ap@tarvenic.example  +81 3 5555 0100\n";

// Makes fake_linker_dir the home's `dir` and `linker` its "ld"; true when
// that is executable.
bool TryLinkerDir(const char *dir, char *linker) {
  // Sets the global fake_linker_dir even when the check fails, so a later try overwrites it. The
  // script gets whatever the last call left.
  JoinPath(fake_linker_dir, "product linker", projecthome, "/", dir, (char *)nullptr);
  JoinPath(linker, "product linker", fake_linker_dir, "/ld", (char *)nullptr);
  return IsExecutable(linker);
}

void ChooseProductLinkerDir() {
  char linker[kPathBufferSize];
  int size = PointerSize();
  // The instrumented engine directory is tried first, but only when instrumented programs are
  // wanted. Otherwise, or when its ld is not executable, the plain engine directory decides.
  if (InstrumentedExecsWanted() && TryLinkerDir(ProductHomeInstrEngineDir(size), linker)) return;
  if (!TryLinkerDir(ProductHomeEngineDir(size), linker)) {
    fprintf(
        stderr,
        "%s: cannot find executable %s.\nPlease check your installation, or contact support.\n%s",
        invoked_name, linker, kSupportContact);
    exit(1);
  }
}

// --- script ---------------------------------------------------------------

void PutTraced(const char *name, const char *value) {
  const char *assignment = PutAssignment(name, value);
  if (is_debug) fprintf(stderr, "putenv(%s)\n", assignment);
}

bool UnsetOrEmpty(const char *name) {
  const char *value = getenv(name);
  return value == nullptr || value[0] == '\0';
}

void PutScriptEnvironment() {
  // For example, VELL_LINKER=/my/ld survives unless real_linker is "/usr/ccs/bin/ld", in which
  // case it is replaced.
  if (UnsetOrEmpty("VELL_LINKER") || strcmp(real_linker, kSystemLinker) == 0) {
    PutTraced("VELL_LINKER", real_linker);
  }
  if (UnsetOrEmpty("VELL_COLLECTOR")) PutTraced("VELL_COLLECTOR", real_collector);
  // Unlike the two above, an empty VELL_HOME is kept. Only an unset one gets projecthome.
  if (getenv("VELL_HOME") == nullptr) PutTraced("VELL_HOME", projecthome);
  if (is_verbose) putenv(const_cast<char *>("VELL_IS_VERBOSE=1"));
  PutOptionsStrings();
}

char **ScriptVector() {
  // 15 fixed words, then the words from tail_position on, then a null. The 50 spare slots exceed
  // the 15 fixed words.
  char **vector = NewVector(command_argc + 50);
  // The script reads these by position: is_debug arrives as "1" or as an empty word, and the
  // user's words start at index 15 after the two "dummyarg" fillers.
  const char *fixed[] = {invoked_name,      proj->name,        proj->display_name,  os_version,
                         projecthome,       fake_linker_dir,   fake_collector_dir,  real_linker,
                         real_collector,    preemptive_option, is_debug ? "1" : "", compiler_path,
                         compiler_basename, "dummyarg",        "dummyarg"};
  int n = 0;
  for (const char *text : fixed) vector[n++] = const_cast<char *>(text);
  for (int i = tail_position; i < command_argc; i++) vector[n++] = command_argv[i];
  vector[n] = nullptr;
  return vector;
}

[[noreturn]] void StartScript() {
  static char script_path[kPathBufferSize];
  char **vector = ScriptVector();
  JoinPath(script_path, "product script", projecthome, "/", proj->name, ".sh", (char *)nullptr);
  TraceStart(script_path, vector);
  execve(script_path, vector, environ);
  ExecFailed("script", script_path);
}

}  // namespace

// Accepts two layouts of the found file. In the first, its base name holds "brastel", the home is
// its directory and real_linker becomes home + "/rld/ld". In the second, its path ends in
// "/rld/ld", it becomes real_linker and the home is what precedes. The static home is overwritten
// on each call, and real_linker can change even when null is returned.
const char *whereis_brastel(const char *name, const char *path_list) {
  static char home[kPathBufferSize];
  const char *found = LocateProgram(name, path_list, "linker");
  if (is_debug) {
    fprintf(stderr, "found linkername=%s from brastel_name=%s\n",
            found != nullptr ? found : "<not found>", name);
  }
  if (found == nullptr) return nullptr;
  Strcpyn(home, found, kPathBufferSize);
  char *slash = strrchr(home, '/');
  const char *ending = "/rld/ld";
  size_t length = strlen(home), ending_length = strlen(ending);
  if (slash != nullptr && strstr(slash + 1, "brastel") != nullptr) {
    *slash = '\0';
    JoinPath(real_linker, "linker", home, ending, (char *)nullptr);
  } else if (length >= ending_length && strcmp(home + length - ending_length, ending) == 0) {
    Strcpyn(real_linker, home, kPathBufferSize);
    // For example, "/p/rld/ld" is 9 characters, so the cut at 9 - 7 leaves "/p".
    home[length - ending_length] = '\0';
  } else {
    return nullptr;
  }
  return IsExecutable(real_linker) ? home : nullptr;
}

void HandOver(void) {
  // Product 1 ignores viewer requests and goes on to the size check and the script.
  if (invoke_viewer && product_id != 1) StartViewer();
  if (product_id == 1 && PointerSize() == 64) {
    fprintf(stderr,
            "%s: Error: 64-bit applications are not supported by this product on this platform.\n",
            invoked_name);
    exit(1);
  }
  // A preemptive option or product 3 leaves real_linker as the options set it, possibly empty.
  if (preemptive_option[0] == '\0' && product_id != 3) ChooseRealLinker();
  ChooseProductLinkerDir();
  PutScriptEnvironment();
  StartScript();
}
