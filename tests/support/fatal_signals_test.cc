/*
 * Tests the fatal-signal reporting. It covers the signal name and description tables, installing
 * the report handler through SetupFatalSignalHandlers or Signal, and the report a fault produces:
 * heading, fault state, request line, registered texts, register chain, memory dump, then
 * clean-ups. It also covers guarding against a second fault and the chain and memory printers on
 * their own. Faults come from storing through a pointer into a PROT_NONE page prepared by
 * GuardedMemory, three non-inlined calls deep, so the printed chain can be matched to function
 * names. Reports are captured from exiting bodies and parsed line by line.
 */
#include "support/fatal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "reports/reports.h"
#include "reports/stderr_routing.h"
#include "support/cleanup.h"
#include "support/processor.h"
#include "test_util.h"

namespace {

// Each increment after a call leaves work to do, so no call here is a tail call and every function
// keeps its frame and return address.
volatile int sink;

// Out of line and opaque, so that the crashing store happens inside a frame
// that the frame-pointer chain can see.
[[gnu::noipa]] volatile int *Launder(volatile int *pointer) {
  return pointer;
}

// The store faults, so the line after it never runs.
[[gnu::noipa]] void CrashInner(volatile int *pointer) {
  *Launder(pointer) = 1;
  sink = sink + 1;
}

[[gnu::noipa]] void CrashMiddle(volatile int *pointer) {
  CrashInner(pointer);
  sink = sink + 1;
}

[[gnu::noipa]] void CrashOuter(volatile int *pointer) {
  CrashMiddle(pointer);
  sink = sink + 1;
}

// Prints both flags so the report shows that clean-ups run from the fault handler with at_exit 1
// and async 1.
int ReportingCleanup(int at_exit, void *) {
  fprintf(stderr, "clean-up at_exit=%d async=%d\n", at_exit, IsAsyncCleanup());
  return 0;
}

// Faults a second time from inside the clean-up run, using the guarded address stored as the
// argument.
int CrashingCleanup(int, void *argument) {
  fprintf(stderr, "clean-up crashing\n");
  CrashOuter(static_cast<volatile int *>(argument));
  return 0;
}

Cleanup reporting_cleanup = {ReportingCleanup, nullptr};

// Without the # flag, zero prints as "0x0", as the printer shows zero words.
std::string Hex(uintptr_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// An address as the memory dump prints it.
std::string Hex16(uintptr_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%.16lx", static_cast<unsigned long>(value));
  return text;
}

std::string SignalHeading(const char *product, int number, const char *name,
                          const char *description) {
  return std::string(product) + " got signal " + std::to_string(number) + " (" + name + " - " +
         description + ")\n";
}

// The two lines printed after the fault state that ask for the output to be sent to
// SupportAddress.
const std::string kPlea = "Please let Tarvenic know by sending this output to " +
                          std::string(SupportAddress) + ".\n Thank you.\n";

// Text after the last newline is dropped, so a report's lines come out whole.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Names of the functions that contain the chain's return addresses (each
// looked up one byte back, inside the call instruction).
std::vector<std::string> ChainFunctions(const std::string &report) {
  std::vector<std::string> names;
  for (uintptr_t pc : ChainPcs(report)) names.push_back(FunctionNameAt(pc - 1));
  return names;
}

// Matches substrings because symbol names carry namespaces and parameter lists. True when some
// inner frame holds callee and the next outer frame holds caller.
bool HasCallSequence(const std::vector<std::string> &names, const std::string &callee,
                     const std::string &caller) {
  for (size_t i = 0; i + 1 < names.size(); i++) {
    if (names[i].find(callee) != std::string::npos &&
        names[i + 1].find(caller) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Checks the lines of a chain printed with registers: two "Globals" lines,
// then for each frame its pc line and four lines of frame words.
void ExpectChainWithRegisters(const std::vector<std::string> &lines, size_t first, size_t frames) {
  ASSERT_GE(lines.size(), first + 2 + 5 * frames);
  // rfind with a start of 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(lines[first].rfind("Globals: " + std::string(VellGlobalRegNames[0]) + " = 0x", 0), 0u);
  // The printer puts four register names on each line, so the second line starts with a tab and
  // the fifth name.
  EXPECT_EQ(lines[first + 1].rfind("\t" + std::string(VellGlobalRegNames[4]) + " = 0x", 0), 0u);
  for (size_t k = 0; k < frames; k++) {
    size_t line = first + 2 + 5 * k;
    EXPECT_EQ(lines[line].rfind(" #" + std::to_string(k) + "  pc=0x", 0), 0u) << lines[line];
    EXPECT_EQ(lines[line + 1].rfind("\t(" + std::string(VellFrameWordNames[0]) + " = ", 0), 0u);
    EXPECT_EQ(lines[line + 4].back(), ')');
  }
}

// A readable page followed by an inaccessible one. The last 64 bytes of the
// readable page hold a known text.
class GuardedMemory : public testing::Test {
 protected:
  // Maps two pages and makes the second one unreachable, so any access at guard_ or beyond faults.
  // kTail fills the last 64 readable bytes, so a dump that reaches back from the fault shows known
  // text.
  void SetUp() override {
    page_size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *pages =
        mmap(nullptr, 2 * page_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    readable_ = static_cast<char *>(pages);
    guard_ = readable_ + page_size_;
    ASSERT_EQ(mprotect(guard_, page_size_, PROT_NONE), 0);
    memcpy(guard_ - 64, kTail, 64);
  }
  void TearDown() override { munmap(readable_, 2 * page_size_); }

  // Eight bytes into the guard page: a dump from bad-64 covers the last 56 bytes of the readable
  // page and then unreadable words.
  volatile int *BadPointer() const { return reinterpret_cast<volatile int *>(guard_ + 8); }

  // 64 characters plus the terminator. Only the 64 characters are copied into the page.
  static constexpr char kTail[65] =
      "Tail of the readable page, then a page nobody may read or write.";
  size_t page_size_ = 0;
  char *readable_ = nullptr;
  char *guard_ = nullptr;
};

class CrashReport : public GuardedMemory {};

TEST(SignalTables, HostNumbersCarryTheFamilyNames) {
  struct Row {
    int number;
    const char *name;
    const char *description;
  };
  // Signal 0 and out-of-range numbers such as 51 and -1 get SIGUNK. 32 is named by its number.
  // Real-time signals are named as offsets from SIGRTMIN, and 50 is the last one the tables name.
  const Row rows[] = {
      {0, "SIGUNK", "UNKNOWN SIGNAL"},
      {SIGHUP, "SIGHUP", "Hangup"},
      {SIGTRAP, "SIGTRAP", "Trace/Breakpoint Trap"},
      {SIGBUS, "SIGBUS", "Bus Error"},
      {SIGSEGV, "SIGSEGV", "Segmentation Fault"},
      {SIGCHLD, "SIGCHLD", "Child Status Changed"},
      {SIGPOLL, "SIGPOLL", "Pollable Event"},
      {SIGPWR, "SIGPWR", "Power-Fail/Restart"},
      {SIGSYS, "SIGSYS", "Bad System Call"},
      {SIGSTKFLT, "SIGSTKFLT", "Coprocessor Stack Fault"},
      {32, "SIG#32", "unknown signal 32"},
      {SIGRTMIN, "SIGRTMIN", "First Realtime Signal"},
      {SIGRTMIN + 3, "SIGRTMIN+3", "Fourth Realtime Signal"},
      {50, "SIGRTMIN+16", "Seventeenth Realtime Signal"},
      {51, "SIGUNK", "UNKNOWN SIGNAL"},
      {-1, "SIGUNK", "UNKNOWN SIGNAL"},
  };
  for (const Row &row : rows) {
    EXPECT_STREQ(SignalName(row.number), row.name) << row.number;
    EXPECT_STREQ(SignalDescription(row.number), row.description) << row.number;
  }
  // Every classic host signal has its host name at its host number.
  for (int number = 1; number < 32; number++) {
    // sigabbrev_np gives the host's abbreviation without "SIG", and the table must hold the same
    // name at the same index.
    EXPECT_EQ(std::string(signame[number]), "SIG" + std::string(sigabbrev_np(number))) << number;
  }
}

// Any failed check prints a line, so the expected empty stderr means all passed. Each fatal signal
// gets a plain handler without SA_SIGINFO, with SA_NODEFER and an empty mask. SIGPIPE is ignored,
// and SIGINT and SIGTRAP keep the handlers they had.
TEST(FatalSignals, SetupInstallsReportForFatalSignalsOnly) {
  EXPECT_STDERR(
      {
        struct sigaction before_int;
        struct sigaction before_trap;
        sigaction(SIGINT, nullptr, &before_int);
        sigaction(SIGTRAP, nullptr, &before_trap);
        SetupFatalSignalHandlers();
        for (int number : {SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS}) {
          struct sigaction now = {};
          sigaction(number, nullptr, &now);
          bool ok = now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN &&
                    (now.sa_flags & SA_SIGINFO) == 0 && (now.sa_flags & SA_NODEFER) != 0;
          // Every signal number up to SIGRTMAX must be absent from the handler's mask.
          for (int blocked = 1; blocked <= SIGRTMAX; blocked++) {
            if (sigismember(&now.sa_mask, blocked) == 1) ok = false;
          }
          if (!ok) fprintf(stderr, "%s not installed as expected\n", SignalName(number));
        }
        struct sigaction pipe_action;
        struct sigaction int_action;
        struct sigaction trap_action;
        sigaction(SIGPIPE, nullptr, &pipe_action);
        sigaction(SIGINT, nullptr, &int_action);
        sigaction(SIGTRAP, nullptr, &trap_action);
        if (pipe_action.sa_handler != SIG_IGN) fprintf(stderr, "SIGPIPE not ignored\n");
        if (int_action.sa_handler != before_int.sa_handler ||
            trap_action.sa_handler != before_trap.sa_handler) {
          fprintf(stderr, "SIGINT or SIGTRAP touched\n");
        }
      },
      "");
}

// Written by SecondHandler. raise delivers the signal before it returns, so the values are ready
// to check right after it.
siginfo_t *last_info;
int calls_to_second;

void FirstHandler(int, siginfo_t *, void *) {}
void SecondHandler(int, siginfo_t *info, void *) {
  calls_to_second++;
  last_info = info;
}

// Signal returns the previous handler: SIG_DFL the first time, then FirstHandler. For SIGKILL,
// which cannot be caught, it returns SIG_ERR.
TEST(FatalSignals, SignalInstallsWithInformationAndReturnsPrevious) {
  EXPECT_STDERR(
      {
        using AnyFunction = void (*)(void);
        auto as_handler = [](void (*handler)(int)) {
          // Casting through a generic function pointer lets SIG_DFL and SIG_ERR be compared with
          // handlers of the three-argument type.
          return reinterpret_cast<VellSignalHandler>(reinterpret_cast<AnyFunction>(handler));
        };
        if (Signal(SIGUSR1, FirstHandler) != as_handler(SIG_DFL)) fprintf(stderr, "not SIG_DFL\n");
        if (Signal(SIGUSR1, SecondHandler) != FirstHandler) fprintf(stderr, "not first\n");
        struct sigaction now = {};
        sigaction(SIGUSR1, nullptr, &now);
        // Masked: the C library adds a flag of its own.
        const int kFlags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_RESTART;
        if ((now.sa_flags & kFlags) != SA_SIGINFO) fprintf(stderr, "flags %d\n", now.sa_flags);
        raise(SIGUSR1);
        if (calls_to_second != 1 || last_info == nullptr) fprintf(stderr, "no information\n");
        if (Signal(SIGKILL, FirstHandler) != as_handler(SIG_ERR)) fprintf(stderr, "not SIG_ERR\n");
      },
      "");
}

// The product and version set before the fault appear in the heading. The registered texts follow
// "Prior information" in the order they were added, and the clean-up's line comes last.
TEST_F(CrashReport, SegmentationFaultReportsChainTextsAndRunsCleanups) {
  std::string report;
  EXPECT_EXIT_CAPTURING(
      {
        ProgramProductName = "Zelkor";
        ProgramVersionString = "4.2";
        AddCleanup(&reporting_cleanup);
        VellRegisterFatalSignalText("checking a.out");
        VellRegisterFatalSignalText("second text");
        SetupFatalSignalHandlers();
        CrashOuter(BadPointer());
      },
      1, &report);
  // Installed without SA_SIGINFO, the handler has no signal information
  // (sigcode 0), but the machine context still gives the fault's state.
  const std::string head = SignalHeading("Zelkor 4.2", SIGSEGV, "SIGSEGV", "Segmentation Fault");
  uintptr_t bad = reinterpret_cast<uintptr_t>(BadPointer());
  const std::string tail =
      "---- Prior information ----\nchecking a.out\nsecond text\n"
      "clean-up at_exit=1 async=1\n";
  ASSERT_EQ(report.substr(0, head.size()), head) << report;
  ASSERT_GE(report.size(), head.size() + tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
  std::vector<std::string> lines = Lines(report);
  unsigned long pc, npc, sp, address;
  int code;
  ASSERT_EQ(sscanf(lines[1].c_str(), " sigcode=%d; pc=0x%lx; npc=0x%lx; sp=0x%lx; addr=0x%lx",
                   &code, &pc, &npc, &sp, &address),
            5)
      << lines[1];
  EXPECT_EQ(code, 0);
  EXPECT_EQ(address, bad);
  EXPECT_NE(sp, 0u);
  // The program counter lies in CrashInner, where the faulting store is.
  EXPECT_NE(FunctionNameAt(pc).find("CrashInner"), std::string::npos) << FunctionNameAt(pc);
  EXPECT_EQ(lines[2] + "\n" + lines[3] + "\n", kPlea);
  EXPECT_NE(report.find("memory contents from " + Hex(bad - 64) + " to " + Hex(bad + 64) + ":\n"),
            std::string::npos)
      << report;

  std::vector<uintptr_t> pcs = ChainPcs(report);
  ASSERT_GT(pcs.size(), 1u) << report;
  ExpectChainWithRegisters(Lines(report), 4, pcs.size());
  // CrashMiddle and CrashOuter in adjacent frames show that the chain walks outward through the
  // callers.
  EXPECT_TRUE(HasCallSequence(ChainFunctions(report), "CrashMiddle", "CrashOuter")) << report;
}

// Signal installs the handler with SA_SIGINFO, so the report gets a real signal code: SEGV_ACCERR,
// because the page is mapped but protected.
TEST_F(CrashReport, HandlerInstalledWithSignalShowsFaultStateAndMemory) {
  std::string report;
  EXPECT_EXIT_CAPTURING(
      {
        Signal(SIGSEGV, VellFatalSignalMessage);
        CrashOuter(BadPointer());
      },
      1, &report);
  uintptr_t bad = reinterpret_cast<uintptr_t>(BadPointer());
  // Unset identity strings: "PANIC:", a blank, an empty version, a blank.
  const std::string heading = SignalHeading("PANIC: ", SIGSEGV, "SIGSEGV", "Segmentation Fault");
  ASSERT_EQ(report.substr(0, heading.size()), heading) << report;

  std::vector<std::string> lines = Lines(report);
  ASSERT_GT(lines.size(), 4u);
  unsigned long pc, npc, sp, address;
  int code;
  ASSERT_EQ(sscanf(lines[1].c_str(), " sigcode=%d; pc=0x%lx; npc=0x%lx; sp=0x%lx; addr=0x%lx",
                   &code, &pc, &npc, &sp, &address),
            5)
      << lines[1];
  EXPECT_EQ(code, SEGV_ACCERR);
  EXPECT_EQ(npc, 0u);
  EXPECT_NE(sp, 0u);
  EXPECT_EQ(address, bad);
  EXPECT_NE(FunctionNameAt(pc).find("CrashInner"), std::string::npos) << FunctionNameAt(pc);
  // The register that held the bad pointer is among the globals, taken from
  // the moment of the fault.
  EXPECT_NE((lines[4] + lines[5]).find(" = " + Hex(bad)), std::string::npos) << report;
  EXPECT_TRUE(HasCallSequence(ChainFunctions(report), "CrashMiddle", "CrashOuter")) << report;

  std::string dump = "memory contents from " + Hex(bad - 64) + " to " + Hex(bad + 64) + ":\n";
  // Builds the expected dump: one line per 4-byte word from bad-64 up to bad+60. Words below
  // guard_ show the value in eight hex digits and then their four characters, and the rest show
  // "(unreadable)". Since bad-64 is guard_-56, that gives 14 readable words from kTail and 18
  // unreadable ones.
  for (uintptr_t word = bad - 64; word < bad + 64; word += 4) {
    char line[64];
    snprintf(line, sizeof line, "\t0x%.16lx: ", static_cast<unsigned long>(word));
    dump += line;
    if (word >= reinterpret_cast<uintptr_t>(guard_)) {
      dump += "(unreadable)\n";
      continue;
    }
    uint32_t value;
    memcpy(&value, reinterpret_cast<const void *>(word), 4);
    snprintf(line, sizeof line, "%.8x ", value);
    dump += line;
    dump += std::string(reinterpret_cast<const char *>(word), 4) + "\n";
  }
  ASSERT_GE(report.size(), dump.size());
  // No clean-ups are registered here, so the dump is the last part of the report.
  EXPECT_EQ(report.substr(report.size() - dump.size()), dump) << report;
}

TEST_F(CrashReport, SecondFaultEndsWithStatusOneAndNoSecondReport) {
  static Cleanup crashing_cleanup = {CrashingCleanup, nullptr};
  // Stored before the bodies run, so CrashingCleanup faults on the same guarded address as the
  // first crash.
  crashing_cleanup.argument = const_cast<int *>(BadPointer());
  std::string report;
  EXPECT_EXIT_CAPTURING(
      {
        AddCleanup(&crashing_cleanup);
        SetupFatalSignalHandlers();
        CrashOuter(BadPointer());
      },
      1, &report);
  uintptr_t bad = reinterpret_cast<uintptr_t>(BadPointer());
  // The report ends with the dump's last word at bad+60 and the clean-up's first line. The fault
  // inside the clean-up adds nothing more, and the exit status is still 1.
  const std::string tail = "\t" + Hex16(bad + 60) + ": (unreadable)\nclean-up crashing\n";
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
  // Equal first and last positions mean the heading appears exactly once.
  EXPECT_EQ(report.find("got signal"), report.rfind("got signal")) << report;

  // The same through a handler installed with Signal, whose signal is blocked
  // while it runs unless the report lets it in.
  EXPECT_EXIT_CAPTURING(
      {
        AddCleanup(&crashing_cleanup);
        Signal(SIGSEGV, VellFatalSignalMessage);
        CrashOuter(BadPointer());
      },
      1, &report);
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
  EXPECT_EQ(report.find("got signal"), report.rfind("got signal")) << report;

  // A fault while the heading itself is printed: nothing gets out.
  const char *unreadable_version = guard_;
  EXPECT_FATAL(
      {
        ProgramVersionString = unreadable_version;
        SetupFatalSignalHandlers();
        CrashOuter(BadPointer());
      },
      "");
}

TEST(CrashReportBusError, ReportsTheHostNumber) {
  TempDir dir;
  std::string empty = dir.Write("empty", "");
  std::string report;
  EXPECT_EXIT_CAPTURING(
      {
        ProgramProductName = "Zelkor";
        ProgramVersionString = "4.2";
        SetupFatalSignalHandlers();
        int fd = open(empty.c_str(), O_RDONLY);
        // Mapped beyond the end of the file: touching it raises a bus error.
        void *mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) exit(2);
        sink = *static_cast<volatile char *>(mapped);
      },
      1, &report);
  // Only the heading line is compared; it must carry the host's SIGBUS number.
  EXPECT_EQ(report.substr(0, report.find('\n') + 1),
            SignalHeading("Zelkor 4.2", SIGBUS, "SIGBUS", "Bus Error"));
}

class ChainPrinting : public GuardedMemory {};

// The register's name, " = ", the value in hex, then whatever the printer shows about the memory
// it points to.
std::string NamedValue(int index, uintptr_t value, const std::string &shown = "") {
  return std::string(VellGlobalRegNames[index]) + " = " + Hex(value) + shown;
}

TEST_F(ChainPrinting, NamedValuesShowReadableWordsAndTexts) {
  alignas(8) static char abc[32] = "abc";
  alignas(8) static char thirty[40] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  alignas(8) static char unprintable[32] = "a\001";
  char *near_end = guard_ - 4;
  memcpy(near_end, "abc", 4);
  // Cases by index: 0 shows nothing extra. An aligned readable text shows its word in brackets and
  // the quoted text. A 30-character text is cut to 25 characters followed by "...". An unaligned
  // address shows only the text. A non-printable text shows only the word. guard_ shows nothing.
  // near_end shows nothing, because a full word there would cross into the guard page. The start
  // of the zeroed page shows [0x0] "".
  const uintptr_t globals[VELL_GLOBAL_REGS] = {
      0,
      reinterpret_cast<uintptr_t>(abc),
      reinterpret_cast<uintptr_t>(thirty),
      reinterpret_cast<uintptr_t>(abc + 1),
      reinterpret_cast<uintptr_t>(unprintable),
      reinterpret_cast<uintptr_t>(guard_),
      reinterpret_cast<uintptr_t>(near_end),
      reinterpret_cast<uintptr_t>(readable_ + 64),
  };
  uintptr_t word_abc, word_thirty, word_unprintable;
  memcpy(&word_abc, abc, sizeof word_abc);
  memcpy(&word_thirty, thirty, sizeof word_thirty);
  memcpy(&word_unprintable, unprintable, sizeof word_unprintable);
  const uintptr_t pcs[] = {0x1234, 0x5678, 0x9abc};
  const std::string expected =
      "Globals: " + NamedValue(0, globals[0]) + ", " +
      NamedValue(1, globals[1], " [" + Hex(word_abc) + "] \"abc\"") + ", " +
      NamedValue(2, globals[2], " [" + Hex(word_thirty) + "] \"ABCDEFGHIJKLMNOPQRSTUVWXY\"...") +
      ", " + NamedValue(3, globals[3], " \"bc\"") + ", \n\t" +
      NamedValue(4, globals[4], " [" + Hex(word_unprintable) + "]") + ", " +
      NamedValue(5, globals[5]) + ", " + NamedValue(6, globals[6]) + ", " +
      NamedValue(7, globals[7], " [0x0] \"\"") + "\n #0  pc=0x1234;\n #1  pc=0x5678;\n";
  // A count of 2 prints only the first two of the three program counters. With no frames there are
  // no frame-word lines.
  EXPECT_STDERR(PrintStackChain(globals, pcs, nullptr, 2), expected);
}

// A frame's line group as the printer lays it out, with `shown(i)` after each
// word's name.
std::string FrameLines(const std::function<std::string(int)> &shown) {
  std::string lines = "\t(";
  for (int i = 0; i < VELL_FRAME_WORDS; i++) {
    if (i > 0) lines += i % 4 == 0 ? ", \n\t" : ", ";
    lines += VellFrameWordNames[i] + shown(i);
  }
  return lines + ")\n";
}

TEST_F(ChainPrinting, FrameWordsAndStops) {
  alignas(8) static char abc[32] = "abc";
  static uintptr_t block[64];
  // The frame points into the middle of a static block, which holds the words written through
  // FrameWordAddress.
  uintptr_t frame = reinterpret_cast<uintptr_t>(&block[32]);
  auto value_of = [](int i) {
    return i == 5 ? reinterpret_cast<uintptr_t>(abc) : static_cast<uintptr_t>(i);
  };
  for (int i = 0; i < VELL_FRAME_WORDS; i++) {
    *reinterpret_cast<uintptr_t *>(FrameWordAddress(frame, i)) = value_of(i);
  }
  const std::string words = FrameLines([&](int i) {
    std::string shown = " = " + Hex(value_of(i));
    if (i == 5) shown += " [" + Hex(*reinterpret_cast<uintptr_t *>(abc)) + "] \"abc\"";
    return shown;
  });
  const std::string unreadable = FrameLines([](int) { return " = (unreadable)"; });
  const uintptr_t pcs[] = {0x10, 0x20, 0x30, 0x40};
  // The second frame lies inside the guard page, so its words print as "(unreadable)". The zero
  // third frame ends the chain after #1, although its program counter is not zero.
  const uintptr_t frames[] = {frame, reinterpret_cast<uintptr_t>(guard_) + 2048, 0, frame};
  EXPECT_STDERR(PrintStackChain(nullptr, pcs, frames, 4),
                " #0  pc=0x10;\n" + words + " #1  pc=0x20;\n" + unreadable);
  // A zero program counter also ends the chain, here after #0.
  const uintptr_t stop_at_zero_pc[] = {0x10, 0};
  EXPECT_STDERR(PrintStackChain(nullptr, stop_at_zero_pc, frames, 4), " #0  pc=0x10;\n" + words);
}

TEST_F(ChainPrinting, DumpShowsWordsCharactersAndUnreadableMemory) {
  // The start is rounded down to a multiple of 4, and so is the end. 0x103 + 9 = 0x10c gives three
  // words at 0x100, 0x104 and 0x108, all unreadable at such low addresses. 0x100 + 3 rounds down
  // to 0x100 and prints no words.
  EXPECT_STDERR(DumpMemoryContents(0x103, 9),
                "memory contents from 0x100 to 0x10c:\n"
                "\t0x0000000000000100: (unreadable)\n"
                "\t0x0000000000000104: (unreadable)\n"
                "\t0x0000000000000108: (unreadable)\n");
  EXPECT_STDERR(DumpMemoryContents(0x100, 3), "memory contents from 0x100 to 0x100:\n");

  char *bytes = guard_ - 4;
  // Non-printable bytes are shown as '.', so these four bytes appear as "A~..".
  memcpy(bytes, "A~\001\377", 4);
  uint32_t word;
  memcpy(&word, bytes, 4);
  char expected[256];
  uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
  snprintf(expected, sizeof expected,
           "memory contents from 0x%lx to 0x%lx:\n\t0x%.16lx: %.8x A~..\n"
           "\t0x%.16lx: (unreadable)\n",
           static_cast<unsigned long>(start), static_cast<unsigned long>(start + 8),
           static_cast<unsigned long>(start), word, static_cast<unsigned long>(start + 4));
  // start+1 and start+9 round down to start and start+8: one readable word, then the guard page.
  EXPECT_STDERR(DumpMemoryContents(start + 1, 8), expected);
}

[[gnu::noipa]] void PrintChainHere(int with_registers) {
  PrintCurrentStackChain(with_registers);
  sink = sink + 1;
}

[[gnu::noipa]] void Recurse(int depth) {
  if (depth == 0) {
    PrintCurrentStackChain(0);
  } else {
    Recurse(depth - 1);
  }
  sink = sink + 1;
}

TEST(CurrentChain, StartsAtTheCallerAndHoldsAtMost101Lines) {
  std::string chain;
  // Only the low byte of the flag counts: 0x100 asks for no registers.
  EXPECT_EXIT_CAPTURING(
      {
        PrintChainHere(0x100);
        exit(0);
      },
      0, &chain);
  std::vector<uintptr_t> pcs = ChainPcs(chain);
  ASSERT_GT(pcs.size(), 1u) << chain;
  // Without registers, each frame takes exactly one line.
  EXPECT_EQ(Lines(chain).size(), pcs.size()) << chain;
  // The first return address lies in PrintChainHere, so the chain starts at whoever called
  // PrintCurrentStackChain.
  EXPECT_NE(FunctionNameAt(pcs[0] - 1).find("PrintChainHere"), std::string::npos);

  EXPECT_EXIT_CAPTURING(
      {
        PrintChainHere(1);
        exit(0);
      },
      0, &chain);
  pcs = ChainPcs(chain);
  ASSERT_GT(pcs.size(), 1u) << chain;
  ExpectChainWithRegisters(Lines(chain), 0, pcs.size());
  EXPECT_NE(FunctionNameAt(pcs[0] - 1).find("PrintChainHere"), std::string::npos);

  // Recursing deeper than the capacity cuts the chain to exactly VELL_CALL_CHAIN_CAPACITY frames,
  // one line each.
  EXPECT_EXIT_CAPTURING(
      {
        Recurse(150);
        exit(0);
      },
      0, &chain);
  EXPECT_EQ(ChainPcs(chain).size(), static_cast<size_t>(VELL_CALL_CHAIN_CAPACITY));
  EXPECT_EQ(Lines(chain).size(), static_cast<size_t>(VELL_CALL_CHAIN_CAPACITY));
}

volatile uintptr_t return_address;

// Called from here, GetReturnAddress must give this function's own return address, the same one
// __builtin_return_address(0) gives.
[[gnu::noipa]] uintptr_t ReturnAddressOfThis(uintptr_t *expected) {
  *expected = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  return_address = GetReturnAddress();  // a call, not a jump into it
  return return_address;
}

TEST(Processor, ReturnAddressAndQuietExit) {
  uintptr_t expected = 0;
  EXPECT_EQ(ReturnAddressOfThis(&expected), expected);
  // ExitQuietly exits with the given code without running atexit handlers or flushing stdio
  // buffers, so stderr stays empty.
  EXPECT_EXIT(
      {
        atexit([] { fprintf(stderr, "exit handler ran\n"); });
        // A stream of its own, fully buffered, whatever stderr went through.
        FILE *buffered = fdopen(dup(2), "w");
        setvbuf(buffered, nullptr, _IOFBF, BUFSIZ);
        fprintf(buffered, "never flushed\n");
        ExitQuietly(3);
      },
      testing::ExitedWithCode(3), WholeStderr(""));
}

}  // namespace
