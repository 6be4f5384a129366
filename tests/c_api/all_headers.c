/* Compiled as strict C11 (with POSIX): every public header must be usable
 * from C. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files/archive.h"
#include "files/file_call.h"
#include "files/file_format.h"
#include "options/option_parse.h"
#include "options/option_table.h"
#include "pftable/pf_library.h"
#include "pftable/pftable.h"
#include "reports/reports.h"
#include "reports/stderr_routing.h"
#include "standins/pf_standin.h"
#include "support/array.h"
#include "support/cleanup.h"
#include "support/fatal_signals.h"
#include "support/fork_exec.h"
#include "support/instrumentation.h"
#include "support/linker_call.h"
#include "support/memory.h"
#include "support/memory_probe.h"
#include "support/path_utils.h"
#include "support/processor.h"
#include "support/product_home_dirs.h"
#include "support/product_table.h"
#include "support/safe_stdio.h"

/* Counts the failed checks; main's exit status is nonzero when this is not 0. */
static int failures;

/* Increments the int that argument points to and returns the new count, so the first call returns
   1. */
static int count_call(int at_exit, void *argument) {
  (void)at_exit;
  return ++*(int *)argument;
}

/* Claims every token it is offered. The check after ParseOptionsStringClaiming expects a claimed
   "-fds=5" not to be marked explicit. */
static int ClaimEveryToken(const char *token, void *context) {
  (void)token;
  (void)context;
  return 1;
}

/* Records a failure and goes on, so every later check still runs and is reported. */
static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "c_api: %s failed\n", what);
    failures++;
  }
}

/* Copies a one-member archive through the writer, then clones it and throws
 * the clone away. */
static void check_archive_writing(void) {
  /* mkdtemp rewrites the XXXXXX in place, so the name has to be a writable array. The paths built
     from it are at most 22 + 9 = 31 characters, which fits in 64. */
  char directory[] = "/tmp/vell-c-api-XXXXXX";
  if (mkdtemp(directory) == NULL) {
    check(0, "mkdtemp");
    return;
  }
  char source_path[64], path[64];
  snprintf(source_path, sizeof source_path, "%s/source.a", directory);
  snprintf(path, sizeof path, "%s/lib.a", directory);
  FILE *out = fopen(source_path, "w");
  /* Writes an 8-byte magic, one 60-byte header for member "m.o" of size 1, the data "x", and a
     "\n" pad to an even length. */
  fputs("!<arch>\nm.o/            0           0     0     644     1         `\nx\n", out);
  fclose(out);
  PutOption(OPTION_RANLIB_NAME, (OptionWord) "true");
  FileCall *source_file = OpenFile(source_path, "r");
  ArchiveFile *source = ArchiveFileOpen(source_file);
  ArchiveMember *member = ArchiveFileFirstMember(source);
  ArchiveFile *written = ArchiveFileCreate(path);
  /* The clone is made with the source member's size, then the bytes are copied into its file, and
     only then is the member finished. */
  ArchiveMember *copy = ArchiveFileCloneMember(written, member, member->size);
  CopyFileCallBytes(member->file, copy->file, member->size);
  ArchiveFileFinishMember(written, copy);
  ArchiveFileFinish(written);
  FileCall *result = OpenFile(path, "r");
  /* A copy of the one member gives 8 bytes of magic, 60 of header and 1 of data plus 1 of padding,
     which is 70 bytes. */
  check(file_call_file_size(result) == 8 + 60 + 2, "ArchiveFileFinish");
  file_call_fclose(result);
  /* The unlink and rmdir check below passes only if lib.a is still there after the abort and
     nothing else is left in the directory. */
  ArchiveFile *clone = ArchiveFileClone(path, source);
  ArchiveFileCopyMembers(clone, source);
  ArchiveFileCloneMember(clone, member, member->size);
  ArchiveFileAbort(clone);
  ArchiveFileFree(source);
  file_call_fclose(source_file);
  check(unlink(path) == 0 && unlink(source_path) == 0 && rmdir(directory) == 0, "ArchiveFileAbort");
  /* Resets the ranlib option so that later code sees the defaults. */
  ClearOptions();
}

int main(void) {
  char buffer[8];
  /* With a size of 8, at most 7 characters are copied before the terminator, giving "abcdefg". */
  Strcpyn(buffer, "abcdefghij", (int)sizeof buffer);
  check(strcmp(buffer, "abcdefg") == 0, "Strcpyn");

  FILE *out = Fopen("/dev/null", "w");
  Fwrite(buffer, sizeof buffer, out);
  Fseek(out, 0, SEEK_SET);
  Fclose(out);
  FILE *in = Fopen("/dev/null", "r");
  /* /dev/null reads as end of file at once, so both reads return 0 and leave buffer holding
     "abcdefg". */
  check(FreadNullOk(buffer, sizeof buffer, in) == 0 && Fread(buffer, 0, in) == 0, "FreadNullOk");
  Fclose(in);
  VELL_ASSERT("c_api", in != NULL);

  char *copy = Strdup("x");
  check(strcmp(copy, "x") == 0, "Strdup");
  Free(copy);

  Array *array = ArrayMake();
  ArrayPushEnd(array, buffer);
  check(ArrayMember(array, buffer), "ArrayMember");
  ArrayFree(array);

  check(zelkor_is_running() == 0, "zelkor_is_running");
  check(DebugLevel == 0, "DebugLevel");
  Verbose("not printed at level 0");
  /* 26 is the default, since no option has been set yet. */
  check(GetUIntOption(OPTION_FDS) == 26, "GetUIntOption");
  /* The quotes keep "a b" as a single value with its space. */
  ParseOptionsString("-chain-length=7 -log-file='a b'");
  check(GetUIntOption(OPTION_CHAIN_LENGTH) == 7 &&
            strcmp(GetStringOption(OPTION_LOG_FILE), "a b") == 0,
        "ParseOptionsString");
  check(ParseLiteralOption("fds=4") == 1 && GetUIntOption(OPTION_FDS) == 4, "ParseLiteralOption");
  /* Differs in case and in '_' against '-', and carries "=6", yet it is still expected to match
     under OPTION_MATCH_LOOSE. */
  check(MatchOptionName("Chain_Length=6", "CHAIN_LENGTH", OPTION_MATCH_LOOSE) == 1,
        "MatchOptionName");
  check(GetOptionsEnvironString("VELL_C_API_UNSET_OPTIONS") == NULL, "GetOptionsEnvironString");
  ClearOptions();
  /* Expects the explicit mark set by ParseOptionsString above to be cleared. */
  check(IsOptionExplicit(OPTION_CHAIN_LENGTH) == 0, "ClearOptions");
  char token[16];
  /* The quoted token is returned without its quotes, and "a b" fits easily in 16 bytes. */
  check(NextOptionToken(" 'a b' c", token) != NULL && strcmp(token, "a b") == 0, "NextOptionToken");
  ParseOptionsStringClaiming("-fds=5", ClaimEveryToken, NULL);
  check(IsOptionExplicit(OPTION_FDS) == 0, "ParseOptionsStringClaiming");

  check(strcmp(Basename("a/b"), "b") == 0, "Basename");
  check(strcmp(ResolveDotDot("/a/./b"), "/a/b") == 0, "ResolveDotDot");
  check(strcmp(ProductHomeEngineDir(64), "nld64") == 0, "ProductHomeEngineDir");
  check(strcmp(vell_products[3].display_name, "Brastel") == 0, "vell_products");
  check(VellProductByName("grelmot") == 4, "VellProductByName");
  check(strcmp(VellProductHomeOption(2), "-drumbalt-home") == 0, "VellProductHomeOption");
  /* The 0 ends the argument list. */
  check(*ForkExecVa("true", 0) == 0, "ForkExecVa");
  setenv("VELL_HOME", "", 1);
  setenv("VELL_LINKER", "false", 1);
  char linker_word[] = "ld";
  char *linker_line[] = {linker_word, NULL};
  check(CallLinker(0, 1, linker_line) == 1, "CallLinker");

  int calls = 0;
  Cleanup cleanup = {count_call, &calls};
  check(ExecuteCleanup(&cleanup) == 1 && IsAsyncCleanup() == 0, "ExecuteCleanup");

  check(strcmp(SignalName(SIGSEGV), "SIGSEGV") == 0, "SignalName");
  check(GetReturnAddress() != 0, "GetReturnAddress");
  char first;
  /* Reads back the first byte of buffer, which still holds 'a' from Strcpyn. */
  check(ReadMemorySafely((uintptr_t)buffer, &first, 1) == 1 && first == 'a', "ReadMemorySafely");

  check(SetPCPrintfFiltering(1) == 0, "SetPCPrintfFiltering");
  check(strcmp(EnvironmentVariableClear("X"), "  (csh) unsetenv X\n  (ksh) unset X") == 0,
        "EnvironmentVariableClear");

  FileCall *file = OpenFileCheck("/nonexistent/vell", "r");
  check(file == NULL, "OpenFileCheck");
  file = OpenFile("/dev/null", "r");
  check(FileFormat(file) == FILE_FORMAT_OTHER, "FileFormat");
  check(ArchiveFileOpen(file) == NULL, "ArchiveFileOpen");
  /* /dev/null has no bytes, so no member head can be read from it. */
  check(ArchiveFileFirstMemberHead(file, buffer, 1) == 0, "ArchiveFileFirstMemberHead");
  file_call_fclose(file);
  check_archive_writing();

  /* Each line gives a name, a type, a mode and a value. Dropping the terminating NUL from sizeof
     gives the exact text length. */
  const char par[] = "n,i,h,3,,,\ns,s,h,x,,,\n";
  PfStandinFile *parameters = pf_standin_parse("c_api.par", par, sizeof par - 1);
  int n = 0;
  char *s = NULL;
  /* The entry with a NULL name ends the table. */
  PfParameter table[] = {{"n", PF_TYPE_INTEGER, &n}, {"s", PF_TYPE_STRING, &s}, {NULL, 0, NULL}};
  check(pf_get_parameters(parameters, table) == 0 && n == 3 && strcmp(s, "x") == 0,
        "pf_get_parameters");
  free(s);
  s = _pf_create_string("y");
  check(s != NULL && strcmp(s, "y") == 0, "_pf_create_string");
  free(s);
  pf_standin_close(parameters);

  if (failures == 0) printf("c_api: all headers usable from C\n");
  return failures != 0;
}
