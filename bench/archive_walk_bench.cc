// Walking a large archive: the library's member walk, its symbol walk, and
// the vell-inspect tool next to "ar t" and "llvm-ar t" on the same file,
// alone and in pairs with "llvm-ar t".
//
// The archive is written here, once per run (set VELL_BENCH_ARCHIVE to a
// path to keep it): 100,000 members of 0 to 12
// bytes, every other name 16 bytes or longer (so half the names live in the
// long-name table), and a symbol table with one entry per member.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/file_call.h"
#include "files/file_format.h"

extern char **environ;

namespace {

constexpr int kMembers = 100000;

std::string MemberName(int i) {
  char name[64];
  snprintf(name, sizeof name, i % 2 ? "a_long_member_name_%06d.o" : "m%06d.o", i);
  return name;
}

std::string HeaderFor(const std::string &name_field, size_t size) {
  char header[ARCHIVE_HEADER_LENGTH + 1];
  snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name_field.c_str(), "0", "0",
           "0", "644", size);
  return std::string(header, ARCHIVE_HEADER_LENGTH);
}

void AppendMember(std::string *archive, const std::string &name_field, const std::string &data) {
  *archive += HeaderFor(name_field, data.size()) + data;
  if (data.size() % 2) *archive += '\n';
}

std::string Big32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// The bytes of the archive: tables first, so member offsets are computed
// from their final sizes.
std::string ArchiveBytes() {
  std::string long_names;
  std::vector<std::string> fields(kMembers), data(kMembers);
  std::string symbol_names;
  for (int i = 0; i < kMembers; i++) {
    std::string name = MemberName(i);
    if (name.size() >= 16) {
      char field[32];
      snprintf(field, sizeof field, "/%zu", long_names.size());
      fields[i] = field;
      long_names += name + "/\n";
    } else {
      fields[i] = name + "/";
    }
    data[i] = std::string("member data.").substr(0, i % 13);
    symbol_names.append("symbol_").append(std::to_string(i)).push_back('\0');
  }
  size_t symbols_size = 4 + 4 * kMembers + symbol_names.size();
  size_t offset = 8 + ARCHIVE_HEADER_LENGTH + symbols_size + symbols_size % 2 +
                  ARCHIVE_HEADER_LENGTH + long_names.size() + long_names.size() % 2;
  std::string symbols = Big32(kMembers);
  for (int i = 0; i < kMembers; i++) {
    symbols += Big32(static_cast<uint32_t>(offset));
    offset += ARCHIVE_HEADER_LENGTH + data[i].size() + data[i].size() % 2;
  }
  std::string archive = ARCHIVE_MAGIC;
  AppendMember(&archive, "/", symbols + symbol_names);
  AppendMember(&archive, "//", long_names);
  for (int i = 0; i < kMembers; i++) AppendMember(&archive, fields[i], data[i]);
  return archive;
}

// Written on first use to $VELL_BENCH_ARCHIVE, which is kept for comparisons
// by hand, or else into $TMPDIR and removed at exit. The path is never
// destroyed, so that the exit handler can still read it.
const std::string &ArchivePath() {
  static const char *kept = getenv("VELL_BENCH_ARCHIVE");
  static const std::string *path = [] {
    const char *tmp = getenv("TMPDIR");
    auto *made = new std::string(
        kept && *kept ? kept : std::string(tmp && *tmp ? tmp : "/tmp") + "/vell-bench-100k.a");
    std::string bytes = ArchiveBytes();
    FILE *out = fopen(made->c_str(), "wb");
    if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        fclose(out) != 0) {
      fprintf(stderr, "cannot write %s\n", made->c_str());
      exit(1);
    }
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

struct ListerRun {
  double seconds;
  long peak_kb;
};

// Runs a lister on the archive once behind vell-peak-memory, its output
// thrown away (or kept in `output_path`); false when it cannot be started or
// fails.
bool RunListerOnce(const std::vector<std::string> &command, ListerRun *run,
                   const char *output_path = "/dev/null") {
  static const std::string measures = ArchivePath() + ".peak";
  std::vector<std::string> words = {VELL_BIN_DIR "/vell-peak-memory", measures};
  words.insert(words.end(), command.begin(), command.end());
  words.push_back(ArchivePath());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child;
  bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status;
  if (!started || waitpid(child, &status, 0) != child) return false;
  std::ifstream in(measures);
  long long microseconds = 0;
  if (!(in >> run->peak_kb >> microseconds)) return false;
  unlink(measures.c_str());
  run->seconds = static_cast<double>(microseconds) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::vector<std::string> kInspect = {VELL_BIN_DIR "/vell-inspect"};
const std::vector<std::string> kLlvmAr = {"llvm-ar", "t"};
const std::vector<std::string> kAr = {"ar", "t"};

// Runs one lister per iteration; reports the child's peak memory.
void RunLister(benchmark::State &state, std::vector<std::string> command) {
  long peak_kb = 0;
  for (auto _ : state) {
    ListerRun run;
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
  ListerRun run;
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
    ListerRun inspect, llvm;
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
