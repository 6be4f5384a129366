// The driver's hand-off against the floor: one more process start. Both
// chains end in the same tiny static program; the minimal chain is a static
// program that only execs it, the driver chain is `zelkor cc x.c` in a
// product home whose script is that tiny program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELL_BIN_DIR;

void RunToEnd(const std::string &program, std::vector<std::string> words,
              const std::vector<std::string> &env, benchmark::State &state) {
  std::vector<char *> argv, envp;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  for (auto &e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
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
  RunToEnd(kBin + "/minimal-exec", {"minimal-exec", kBin + "/tiny-exit"}, {"PATH=/usr/bin:/bin"},
           state);
}
BENCHMARK(BM_MinimalChain)->UseRealTime();

void BM_DriverHandoff(benchmark::State &state) {
  static BenchHome home;
  RunToEnd(home.root + "/zelkor", {"zelkor", "cc", "x.c"}, {"PATH=" + home.root + ":/usr/bin:/bin"},
           state);
}
BENCHMARK(BM_DriverHandoff)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
