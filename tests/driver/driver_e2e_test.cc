// The built driver, started under product names in a temporary product home
// whose stand-in programs record what they were given.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "driver/driver_harness.h"

namespace fs = std::filesystem;

namespace {

std::string OsVersion() {
  struct utsname names;
  uname(&names);
  return std::string(names.sysname) + " " + names.release;
}

using Words = std::vector<std::string>;

// The fifteen fixed slots of the script's vector, then the handed-on words.
Words ScriptVector(const DriverHome &h, const std::string &invoked, const std::string &name,
                   const std::string &display, const std::string &linker_dir,
                   const std::string &compiler_path, const std::string &compiler_base,
                   const Words &tail, const std::string &preemptive = "",
                   const std::string &real_linker = "", const std::string &debug = "") {
  Words v = {invoked,     name, display,    OsVersion(), h.home(),      linker_dir,    "",
             real_linker, "",   preemptive, debug,       compiler_path, compiler_base, "dummyarg",
             "dummyarg"};
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(DriverEndToEnd, PlainCompileHandsEverythingToTheScript) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"cc", "-g", "-o", "prog", "prog.c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.argv, ScriptVector(h, "zelkor", "zelkor", "Zelkor", h.Path("nld64"),
                                   h.tools() + "/cc", "cc", {"cc", "-g", "-o", "prog", "prog.c"}));
  EXPECT_EQ(run.Env("VELL_LINKER"), "");
  EXPECT_EQ(run.Env("VELL_COLLECTOR"), "");
  EXPECT_EQ(run.Env("VELL_HOME"), h.home());
  EXPECT_EQ(run.Env("VELLBUILDOPTIONS"), "");
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" -zelkor-home=" + h.home());
  EXPECT_EQ(run.Env("ALD_DONT"), std::nullopt);
  EXPECT_EQ(run.Env("VELL_IS_VERBOSE"), std::nullopt);
  ASSERT_TRUE(run.Env("DRIVER_STDERR"));
  EXPECT_THAT(*run.Env("DRIVER_STDERR"), testing::MatchesRegex("[0-9]+\n"));
}

// Started with standard input or output closed, the driver must not put its
// stderr duplicate in that place: the compiler would read or write the
// driver's standard error there.
TEST(DriverEndToEnd, StderrDuplicateLeavesClosedStandardDescriptorsClosed) {
  DriverHome h;
  for (const char *closed : {"<&-", ">&-"}) {
    DriverRun run = h.Start("/bin/sh", {"-c", std::string("exec zelkor cc x.c ") + closed});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.Env("DRIVER_STDERR")) << closed;
    EXPECT_GE(std::stoi(*run.Env("DRIVER_STDERR")), 3) << closed;
  }
}

TEST(DriverEndToEnd, UnknownNameGivesUsage) {
  DriverHome h;
  fs::create_symlink(h.Path("zelkor"), h.Path("foo"));
  DriverRun run = h.Start("foo", {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Tarvenic driver program foo Must be invoked as one of:\n"
            " zelkor tessvin drumbalt brastel grelmot fandrel.\n");
  EXPECT_FALSE(run.started);
}

TEST(DriverEndToEnd, FailuresEndWithTheirMessages) {
  DriverHome h;
  struct Case {
    std::string program;
    Words args;
    std::string err;
  } cases[] = {
      {"zelkor", {"-view=x", "file"}, "zelkor: Invalid option syntax: \"-view=x\"\n"},
      {"zelkor",
       {"nosuchcc", "x.c"},
       "zelkor error.  Compiler \"nosuchcc\" is not on search path.\n"},
      {"tessvin",
       {"cc", "-ptr64", "x.c"},
       "tessvin: Error: 64-bit applications are not supported by this product on this platform.\n"},
      {"tessvin",
       {"cc", "x.c"},
       "tessvin: Error: 64-bit applications are not supported by this product on this platform.\n"},
      {"tessvin",
       {"-version", "-ptr64"},
       "tessvin: Error: 64-bit applications are not supported by this product on this platform.\n"},
  };
  for (const Case &c : cases) {
    DriverRun run = h.Start(c.program, c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(run.started);
  }
}

TEST(DriverEndToEnd, NotOnSearchPathIsReportedAfterTheAnalysis) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-view=x"}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(run.err, "zelkor: Invalid option syntax: \"-view=x\"\n");
  run = h.Start("zelkor", {"cc", "x.c"}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor error: zelkor not on search path.\n");
}

TEST(DriverEndToEnd, MissingProductLinkerAndScript) {
  DriverHome h;
  h.Remove("nld64/ld");
  DriverRun run = h.Start("zelkor", {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, testing::StartsWith("zelkor: cannot find executable " + h.Path("nld64/ld") +
                                           ".\nPlease check your installation, or contact "
                                           "support.\nSupport contacts:\n"));
  h.Install("pld64/ld");  // the instrumented linker stands in for the missing one
  h.Remove("zelkor.sh");
  run = h.Start("zelkor", {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor: installation problem: exec of script failed:\n\t" +
                         h.Path("zelkor.sh") + "\n\treason: No such file or directory\n");
}

TEST(DriverEndToEnd, PointerSizeFlagsAndInstrumentedLinker) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"cc", "-ptr64", "-g", "x.c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
  EXPECT_EQ(Words(run.argv.begin() + 15, run.argv.end()), (Words{"cc", "-g", "x.c"}));

  run = h.Start("zelkor", {"-ptr64", "-ptr32", "cc", "x.c"});
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
  EXPECT_EQ(Words(run.argv.begin() + 15, run.argv.end()), (Words{"cc", "x.c"}));
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" \"-ptr32\" -zelkor-home=" + h.home());

  run = h.Start("zelkor", {"cc", "-xarch=v9", "-fast", "x.c"});
  EXPECT_EQ(run.argv[5], h.Path("nld32"));

  h.Install("pld64/ld");
  run = h.Start("zelkor", {"cc", "x.c"});
  EXPECT_EQ(run.argv[5], h.Path("pld64"));
  run = h.Start("zelkor", {"-zelkored=no", "cc", "x.c"});
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
  run = h.Start("zelkor", {"cc", "x.c"}, {{"DISABLE_ZELKORED_EXECS", ""}});
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
}

// The host compilers' flags choose the size as the SPARC ones do and stay in
// the command; without any, the host's native size (64 bits here).
TEST(DriverEndToEnd, HostFlagsAndNativeFallback) {
  DriverHome h;
  struct {
    Words args;
    std::string linker_dir;
  } cases[] = {
      {{"cc", "x.c"}, "nld64"},
      {{"cc", "-m32", "x.c"}, "nld32"},
      {{"cc", "-m64", "x.c"}, "nld64"},
      {{"cc", "-m64", "-m32", "x.c"}, "nld32"},
      {{"-m32", "cc", "-m64", "x.c"}, "nld64"},
      {{"cc", "-xarch=v9", "-m32", "x.c"}, "nld32"},
      {{"cc", "-M32", "x.c"}, "nld64"},  // not a flag the compiler reads
  };
  for (const auto &c : cases) {
    DriverRun run = h.Start("zelkor", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.argv[5], h.Path(c.linker_dir)) << testing::PrintToString(c.args);
    Words from_compiler(std::find(c.args.begin(), c.args.end(), "cc"), c.args.end());
    EXPECT_EQ(Words(run.argv.begin() + 15, run.argv.end()), from_compiler);
  }

  // A linker called by its path is probed as the bare name is.
  std::string x32 = h.scratch().Write("x32.o", std::string("\x7f"
                                                           "ELF\x01",
                                                           5) +
                                                   std::string(60, '\0'));
  for (const char *linker : {"ld", "/usr/bin/ld"}) {
    DriverRun run = h.Start("zelkor", {linker, "x32.o"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.argv[5], h.Path("nld32")) << linker;
  }

  // The coverage tool does no 64-bit work: refused by default (with the other
  // failures), it works with -m32.
  DriverRun run = h.Start("tessvin", {"cc", "-m32", "x.c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv[5], h.Path("nld32"));
}

TEST(DriverEndToEnd, OptionsStringsCollectTheDriverOptions) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-v", "-foo", "cc", "x.c"},
                          {{"VELLOPTIONS", "-v -debug"}, {"ZELKOROPTIONS", "-a 'b c'"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"),
            " \"-zelkor\" \"-verbose\" \"-foo\" -zelkor-home=" + h.home());
  EXPECT_EQ(run.Env("VELLBUILDOPTIONS"), " \"-a\" \"b c\" \"-verbose\" \"-debug\"");
  EXPECT_EQ(run.Env("VELL_IS_VERBOSE"), "1");
  EXPECT_EQ(run.argv[10], "1");

  // The link helper: one string serves both, bare items unless DRIVER_QUOTIFY says otherwise.
  for (auto [quotify, item] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, " -foo"}, {"1", " \"-foo\""}, {"256", " -foo"}}) {
    run = h.Start("brastel", {"-foo", "cc", "x.c"}, {{"DRIVER_QUOTIFY", quotify}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Env("BRASTELOPTIONS"), item + " -home=" + h.home());
  }

  run = h.Start("drumbalt", {"-home=/a", "-home=/b", "cc", "x.c"});
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-drumbalt-home=/a\"");
  EXPECT_EQ(run.err, "drumbalt: warning: explicit -home=/a in use.\n");
  EXPECT_EQ(run.Env("VELL_HOME"), h.home());
}

// An option variable of 70,000 characters reaches the script whole.
TEST(DriverEndToEnd, LongOptionVariableIsHandedOnWhole) {
  DriverHome h;
  std::string value, expected;
  for (int i = 0; value.size() < 70000; i++) {
    std::string item = "-opt" + std::to_string(100000 + i);
    value += (value.empty() ? "" : " ") + item;
    expected += " \"" + item + "\"";
  }
  DriverRun run = h.Start("zelkor", {"cc", "x.c"}, {{"VELLBUILDOPTIONS", value}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Env("VELLBUILDOPTIONS"), expected);
}

// The system refuses the script's start because of what the driver added: a
// variable within the limit for one string comes out of the driver quoted,
// beyond it.
TEST(DriverEndToEnd, RefusedStartNamesTheReason) {
  DriverHome h;
  size_t longest_string = 32 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string value = "x";
  while (value.size() < longest_string * 3 / 4) value += " x";
  DriverRun run = h.Start("zelkor", {"cc", "x.c"}, {{"VELLBUILDOPTIONS", value}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor: installation problem: exec of script failed:\n\t" +
                         h.Path("zelkor.sh") +
                         "\n\treason: Argument list too long (the arguments and the environment, "
                         "with what the driver adds to them, are more than the system takes)\n");
  EXPECT_FALSE(run.started);
}

TEST(DriverEndToEnd, PreemptiveOptionsAndHomeDirectory) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-printhomedir"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, h.home() + "\n");
  EXPECT_FALSE(run.started);

  run = h.Start("fandrel", {"-home=/other", "-printhome-dir"});
  EXPECT_EQ(run.out, "/other\n");
  EXPECT_EQ(run.err, "fandrel: warning: explicit -home=/other in use.\n");

  run = h.Start("zelkor", {"-version", "a", "b"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, ScriptVector(h, "zelkor", "zelkor", "Zelkor", h.Path("nld64"), "", "",
                                   {"a", "b"}, "-version"));

  run = h.Start("grelmot", {"cc", "x.c"}, {{"VELLBUILDOPTIONS", "-help"}});
  EXPECT_EQ(run.argv[9], "-help");
  EXPECT_EQ(run.argv[11], "");
}

TEST(DriverEndToEnd, RealLinkerAndLinkHelper) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-linker=/y/ld", "cc", "x.c"}, {{"VELL_LINKER", "/x/ld"}});
  EXPECT_EQ(run.Env("VELL_LINKER"), "/x/ld");
  EXPECT_EQ(run.argv[7], "/y/ld");
  run = h.Start("zelkor", {"-linker=/usr/ccs/bin/ld", "cc", "x.c"}, {{"VELL_LINKER", "/x/ld"}});
  EXPECT_EQ(run.Env("VELL_LINKER"), "/usr/ccs/bin/ld");
  EXPECT_EQ(run.Env("ALD_DONT"), "true");

  // A link helper installed in its own directory, named through -linker.
  std::string helper = h.scratch() / "b";
  fs::create_directories(helper + "/rld");
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", helper + "/brastel-link");
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", helper + "/rld/ld");
  run = h.Start("zelkor", {"-linker=" + helper + "/brastel-link", "cc", "x.c"},
                {{"BRASTELOPTIONS", "-x"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv[7], helper + "/rld/ld");
  EXPECT_EQ(run.Env("BRASTELOPTIONS"), "-x -home=" + helper);
  EXPECT_EQ(run.Env("ALD_OPTIONS"), "-home=" + helper);
  EXPECT_EQ(run.Env("VELL_LINKER"), helper + "/rld/ld");
}

TEST(DriverEndToEnd, ViewerStarts) {
  DriverHome h;
  DriverRun run = h.Start("zv", {"run.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{h.Path("zv"), "-viewfile=", "run.dat"}));
  EXPECT_TRUE(run.Env("VELLCOMMANDOPTIONS"));

  run = h.Start("dv", {"a", "b"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{h.Path("dv"), "a", "b"}));
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), std::nullopt);
  EXPECT_EQ(run.Env("VELLBUILDOPTIONS"), std::nullopt);

  // A view file whose big-endian field says 64-bit; the instrumented server wins.
  std::string view(28, '\0');
  view.replace(0, 16, std::string("zelkor -view\n\f\0\0", 16));
  view[17] = 1;
  std::string file = h.scratch().Write("v64.vv", view);
  h.Install("bin64/corbant.vell");
  run = h.Start("zelkor", {"-view", file}, {{"VELL_IS_VERBOSE", "1"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{h.Path("zv"), "-viewfile=", file}));
  EXPECT_EQ(run.Env("VELL_IS_VERBOSE"), "1");
  view[16] = 1;  // 256: not 1, so 32-bit
  h.scratch().Write("v64.vv", view);
  h.Remove("bin32/corbant");
  run = h.Start("zelkor", {"-view", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor: installation problem: exec of viewer failed:\n\t" +
                         h.Path("bin32/corbant") + "\n\treason: No such file or directory\n");
}

TEST(DriverEndToEnd, HomeThroughLinksAndSentinel) {
  DriverHome h;
  std::string bin = h.scratch() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(h.Path("zelkor"), bin + "/zelkor");
  DriverRun run = h.Start(bin + "/zelkor", {"-printhomedir"});
  EXPECT_EQ(run.out, h.home() + "\n");
  h.scratch().Write("bin/.thisisvellhome", "");
  run = h.Start(bin + "/zelkor", {"-printhomedir"});
  EXPECT_EQ(run.out, bin + "\n");
  // An automounter prefix replaced on the way.
  run = h.Start(bin + "/zelkor",
                {"-automountprefix=" + h.scratch().path() + ":/mnt", "-printhomedir"});
  EXPECT_EQ(run.out, "/mnt/bin\n");
  run = h.Start(bin + "/zelkor", {"-automountprefix=" + bin + "/:", "-printhomedir"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "zelkor: cannot find the product home: program path \"zelkor\" names no directory.\n");
}

TEST(DriverEndToEnd, DebugTraceShowsEachStart) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-record-argv", "a", "cc", "x.c"}, {{"DRIVER_DEBUG", ""}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string script = h.Path("zelkor.sh");
  EXPECT_THAT(run.err,
              testing::MatchesRegex("driver:zelkor -record-argv a cc x.c\n"
                                    "found option -record-argv with 0 args to go\n"
                                    "starting unix style option -record-argv expecting 4 args\n"
                                    "skipping arg a of 4 expected\n"
                                    "considering arg cc to be a compiler despite 3 expected\n"
                                    "putenv\\(VELL_LINKER=\\)\nputenv\\(VELL_COLLECTOR=\\)\n"
                                    "putenv\\(VELL_HOME=.*\\)\n"
                                    "zelkor: putenv\\(\"VELLBUILDOPTIONS=\"\\)\n"
                                    "zelkor: Calling execve, with\n\tprogram=\".*/zelkor.sh\"\n"
                                    "\targv=\"zelkor zelkor Zelkor .* dummyarg dummyarg cc x.c\"\n"
                                    "\tenviron=\"0x[0-9a-f]+\"\n"));
  run = h.Start("zelkor", {"cc", "x.c"}, {{"DRIVER_DEBUG", ""}, {"VERBOSE_ARGV", ""}});
  EXPECT_THAT(run.err, testing::StartsWith(
                           "driver:0: [zelkor]\n1: [cc]\n2: [x.c]\n[argc=3, printed=3]\n\n"));
}

TEST(DriverEndToEnd, ProbesSettleThePointerSizeOfABareLink) {
  DriverHome h;
  const TempDir &s = h.scratch();
  s.Write("x.c", "int x;\n");
  RunCommand("cd " + s.path() + " && cc -c x.c -o x64.o && ar rc libx.a x64.o");
  // A 32-bit ELF header is all the probe reads.
  std::string elf32 =
      "\x7f"
      "ELF\x01";
  s.Write("x32.o", elf32 + std::string(60, '\0'));
  struct Case {
    Words inputs;
    std::string linker_dir;
  } cases[] = {
      {{"x64.o"}, "nld64"},
      {{"libx.a"}, "nld64"},
      {{"-lm", "x32.o", "x64.o"}, "nld32"},
      {{"missing.o"}, "nld64"},
      {{"+x", "x.c", "x64.o"}, "nld64"},
  };
  for (const Case &c : cases) {
    Words args = {"ld"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    DriverRun run =
        h.Start("zelkor", args, {{"PATH", h.home() + ":" + h.tools() + ":/usr/bin:/bin"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.argv[5], h.Path(c.linker_dir)) << testing::PrintToString(c.inputs);
  }
}

// The probe only guesses a pointer size: an archive the reader would refuse
// is passed over without a word, like a file that does not open, and the run
// goes on to the linker, which gives its own diagnostic. An archive whose
// long-name table claims nearly 4 GB of a sparse file costs the probe its
// first member only.
TEST(DriverEndToEnd, ProbeSkipsRefusedArchivesAndReadsOnlyTheFirstMember) {
  DriverHome h;
  const TempDir &s = h.scratch();
  s.Write("x.c", "int x;\n");
  RunCommand("cd " + s.path() + " && cc -c x.c -o x64.o && ar rc libx.a x64.o");
  s.Write("x32.o",
          "\x7f"
          "ELF\x01" +
              std::string(60, '\0'));
  std::string lib = ReadFile(s / "libx.a");
  s.Write("truncated.a", lib.substr(0, lib.size() - 10));
  s.Write("cut-header.a", lib.substr(0, 40));
  s.Write("no-table.a", "!<arch>\n/0              0           0     0     644     2         `\nab");
  for (const char *refused : {"truncated.a", "cut-header.a", "no-table.a"}) {
    DriverRun run = h.Start("zelkor", {"ld", refused, "x32.o"});
    EXPECT_EQ(run.err, "") << refused;
    ASSERT_EQ(run.status, 0) << refused;
    EXPECT_EQ(run.argv[5], h.Path("nld32")) << refused;
  }

  const uint64_t claim = 4000000000;
  std::string table_header =
      "//              0           0     0     644     " + std::to_string(claim) + "`\n";
  std::string member =
      "/0              0           0     0     644     5         `\n\x7f"
      "ELF\x02\n";
  ASSERT_EQ(table_header.size(), 60u);
  {
    std::ofstream out(s / "sparse.a", std::ios::binary);
    out << "!<arch>\n" << table_header << "a_long_first_member_name.o/\n";
    out.seekp(static_cast<std::streamoff>(8 + 60 + claim));
    out << member;
  }
  std::string peak = s / "peak";
  DriverRun run =
      h.Start(VELL_BIN_DIR "/vell-peak-memory", {peak, h.Path("zelkor"), "ld", "sparse.a"});
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
  EXPECT_LT(std::stol(ReadFile(peak)), 128 * 1024);  // kilobytes
}

TEST(DriverEndToEnd, InstrumentedVariantReplacesTheDriver) {
  DriverHome h;
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", h.Path("zelkor.vell"));
  DriverRun run = h.Start("zelkor", {"cc", "x.c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{"zelkor", "cc", "x.c"}));
}

// A variant that is the driver itself, by a link or as a copy, or a wrapper
// that starts the driver again, once hung every compile restarting itself.
// Each start of the driver prints the debug line once.
TEST(DriverEndToEnd, DriverAsItsOwnVariantRestartsAtMostOnce) {
  DriverHome h;
  const EnvChanges debug = {{"DRIVER_DEBUG", ""}};
  DriverRun plain = h.Start("zelkor", {"cc", "x.c"}, debug);
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct {
    std::function<void()> install;
    int starts;
  } cases[] = {
      {[&] { fs::create_symlink("zelkor", h.Path("zelkor.vell")); }, 1},
      {[&] { fs::copy_file(VELL_BIN_DIR "/driver", h.Path("zelkor.vell")); }, 2},
      {[&] {
         h.scratch().Write("home/zelkor.vell", "#!/bin/sh\nexec \"${0%.vell}\" \"$@\"\n");
         fs::permissions(h.Path("zelkor.vell"), fs::perms::owner_all);
       },
       2},
  };
  for (const auto &c : cases) {
    fs::remove(h.Path("zelkor.vell"));
    c.install();
    DriverRun run = h.Start("zelkor", {"cc", "x.c"}, debug);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.argv, plain.argv);
    size_t starts = 0;
    for (size_t at = 0; (at = run.err.find("driver:", at)) != std::string::npos; at++) starts++;
    EXPECT_EQ(starts, c.starts);
    // The same environment as without a variant (but for the PWD that a
    // wrapper's shell sets): no marker, and the stderr duplicate under the
    // same number (the first start's is not left open).
    auto env = run.env, expected = plain.env;
    env.erase("PWD");
    expected.erase("PWD");
    EXPECT_EQ(env, expected);
  }
}

}  // namespace

namespace {

// The driver is a static PIE: no program interpreter, no shared library to
// load, and still position independent, so that its addresses are randomised.
TEST(DriverBinary, LoadsNoSharedLibrary) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized driver is linked dynamically: its runtime cannot be static";
#else
  // So are the stand-ins that run with it for every compile and link.
  for (const char *program : {"driver", "product", "nld"}) {
    std::string headers = RunCommand(std::string("readelf -h -l -d " VELL_BIN_DIR "/") + program);
    EXPECT_THAT(headers, testing::ContainsRegex("Type: +DYN")) << program;
    EXPECT_THAT(headers, testing::Not(testing::HasSubstr("INTERP"))) << program;
    EXPECT_THAT(headers, testing::Not(testing::HasSubstr("(NEEDED)"))) << program;
  }
#endif
}

}  // namespace

namespace {

using Words = std::vector<std::string>;

Words Tail(const DriverRun &run) {
  return run.argv.size() > 15 ? Words(run.argv.begin() + 15, run.argv.end()) : Words{};
}

TEST(DriverEndToEnd, IdentityAndScanRules) {
  DriverHome h;
  fs::create_symlink(h.Path("zelkor"), h.Path("my-zelkor-2"));
  DriverRun run = h.Start("my-zelkor-2", {"cc", "x.c"}, {{"NO_DRIVER_STDERR", ""}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv[1], "zelkor");
  EXPECT_EQ(run.Env("DRIVER_STDERR"), std::nullopt);

  // Three words after -count-function-calls are its own, a compiler-like one excepted.
  run = h.Start("zelkor", {"-count-function-calls", "a", "b", "c", "gcc", "x.c"});
  EXPECT_EQ(Tail(run), (Words{"gcc", "x.c"}));
  EXPECT_EQ(run.argv[12], "gcc");
  run = h.Start("zelkor", {"-count-function-calls", "a", "gcc", "x.c"});
  EXPECT_EQ(Tail(run), (Words{"gcc", "x.c"}));

  // Words between a preemptive option and the compiler are handed on, not handled.
  run = h.Start("zelkor", {"-version", "-foo", "cc", "x.c"});
  EXPECT_EQ(Tail(run), (Words{"-foo", "cc", "x.c"}));
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" -zelkor-home=" + h.home());

  struct {
    Words flags;
    std::string linker_dir;
  } sizes[] = {
      {{"-xarch=v9a"}, "nld64"},
      {{"-xarch=V9"}, "nld64"},
      {{"-xarch=v9", "-xarch=v8+"}, "nld32"},
      {{"-xarch=v9", "-xtarget=x"}, "nld32"},
      {{"-xcg92", "-xarch=v9"}, "nld64"},
      {{"-xarch=v7"}, "nld64"},
  };
  for (const auto &c : sizes) {
    Words args = {"cc"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    run = h.Start("zelkor", args);
    EXPECT_EQ(run.argv[5], h.Path(c.linker_dir)) << testing::PrintToString(c.flags);
  }
}

TEST(DriverEndToEnd, EnvironmentKeptOrReplaced) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"-foo", "cc", "x.c"},
                          {{"VELL_HOME", ""}, {"VELL_COLLECTOR", "/c"}, {"DRIVER_QUOTIFY", "0"}});
  EXPECT_EQ(run.Env("VELL_HOME"), "");
  EXPECT_EQ(run.Env("VELL_COLLECTOR"), "/c");
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" -foo -zelkor-home=" + h.home());
  // An explicit home equal to the located one: no warning, no second item.
  run = h.Start("zelkor", {"-zelkor-home=" + h.home(), "cc", "x.c"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" \"-zelkor-home=" + h.home() + "\"");
  // Out-of-range quoting values read as the C library's int would hold them.
  run = h.Start("zelkor", {"-foo", "cc", "x.c"}, {{"DRIVER_QUOTIFY", "99999999999"}});
  EXPECT_EQ(run.Env("VELLCOMMANDOPTIONS"), " \"-zelkor\" \"-foo\" -zelkor-home=" + h.home());
}

TEST(DriverEndToEnd, ProfilerViewerAndViewerWithoutName) {
  DriverHome h;
  DriverRun run = h.Start("drumbalt", {"-view", "-foo", "f"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{h.Path("dv"), "-foo", "f"}));
  fs::create_directories(h.scratch() / "x");
  fs::create_symlink(h.Path("drumbalt"), h.scratch() / "x/dv");
  h.scratch().Write("x/.thisisvellhome", "");
  fs::create_directories(h.scratch() / "x/bin64");
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", h.scratch() / "x/bin64/corbant");
  run = h.Start(h.scratch() / "x/dv", {"a"});
  EXPECT_EQ(run.argv, (Words{h.scratch() / "x/dv", "a"}));
  run = h.Start("grelmot", {"-view", "f"});
  EXPECT_EQ(run.argv, (Words{h.home() + "/", "f"}));
}

// Inputs the probes must pass over or read only the head of.
TEST(DriverEndToEnd, ProbesNeverBlockOrRefuseLargeFiles) {
  DriverHome h;
  std::string fifo = h.scratch() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  DriverRun run = h.Start("zelkor", {"ld", fifo});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
  run = h.Start("zv", {fifo});
  EXPECT_EQ(run.status, 0) << run.err;

  // A sparse view file of 5 GiB whose header says 64-bit.
  std::string view(28, '\0');
  view.replace(0, 16, std::string("zelkor -view\n\f\0\0", 16));
  view[17] = 1;
  std::string big = h.scratch().Write("big.vv", view);
  fs::resize_file(big, 5ull << 30);
  run = h.Start("zv", {big});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.argv, (Words{h.Path("zv"), "-viewfile=", big}));
  EXPECT_EQ(run.err, "");
  std::string elf = h.scratch().Write("big.o", std::string("\x7f"
                                                           "ELF\x02",
                                                           5));
  fs::resize_file(elf, 5ull << 30);
  run = h.Start("zelkor", {"ld", elf});
  EXPECT_EQ(run.argv[5], h.Path("nld64"));
}

// A self path with no room left for the ".vell" suffix must not restart the
// driver as itself.
TEST(DriverEndToEnd, LongSelfPathDoesNotRestartItself) {
  DriverHome h;
  std::string prefix = h.home() + "/";
  std::string padded = prefix;
  while (padded.size() + std::string("zelkor").size() < 1023) padded += "./";
  padded.resize(1023 - 6, '/');
  padded += "zelkor";
  ASSERT_EQ(padded.size(), 1023u);
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", h.Path("zelkor.vell"));
  // A path that fills the library's buffers may have been cut on the way,
  // so the run ends; the variant beside the driver is not taken for it.
  DriverRun run = h.Start(padded, {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor: cannot use the driver program \"" + padded +
                         "\": its full path is longer than 1022 characters.\n");
  EXPECT_FALSE(run.started);
}

// A directory under `base` whose path is exactly `length` characters long.
std::string DirectoryOfLength(const std::string &base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    size_t room = length - path.size() - 1;  // after the next "/"
    size_t part = std::min<size_t>(room, 200);
    if (room - part == 1) part--;  // never leave room for a lone "/"
    path += "/" + std::string(part, 'd');
  }
  fs::create_directories(path);
  return path;
}

// Lays out a product home at `home` whose driver is a copy, so that no link
// leads out of it.
void MakeCopiedHome(const std::string &home) {
  fs::create_directories(home + "/nld64");
  fs::copy_file(VELL_BIN_DIR "/driver", home + "/zelkor");
  for (const char *stand_in : {"/zelkor.sh", "/nld64/ld"})
    fs::copy_file(VELL_BIN_DIR "/vell-recorder", home + stand_in);
  std::ofstream(home + "/.thisisvellhome");
}

std::string TooLong(const std::string &what, const std::string &path) {
  return "zelkor: cannot use the " + what + " \"" + path +
         "\": its full path is longer than 1022 characters.\n";
}

// No path that was cut to the library's buffers is executed or handed on.
TEST(DriverEndToEnd, PathsThatDoNotFitEndTheRun) {
  DriverHome h;
  std::string long_cc = DirectoryOfLength(h.scratch() / "cc", 1097) + "/cc";
  ASSERT_EQ(long_cc.size(), 1100u);
  // A short name whose link leads to a long path is cut while it is resolved.
  fs::copy_file(VELL_BIN_DIR "/vell-recorder", long_cc);
  fs::create_symlink(long_cc, h.tools() + "/linked-cc");
  struct {
    Words args;
    std::string err;
  } cases[] = {
      {{long_cc, "x.c"}, TooLong("compiler", long_cc)},
      {{"linked-cc", "x.c"}, TooLong("compiler", "linked-cc")},
      {{"-linker=" + long_cc, "cc", "x.c"}, TooLong("linker", long_cc)},
  };
  for (const auto &c : cases) {
    DriverRun run = h.Start("zelkor", c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(run.started);
  }

  // The driver's own path fits, the script's beside it does not.
  std::string home = DirectoryOfLength(h.scratch() / "fits", 1013);
  MakeCopiedHome(home);
  DriverRun run = h.Start(home + "/zelkor", {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, TooLong("product script", home + "/zelkor.sh"));
  EXPECT_FALSE(run.started);
}

// A home deeper than the buffers, inside another home: the cut self path once
// named the outer home, whose script then ran.
TEST(DriverEndToEnd, DeepHomeIsNotMistakenForTheHomeAroundIt) {
  DriverHome h;
  std::string outer = DirectoryOfLength(h.scratch() / "outer", 900);
  MakeCopiedHome(outer);
  std::string inner = outer + "/" + std::string(150, 'h');
  MakeCopiedHome(inner);
  DriverRun run = h.Start(inner + "/zelkor", {"cc", "x.c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, TooLong("driver program", inner + "/zelkor"));
  EXPECT_FALSE(run.started);
  // Found through the search list, it is not tried at all.
  run = h.Start("zelkor", {"cc", "x.c"}, {{"PATH", inner + ":/usr/bin:/bin"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zelkor error: zelkor not on search path.\n");
  EXPECT_FALSE(run.started);
}

}  // namespace
