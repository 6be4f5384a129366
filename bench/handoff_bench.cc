// The driver's hand-off in the setting a user has, against the floor of one
// more process start, and the whole chain through the product script against
// the compiler alone. Every chain runs with the environment of the process
// running the benchmark.
//
// Driver chain: `zelkor cc -g -o prog prog.c` in a product home laid out as
// installed (the driver copied in as zelkor), whose script and product linker
// are a tiny static program that exits at once. The home comes first on PATH,
// the caller's PATH after it, so the driver finds the real cc there and
// follows its chain of links. Minimal chain: a static program that only
// execs the tiny program.
//
// Product chain: `zelkor cc -c prog.c` in a home whose script is the product
// script stand-in, where `cc` on PATH is the tiny program: driver, product
// script, compiler. Direct chain: the same tiny compiler started directly.
// The difference is what the product adds to every compile.
//
// Each iteration runs one of each pair, in alternating order; the counters are
// the medians of the paired runs, and the ratios the medians of the per-pair
// ratios (goal for x_minimal: at most 1.05).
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

// A product home as installed, in a fresh directory: the driver as zelkor,
// `script` as zelkor.sh, and the tiny program as both product linkers and
// as tools/cc.
struct BenchHome {
  std::string root, tools;
  explicit BenchHome(const std::string &script) {
    char pattern[] = "/tmp/vell-bench-XXXXXX";
    root = mkdtemp(pattern);
    tools = root + "/tools";
    fs::copy_file(kBin + "/driver", root + "/zelkor");
    fs::copy_file(kBin + "/" + script, root + "/zelkor.sh");
    std::ofstream(root + "/.thisisvellhome");
    for (const char *dir : {"/nld32", "/nld64", "/tools"}) fs::create_directories(root + dir);
    for (const char *stand_in : {"/nld32/ld", "/nld64/ld", "/tools/cc"}) {
      fs::copy_file(kBin + "/tiny-exit", root + stand_in);
    }
  }
  ~BenchHome() { fs::remove_all(root); }
};

// This process's environment with `first` (directories) first on its PATH.
std::vector<std::string> CallerEnvironment(const std::string &first) {
  std::vector<std::string> env;
  const char *path = getenv("PATH");
  env.push_back("PATH=" + first + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  for (char **e = environ; *e != nullptr; e++) {
    if (std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
  }
  return env;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Runs `base` and `chain` in pairs, alternating which goes first, and sets
// the counters `<base_name>_us`, `<chain_name>_us`, `added_us` (the median
// per-pair difference) and `ratio_name` (the median per-pair ratio).
void RunPairs(benchmark::State &state, const Chain &base, const Chain &chain,
              const std::string &base_name, const std::string &chain_name,
              const std::string &ratio_name) {
  std::vector<double> base_times, chain_times, differences, ratios;
  bool chain_first = false;
  for (auto _ : state) {
    double base_time, chain_time;
    if (chain_first) {
      chain_time = chain.RunOnce();
      base_time = base.RunOnce();
    } else {
      base_time = base.RunOnce();
      chain_time = chain.RunOnce();
    }
    chain_first = !chain_first;
    if (base_time < 0 || chain_time < 0) {
      state.SkipWithError("a chain failed (is cc on PATH?)");
      break;
    }
    state.SetIterationTime(chain_time);
    base_times.push_back(base_time);
    chain_times.push_back(chain_time);
    differences.push_back(chain_time - base_time);
    ratios.push_back(chain_time / base_time);
  }
  if (ratios.empty()) return;
  state.counters[base_name + "_us"] = Median(base_times) * 1e6;
  state.counters[chain_name + "_us"] = Median(chain_times) * 1e6;
  state.counters["added_us"] = Median(differences) * 1e6;
  state.counters[ratio_name] = Median(ratios);
}

void BM_DriverHandoff(benchmark::State &state) {
  static BenchHome home("tiny-exit");
  std::vector<std::string> env = CallerEnvironment(home.root);
  Chain minimal(kBin + "/minimal-exec", {"minimal-exec", kBin + "/tiny-exit"}, env);
  Chain driver(home.root + "/zelkor", {"zelkor", "cc", "-g", "-o", "prog", "prog.c"}, env);
  RunPairs(state, minimal, driver, "minimal", "driver", "x_minimal");
}
BENCHMARK(BM_DriverHandoff)->UseManualTime()->MinTime(3.0);

void BM_ProductChain(benchmark::State &state) {
  static BenchHome home("product");
  std::vector<std::string> env = CallerEnvironment(home.root + ":" + home.tools);
  Chain direct(home.tools + "/cc", {"cc", "-c", "prog.c"}, env);
  Chain product(home.root + "/zelkor", {"zelkor", "cc", "-c", "prog.c"}, env);
  RunPairs(state, direct, product, "direct", "product", "x_direct");
}
BENCHMARK(BM_ProductChain)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
