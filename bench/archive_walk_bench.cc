// Walking a large archive: the library's member walk, its symbol walk, and
// the vell-inspect tool next to "ar t" and "llvm-ar t" on the same file,
// alone and in pairs with "llvm-ar t".
//
// The archive is written here, once per run (set VELL_BENCH_ARCHIVE to a
// path to keep it): 100,000 members of 0 to 12
// bytes, every other name 16 bytes or longer (so half the names live in the
// long-name table), and a symbol table with one entry per member.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_archives.h"
#include "files/archive.h"
#include "files/file_call.h"
#include "files/file_format.h"

namespace {

constexpr int kMembers = 100000;

// 0 to 12 bytes of text, and one symbol, for each member.
std::string ArchiveBytes() {
  return BenchArchiveBytes(
      kMembers, [](int i) { return std::string("member data.").substr(0, i % 13); },
      [](int i) { return "symbol_" + std::to_string(i); });
}

// Written on first use to $VELL_BENCH_ARCHIVE, which is kept for comparisons
// by hand, or else into $TMPDIR and removed at exit. The path is never
// destroyed, so that the exit handler can still read it.
const std::string &ArchivePath() {
  static const char *kept = getenv("VELL_BENCH_ARCHIVE");
  static const std::string *path = [] {
    auto *made = new std::string(kept && *kept ? kept : BenchTempPath("vell-bench-100k.a"));
    WriteBenchFile(*made, ArchiveBytes());
    return made;
  }();
  static const int removal = kept && *kept ? 0 : atexit([] { unlink(ArchivePath().c_str()); });
  (void)removal;
  return *path;
}

void BM_MemberWalk(benchmark::State &state) {
  bool probe = state.range(0) != 0;
  for (auto _ : state) {
    FileCall *file = OpenFile(ArchivePath().c_str(), "r");
    ArchiveFile *archive = ArchiveFileOpen(file);
    int members = 0;
    for (ArchiveMember *m = ArchiveFileFirstMember(archive); m != nullptr;
         m = ArchiveFileNextMember(archive, m)) {
      if (probe) benchmark::DoNotOptimize(FileFormat(m->file));
      members++;
    }
    if (members != kMembers) state.SkipWithError("wrong member count");
    ArchiveFileFree(archive);
    file_call_fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_MemberWalk)->ArgName("with_format")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SymbolWalk(benchmark::State &state) {
  for (auto _ : state) {
    FileCall *file = OpenFile(ArchivePath().c_str(), "r");
    ArchiveFile *archive = ArchiveFileOpen(file);
    int symbols = 0;
    while (ArchiveFileNextString(archive) != nullptr) {
      benchmark::DoNotOptimize(ArchiveFileStringMember(archive));
      symbols++;
    }
    if (symbols != kMembers) state.SkipWithError("wrong symbol count");
    ArchiveFileFree(archive);
    file_call_fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_SymbolWalk)->Unit(benchmark::kMillisecond);

// Runs a lister on the archive once, its output thrown away (or kept in
// `output_path`); false when it cannot be started or fails.
bool RunListerOnce(std::vector<std::string> command, ProgramRun *run,
                   const char *output_path = "/dev/null") {
  command.push_back(ArchivePath());
  return RunMeasured(command, run, output_path);
}

const std::vector<std::string> kInspect = {VELL_BIN_DIR "/vell-inspect"};
const std::vector<std::string> kLlvmAr = {"llvm-ar", "t"};
const std::vector<std::string> kAr = {"ar", "t"};

// Runs one lister per iteration; reports the child's peak memory.
void RunLister(benchmark::State &state, std::vector<std::string> command) {
  long peak_kb = 0;
  for (auto _ : state) {
    ProgramRun run;
    if (!RunListerOnce(command, &run)) {
      state.SkipWithError((command[0] + " failed").c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    if (run.peak_kb > peak_kb) peak_kb = run.peak_kb;
  }
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  state.SetItemsProcessed(state.iterations() * kMembers);
}

BENCHMARK_CAPTURE(RunLister, vell_inspect, kInspect)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(RunLister, vell_inspect_symbols,
                  std::vector<std::string>{VELL_BIN_DIR "/vell-inspect", "-s"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(RunLister, llvm_ar_t, kLlvmAr)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(RunLister, ar_t, kAr)->Unit(benchmark::kMillisecond)->UseManualTime();

// The member names vell-inspect lists (its last field), one a line.
std::string ListedNames(const std::string &listing) {
  std::string names;
  size_t line = listing.find('\n') + 1;  // the "file" line
  while (line < listing.size()) {
    size_t end = listing.find('\n', line);
    names.append(listing, listing.rfind('\t', end) + 1, end - listing.rfind('\t', end));
    line = end + 1;
  }
  return names;
}

std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// vell-inspect and "llvm-ar t" in pairs, in alternating order, so that both
// runs of a pair meet the same machine; counters: the median of the pairs'
// time ratios (the goal: at most 1.0) and each side's peak memory. First
// checks that both list the same names.
void BM_PairedWithLlvmAr(benchmark::State &state) {
  std::string inspect_out = ArchivePath() + ".inspect", llvm_out = ArchivePath() + ".llvm";
  ProgramRun run;
  bool listed = RunListerOnce(kInspect, &run, inspect_out.c_str()) &&
                RunListerOnce(kLlvmAr, &run, llvm_out.c_str());
  bool same = listed && ListedNames(ReadWhole(inspect_out)) == ReadWhole(llvm_out);
  unlink(inspect_out.c_str());
  unlink(llvm_out.c_str());
  if (!same) {
    state.SkipWithError("vell-inspect and llvm-ar t list different members");
    return;
  }
  std::vector<double> ratios;
  long inspect_peak = 0, llvm_peak = 0;
  for (auto _ : state) {
    ProgramRun inspect, llvm;
    bool inspect_first = ratios.size() % 2 == 0;
    bool ok = inspect_first ? RunListerOnce(kInspect, &inspect) && RunListerOnce(kLlvmAr, &llvm)
                            : RunListerOnce(kLlvmAr, &llvm) && RunListerOnce(kInspect, &inspect);
    if (!ok) {
      state.SkipWithError("a lister failed");
      return;
    }
    state.SetIterationTime(inspect.seconds);
    ratios.push_back(inspect.seconds / llvm.seconds);
    inspect_peak = std::max(inspect_peak, inspect.peak_kb);
    llvm_peak = std::max(llvm_peak, llvm.peak_kb);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_llvm_ar_median"] = ratios[ratios.size() / 2];
  state.counters["peak_MB"] = static_cast<double>(inspect_peak) / 1024;
  state.counters["llvm_ar_peak_MB"] = static_cast<double>(llvm_peak) / 1024;
}
BENCHMARK(BM_PairedWithLlvmAr)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(101);

}  // namespace

BENCHMARK_MAIN();
