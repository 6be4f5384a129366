// The products as a user meets them: the build installed into a fresh
// prefix, its bin first on PATH, real projects built through it with make
// and with CMake's launchers, the real compilers and linkers of the machine.
// Every compile must reach the product script through the driver, and every
// link the real linker through the product linker and CallLinker; the
// product's verbose traces on standard error show both.
#include <stdio.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct Shell {
  int status = -1;
  std::string out, err;
};

// Runs `command` with bash in `dir`; a non-zero status is the test's to judge.
Shell RunIn(const std::string &command, const std::string &dir) {
  TempDir capture;
  std::string out = capture / "out", err = capture / "err";
  std::string line = "cd '" + dir + "' && (" + command + ") >'" + out + "' 2>'" + err + "'";
  setenv("VELL_TEST_COMMAND", line.c_str(), 1);
  int status = system("bash -c \"$VELL_TEST_COMMAND\" </dev/null");
  unsetenv("VELL_TEST_COMMAND");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(out),
          ReadFile(err)};
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t CountLines(const std::string &text, const std::function<bool(const std::string &)> &is) {
  size_t count = 0;
  for (const std::string &line : Lines(text)) count += is(line);
  return count;
}

bool Has(const std::string &line, const std::string &part) {
  return line.find(part) != std::string::npos;
}

bool StartsWith(const std::string &line, const std::string &start) {
  return line.rfind(start, 0) == 0;
}

std::string OsVersion() {
  struct utsname names;
  uname(&names);
  return std::string(names.sysname) + " " + names.release;
}

// The ELF class byte of a file: 1 for 32-bit, 2 for 64-bit.
int ElfClass(const std::string &path) {
  static const std::string kMagic =
      "\x7f"
      "ELF";
  std::string bytes = ReadFile(path);
  if (bytes.size() <= 4 || bytes.compare(0, 4, kMagic) != 0) return 0;
  return bytes[4];
}

bool OnPath(const std::string &program) {
  return RunIn("command -v " + program, "/").status == 0;
}

class InstalledHome : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    Shell install =
        RunIn("cmake --install '" VELL_BIN_DIR "/..' --prefix '" + prefix_->path() + "'",
              prefix_->path());
    ASSERT_EQ(install.status, 0) << install.err;
    // The user's environment, with the products first on PATH and none of
    // the product variables a developer's shell may hold.
    for (const char *name : {"DRIVER_DEBUG",
                             "VELL_IS_VERBOSE",
                             "VERBOSE_ARGV",
                             "DRIVER_QUOTIFY",
                             "VELL_LINKER",
                             "VELL_COLLECTOR",
                             "VELL_HOME",
                             "VELLOPTIONS",
                             "ZELKOROPTIONS",
                             "VELLBUILDOPTIONS",
                             "VELLCOMMANDOPTIONS",
                             "BRASTELOPTIONS",
                             "TESSVINOPTIONS",
                             "DRUMBALTOPTIONS",
                             "GRELMOTOPTIONS",
                             "FANDRELOPTIONS",
                             "DISABLE_ZELKORED_EXECS",
                             "NO_DRIVER_STDERR",
                             "DRIVER_STDERR",
                             "NLD_PRODUCT",
                             "CALL_LINKER_DEBUG"}) {
      unsetenv(name);
    }
    const char *path = getenv("PATH");
    setenv("PATH", (prefix_->path() + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(),
           1);
    Shell home = RunIn("zelkor -printhomedir", "/");
    ASSERT_EQ(home.status, 0) << home.err;
    home_ = new std::string(home.out.substr(0, home.out.find('\n')));
  }
  static void TearDownTestSuite() {
    delete prefix_;
    delete home_;
  }

  void SetUp() override {
    for (const fs::directory_entry &file :
         fs::directory_iterator(VELL_SOURCE_DIR "/tests/install/project")) {
      fs::copy(file.path(), work_ / file.path().filename().string());
    }
  }

  const std::string &home() const { return *home_; }
  // The product's trace of a command it runs, up to the first argument.
  std::string Ran(const std::string &compiler, int size) const {
    return "Zelkor: " + compiler + " -B" + home() + "/nld" + std::to_string(size) + "/ ";
  }
  Shell InWork(const std::string &command) const { return RunIn(command, work_.path()); }
  void ExpectOutput(const std::string &program, const std::string &output) const {
    Shell run = InWork(program);
    EXPECT_EQ(run.status, 0) << program << ": " << run.err;
    EXPECT_EQ(run.out, output) << program;
  }
  // The two programs of the fixture project, as they must print.
  void ExpectProjectRuns(const std::string &dir) const {
    ExpectOutput(dir + "/cprog", "c: 25\n");
    ExpectOutput(dir + "/cxxprog", "c++: square 4 area 16\nc++: square 5 area 25\n");
  }

  static TempDir *prefix_;
  static std::string *home_;
  TempDir work_;
};

TempDir *InstalledHome::prefix_ = nullptr;
std::string *InstalledHome::home_ = nullptr;

// make CC="zelkor cc" CXX="zelkor c++": four compiles and two links, each
// shown by make as a zelkor command, each run by the product script, each
// link ending in CallLinker.
TEST_F(InstalledHome, MakeBuildsCAndCxxThroughTheProduct) {
  Shell make = InWork("VELL_IS_VERBOSE=1 make CC='zelkor cc' CXX='zelkor c++'");
  ASSERT_EQ(make.status, 0) << make.err;
  for (const std::string &line : Lines(make.out)) {
    EXPECT_TRUE(StartsWith(line, "zelkor ")) << "not through the driver: " << line;
  }
  EXPECT_EQ(Lines(make.out).size(), 6u) << make.out;
  auto compile = [this](const std::string &compiler) {
    return [this, compiler](const std::string &line) {
      return StartsWith(line, Ran(compiler, 64) + "-c ");
    };
  };
  EXPECT_EQ(CountLines(make.err, compile("cc")), 2u) << make.err;
  EXPECT_EQ(CountLines(make.err, compile("c++")), 2u) << make.err;
  for (const char *link : {"cc -B%s/nld64/ -o cprog ", "c++ -B%s/nld64/ -o cxxprog "}) {
    std::string trace = std::string("Zelkor: ") + link;
    trace.replace(trace.find("%s"), 2, home());
    EXPECT_EQ(
        CountLines(make.err, [&](const std::string &line) { return StartsWith(line, trace); }), 1u)
        << trace << "\n"
        << make.err;
  }
  for (const char *program : {"cprog", "cxxprog"}) {
    EXPECT_EQ(CountLines(make.err,
                         [&](const std::string &line) {
                           return StartsWith(line, "Zelkor: execvp(") &&
                                  Has(line, std::string(" -o ") + program + " ");
                         }),
              1u)
        << program << " not linked through CallLinker:\n"
        << make.err;
  }
  ExpectProjectRuns(work_.path());
}

// CMake's launchers put the product in front of every compile and link rule;
// the configure step runs without the product's traces.
TEST_F(InstalledHome, CMakeLaunchersBuildTheProjectThroughTheProduct) {
  Shell version = RunIn("cmake --version", "/");
  int major = 0, minor = 0;
  sscanf(version.out.c_str(), "cmake version %d.%d", &major, &minor);
  if (major * 100 + minor < 321) GTEST_SKIP() << "linker launchers need CMake 3.21";
  std::string launchers;
  for (const char *kind : {"COMPILER", "LINKER"}) {
    for (const char *lang : {"C", "CXX"}) {
      launchers += std::string(" -DCMAKE_") + lang + "_" + kind + "_LAUNCHER=zelkor";
    }
  }
  Shell configure = InWork("cmake -S . -B build" + launchers);
  ASSERT_EQ(configure.status, 0) << configure.err;
  Shell build = InWork("VELL_IS_VERBOSE=1 cmake --build build");
  ASSERT_EQ(build.status, 0) << build.err;
  auto traced = [this](const std::string &line) {
    return StartsWith(line, "Zelkor: ") && Has(line, " -B" + home() + "/nld64/ ");
  };
  EXPECT_EQ(CountLines(build.err,
                       [&](const std::string &line) { return traced(line) && Has(line, " -c "); }),
            4u)
      << build.err;
  EXPECT_EQ(CountLines(build.err,
                       [&](const std::string &line) { return traced(line) && !Has(line, " -c "); }),
            2u)
      << build.err;
  EXPECT_EQ(CountLines(build.err,
                       [](const std::string &line) { return StartsWith(line, "Zelkor: execvp("); }),
            2u)
      << build.err;
  ExpectProjectRuns(work_.path() + "/build");
}

// The compiler runs under the name the user gave it: clang++ links C++ and
// compiles a .c file as C++; a compiler cache's masquerading directory first
// on PATH sees its own name and passes the call on.
TEST_F(InstalledHome, CompilersKeepTheNamesTheyAreCalledBy) {
  work_.Write("probe.c", "#ifndef __cplusplus\n#error compiled as C\n#endif\nint probe;\n");
  work_.Write("hello.c", "#include <stdio.h>\nint main(void) { puts(\"hello\"); return 0; }\n");
  if (OnPath("clang++")) {
    Shell cxx = InWork("VELL_IS_VERBOSE=1 zelkor clang++ -o cxxprog cxxmain.cc shape.cc util.c");
    ASSERT_EQ(cxx.status, 0) << cxx.err;
    EXPECT_TRUE(StartsWith(cxx.err, Ran("clang++", 64))) << cxx.err;
    ExpectOutput("./cxxprog", "c++: square 4 area 16\nc++: square 5 area 25\n");
    Shell probe = InWork("zelkor clang++ -c probe.c");
    EXPECT_EQ(probe.status, 0) << probe.err;
  } else {
    std::cout << "clang++ is not on PATH: its case is left out\n";
  }

  // Another product as the compiler points its compiler at its own linkers.
  Shell chained = InWork("VELL_IS_VERBOSE=1 zelkor tessvin cc -m32 -c util.c");
  EXPECT_EQ(chained.status, 0);
  EXPECT_EQ(chained.err, "Zelkor: tessvin cc -m32 -c util.c\nTessvinix: cc -B" + home() +
                             "/nld32/ -m32 -c util.c\n");

  // Called by its own name, the cache refuses options it does not know, such
  // as the product's -B; as "ccache" it runs the compiler named after it.
  fs::create_directory(work_ / "masquerade");
  work_.Write("masquerade/cache",
              "#!/bin/sh\n"
              "name=${0##*/}\n"
              "here=$(cd \"${0%/*}\" && pwd)\n"
              "PATH=${PATH#$here:}\n"
              "case $name$1 in\n"
              "  cache* | ccache-*) echo \"$name: invalid option -- '$1'\" >&2; exit 1 ;;\n"
              "  ccache*) exec \"$@\" ;;\n"
              "esac\n"
              "exec \"$name\" \"$@\"\n");
  fs::permissions(work_ / "masquerade/cache", fs::perms::owner_all);
  fs::create_symlink("cache", work_ / "masquerade/cc");
  Shell cached = InWork("PATH=$PWD/masquerade:$PATH VELL_IS_VERBOSE=1 zelkor cc -o hello hello.c");
  ASSERT_EQ(cached.status, 0) << cached.err;
  EXPECT_TRUE(StartsWith(cached.err, Ran("cc", 64))) << cached.err;
  ExpectOutput("./hello", "hello\n");

  // Named as the command, the cache reads options of its own right after its
  // name: the product's -B goes to the compiler it runs.
  fs::remove(work_ / "hello");
  fs::create_symlink("cache", work_ / "masquerade/ccache");
  Shell launched =
      InWork("PATH=$PWD/masquerade:$PATH VELL_IS_VERBOSE=1 zelkor ccache cc -o hello hello.c");
  ASSERT_EQ(launched.status, 0) << launched.err;
  EXPECT_TRUE(StartsWith(launched.err, "Zelkor: ccache " + Ran("cc", 64).substr(8)))
      << launched.err;
  ExpectOutput("./hello", "hello\n");
}

// The machine's own size by default and with -m64, 32-bit with -m32: the
// compiler gets that linker directory, and the link goes through it.
TEST_F(InstalledHome, PointerSizeChoosesTheLinkerDirectory) {
  work_.Write("start.c", "int main(void) { return 0; }\n");
  struct Case {
    std::string flags;
    int size;
  } cases[] = {{"", 64}, {"-m64", 64}, {"-m32", 32}};
  for (const Case &c : cases) {
    // No C library: the machine may lack the 32-bit one.
    Shell link = InWork("VELL_IS_VERBOSE=1 zelkor cc " + c.flags +
                        " -nostdlib -Wl,-e,main -o start start.c");
    ASSERT_EQ(link.status, 0) << c.flags << ": " << link.err;
    EXPECT_TRUE(StartsWith(link.err, Ran("cc", c.size) + c.flags)) << link.err;
    EXPECT_EQ(CountLines(link.err,
                         [](const std::string &line) {
                           return StartsWith(line, "Zelkor: execvp(") && Has(line, " -o start ");
                         }),
              1u)
        << link.err;
    EXPECT_EQ(ElfClass(work_ / "start"), c.size == 64 ? 2 : 1) << c.flags;
  }
}

// -fuse-ld=bfd, gold and lld run the product linker of that name, which
// calls the real linker of its flavour through CallLinker.
TEST_F(InstalledHome, EachLinkerFlavourGoesThroughTheProductLinker) {
  work_.Write("hello.c", "#include <stdio.h>\nint main(void) { puts(\"hello\"); return 0; }\n");
  int tried = 0;
  for (std::string flavour : {"bfd", "gold", "lld"}) {
    Shell which = RunIn("command -v ld." + flavour, "/");
    if (which.status != 0) {
      std::cout << "ld." << flavour << " is not on PATH: its case is left out\n";
      continue;
    }
    tried++;
    std::string real = which.out.substr(0, which.out.find('\n'));
    fs::remove(work_ / "hello");
    Shell link = InWork("VELL_IS_VERBOSE=1 zelkor cc -fuse-ld=" + flavour + " -o hello hello.c");
    ASSERT_EQ(link.status, 0) << flavour << ": " << link.err;
    EXPECT_THAT(link.err, testing::HasSubstr("\nZelkor: execvp(" + real + ", [" + real + " "));
    ExpectOutput("./hello", "hello\n");
  }
  EXPECT_GT(tried, 0) << "no linker flavour on PATH at all";
}

TEST_F(InstalledHome, LongCompilerPathIsRefused) {
  std::string compiler;
  while (compiler.size() < 1097) compiler += "/compilers";
  compiler = compiler.substr(0, 1097) + "/cc";
  ASSERT_EQ(compiler.size(), 1100u);
  Shell run = InWork("zelkor " + compiler + " -c util.c");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor: cannot use the compiler \"" + compiler +
                         "\": its full path is longer than 1022 characters.\n");
  EXPECT_FALSE(fs::exists(work_ / "util.o"));
}

TEST_F(InstalledHome, ProductAnswersHelpVersionAndMistakes) {
  Shell help = InWork("zelkor -help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(StartsWith(help.out, "Usage: zelkor [driver options] COMPILER [ARGUMENTS...]\n"));
  for (const char *part :
       {"\n  -v, -verbose ", "\n  -zelkor-home=DIR, -home=DIR ", "ZELKOROPTIONS, VELLOPTIONS",
        "\n  make CC=\"zelkor cc\" CXX=\"zelkor c++\"\n", "-DCMAKE_C_COMPILER_LAUNCHER=zelkor",
        "-DCMAKE_CXX_LINKER_LAUNCHER=zelkor", "do not export VELL_IS_VERBOSE around one.\n"}) {
    EXPECT_THAT(help.out, testing::HasSubstr(part));
  }
  Shell bare = InWork("zelkor");
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, help.out);

  Shell version = InWork("zelkor -version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Zelkor version 010105 (" + OsVersion() + ")\n");
  EXPECT_EQ(InWork("brastel -version").out, "Brastel version 010105 (" + OsVersion() + ")\n");

  Shell options = InWork("ZELKOROPTIONS=\"-chain-length=8 -log-file='a b'\" zelkor -options");
  EXPECT_EQ(options.status, 0) << options.err;
  EXPECT_EQ(options.out,
            "Zelkor options in force:\n  -zelkor\n  -log-file=a b\n"
            "  -chain-length=8\nHome: " +
                home() + "\n");

  Shell merge = InWork("zelkor -merge");
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.err, "Zelkor: -merge is not offered by this product.\n");

  Shell typo = InWork("zelkor -verbse cc -c util.c");
  EXPECT_EQ(typo.status, 0);
  EXPECT_EQ(typo.err, "Zelkor: Warning: Unrecognized option '-verbse' ignored.\n");
  EXPECT_TRUE(fs::exists(work_ / "util.o"));

  // What the driver itself hands on (product option, home, -verbose, -linker,
  // -automountprefix) draws no warning from the product, for any product.
  struct Plain {
    std::string call, err;
  } plain_calls[] = {
      {"zelkor cc -c util.c", ""},
      {"zelkor -v cc -c util.c", Ran("cc", 64) + "-c util.c\n"},
      {"tessvin cc -m32 -c util.c", ""},
      {"drumbalt -home=/elsewhere cc -c util.c",
       "drumbalt: warning: explicit -home=/elsewhere in use.\n"},
      {"brastel cc -c util.c", ""},
      {"grelmot cc -c util.c", ""},
      {"fandrel -linker=/usr/bin/ld -automountprefix=/net cc -c util.c", ""},
      // The options whose arguments the driver's scan counts as words of
      // their own are taken with them; what follows is read as ever.
      {"zelkor -record-argv a b c d cc -c util.c", ""},
      {"ZELKOROPTIONS='-count-function-calls f g h' zelkor -record-argv a cc -c util.c", ""},
      {"zelkor -count-function-calls f -verbse cc -c util.c",
       "Zelkor: Warning: Unrecognized option '-verbse' ignored.\n"},
  };
  for (const Plain &c : plain_calls) {
    Shell plain = InWork(c.call);
    EXPECT_EQ(plain.status, 0) << c.call;
    EXPECT_EQ(plain.err, c.err) << c.call;
  }
}

// A build tool may ask the compiler for its linker and run that, or run the
// script, outside any product's build: each says in one line how it runs.
TEST_F(InstalledHome, OutsideAHandOffEachProgramSaysHowItRuns) {
  Shell asked = InWork("zelkor cc -print-prog-name=ld");
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out, home() + "/nld64/ld\n");
  struct Case {
    std::string program, err;
  } cases[] = {
      {home() + "/nld64/ld",
       home() + "/nld64/ld: a product's linker runs only within a build through the product "
                "(for example: zelkor cc -o prog prog.c); to link on its own, run ld.\n"},
      {home() + "/nld32/ld.gold",
       home() + "/nld32/ld.gold: a product's linker runs only within a build through the "
                "product (for example: zelkor cc -o prog prog.c); to link on its own, run "
                "ld.gold.\n"},
      {home() + "/zelkor.sh",
       home() + "/zelkor.sh: a product script runs only when the driver hands a command over "
                "to it; put the product's name in front of a compile command instead (for "
                "example: zelkor cc -o prog prog.c).\n"},
  };
  for (const Case &c : cases) {
    Shell run = InWork("'" + c.program + "' -v");
    EXPECT_EQ(run.status, 1) << c.program;
    EXPECT_EQ(run.err, c.err);
  }
  Shell no_flavour = InWork("VELL_HOME=/h NLD_PRODUCT=grelmot PATH=/nonexistent '" + home() +
                            "/nld64/ld.lld' -o x x.o");
  EXPECT_EQ(no_flavour.status, 1);
  EXPECT_EQ(no_flavour.err, "Grelmot: cannot find the linker ld.lld on PATH.\n");
}

}  // namespace
