// Reports and the output channel. One layout for every severity: the table of
// ReportKind rows below says what each report function adds to it.
#include "reports/reports.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "support/fatal_signals.h"
#include "support/instrumentation.h"

const char *ProgramMessagePrefix = nullptr;
const char *ProgramProductName = nullptr;
const char *ProgramVersionString = nullptr;
const char *ProgramFilename = nullptr;
const char *ProgramDriverName = nullptr;
const char *CurrentFilename = nullptr;
const char *CurrentShortFilename = nullptr;
const char *SupportAddress = "support@tarvenic.example";
// Thresholds used below: Verbose and VerboseNoFilename print from level 1, Verify from 2,
// Diagnostic from 3 and Debug from 4.
int32_t DebugLevel = 0;
// Report adds one to this for Error and ErrorBugReport only; Quit, QuitBugReport and InternalError
// count nothing. Warn and Note both add to WarningsGenerated.
int32_t ErrorsGenerated = 0;
int32_t WarningsGenerated = 0;
// IsSuppressed tests for exactly 1, so any other nonzero value still lets reports print.
unsigned char SuppressPrintingOfErrorsAndWarnings = 0;
// Read only by InternalError.
unsigned char BestEffort_DontQuitOnInternalError = 0;

namespace {

const char kPlatformText[] = "Solaris 2 (32-bit)";

// The file name for which the header was last printed, kept without any
// allocation: a report may be the one that says memory ran out. A name too
// long for the buffer is told apart by its length and a hash of the whole.
struct RememberedName {
  // Holds at most the first 1023 bytes of the name plus a terminator.
  char prefix[1024];
  size_t length;
  // Hashes the whole name, not just the kept prefix, so two long names sharing 1023 bytes still
  // differ.
  uint64_t hash;
};
RememberedName remembered = {{0}, 0, 0};

uint64_t HashOf(const char *text, size_t length) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < length; i++) {
    hash ^= static_cast<unsigned char>(text[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

// A stored length of 0 means nothing is remembered, so an empty file name gets its header on every
// report. For a 10-byte name, equal lengths and strncmp settle it. For a 1500-byte name, strncmp
// checks the first 1023 bytes and the hash decides.
bool IsRemembered(const char *name, size_t length) {
  if (remembered.length == 0 || remembered.length != length) return false;
  // The limit of 1023 matches the kept prefix. For a shorter name, strncmp stops at the
  // terminator.
  if (strncmp(remembered.prefix, name, sizeof remembered.prefix - 1) != 0) return false;
  return length < sizeof remembered.prefix || remembered.hash == HashOf(name, length);
}

void Remember(const char *name, size_t length) {
  // For example, a length of 2000 keeps 1023 bytes and puts the terminator at prefix[1023].
  size_t kept = length < sizeof remembered.prefix ? length : sizeof remembered.prefix - 1;
  memcpy(remembered.prefix, name, kept);
  remembered.prefix[kept] = '\0';
  remembered.length = length;
  remembered.hash = HashOf(name, length);
}

// Each trailer has its own flag: BugReport goes to stderr, QSummaryBugReport to a caller's stream.
// Each can print once.
bool bug_report_printed = false;
bool summary_bug_report_printed = false;

enum Counter { kNoCounter, kErrors, kWarnings };

// Each flag turns on one step of Report. Counter chooses which global, if any, the report
// increments.
struct ReportKind {
  const char *severity;
  bool file_header;
  bool system_error_line;
  bool where_am_i;
  Counter counter;
  bool bug_report;
};

const ReportKind kQuit = {"Error", true, true, true, kNoCounter, false};
const ReportKind kQuitBugReport = {"Error", true, true, true, kNoCounter, true};
const ReportKind kInternalError = {"Internal error", true, true, true, kNoCounter, true};
const ReportKind kError = {"Error", true, false, true, kErrors, false};
const ReportKind kErrorBugReport = {"Error", true, false, true, kErrors, true};
const ReportKind kWarn = {"Warning", true, false, true, kWarnings, false};
const ReportKind kNote = {"Note", true, false, true, kWarnings, false};
const ReportKind kVerbose = {"Note", true, false, false, kNoCounter, false};
const ReportKind kVerboseNoFilename = {"Note", false, false, false, kNoCounter, false};
const ReportKind kVerify = {"Verify", true, false, false, kNoCounter, false};
const ReportKind kDiagnostic = {"Diag", true, false, false, kNoCounter, false};
const ReportKind kDebug = {"Debug", true, false, false, kNoCounter, false};

const char *OrEmpty(const char *text) {
  return text != nullptr ? text : "";
}

// With a null CurrentFilename the remembered name is forgotten. Reports for A, then none, then A
// print A's header twice.
void PrintFileHeader() {
  if (CurrentFilename == nullptr) {
    remembered.length = 0;
    return;
  }
  size_t length = strlen(CurrentFilename);
  if (IsRemembered(CurrentFilename, length)) return;
  Remember(CurrentFilename, length);
  Printf("While processing file %s:\n", CurrentFilename);
}

// Only whether the variable is set matters, not its value.
void PrintWhereAmI() {
  if (getenv("VELL_WHERE_AM_I") == nullptr) return;
  Printf("This is happening in %s:\n", OrEmpty(ProgramMessagePrefix));
  PrintCurrentStackChain(1);
}

bool IsSuppressed() {
  return SuppressPrintingOfErrorsAndWarnings == 1;
}

// Steps common to every report; the caller decides whether it prints at all
// and what happens afterwards.
void Report(const ReportKind &kind, const char *format, va_list args) {
  // The prefix is printed even when the format is null.
  if (ProgramMessagePrefix != nullptr) {
    Printf("%s%s: ", ProgramMessagePrefix, zelkor_is_running() ? " [Zelkor'd]" : "");
  }
  if (kind.file_header) PrintFileHeader();
  // A null format skips the severity word and the text, and FilterDiagnostics is not called.
  if (format != nullptr) {
    FilterDiagnostics(format);
    Printf("%s: ", kind.severity);
    PrintfVa(format, args);
    Printf("\n");
    Flushf();
  }
  // Only the kinds that end the process print this line. Perror leaves errno unchanged.
  if (kind.system_error_line && errno != 0) Perror("System error code");
  if (kind.where_am_i) PrintWhereAmI();
  if (kind.counter == kErrors) ErrorsGenerated++;
  if (kind.counter == kWarnings) WarningsGenerated++;
  // BugReport returns at once after its first print, so later bug-report kinds add nothing.
  if (kind.bug_report) BugReport();
}

}  // namespace

// Returns vfprintf's character count, negative on an output error.
int PrintfVa(const char *format, va_list args) {
  return vfprintf(stderr, format, args);
}

int Printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int count = PrintfVa(format, args);
  va_end(args);
  return count;
}

int Flushf(void) {
  return fflush(stderr);
}

void FilterDiagnostics(const char *) {}

// This is a macro, not a function, because va_start must run inside each variadic function on its
// own last named parameter.
#define VELL_REPORT(kind, format) \
  do {                            \
    va_list args;                 \
    va_start(args, format);       \
    Report(kind, format, args);   \
    va_end(args);                 \
  } while (0)

// exit rather than _exit, so exit handlers run and stdio is flushed.
void Quit(const char *format, ...) {
  VELL_REPORT(kQuit, format);
  exit(1);
}

void QuitBugReport(const char *format, ...) {
  VELL_REPORT(kQuitBugReport, format);
  exit(1);
}

void InternalError(const char *format, ...) {
  VELL_REPORT(kInternalError, format);
  // With the flag set, InternalError returns after the full report and bug trailer.
  if (!BestEffort_DontQuitOnInternalError) exit(1);
}

void Error(const char *format, ...) {
  // The check comes before Report, so a silenced report is neither printed nor counted.
  if (IsSuppressed()) return;
  VELL_REPORT(kError, format);
}

void ErrorBugReport(const char *format, ...) {
  if (IsSuppressed()) return;
  VELL_REPORT(kErrorBugReport, format);
}

void Warn(const char *format, ...) {
  if (IsSuppressed()) return;
  VELL_REPORT(kWarn, format);
}

void Note(const char *format, ...) {
  if (IsSuppressed()) return;
  VELL_REPORT(kNote, format);
}

void Verbose(const char *format, ...) {
  // The verbose kinds never count, never print the system error line and never print the call
  // chain.
  if (DebugLevel < 1) return;
  VELL_REPORT(kVerbose, format);
}

void VerboseNoFilename(const char *format, ...) {
  if (DebugLevel < 1) return;
  VELL_REPORT(kVerboseNoFilename, format);
}

void Verify(const char *format, ...) {
  if (DebugLevel < 2) return;
  VELL_REPORT(kVerify, format);
}

void Diagnostic(const char *format, ...) {
  if (DebugLevel < 3) return;
  VELL_REPORT(kDiagnostic, format);
}

void Debug(const char *format, ...) {
  if (DebugLevel < 4) return;
  VELL_REPORT(kDebug, format);
}

void BugReport(void) {
  if (bug_report_printed) return;
  Printf("If possible, please send a bug report to %s\n", OrEmpty(SupportAddress));
  Printf("including the product name and version\n(%s %s %s),\n", OrEmpty(ProgramProductName),
         OrEmpty(ProgramVersionString), kPlatformText);
  Printf("plus your compiler name and version, operating system version,\n");
  Printf("this and any preceding error messages, and ideally a uuencoded copy\n");
  Printf("of any object or data files involved.\nThank you.\n");
  Flushf();
  // The flag is set only after the whole trailer has been printed and flushed.
  bug_report_printed = true;
}

void QSummaryBugReport(FILE *stream) {
  if (summary_bug_report_printed) return;
  fprintf(stream,
          " * If possible, please send a bug report to %s \n"
          " * including the product name and version \n"
          " * (%s %s %s),\n"
          " * plus your compiler name and version, operating system version,\n"
          " * this and any preceding error messages, and ideally a uuencoded copy\n"
          " * of any object or data files involved.\n"
          " * Thank you.\n",
          OrEmpty(SupportAddress), OrEmpty(ProgramProductName), OrEmpty(ProgramVersionString),
          kPlatformText);
  // The caller's stream is flushed here, not stderr.
  fflush(stream);
  summary_bug_report_printed = true;
}

void Perror(const char *text) {
  // errno is saved first because Printf and strerror may change it. It is restored at the end, so
  // callers see the same code afterwards.
  int code = errno;
  // Zero or a negative errno prints nothing.
  if (code <= 0) return;
  if (text != nullptr) {
    Printf("%s: %s\n", text, strerror(code));
  } else {
    Printf("%s\n", strerror(code));
  }
  errno = code;
}

void WarnWriteFileFailed(int code, const char *kind, const char *name) {
  // Only the exact values listed are matched. A combined code such as 5 falls to default and
  // prints nothing.
  switch (code) {
    case 1:
      Warn("Could not open %s %s for writing.  Cancelling.", kind, name);
      Perror("System error code");
      break;
    case 2:
      Warn("Write to %s %s: close failed; probably the file system is full.", kind, name);
      Perror("System error code");
      break;
    case 4:
      Warn("Write to %s %s failed.  Cancelling.", kind, name);
      Perror("System error code");
      break;
    case 8:
    case 16:
      // Codes 8 and 16 name only the kind, not the file name.
      Warn("Bad %s filename option; write cancelled.", kind);
      break;
    case 32:
      Warn("File %s already exists; write cancelled.", name);
      break;
    default:
      break;
  }
}

// VELL_ASSERT passes the module, the line and the condition text as a, b and c.
void __eprintf(const char *format, const char *a, unsigned b, const char *c) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // The format comes from the caller, so the format-literal warnings are off for this call only.
  // While SuppressPrintingOfErrorsAndWarnings is 1, the message is dropped, but the call chain and
  // exit still follow.
  Error(format, a, b, c);
#pragma GCC diagnostic pop
  Printf("This is happening while in:\n");
  PrintCurrentStackChain(1);
  exit(1);
}
