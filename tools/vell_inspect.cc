// vell-inspect: shows files as the driver and the family's programs see them.
//
//   vell-inspect [-s] FILE...
//
// For each file one line "file<TAB>path<TAB>code<TAB>name" with its format;
// for an archive then one line per ordinary member in archive order,
// "member<TAB>header offset<TAB>data size<TAB>member's format code<TAB>name",
// and with -s one line per symbol-table entry in table order,
// "symbol<TAB>header offset of its member<TAB>symbol name". A file that
// cannot be opened or a malformed archive gets the library's report and
// exit status 1. At start-up the options in the family's option variable
// (named by options_identifier, ZELKOROPTIONS) are applied, so that any
// option of the table can be set for this program too.
#include <stdio.h>
#include <string.h>

#include "files/archive.h"
#include "files/file_call.h"
#include "files/file_format.h"
#include "options/option_parse.h"
#include "options/option_table.h"
#include "reports/reports.h"

namespace {

void PrintUsage() {
  fprintf(stderr,
          "usage: vell-inspect [-s] FILE...\n"
          "Options of the family's table are read from %s (for example -mmap-read-files).\n",
          options_identifier);
}

// Prints a name as one field of a tab-separated line: a tab, newline or other
// control byte in it, and the backslash itself, are written as escapes, so
// that no name can break a line or forge another.
void PrintField(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
    if (*p == '\\') {
      fputs("\\\\", stdout);
    } else if (*p == '\t') {
      fputs("\\t", stdout);
    } else if (*p == '\n') {
      fputs("\\n", stdout);
    } else if (*p < 0x20 || *p == 0x7F) {
      printf("\\%03o", *p);
    } else {
      putchar(*p);
    }
  }
}

void ListMembers(ArchiveFile *archive) {
  for (ArchiveMember *member = ArchiveFileFirstMember(archive); member != nullptr;
       member = ArchiveFileNextMember(archive, member)) {
    printf("member\t%u\t%u\t%d\t", member->offset, member->size, FileFormat(member->file));
    PrintField(member->file->name);
    putchar('\n');
  }
}

void ListSymbols(ArchiveFile *archive) {
  for (const char *name = ArchiveFileNextString(archive); name != nullptr;
       name = ArchiveFileNextString(archive)) {
    printf("symbol\t%u\t", ArchiveFileStringMember(archive)->offset);
    PrintField(name);
    putchar('\n');
  }
}

void Inspect(const char *path, bool symbols) {
  FileCall *file = OpenFile(path, "r");
  int code = FileFormat(file);
  fputs("file\t", stdout);
  PrintField(path);
  printf("\t%d\t%s\n", code, FileFormatName(code));
  ArchiveFile *archive = code == FILE_FORMAT_ARCHIVE ? ArchiveFileOpen(file) : nullptr;
  if (archive != nullptr) {
    ListMembers(archive);
    if (symbols) ListSymbols(archive);
    ArchiveFileFree(archive);
  }
  file_call_fclose(file);
}

// The index of the first file, or 0 when the command line is wrong.
int FirstFile(int argc, char **argv, bool *symbols) {
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; at++) {
    if (strcmp(argv[at], "--") == 0) return at + 1 < argc ? at + 1 : 0;
    if (strcmp(argv[at], "-s") != 0) return 0;
    *symbols = true;
  }
  return at < argc ? at : 0;
}

}  // namespace

int main(int argc, char **argv) {
  ProgramMessagePrefix = "vell-inspect";
  ProgramProductName = "vell-inspect";
  ParseOptionsString(GetOptionsEnvironString(options_identifier));
  bool symbols = false;
  int first = FirstFile(argc, argv, &symbols);
  if (first == 0) {
    PrintUsage();
    return 1;
  }
  for (int i = first; i < argc; i++) Inspect(argv[i], symbols);
  if (fflush(stdout) != 0 || ferror(stdout))
    Quit("Could not write the listing to standard output.");
  return 0;
}
