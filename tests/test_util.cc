/*
 * Implements the shared test helpers: a self-removing temporary directory, whole-file reads, shell
 * command capture, parsing of printed call chains, address-to-function lookup, and fake fork and
 * waitpid functions. FunctionNameAt finds the object holding an address with dladdr, then asks
 * addr2line through RunCommand for the name at the offset from that object's base. Helpers report
 * trouble with ADD_FAILURE and return an empty result.
 */
#include "test_util.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

TempDir::TempDir() {
  const char *base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the six X's in place, so the
  // pattern must be a writable buffer.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/vell-test-XXXXXX";
  char *made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return;
  }
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // path_ stays empty when mkdtemp failed, so nothing is removed; the error_code overload keeps
  // removal errors from throwing.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string &name, const std::string &contents) const {
  std::string file = *this / name;
  std::ofstream out(file, std::ios::binary);
  out << contents;
  if (!out) ADD_FAILURE() << "cannot write " << file;
  return file;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RunCommand(const std::string &command) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return "";
  }
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  // A nonzero status fails the test, but the output read so far is still returned.
  if (status != 0) ADD_FAILURE() << command << " exited with status " << status;
  return output;
}

std::vector<uintptr_t> ChainPcs(const std::string &text) {
  // Matches lines such as " #3  pc=0x4005d0;" and captures the hex digits after "0x".
  static const std::regex kLine(R"(^ #\d+  pc=0x([0-9a-f]+);$)", std::regex::multiline);
  std::vector<uintptr_t> pcs;
  for (std::sregex_iterator it(text.begin(), text.end(), kLine), end; it != end; ++it) {
    pcs.push_back(static_cast<uintptr_t>(std::stoull((*it)[1].str(), nullptr, 16)));
  }
  return pcs;
}

std::string FunctionNameAt(uintptr_t address) {
  Dl_info object;
  if (dladdr(reinterpret_cast<void *>(address), &object) == 0 || object.dli_fname == nullptr) {
    return "";
  }
  // The main program may have been started through a relative path.
  Dl_info program;
  // Equal load bases mean the address lies in the main program itself.
  bool in_program = dladdr(reinterpret_cast<void *>(&FunctionNameAt), &program) != 0 &&
                    program.dli_fbase == object.dli_fbase;
  std::string file = in_program ? std::filesystem::read_symlink("/proc/self/exe").string()
                                : std::string(object.dli_fname);
  // A quote in the file name would break the single-quoted shell argument, so such files give "".
  if (file.empty() || file.find('\'') != std::string::npos) return "";
  char offset[32];
  // addr2line wants the offset within the object: an address of 0x401234 in an object based at
  // 0x400000 gives 0x1234.
  snprintf(offset, sizeof offset, "0x%lx",
           static_cast<unsigned long>(address - reinterpret_cast<uintptr_t>(object.dli_fbase)));
  std::string output = RunCommand("addr2line -f -C -e '" + file + "' " + offset);
  // With -f the function name comes on the first output line, so only that line is kept.
  return output.substr(0, output.find('\n'));
}

pid_t FailingFork() {
  errno = EAGAIN;
  return -1;
}

pid_t PretendFork() {
  return 4242;
}

pid_t NoChildToWaitFor(pid_t, int *, int) {
  errno = ECHILD;
  return -1;
}

pid_t StoppedChild(pid_t child, int *status, int) {
  *status = (SIGSTOP << 8) | 0x7f;
  return child;
}
