// The driver's hand-off against the floor: one more process start. Both
// chains end in the same tiny static program; the minimal chain is a static
// program that only execs it, the driver chain is `zelkor cc x.c` in a
// product home whose script is that tiny program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELL_BIN_DIR;

// Seconds per chain of the last minimal-chain run, for the driver's ratio.
double minimal_chain_seconds = 0;

// Runs the chain once per iteration; returns the mean wall time of one chain.
double RunToEnd(const std::string &program, std::vector<std::string> words,
                const std::vector<std::string> &env, benchmark::State &state) {
  std::vector<char *> argv, envp;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  for (auto &e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pid_t child = vfork();
    if (child == 0) {
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the chain failed");
      break;
    }
  }
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0;
}

struct BenchHome {
  std::string root;
  BenchHome() {
    char pattern[] = "/tmp/vell-bench-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_symlink(kBin + "/driver", root + "/zelkor");
    std::ofstream(root + "/.thisisvellhome");
    fs::create_directories(root + "/nld32");
    for (const char *stand_in : {"/zelkor.sh", "/nld32/ld", "/cc"}) {
      fs::copy_file(kBin + "/tiny-exit", root + stand_in);
    }
  }
  ~BenchHome() { fs::remove_all(root); }
};

void BM_MinimalChain(benchmark::State &state) {
  minimal_chain_seconds = RunToEnd(kBin + "/minimal-exec", {"minimal-exec", kBin + "/tiny-exit"},
                                   {"PATH=/usr/bin:/bin"}, state);
}
BENCHMARK(BM_MinimalChain)->UseRealTime();

void BM_DriverHandoff(benchmark::State &state) {
  static BenchHome home;
  double seconds = RunToEnd(home.root + "/zelkor", {"zelkor", "cc", "x.c"},
                            {"PATH=" + home.root + ":/usr/bin:/bin"}, state);
  // The goal: at most 1.25 times the minimal chain, measured in the same run.
  if (minimal_chain_seconds > 0) state.counters["x_minimal"] = seconds / minimal_chain_seconds;
}
BENCHMARK(BM_DriverHandoff)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
