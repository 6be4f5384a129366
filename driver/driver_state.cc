/*
 * Defines the driver's shared globals with their starting values. The two options-string pointers
 * start at two separate strings kept private to this file, so other code reaches those strings
 * only through the pointers.
 */
#include "driver/driver_state.h"

const char *invoked_name = nullptr;
const VellProduct *proj = nullptr;
int product_id = 0;
char os_version[kPathBufferSize];

unsigned char is_debug = 0;
unsigned char is_verbose = 0;
unsigned char invoke_viewer = 0;
unsigned char look_for_viewfile = 0;
unsigned char is_zelkored = 1;
unsigned char is_ptraced = 0;
unsigned char is_32_bits = 0;
unsigned char is_64_bits = 0;

char preemptive_option[kPathBufferSize];
char *explicit_home = nullptr;
char *automount_prefix = nullptr;

char projecthome[kPathBufferSize];
char compiler_path[kPathBufferSize];
const char *compiler_basename = compiler_path;
char real_linker[kPathBufferSize];
char real_collector[kPathBufferSize];
char fake_linker_dir[kPathBufferSize];
char fake_collector_dir[kPathBufferSize];

namespace {
OptionsString command_options;
OptionsString build_options;
}  // namespace

OptionsString *command_options_string = &command_options;
OptionsString *build_options_string = &build_options;

const char *search_path = nullptr;
char self_path[kPathBufferSize];

int command_argc = 0;
char **command_argv = nullptr;
int compiler_position = 0;
// Starts at 1, the word after argv[0].
int tail_position = 1;

// When both flags are set, is_64_bits wins and the result is 64. When neither is set, the result
// is kNativePointerSize, for example 64 on a 64-bit host.
int PointerSize(void) {
  if (is_64_bits) return 64;
  if (is_32_bits) return 32;
  return kNativePointerSize;
}
