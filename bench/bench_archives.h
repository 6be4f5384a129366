// Helpers shared by the archive benchmarks: the large archives they write,
// and other programs run and measured on them.
#ifndef VELL_BENCH_BENCH_ARCHIVES_H
#define VELL_BENCH_BENCH_ARCHIVES_H

#include <functional>
#include <string>
#include <vector>

// Member i's name: every other one 16 bytes or longer, so that half the
// names live in the long-name table.
std::string BenchMemberName(int i);

// The bytes of an archive of `count` members, member i named
// BenchMemberName(i) and holding data(i), with a symbol table naming
// symbol(i) for member i.
std::string BenchArchiveBytes(int count, const std::function<std::string(int)> &data,
                              const std::function<std::string(int)> &symbol);

// `name` in $TMPDIR (or /tmp).
std::string BenchTempPath(const std::string &name);

// Writes `bytes` to `path`; ends the benchmark program when it cannot.
void WriteBenchFile(const std::string &path, const std::string &bytes);

struct ProgramRun {
  double seconds;
  long peak_kb;
};

// Runs `command` (searched on PATH) once behind vell-peak-memory, its output
// into `output_path`; false when it cannot be started or fails. The figures
// are the program's own: a child of the large benchmark would carry its
// parent's memory.
bool RunMeasured(const std::vector<std::string> &command, ProgramRun *run,
                 const char *output_path = "/dev/null");

#endif
