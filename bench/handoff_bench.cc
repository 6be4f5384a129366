// The driver's hand-off in the setting a user has, against the floor of one
// more process start. Both chains end in the same tiny static program and run
// with the environment of the process running the benchmark.
//
// Driver chain: `zelkor cc -g -o prog prog.c` in a product home laid out as
// installed (the driver copied in as zelkor), whose script and product linker
// are the tiny program. The home comes first on PATH, the caller's PATH after
// it, so the driver finds the real cc there and follows its chain of links.
// Minimal chain: a static program that only execs the tiny program.
//
// Each iteration runs one of each, in alternating order; the counters are the
// medians of the paired runs, and x_minimal is the median of the per-pair
// ratios (goal: at most 1.05).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELL_BIN_DIR;

// A program started the same way every time: its path, words and environment.
class Chain {
 public:
  Chain(std::string program, std::vector<std::string> words, std::vector<std::string> env)
      : program_(std::move(program)), words_(std::move(words)), env_(std::move(env)) {
    for (auto &w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    for (auto &e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  // Wall time of one run to its end, or a negative value when it failed.
  double RunOnce() const {
    auto start = std::chrono::steady_clock::now();
    pid_t child = vfork();
    if (child == 0) {
      execve(program_.c_str(), argv_.data(), envp_.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? spent.count() : -1;
  }

 private:
  std::string program_;
  std::vector<std::string> words_, env_;
  std::vector<char *> argv_, envp_;
};

struct BenchHome {
  std::string root;
  BenchHome() {
    char pattern[] = "/tmp/vell-bench-XXXXXX";
    root = mkdtemp(pattern);
    fs::copy_file(kBin + "/driver", root + "/zelkor");
    std::ofstream(root + "/.thisisvellhome");
    for (const char *dir : {"/nld32", "/nld64"}) fs::create_directories(root + dir);
    for (const char *stand_in : {"/zelkor.sh", "/nld32/ld", "/nld64/ld"}) {
      fs::copy_file(kBin + "/tiny-exit", root + stand_in);
    }
  }
  ~BenchHome() { fs::remove_all(root); }
};

// This process's environment with the home first on its PATH.
std::vector<std::string> CallerEnvironment(const std::string &home) {
  std::vector<std::string> env;
  const char *path = getenv("PATH");
  env.push_back("PATH=" + home + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  for (char **e = environ; *e != nullptr; e++) {
    if (std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
  }
  return env;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void BM_DriverHandoff(benchmark::State &state) {
  static BenchHome home;
  std::vector<std::string> env = CallerEnvironment(home.root);
  Chain minimal(kBin + "/minimal-exec", {"minimal-exec", kBin + "/tiny-exit"}, env);
  Chain driver(home.root + "/zelkor", {"zelkor", "cc", "-g", "-o", "prog", "prog.c"}, env);
  std::vector<double> minimal_times, driver_times, ratios;
  bool driver_first = false;
  for (auto _ : state) {
    double floor_time, driver_time;
    if (driver_first) {
      driver_time = driver.RunOnce();
      floor_time = minimal.RunOnce();
    } else {
      floor_time = minimal.RunOnce();
      driver_time = driver.RunOnce();
    }
    driver_first = !driver_first;
    if (floor_time < 0 || driver_time < 0) {
      state.SkipWithError("a chain failed (is cc on PATH?)");
      break;
    }
    state.SetIterationTime(driver_time);
    minimal_times.push_back(floor_time);
    driver_times.push_back(driver_time);
    ratios.push_back(driver_time / floor_time);
  }
  if (ratios.empty()) return;
  state.counters["minimal_us"] = Median(minimal_times) * 1e6;
  state.counters["driver_us"] = Median(driver_times) * 1e6;
  state.counters["x_minimal"] = Median(ratios);
}
BENCHMARK(BM_DriverHandoff)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
