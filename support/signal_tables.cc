// Names and descriptions of the host's signals, indexed by the host's own
// numbers. Signals the family has always named keep their names and texts;
// host signals it never knew get their host name and a text of ours; numbers
// without a signal read "SIG#n" / "unknown signal n".
#include <signal.h>

#include "support/fatal_signals.h"

// The macro stringizes its argument, so UNKNOWN(32) becomes "SIG#" "32" and then the literal
// "SIG#32". It must be given a literal number, not an expression.
#define UNKNOWN(n) "SIG#" #n
#define UNKNOWN_TEXT(n) "unknown signal " #n

// Both tables are indexed by the host's signal numbers. These four sampled numbers stop the build
// on a host numbered otherwise, where the tables would give the wrong names.
static_assert(SIGBUS == 7 && SIGUSR1 == 10 && SIGSTKFLT == 16 && SIGSYS == 31,
              "the tables follow the Linux numbering");

// Has 51 entries for the numbers 0 to 50, and entry 0 also serves every number outside that range.
// Numbers 32 and 33 get "SIG#32" and "SIG#33". Index 34 is named "SIGRTMIN" and each later index
// by its offset from it, up to "SIGRTMIN+16" at 50.
const char *const signame[51] = {
    "SIGUNK",      "SIGHUP",      "SIGINT",      "SIGQUIT",     "SIGILL",      "SIGTRAP",
    "SIGABRT",     "SIGBUS",      "SIGFPE",      "SIGKILL",     "SIGUSR1",     "SIGSEGV",
    "SIGUSR2",     "SIGPIPE",     "SIGALRM",     "SIGTERM",     "SIGSTKFLT",   "SIGCHLD",
    "SIGCONT",     "SIGSTOP",     "SIGTSTP",     "SIGTTIN",     "SIGTTOU",     "SIGURG",
    "SIGXCPU",     "SIGXFSZ",     "SIGVTALRM",   "SIGPROF",     "SIGWINCH",    "SIGPOLL",
    "SIGPWR",      "SIGSYS",      UNKNOWN(32),   UNKNOWN(33),   "SIGRTMIN",    "SIGRTMIN+1",
    "SIGRTMIN+2",  "SIGRTMIN+3",  "SIGRTMIN+4",  "SIGRTMIN+5",  "SIGRTMIN+6",  "SIGRTMIN+7",
    "SIGRTMIN+8",  "SIGRTMIN+9",  "SIGRTMIN+10", "SIGRTMIN+11", "SIGRTMIN+12", "SIGRTMIN+13",
    "SIGRTMIN+14", "SIGRTMIN+15", "SIGRTMIN+16",
};

// Runs parallel to signame, index for index, so any entry added, removed or moved in one must be
// mirrored in the other.
const char *const sys_siglist[51] = {
    "UNKNOWN SIGNAL",
    "Hangup",
    "Interrupt",
    "Quit",
    "Illegal Instruction",
    "Trace/Breakpoint Trap",
    "Abort",
    "Bus Error",
    "Arithmetic Exception",
    "Killed",
    "User Signal 1",
    "Segmentation Fault",
    "User Signal 2",
    "Broken Pipe",
    "Alarm Clock",
    "Terminated",
    "Coprocessor Stack Fault",
    "Child Status Changed",
    "Continued",
    "Stopped (signal)",
    "Stopped (user)",
    "Stopped (tty input)",
    "Stopped (tty output)",
    "Urgent Socket Condition",
    "Cpu Limit Exceeded",
    "File Size Limit Exceeded",
    "Virtual Timer Expired",
    "Profiling Timer Expired",
    "Window Size Change",
    "Pollable Event",
    "Power-Fail/Restart",
    "Bad System Call",
    UNKNOWN_TEXT(32),
    UNKNOWN_TEXT(33),
    "First Realtime Signal",
    "Second Realtime Signal",
    "Third Realtime Signal",
    "Fourth Realtime Signal",
    "Fifth Realtime Signal",
    "Sixth Realtime Signal",
    "Seventh Realtime Signal",
    "Eighth Realtime Signal",
    "Ninth Realtime Signal",
    "Tenth Realtime Signal",
    "Eleventh Realtime Signal",
    "Twelfth Realtime Signal",
    "Thirteenth Realtime Signal",
    "Fourteenth Realtime Signal",
    "Fifteenth Realtime Signal",
    "Sixteenth Realtime Signal",
    "Seventeenth Realtime Signal",
};

// A negative number or one above 50 falls back to index 0. SignalName(11) gives "SIGSEGV", while
// SignalName(64) and SignalName(-1) both give "SIGUNK".
const char *SignalName(int number) {
  return signame[number >= 0 && number <= 50 ? number : 0];
}

// Uses the same 0 to 50 bound as SignalName. Out of range it gives entry 0, "UNKNOWN SIGNAL".
const char *SignalDescription(int number) {
  return sys_siglist[number >= 0 && number <= 50 ? number : 0];
}
