#include "driver/driver_command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "driver/driver_options.h"
#include "driver/driver_paths.h"
#include "driver/driver_state.h"
#include "files/archive.h"
#include "files/file_format.h"
#include "support/path_utils.h"
#include "support/safe_stdio.h"

namespace {

// A view file opens with this text and four bytes, then a big-endian 16-bit
// field that is 1 for 64-bit programs.
const unsigned char kViewFileMagic[16] = {'z', 'e', 'l', 'k', 'o',  'r',  ' ',  '-',
                                          'v', 'i', 'e', 'w', 0x0A, 0x0C, 0x00, 0x00};
const int kViewFileProbeSize = 28;

void SetPointerSize(bool is64) {
  is_64_bits = is64;
  is_32_bits = !is64;
}

// Removes argv[index] from the command line, the terminating null included.
void RemoveWord(int index) {
  memmove(&command_argv[index], &command_argv[index + 1],
          (command_argc - index) * sizeof(command_argv[0]));
  command_argc--;
}

void PointerSizePass() {
  for (int i = 1; i < command_argc; i++) {
    if (scan_bitness_option(command_argv[i])) {
      RemoveWord(i);
      return;
    }
  }
}

// Returns the compiler's index, or command_argc when there is none.
int ScanForCompiler() {
  int expected = 0;
  for (int i = 1; i < command_argc; i++) {
    const char *word = command_argv[i];
    if (word[0] == '-') {
      if (is_debug) fprintf(stderr, "found option %s with %d args to go\n", word, expected);
      expected = 0;
      if (match_option(word, "-count-function-calls") != nullptr) {
        expected = 3;
      } else if (match_option(word, "-record-argv") != nullptr) {
        expected = 4;
      }
      if (expected > 0 && is_debug) {
        fprintf(stderr, "starting unix style option %s expecting %d args\n", word, expected);
      }
      continue;
    }
    if (expected == 0) return i;
    if (looks_like_compiler(word)) {
      if (is_debug) {
        fprintf(stderr, "considering arg %s to be a compiler despite %d expected\n", word,
                expected);
      }
      return i;
    }
    if (is_debug) fprintf(stderr, "skipping arg %s of %d expected\n", word, expected);
    expected--;
  }
  return command_argc;
}

// Hands the words before the compiler to the option handler, up to the first
// preemptive option; the words after that option are handed on from there.
void HandleWordsBeforeCompiler() {
  tail_position = compiler_position;
  for (int i = 1; i < compiler_position; i++) {
    if (handle_driver_option(command_options_string, command_argv[i])) {
      tail_position = i + 1;
      return;
    }
  }
}

// Without a flag, a bare link takes the size of its first input that tells;
// anything else is left to the host's native size (PointerSize).
void DecidePointerSize() {
  if (is_64_bits || is_32_bits) return;
  if (compiler_position < command_argc &&
      strcmp(Basename(command_argv[compiler_position]), "ld") == 0) {
    probe_link_inputs(&command_argv[compiler_position + 1]);
  }
}

// Whether a word of the command line may be probed: not an option, readable,
// and a regular file (a FIFO or a terminal would block the probe, and a pipe
// would lose to it the data the compiler is to read).
bool IsProbedWord(const char *word, struct stat *status) {
  if (word[0] == '-' || word[0] == '+') return false;
  if (access(word, R_OK) != 0) return false;
  return stat(word, status) == 0 && S_ISREG(status->st_mode);
}

// Files of 4 GiB or more are beyond the file objects; their first bytes are
// read directly, since the probes need no more than those.
bool IsBeyondFileObjects(const struct stat &status) {
  return status.st_size > UINT32_MAX;
}

size_t ReadHead(const char *word, unsigned char *head, size_t size) {
  int fd = open(word, O_RDONLY | O_NOCTTY);
  if (fd < 0) return 0;
  ssize_t got = read(fd, head, size);
  close(fd);
  return got < 0 ? 0 : static_cast<size_t>(got);
}

int ElfHeadPtrSize(const unsigned char *head, size_t length) {
  if (length < 5 || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return 0;
  return head[4] == 2 ? 64 : 32;
}

int ViewHeadPtrSize(const unsigned char *head, size_t length) {
  if (length < kViewFileProbeSize) return 0;
  if (memcmp(head, kViewFileMagic, sizeof kViewFileMagic) != 0) return 0;
  return ((head[16] << 8) | head[17]) == 1 ? 64 : 32;
}

// The probe only guesses a pointer size: an archive the reader would refuse
// is skipped without a word, like a file that does not open, and the linker
// gives its own diagnostic later.
int FirstArchiveMemberPtrSize(FileCall *file) {
  unsigned char ident[5];
  return ElfHeadPtrSize(ident, ArchiveFileFirstMemberHead(file, ident, sizeof ident));
}

}  // namespace

int scan_bitness_option(const char *word) {
  const char *value;
  if (match_option(word, "-ptr32") != nullptr) {
    is_32_bits = 1;
    return 1;
  }
  if (match_option(word, "-ptr64") != nullptr) {
    is_64_bits = 1;
    return 1;
  }
  if ((value = match_option(word, "-xarch")) != nullptr) {
    if (match_option(value, "v9") != nullptr || match_option(value, "v9a") != nullptr) {
      SetPointerSize(true);
      return 0;
    }
    if (match_option(value, "v8") != nullptr || match_option(value, "v8+") != nullptr) {
      SetPointerSize(false);
      return 0;
    }
  }
  if (match_option(word, "-fast") != nullptr || match_option(word, "-xtarget") != nullptr ||
      match_option(word, "-xcg92") != nullptr) {
    SetPointerSize(false);
    return 0;
  }
  // The host compilers' own flags, in the one spelling they read.
  if (strcmp(word, "-m64") == 0 || strcmp(word, "-m32") == 0) {
    SetPointerSize(word[2] == '6');
    return 0;
  }
  if ((value = match_option(word, "-view")) != nullptr) {
    if (*value != '\0') {
      fprintf(stderr, "%s: Invalid option syntax: \"%s\"\n", invoked_name, word);
      exit(1);
    }
    invoke_viewer = 1;
    look_for_viewfile = 1;
    Strcpyn(preemptive_option, word, kPathBufferSize);
    return 1;
  }
  return 0;
}

int looks_like_compiler(const char *word) {
  if (word[0] == '\0' || strpbrk(word, " \t\n") != nullptr) return 0;
  const char *base = strrchr(word, '/');
  base = base != nullptr ? base + 1 : word;
  for (const char *part : {"cc", "CC", "ld", "zelkor", "drumbalt", "tessvin"}) {
    if (strstr(base, part) != nullptr) return 1;
  }
  return 0;
}

int ObjOrExecPtrSize(FileCall *file) {
  unsigned char ident[5];
  return ElfHeadPtrSize(ident, FreadCheck(ident, 1, sizeof ident, file));
}

int ViewFilePtrSize(FileCall *file) {
  unsigned char header[kViewFileProbeSize];
  return FreadCheck(header, sizeof header, 1, file) < 1 ? 0
                                                        : ViewHeadPtrSize(header, sizeof header);
}

namespace {

int LinkInputPtrSize(const char *word) {
  struct stat status;
  if (!IsProbedWord(word, &status)) return 0;
  if (IsBeyondFileObjects(status)) {
    unsigned char head[5];
    return ElfHeadPtrSize(head, ReadHead(word, head, sizeof head));
  }
  FileCall *file = OpenFileCheck(word, "r");
  if (file == nullptr) return 0;
  int size = ObjOrExecPtrSize(file);
  if (size == 0 && FileFormat(file) == FILE_FORMAT_ARCHIVE) size = FirstArchiveMemberPtrSize(file);
  file_call_fclose(file);
  return size;
}

// An executable that is no view file may be the program itself: the memory
// checker's viewer then takes the program's own size.
bool MayBeProgram(const char *word) {
  return product_id == 0 && access(word, X_OK) == 0;
}

int ViewInputPtrSize(const char *word) {
  struct stat status;
  if (!IsProbedWord(word, &status)) return 0;
  if (IsBeyondFileObjects(status)) {
    unsigned char head[kViewFileProbeSize];
    size_t length = ReadHead(word, head, sizeof head);
    int size = ViewHeadPtrSize(head, length);
    return size == 0 && MayBeProgram(word) ? ElfHeadPtrSize(head, length) : size;
  }
  FileCall *file = OpenFileCheck(word, "r");
  if (file == nullptr) return 0;
  int size = ViewFilePtrSize(file);
  if (size == 0 && MayBeProgram(word)) {
    file_call_fseek(file, 0, SEEK_SET);
    size = ObjOrExecPtrSize(file);
  }
  file_call_fclose(file);
  return size;
}

}  // namespace

void probe_link_inputs(char *const *words) {
  int size = 0;
  for (; size == 0 && *words != nullptr; words++) size = LinkInputPtrSize(*words);
  if (size != 0) SetPointerSize(size == 64);
}

void probe_view_files(char *const *words) {
  int size = 0;
  for (; size == 0 && *words != nullptr; words++) size = ViewInputPtrSize(*words);
  // No size leaves the flags as they are: the native size unless a flag said
  // otherwise.
  if (size == 64) {
    is_64_bits = 1;
  } else if (size == 32) {
    is_32_bits = 1;
  }
}

void AnalyseCommandLine(void) {
  PointerSizePass();
  if (preemptive_option[0] != '\0' || look_for_viewfile) {
    tail_position = 1;
    compiler_position = command_argc;
    probe_view_files(&command_argv[1]);
    return;
  }
  compiler_position = ScanForCompiler();
  HandleWordsBeforeCompiler();
  DecidePointerSize();
}

void LookUpCompiler(void) {
  if (preemptive_option[0] != '\0' || invoke_viewer || compiler_position >= command_argc) return;
  const char *word = command_argv[compiler_position];
  const char *found = LocateProgram(word, search_path, "compiler");
  if (found == nullptr) {
    fprintf(stderr, "%s error.  Compiler \"%s\" is not on search path.\n", invoked_name, word);
    exit(1);
  }
  Strcpyn(compiler_path, found, kPathBufferSize);
  const char *slash = strrchr(word, '/');
  compiler_basename = slash != nullptr ? slash + 1 : word;
}
