// Command-line analysis: the pointer-size pass, the compiler scan, the
// pointer-size decision with its probes of link inputs and view files, and
// the compiler lookup on the search list.
#ifndef VELL_DRIVER_DRIVER_COMMAND_LINE_H
#define VELL_DRIVER_DRIVER_COMMAND_LINE_H

#include "files/file_call.h"

// 1 when the word is "-ptr32", "-ptr64" or "-view" and leaves the command
// line. The compilers' size flags ("-xarch=v9", "-m64", "-m32", ...) set and
// clear the size flags and stay.
int scan_bitness_option(const char *word);
int looks_like_compiler(const char *word);
// Probe the words of a null-terminated list for a pointer size.
void probe_link_inputs(char *const *words);
void probe_view_files(char *const *words);
// 32, 64, or 0 when the bytes at the file's position say nothing.
int ObjOrExecPtrSize(FileCall *file);
int ViewFilePtrSize(FileCall *file);

// Runs the analysis over command_argc/command_argv: removes the first
// pointer-size flag, then probes view files or scans for the compiler, hands
// the words before it to the option handler and settles the pointer size. A
// compiler word whose base name is "ld" is a bare link. Where nothing decides,
// both flags stay clear and PointerSize gives the host's native size.
void AnalyseCommandLine(void);
// Looks the compiler word up on the search list, or ends the run.
void LookUpCompiler(void);

#endif
