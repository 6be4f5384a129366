// Walking a large archive: the library's member walk, its symbol walk, and
// the vell-inspect tool next to "ar t" and "llvm-ar t" on the same file.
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs a lister on the archive with its output thrown away; reports the
// child's peak memory.
void RunLister(benchmark::State &state, std::vector<std::string> command) {
  command.push_back(ArchivePath());
  std::vector<char *> argv;
  for (std::string &word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  long peak_kb = 0;
  for (auto _ : state) {
    pid_t child;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError(("cannot run " + command[0]).c_str());
      break;
    }
    int status;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError((command[0] + " failed").c_str());
      break;
    }
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  state.SetItemsProcessed(state.iterations() * kMembers);
}

BENCHMARK_CAPTURE(RunLister, vell_inspect, {VELL_BIN_DIR "/vell-inspect"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunLister, vell_inspect_symbols, {VELL_BIN_DIR "/vell-inspect", "-s"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RunLister, ar_t, {"ar", "t"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RunLister, llvm_ar_t, {"llvm-ar", "t"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
