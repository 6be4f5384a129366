// Shared by the fuzz harnesses: running library code that may end the
// process through Quit, and the files the harnesses hand to it.
//
// The library's answer to bad input is a report and exit(1). The harnesses
// are linked with -Wl,--wrap=exit, so that such an exit inside
// RunCatchingExit comes back to the harness instead of ending the fuzzer;
// everything the interrupted call had allocated is left behind (run the
// fuzzers with -detect_leaks=0). Reports printed meanwhile are captured, so
// that a harness can tell a clear report of bad input from any other exit.
#ifndef VELL_TESTS_FUZZ_FUZZ_SUPPORT_H
#define VELL_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include "files/file_call.h"

// Runs body(argument) with standard error captured. Returns true when it
// returned, false when it called exit; `report` then holds what it printed.
bool RunCatchingExit(void (*body)(void *), void *argument, const char **report);

// Aborts, so that the fuzzer keeps the input, unless `report` is one whole
// report "Error: <text>\n" whose text starts with one of the prefixes
// (a null-ended list).
void ExpectReport(const char *report, const char *const *prefixes);

// A readable file object named `name` over an anonymous in-memory file
// holding `data`; closing the object releases it.
FileCall *MemoryFile(const uint8_t *data, size_t size, const char *name);

// Releases every mapped block still recorded, for a call cut short by exit.
void FreeStrayMappedBlocks();

#endif
