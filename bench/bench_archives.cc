/*
 * Builds archive images in memory for the benchmarks and runs other programs under
 * vell-peak-memory. BenchArchiveBytes lays out the magic, a "/" symbol-table member, a "//"
 * long-name member and then the members, each written by AppendMember with a header from
 * HeaderFor. RunMeasured spawns the wrapper, waits for it, and reads the peak memory and time back
 * from a per-process file that the wrapper writes.
 */
#include "bench_archives.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "files/archive.h"

extern char **environ;

namespace {

std::string HeaderFor(const std::string &name_field, size_t size) {
  // The buffer has one extra byte for snprintf's terminating null, which is cut off on return. The
  // format's field widths add up to 16+12+6+6+8+10+2 = 60 characters.
  char header[ARCHIVE_HEADER_LENGTH + 1];
  snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name_field.c_str(), "0", "0",
           "0", "644", size);
  return std::string(header, ARCHIVE_HEADER_LENGTH);
}

void AppendMember(std::string *archive, const std::string &name_field, const std::string &data) {
  *archive += HeaderFor(name_field, data.size()) + data;
  // Odd-sized data gets one newline of padding so that the next header starts at an even offset: 5
  // bytes of data take 6.
  if (data.size() % 2) *archive += '\n';
}

std::string Big32(uint32_t value) {
  std::string bytes(4, '\0');
  // Most significant byte first: 0x01020304 becomes bytes 01 02 03 04.
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

}  // namespace

std::string BenchMemberName(int i) {
  char name[64];
  // Odd i gives a long name: i=3 is "a_long_member_name_000003.o", 27 bytes, while i=2 is
  // "m000002.o", 9 bytes.
  snprintf(name, sizeof name, i % 2 ? "a_long_member_name_%06d.o" : "m%06d.o", i);
  return name;
}

// Tables first, so member offsets are computed from their final sizes.
std::string BenchArchiveBytes(int count, const std::function<std::string(int)> &data,
                              const std::function<std::string(int)> &symbol) {
  std::string long_names, symbol_names;
  std::vector<std::string> fields(count), contents(count);
  for (int i = 0; i < count; i++) {
    std::string name = BenchMemberName(i);
    if (name.size() >= 16) {
      char field[32];
      // The field points at the name's offset in the long-name table. Each entry adds its name
      // plus "/\n", so i=1 gets "/0" and i=3 gets "/29".
      snprintf(field, sizeof field, "/%zu", long_names.size());
      fields[i] = field;
      long_names += name + "/\n";
    } else {
      fields[i] = name + "/";
    }
    contents[i] = data(i);
    symbol_names.append(symbol(i)).push_back('\0');
  }
  // The symbol table holds a 4-byte count, one 4-byte member offset per member, then the
  // null-terminated names.
  size_t symbols_size = 4 + 4 * size_t(count) + symbol_names.size();
  size_t offset = 8 + ARCHIVE_HEADER_LENGTH + symbols_size + symbols_size % 2 +
                  ARCHIVE_HEADER_LENGTH + long_names.size() + long_names.size() % 2;
  std::string symbols = Big32(static_cast<uint32_t>(count));
  for (int i = 0; i < count; i++) {
    symbols += Big32(static_cast<uint32_t>(offset));
    // Each member advances the offset by its header plus its data, padded to even.
    offset += ARCHIVE_HEADER_LENGTH + contents[i].size() + contents[i].size() % 2;
  }
  std::string archive = ARCHIVE_MAGIC;
  AppendMember(&archive, "/", symbols + symbol_names);
  AppendMember(&archive, "//", long_names);
  for (int i = 0; i < count; i++) AppendMember(&archive, fields[i], contents[i]);
  return archive;
}

std::string BenchTempPath(const std::string &name) {
  const char *tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

void WriteBenchFile(const std::string &path, const std::string &bytes) {
  FILE *out = fopen(path.c_str(), "wb");
  if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      fclose(out) != 0) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

bool RunMeasured(const std::vector<std::string> &command, ProgramRun *run,
                 const char *output_path) {
  // The pid in the name keeps concurrent benchmark processes from sharing this file.
  static const std::string measures =
      BenchTempPath("vell-bench-measures." + std::to_string(getpid()));
  std::vector<std::string> words = {VELL_BIN_DIR "/vell-peak-memory", measures};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output replaces whatever `output_path` held.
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
  // The figures are filled in even when the command exits nonzero. Only the result reports the
  // failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
