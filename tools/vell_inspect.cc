// vell-inspect: shows files as the driver and the family's programs see them.
//
//   vell-inspect [-s] FILE...
//   vell-inspect --rewrite SRC DST
//
// For each file one line "file<TAB>path<TAB>code<TAB>name" with its format;
// for an archive then one line per ordinary member in archive order,
// "member<TAB>header offset<TAB>data size<TAB>member's format code<TAB>name",
// and with -s one line per symbol-table entry in table order,
// "symbol<TAB>header offset of its member<TAB>symbol name". A file that
// cannot be opened or a malformed archive gets the library's report and
// exit status 1.
//
// --rewrite copies every ordinary member of the archive SRC, in order, into
// a new archive DST through the library's archive writer, which collects the
// long names anew and runs the archiver named by the option RANLIB_NAME to
// add the symbol table; DST (which may be SRC) is replaced only when the new
// archive is complete. RANLIB_NAME is "ar", found on PATH, and
// RANLIB_OPTIONS "s", unless the option variable sets them.
//
// At start-up the options in the family's option variable (named by
// options_identifier, ZELKOROPTIONS) are applied, so that any option of the
// table can be set for this program too.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "files/archive.h"
#include "files/file_call.h"
#include "files/file_format.h"
#include "options/option_parse.h"
#include "options/option_table.h"
#include "reports/reports.h"

namespace {

constexpr size_t kOutputBlock = 65536;

void PrintUsage() {
  fprintf(stderr,
          "usage: vell-inspect [-s] FILE...\n"
          "       vell-inspect --rewrite SRC DST\n"
          "Options of the family's table are read from %s (for example -mmap-read-files).\n",
          options_identifier);
}

// One line of the listing, gathered here and handed to stdout whole (in
// pieces only when it outgrows the buffer): one line per member must cost far
// less than the member's own reading. stdout itself writes in large blocks
// when it does not go to a terminal.
class Line {
 public:
  ~Line() { Flush(); }
  void Put(const char *text, size_t length) {
    if (length > sizeof buffer_ - used_) {
      Flush();
      if (length > sizeof buffer_) {
        fwrite_unlocked(text, 1, length, stdout);
        return;
      }
    }
    memcpy(buffer_ + used_, text, length);
    used_ += length;
  }
  void Put(const char *text) { Put(text, strlen(text)); }
  void PutNumber(uint64_t value) {
    char digits[20];
    size_t at = sizeof digits;
    do {
      digits[--at] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    Put(digits + at, sizeof digits - at);
  }
  // A name as one field of a tab-separated line: a tab, newline or other
  // control byte in it, and the backslash itself, are written as escapes, so
  // that no name can break a line or forge another.
  void PutField(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (;; p++) {
      const unsigned char *run = p;
      while (*p != '\0' && !NeedsEscape(*p)) p++;
      Put(reinterpret_cast<const char *>(run), static_cast<size_t>(p - run));
      if (*p == '\0') return;
      if (*p == '\\') {
        Put("\\\\", 2);
      } else if (*p == '\t') {
        Put("\\t", 2);
      } else if (*p == '\n') {
        Put("\\n", 2);
      } else {
        char octal[4] = {'\\', static_cast<char>('0' + (*p >> 6)),
                         static_cast<char>('0' + (*p >> 3 & 7)), static_cast<char>('0' + (*p & 7))};
        Put(octal, sizeof octal);
      }
    }
  }

 private:
  static bool NeedsEscape(unsigned char byte) {
    return byte == '\\' || byte < 0x20 || byte == 0x7F;
  }
  void Flush() {
    fwrite_unlocked(buffer_, 1, used_, stdout);
    used_ = 0;
  }
  char buffer_[4096];
  size_t used_ = 0;
};

void ListMembers(ArchiveFile *archive) {
  for (ArchiveMember *member = ArchiveFileFirstMember(archive); member != nullptr;
       member = ArchiveFileNextMember(archive, member)) {
    Line line;
    line.Put("member\t");
    line.PutNumber(member->offset);
    line.Put("\t");
    line.PutNumber(member->size);
    line.Put("\t");
    line.PutNumber(static_cast<uint64_t>(FileFormat(member->file)));
    line.Put("\t");
    line.PutField(member->file->name);
    line.Put("\n");
  }
}

void ListSymbols(ArchiveFile *archive) {
  for (const char *name = ArchiveFileNextString(archive); name != nullptr;
       name = ArchiveFileNextString(archive)) {
    Line line;
    line.Put("symbol\t");
    line.PutNumber(ArchiveFileStringMember(archive)->offset);
    line.Put("\t");
    line.PutField(name);
    line.Put("\n");
  }
}

void Inspect(const char *path, bool symbols) {
  FileCall *file = OpenFile(path, "r");
  int code = FileFormat(file);
  {
    Line line;
    line.Put("file\t");
    line.PutField(path);
    line.Put("\t");
    line.PutNumber(static_cast<uint64_t>(code));
    line.Put("\t");
    line.Put(FileFormatName(code));
    line.Put("\n");
  }
  ArchiveFile *archive = code == FILE_FORMAT_ARCHIVE ? ArchiveFileOpen(file) : nullptr;
  if (archive != nullptr) {
    ListMembers(archive);
    if (symbols) ListSymbols(archive);
    ArchiveFileFree(archive);
  }
  file_call_fclose(file);
}

// Copies every ordinary member of the archive at `source_path`, in order,
// into a new archive at `target_path`.
void Rewrite(const char *source_path, const char *target_path) {
  FileCall *file = OpenFile(source_path, "r");
  ArchiveFile *source = ArchiveFileOpen(file);
  if (source == nullptr) {
    errno = 0;
    Quit("File %s is not an archive.", source_path);
  }
  // The host's archiver, and its request for a symbol table alone ("qs"
  // adds none when no file is appended), unless the option variable says.
  if (!IsOptionExplicit(OPTION_RANLIB_NAME))
    PutOption(OPTION_RANLIB_NAME, reinterpret_cast<OptionWord>("ar"));
  if (!IsOptionExplicit(OPTION_RANLIB_OPTIONS))
    PutOption(OPTION_RANLIB_OPTIONS, reinterpret_cast<OptionWord>("s"));
  ArchiveFile *target = ArchiveFileCreate(target_path);
  ArchiveFileCopyMembers(target, source);
  // The reader's records are let go before the archiver's process is made.
  ArchiveFileFree(source);
  file_call_fclose(file);
  ArchiveFileFinish(target);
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
  if (argc >= 2 && strcmp(argv[1], "--rewrite") == 0) {
    if (argc != 4) {
      PrintUsage();
      return 1;
    }
    Rewrite(argv[2], argv[3]);
    return 0;
  }
  bool symbols = false;
  int first = FirstFile(argc, argv, &symbols);
  if (first == 0) {
    PrintUsage();
    return 1;
  }
  static char output_block[kOutputBlock];
  if (!isatty(STDOUT_FILENO)) setvbuf(stdout, output_block, _IOFBF, sizeof output_block);
  for (int i = first; i < argc; i++) Inspect(argv[i], symbols);
  if (fflush(stdout) != 0 || ferror(stdout))
    Quit("Could not write the listing to standard output.");
  return 0;
}
