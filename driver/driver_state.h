// The whole state of the driver program in one place: the plain globals that
// the start-up, the option handler, the command-line analysis, the home
// location and the hand-off read and write. They start zero, except
// is_zelkored, which starts set. Character arrays hold NUL-terminated
// strings, cut silently at their capacity.
#ifndef VELL_DRIVER_DRIVER_STATE_H
#define VELL_DRIVER_DRIVER_STATE_H

#include "support/product_table.h"

#include <stdint.h>

enum { kPathBufferSize = 1024 };

// An options string: a complete environment assignment, the variable's name,
// "=" and blank-separated items. It grows to measure (OptionsStringAppend), so
// no item is ever cut; `text` is null until the first append.
struct OptionsString {
  char *text;
  uint32_t length;
  uint32_t capacity;
};

// Identity: the invoked name (argv[0] after its last "/"), the matched product.
extern const char *invoked_name;
extern const VellProduct *proj;
extern int product_id;
extern char os_version[kPathBufferSize];

// Switches set at start-up, by the option handler and by the analysis.
extern unsigned char is_debug;
extern unsigned char is_verbose;
extern unsigned char invoke_viewer;
extern unsigned char look_for_viewfile;
extern unsigned char is_zelkored;
extern unsigned char is_ptraced;
extern unsigned char is_32_bits;
extern unsigned char is_64_bits;

// The preemptive option last seen, verbatim; empty when none.
extern char preemptive_option[kPathBufferSize];
// First explicit home and first automount prefix; owned copies, or null.
extern char *explicit_home;
extern char *automount_prefix;

extern char projecthome[kPathBufferSize];
extern char compiler_path[kPathBufferSize];
// The compiler word after its last "/"; reads as empty until a lookup.
extern const char *compiler_basename;
extern char real_linker[kPathBufferSize];
extern char real_collector[kPathBufferSize];  // stays empty
extern char fake_linker_dir[kPathBufferSize];
extern char fake_collector_dir[kPathBufferSize];  // stays empty

// The two options strings. For a product without separate build and command
// variables both point at one string.
extern OptionsString *command_options_string;
extern OptionsString *build_options_string;

// The search list read once at start-up (null when PATH is unset) and the
// driver's own program file found on it (empty when not found).
extern const char *search_path;
extern char self_path[kPathBufferSize];

// The command line after the pointer-size flag is removed, the compiler word's
// index (argc when there is none) and where the handed-on words start.
extern int command_argc;
extern char **command_argv;
extern int compiler_position;
extern int tail_position;

// The host's own pointer size, which every decision falls back to.
constexpr int kNativePointerSize = sizeof(void *) * 8;

// 64 when is_64_bits is set, else 32 when is_32_bits is set, else the native
// size.
int PointerSize(void);

#endif
