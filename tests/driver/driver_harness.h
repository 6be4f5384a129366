// A product home laid out for the driver's end-to-end tests: the built driver
// under every product and viewer name, the sentinel, and the recorder program
// standing in for the product scripts, the product linkers and the run-time
// server programs. Start() runs the driver and returns what it printed, its
// exit status and what the started program recorded.
#ifndef VELL_TESTS_DRIVER_DRIVER_HARNESS_H
#define VELL_TESTS_DRIVER_DRIVER_HARNESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"

struct DriverRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  bool started = false;  // the recorder ran
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  // The value of a variable in the recorded environment, or nullopt.
  std::optional<std::string> Env(const std::string &name) const;
};

using EnvChanges = std::map<std::string, std::optional<std::string>>;

class DriverHome {
 public:
  DriverHome();
  const std::string &home() const { return home_; }
  // A directory on the search list holding a fake compiler "cc" and "gcc".
  const std::string &tools() const { return tools_; }
  const TempDir &scratch() const { return dir_; }
  std::string Path(const std::string &relative) const { return home_ + "/" + relative; }
  // Runs `program` (a bare name is found on the search list, which is
  // home:tools:/usr/bin:/bin) with the arguments, from the scratch directory.
  DriverRun Start(const std::string &program, const std::vector<std::string> &args,
                  const EnvChanges &env = {}) const;
  // Makes `path` (relative to the home) an executable stand-in, or removes it.
  void Install(const std::string &relative) const;
  void Remove(const std::string &relative) const;

 private:
  TempDir dir_;
  std::string home_, tools_, record_;
};

extern const char *const kProductNames[8];

#endif
