/*
 * Builds a scratch product home for end-to-end driver runs and runs a program from it in a child
 * process. The constructor lays out home, tools and record directories inside one TempDir. It
 * links every product name to the built driver and copies the recorder program to script, linker
 * and server paths. Start() builds a fresh environment from the parent's, forks, sends the child's
 * output to files in the scratch directory and execs the program. Afterwards it reads those files
 * and, when an argv record appeared in the record directory, parses the records into the
 * DriverRun. The records are cleared before each run, so several Start() calls on one home can
 * follow one another.
 */
#include "driver/driver_harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

// The process environment, copied by Start() as the base of each child's environment.
extern char **environ;

namespace fs = std::filesystem;

// Eight names the driver is linked under; the constructor gives only the first six a ".sh"
// recorder script.
const char *const kProductNames[8] = {"zelkor",  "tessvin", "drumbalt", "brastel",
                                      "grelmot", "fandrel", "zv",       "dv"};

namespace {

const std::string kBinDir = VELL_BIN_DIR;

// Splits NUL-terminated records: "a\0b\0" gives {"a", "b"}; bytes after the last NUL are dropped,
// so "a\0b" gives {"a"} and an empty text gives no parts.
std::vector<std::string> SplitNul(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

}  // namespace

// Looks the name up in the environment parsed from the recorder's environ record; it is empty when
// the recorder did not run.
std::optional<std::string> DriverRun::Env(const std::string &name) const {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

// The initializers read dir_, which works because dir_ is declared before home_, tools_ and
// record_ and so is built first.
DriverHome::DriverHome() : home_(dir_ / "home"), tools_(dir_ / "tools"), record_(dir_ / "record") {
  for (const std::string &d : {home_, tools_, record_}) fs::create_directories(d);
  dir_.Write("home/.thisisvellhome", "");
  // Each product name is a symlink to the one built driver, so every name runs the same binary.
  for (const char *name : kProductNames) fs::create_symlink(kBinDir + "/driver", Path(name));
  for (int i = 0; i < 6; i++) Install(std::string(kProductNames[i]) + ".sh");
  for (const char *stand_in : {"nld32/ld", "nld64/ld", "bin32/corbant", "bin64/corbant"}) {
    Install(stand_in);
  }
  for (const char *compiler : {"cc", "gcc"})
    fs::copy_file(kBinDir + "/vell-recorder", tools_ + "/" + compiler);
}

// Deletes any existing file first because copy_file with default options fails when the target
// exists; the error_code form makes a missing file no error. The permissions call replaces the
// mode with read, write and execute for the owner only.
void DriverHome::Install(const std::string &relative) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::copy_file(kBinDir + "/vell-recorder", path);
  fs::permissions(path, fs::perms::owner_all);
}

// Removing a path that does not exist returns false and is no error; other failures throw.
void DriverHome::Remove(const std::string &relative) const {
  fs::remove(Path(relative));
}

DriverRun DriverHome::Start(const std::string &program, const std::vector<std::string> &args,
                            const EnvChanges &env) const {
  std::map<std::string, std::string> environment;
  for (char **e = environ; *e != nullptr; e++) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // The driver's own variables start unset unless a test sets them.
  for (const char *name :
       {"DRIVER_DEBUG", "VELL_IS_VERBOSE", "VERBOSE_ARGV", "DRIVER_QUOTIFY", "VELL_LINKER",
        "VELL_COLLECTOR", "VELL_HOME", "VELLOPTIONS", "ZELKOROPTIONS", "VELLBUILDOPTIONS",
        "VELLCOMMANDOPTIONS", "BRASTELOPTIONS", "DISABLE_ZELKORED_EXECS", "NO_DRIVER_STDERR",
        "DRIVER_STDERR", "TESSVINOPTIONS", "DRUMBALTOPTIONS"}) {
    environment.erase(name);
  }
  // Set after the parent's copy, so the home comes first in the search order; entries in env may
  // still override or erase PATH and VELL_RECORD_DIR.
  environment["PATH"] = home_ + ":" + tools_ + ":/usr/bin:/bin";
  environment["VELL_RECORD_DIR"] = record_;
  // A nullopt value erases the variable, even one set just above.
  for (const auto &[name, value] : env) {
    if (value) {
      environment[name] = *value;
    } else {
      environment.erase(name);
    }
  }
  std::vector<std::string> env_text;
  for (const auto &[name, value] : environment) env_text.push_back(name + "=" + value);
  std::vector<char *> envp, argv;
  // These pointers point into env_text and words, which are not resized after this and outlive
  // execve.
  for (auto &entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  for (auto &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Clears the last run's records, so started is true only when this run's program wrote them.
  fs::remove(record_ + "/argv");
  fs::remove(record_ + "/environ");
  std::string out_file = dir_ / "stdout", err_file = dir_ / "stderr";
  // execve does no PATH search, so a name without '/' is taken directly from the home directory.
  std::string executable = program.find('/') != std::string::npos ? program : home_ + "/" + program;
  pid_t child = fork();
  if (child == 0) {
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    // 126 marks a failed chdir and 127 a failed execve, so the parent sees these as exit statuses.
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    // A driver that restarts itself forever ends here (the alarm outlives
    // execve) instead of hanging the test.
    alarm(60);
    execve(executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  DriverRun run;
  // A run killed by the alarm's SIGALRM, signal 14 on Linux, reports 142.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(out_file);
  run.err = ReadFile(err_file);
  if (fs::exists(record_ + "/argv")) {
    run.started = true;
    run.argv = SplitNul(ReadFile(record_ + "/argv"));
    for (const std::string &entry : SplitNul(ReadFile(record_ + "/environ"))) {
      size_t eq = entry.find('=');
      // An entry without '=' becomes a name with an empty value.
      run.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
  }
  return run;
}
