/* Reports to the user and the output channel they share.
 *
 * Every module reports through these printf-style functions. A report is laid
 * out as: the program prefix ("<ProgramMessagePrefix><tag>: ", where the tag
 * is " [Zelkor'd]" in an instrumented program), a "While processing file %s:"
 * header once per change of CurrentFilename, the severity word, the text and
 * a newline. All output goes to the C library's stderr stream.
 *
 * Quit, QuitBugReport and InternalError never return (InternalError returns
 * only while BestEffort_DontQuitOnInternalError is set); they print the
 * "System error code: ..." line when errno is set and end the process with
 * exit(1), so exit handlers run and stdio is flushed. The other reports
 * return. Error/ErrorBugReport/Warn/Note are silenced while
 * SuppressPrintingOfErrorsAndWarnings is exactly 1; the four verbose reports
 * print only at DebugLevel 1 to 4. When the environment variable
 * VELL_WHERE_AM_I is set, non-verbose reports also print the call chain.
 *
 * Any format may be null: then only the prefix (and header) is printed.
 * The identity globals are set by each program; the library never frees them. */
#ifndef VELL_REPORTS_REPORTS_H
#define VELL_REPORTS_REPORTS_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

extern const char *ProgramMessagePrefix;
extern const char *ProgramProductName;
extern const char *ProgramVersionString;
extern const char *ProgramFilename;
extern const char *ProgramDriverName;
extern const char *CurrentFilename;
extern const char *CurrentShortFilename;
extern const char *SupportAddress;
extern int32_t DebugLevel;
extern int32_t ErrorsGenerated;
extern int32_t WarningsGenerated;
extern unsigned char SuppressPrintingOfErrorsAndWarnings;
extern unsigned char BestEffort_DontQuitOnInternalError;

/* Output channel: everything goes to stderr. */
int Printf(const char *format, ...) VELL_PRINTF(1, 2);
int PrintfVa(const char *format, va_list args) VELL_PRINTF(1, 0);
int Flushf(void);
/* Hook called with each report's format before it is printed; does nothing. */
void FilterDiagnostics(const char *format);

void Quit(const char *format, ...) VELL_PRINTF(1, 2) VELL_NORETURN;
void QuitBugReport(const char *format, ...) VELL_PRINTF(1, 2) VELL_NORETURN;
void InternalError(const char *format, ...) VELL_PRINTF(1, 2);
void Error(const char *format, ...) VELL_PRINTF(1, 2);
void ErrorBugReport(const char *format, ...) VELL_PRINTF(1, 2);
void Warn(const char *format, ...) VELL_PRINTF(1, 2);
void Note(const char *format, ...) VELL_PRINTF(1, 2);
void Verbose(const char *format, ...) VELL_PRINTF(1, 2);
void VerboseNoFilename(const char *format, ...) VELL_PRINTF(1, 2);
void Verify(const char *format, ...) VELL_PRINTF(1, 2);
void Diagnostic(const char *format, ...) VELL_PRINTF(1, 2);
void Debug(const char *format, ...) VELL_PRINTF(1, 2);

/* The bug-report trailer, printed to stderr at most once per process. */
void BugReport(void);
/* The summary trailer, printed to the given stream at most once per process. */
void QSummaryBugReport(FILE *stream);
/* "<text>: <strerror(errno)>" (or just the error text for a null text) when
 * errno is positive; no prefix; errno is left as it was. */
void Perror(const char *text);
/* Turns a file writer's failure code (1, 2, 4, 8, 16 or 32) into a warning;
 * any other code does nothing. */
void WarnWriteFileFailed(int code, const char *kind, const char *name);
/* Failed-assertion hook: reports through Error, prints the call chain, exit(1). */
void __eprintf(const char *format, const char *a, unsigned b, const char *c) VELL_NORETURN;

/* The library's assertions: when `condition` is false, reports
 * "<module>:<line>: failed assertion `<condition>'" through __eprintf, which
 * ends the process. They guard against programming errors, not bad input. */
#define VELL_ASSERT(module, condition) \
  ((condition)                         \
       ? (void)0                       \
       : __eprintf("%s:%u: failed assertion `%s'", (module), (unsigned)__LINE__, #condition))

VELL_END_DECLS

#endif
