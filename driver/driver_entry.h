// Start-up pieces of the driver program: the argument-vector printer used by
// every trace, product identification by the invoked name, and the location
// of the product home.
#ifndef VELL_DRIVER_DRIVER_ENTRY_H
#define VELL_DRIVER_DRIVER_ENTRY_H

// Prints a null-terminated vector to stderr: blank-separated, or with
// VERBOSE_ARGV set one "%d: [%s]" line per element and, unless argc is -1,
// a closing "[argc=%d, printed=%d]" line.
void print_argv(int argc, char *const *argv);

// Sets proj, product_id and invoke_viewer from invoked_name; returns 0 when
// no product matches.
int IdentifyProduct(void);
// The usage message for an unknown invoked name, then exit status 1.
[[noreturn]] void PrintUsageAndExit(void);

// Finds projecthome from the self path, reconciles it with an explicit home
// and answers "-printhomedir".
void LocateProductHome(void);

#endif
