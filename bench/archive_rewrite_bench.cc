// Rewriting a large archive: "vell-inspect --rewrite" with llvm-ar as the
// archiver, against what a user does without it, copying the file and running
// "llvm-ar qs" on the copy; and the library writer's own cost as the archive
// grows.
//
// The archives are written here, once per run, into $TMPDIR and removed at
// exit: 25,000, 50,000 and 100,000 members, each a small object file of its
// own (one compiled object whose symbol is renamed for every member), every
// other name 16 bytes or longer (so half the names live in the long-name
// table), and a symbol table naming each member's symbol.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_archives.h"
#include "files/archive.h"
#include "files/file_call.h"
#include "options/option_table.h"

namespace {

constexpr int kLargest = 100000;
constexpr char kSymbolTemplate[] = "sym_000000";

std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small relocatable object defining kSymbolTemplate, compiled once; empty
// when the machine has no compiler.
const std::string &ObjectTemplate() {
  static const std::string object = [] {
    std::string source = BenchTempPath("vell-bench-member.c");
    std::string made = BenchTempPath("vell-bench-member.o");
    WriteBenchFile(source, std::string("int ") + kSymbolTemplate + ";\n");
    std::string command = "cc -c -Os -g0 -o " + made + " " + source + " 2>/dev/null";
    std::string bytes = system(command.c_str()) == 0 ? ReadWhole(made) : "";
    unlink(source.c_str());
    unlink(made.c_str());
    return bytes.find(kSymbolTemplate) == std::string::npos ? std::string() : bytes;
  }();
  return object;
}

// Member i: the template with its symbol renamed "sym_<i>" (same length).
std::string MemberObject(int i) {
  std::string object = ObjectTemplate();
  char symbol[sizeof kSymbolTemplate];
  snprintf(symbol, sizeof symbol, "sym_%06d", i);
  object.replace(object.find(kSymbolTemplate), sizeof kSymbolTemplate - 1, symbol);
  return object;
}

std::vector<std::string> &Written() {
  static std::vector<std::string> *paths = new std::vector<std::string>;
  return *paths;
}

void RemoveWritten() {
  for (const std::string &path : Written()) unlink(path.c_str());
}

// A path in $TMPDIR for this run, removed at exit.
std::string Scratch(const std::string &name) {
  static const int removal = atexit(RemoveWritten);
  (void)removal;
  std::string path = BenchTempPath("vell-bench-" + std::to_string(getpid()) + "-" + name);
  Written().push_back(path);
  return path;
}

// The archive of `members` members, written on first use; empty without a
// compiler.
const std::string &SourceArchive(int members) {
  static std::map<int, std::string> paths;
  auto found = paths.find(members);
  if (found != paths.end()) return found->second;
  std::string path;
  if (!ObjectTemplate().empty()) {
    path = Scratch("source-" + std::to_string(members) + ".a");
    WriteBenchFile(path, BenchArchiveBytes(members, MemberObject, [](int i) {
                     char symbol[sizeof kSymbolTemplate];
                     snprintf(symbol, sizeof symbol, "sym_%06d", i);
                     return std::string(symbol);
                   }));
  }
  return paths.emplace(members, path).first->second;
}

// The library alone: the source read, every member copied through the
// writer, the archive finished with "true" as its archiver (one process
// start, the same at every size). Time per member stays flat when the cost
// grows linearly.
void BM_WriterOwnCost(benchmark::State &state) {
  int members = static_cast<int>(state.range(0));
  const std::string &source_path = SourceArchive(members);
  if (source_path.empty()) {
    state.SkipWithError("no cc to make the member objects");
    return;
  }
  std::string target = Scratch("written-" + std::to_string(members) + ".a");
  PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>("true"));
  for (auto _ : state) {
    FileCall *file = OpenFile(source_path.c_str(), "r");
    ArchiveFile *source = ArchiveFileOpen(file);
    ArchiveFile *written = ArchiveFileCreate(target.c_str());
    ArchiveFileCopyMembers(written, source);
    ArchiveFileFree(source);
    file_call_fclose(file);
    ArchiveFileFinish(written);
  }
  state.SetItemsProcessed(state.iterations() * members);
  state.counters["per_member"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * members,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriterOwnCost)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(kLargest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "vell-inspect --rewrite" as a user runs it, with the archiver given as
// `archiver` in the option variable.
std::vector<std::string> RewriteCommand(const std::string &archiver, const std::string &target) {
  return {"env",
          "ZELKOROPTIONS=-ranlib-name=" + archiver + " -ranlib-options=qs",
          VELL_BIN_DIR "/vell-inspect",
          "--rewrite",
          SourceArchive(kLargest),
          target};
}

// The tool alone, with "true" as its archiver: its time and peak memory.
void BM_RewriteWithoutArchiver(benchmark::State &state) {
  if (SourceArchive(kLargest).empty()) {
    state.SkipWithError("no cc to make the member objects");
    return;
  }
  std::vector<std::string> rewrite = RewriteCommand("true", Scratch("tool-written.a"));
  long peak = 0;
  for (auto _ : state) {
    ProgramRun run;
    if (!RunMeasured(rewrite, &run)) {
      state.SkipWithError("the rewrite failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_kb);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  state.SetItemsProcessed(state.iterations() * kLargest);
}
BENCHMARK(BM_RewriteWithoutArchiver)->Unit(benchmark::kMillisecond)->UseManualTime();

// The rewrite and the copy with "llvm-ar qs", in pairs, in alternating order,
// so that both meet the same machine. Counters: the median of the pairs'
// time ratios (the goal: at most 1.5) and each side's peak memory (with
// that of the children it waited for: llvm-ar's, mostly). First
// checks that both give the same bytes.
void BM_RewriteAgainstCopyAndQs(benchmark::State &state) {
  const std::string &source = SourceArchive(kLargest);
  if (source.empty() || system("command -v llvm-ar >/dev/null") != 0) {
    state.SkipWithError("no cc or no llvm-ar");
    return;
  }
  std::string rewritten = Scratch("rewritten.a"), copied = Scratch("copied.a");
  const std::vector<std::string> rewrite = RewriteCommand("llvm-ar", rewritten);
  const std::vector<std::string> copy = {"cp", source, copied};
  const std::vector<std::string> qs = {"llvm-ar", "qs", copied};
  auto run_copy_and_qs = [&](ProgramRun *run) {
    ProgramRun copy_run, qs_run;
    if (!RunMeasured(copy, &copy_run) || !RunMeasured(qs, &qs_run)) return false;
    *run = {copy_run.seconds + qs_run.seconds, std::max(copy_run.peak_kb, qs_run.peak_kb)};
    return true;
  };
  ProgramRun first;
  if (!RunMeasured(rewrite, &first) || !run_copy_and_qs(&first) ||
      ReadWhole(rewritten) != ReadWhole(copied)) {
    state.SkipWithError("the rewrite and llvm-ar qs on a copy give different archives");
    return;
  }
  std::vector<double> ratios;
  long rewrite_peak = 0, baseline_peak = 0;
  for (auto _ : state) {
    ProgramRun ours, theirs;
    bool ours_first = ratios.size() % 2 == 0;
    bool ok = ours_first ? RunMeasured(rewrite, &ours) && run_copy_and_qs(&theirs)
                         : run_copy_and_qs(&theirs) && RunMeasured(rewrite, &ours);
    if (!ok) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(ours.seconds);
    ratios.push_back(ours.seconds / theirs.seconds);
    rewrite_peak = std::max(rewrite_peak, ours.peak_kb);
    baseline_peak = std::max(baseline_peak, theirs.peak_kb);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_copy_and_qs_median"] = ratios[ratios.size() / 2];
  state.counters["peak_MB"] = static_cast<double>(rewrite_peak) / 1024;
  state.counters["copy_and_qs_peak_MB"] = static_cast<double>(baseline_peak) / 1024;
  state.SetItemsProcessed(state.iterations() * kLargest);
}
BENCHMARK(BM_RewriteAgainstCopyAndQs)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
