// Writing ar archives: members cloned from an archive being read, their long
// names collected into a table put in front at the end, the symbol table
// added by an outside archiver.
//
// The archive is written into a temporary file beside the file it becomes
// and renamed onto it only once complete: a writer that fails, is aborted or
// ends half-way never destroys the archive that was there, and an archive
// can be rewritten onto itself.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "files/archive.h"
#include "files/archive_cache.h"
#include "files/file_call.h"
#include "files/file_call_state.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "support/cleanup.h"
#include "support/fatal_signals.h"
#include "support/fork_exec_seam.h"
#include "support/memory.h"
#include "support/path_utils.h"
#include "support/safe_stdio.h"

struct ArchiveWriting {
  char *path;    // as the caller gave it: the name reports use
  char *target;  // the file the archive becomes: the path, its symbolic links followed
  // The file being written, beside the target; null once renamed.
  char *temporary;
  // While the long-name table is put in front: the first temporary file,
  // which holds the members.
  char *members_file;
  bool replacing;  // the target exists, and the archive takes its mode
  mode_t replaced_mode;
  uint32_t string_table_capacity;
  Cleanup cleanup;  // removes the temporary files when the process ends half-way
  pid_t writer;     // the process writing: a child that ends runs a copy of the clean-up
};

namespace {

// The basename of the target is cut to this in a temporary name, so that
// the dot and the suffix added stay within any file system's name limit.
constexpr size_t kLongestNameInTemporary = 200;
constexpr int kTemporaryNameTries = 100;
constexpr char kTemporarySuffix[] = ".XXXXXX";

// The environment entry add_symbol_table put last, kept so that the next
// call can release it.
char *put_path_entry = nullptr;

int RemoveTemporaryFiles(int, void *argument) {
  ArchiveWriting *writing = static_cast<ArchiveWriting *>(argument);
  if (getpid() != writing->writer) return 0;
  int saved_errno = errno;
  if (writing->temporary != nullptr) unlink(writing->temporary);
  if (writing->members_file != nullptr) unlink(writing->members_file);
  errno = saved_errno;
  return 0;
}

[[noreturn]] void CannotWrite(const char *path) {
  Quit("Could not open file %s for writing.", path);
}

// The file the archive becomes: `path`, or the file its chain of symbolic
// links leads to, so that a link keeps naming the archive. Refuses what
// cannot become an archive while the old file is still untouched.
char *TargetOf(const char *path, ArchiveWriting *writing) {
  size_t length = strlen(path);
  if (length == 0 || path[length - 1] == '/') {
    errno = length == 0 ? ENOENT : EISDIR;
    CannotWrite(path);
  }
  struct stat status;
  char *target;
  if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    const char *resolved = resolve_links_stop_at_sentinel(path, nullptr);
    if (strlen(resolved) >= PATH_UTILS_BUFFER_SIZE - 1) {
      errno = ENAMETOOLONG;  // the resolution was cut: it would name another file
      CannotWrite(path);
    }
    target = Strdup(resolved);
  } else {
    target = Strdup(path);
  }
  errno = 0;
  if (stat(target, &status) != 0) {
    if (errno != ENOENT) CannotWrite(path);
    errno = 0;
    return target;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    CannotWrite(path);
  }
  if (!S_ISREG(status.st_mode)) {
    errno = 0;
    Quit("Could not open file %s for writing: it is not a regular file.", path);
  }
  if (access(target, W_OK) != 0) CannotWrite(path);
  writing->replacing = true;
  writing->replaced_mode = status.st_mode & 07777;
  return target;
}

void RandomLetters(char *letters, size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t fallback = 0;
  unsigned char bytes[16];
  int saved_errno = errno;
  if (getrandom(bytes, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    fallback = fallback * 6364136223846793005ull + static_cast<uint64_t>(time(nullptr)) +
               static_cast<uint64_t>(getpid());
    for (size_t i = 0; i < count; i++) bytes[i] = static_cast<unsigned char>(fallback >> (8 * i));
  }
  errno = saved_errno;
  for (size_t i = 0; i < count; i++) letters[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
}

// Creates a file of a fresh name beside the target, ".<name>.XXXXXX", the
// way a new file is created (mode 0666 under the umask), and records it as
// the writer's temporary file. Returns its descriptor.
int CreateTemporary(ArchiveWriting *writing) {
  const char *target = writing->target;
  const char *slash = strrchr(target, '/');
  size_t directory = slash != nullptr ? static_cast<size_t>(slash + 1 - target) : 0;
  size_t name = strlen(target + directory);
  if (name > kLongestNameInTemporary) name = kLongestNameInTemporary;
  size_t length = directory + 1 + name + sizeof kTemporarySuffix;
  char *temporary = static_cast<char *>(Malloc(static_cast<uint32_t>(length)));
  memcpy(temporary, target, directory);
  temporary[directory] = '.';
  memcpy(temporary + directory + 1, target + directory, name);
  memcpy(temporary + directory + 1 + name, kTemporarySuffix, sizeof kTemporarySuffix);
  char *letters = temporary + length - sizeof kTemporarySuffix + 1;
  for (int tries = 0; tries < kTemporaryNameTries; tries++) {
    RandomLetters(letters, sizeof kTemporarySuffix - 2);
    int descriptor = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      writing->temporary = temporary;
      return descriptor;
    }
    if (errno != EEXIST) break;
  }
  Free(temporary);
  CannotWrite(writing->path);
}

// The new temporary file as a file object, named with the caller's path.
FileCall *OpenTemporary(ArchiveWriting *writing) {
  return OpenFileFd(CreateTemporary(writing), writing->path, "w");
}

void EndWriting(ArchiveWriting *writing) {
  RemoveCleanup(&writing->cleanup);
  Free(writing->path);
  Free(writing->target);
  Free(writing->temporary);
  Free(writing->members_file);
  Free(writing);
}

// Writes a header field: the text left-aligned in blanks, only as many
// leading characters as the field is wide.
void PutField(char *header, int at, int width, const char *format, ...) VELL_PRINTF(4, 5);
void PutField(char *header, int at, int width, const char *format, ...) {
  char text[32];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) length = 0;
  if (length > width) length = width;
  memset(header + at, ' ', static_cast<size_t>(width));
  memcpy(header + at, text, static_cast<size_t>(length));
}

void PutSizeField(char *header, uint64_t size) {
  PutField(header, ARCHIVE_SIZE_AT, ARCHIVE_SIZE_WIDTH, "%llu",
           static_cast<unsigned long long>(size));
}

// Moves to the end and makes the archive's length even with one 0x00 byte.
void PadToEven(FileCall *file) {
  file_call_fseek(file, 0, SEEK_END);
  if (file_call_ftell(file) % 2 != 0) file_call_fwrite("", 1, 1, file);
}

// A "//" member holding `table`, padded with NULs to a multiple of 4 bytes;
// its date, ids and mode are those of the file written.
void WriteLongNameMember(FileCall *file, const char *table, uint32_t length) {
  if (length == 0) return;
  uint32_t pad = (4 - length % 4) % 4;
  struct stat status;
  file_call_fstat(file, &status);
  char header[ARCHIVE_HEADER_LENGTH];
  PutField(header, ARCHIVE_NAME_AT, ARCHIVE_NAME_WIDTH, "%s", "//");
  PutField(header, ARCHIVE_DATE_AT, ARCHIVE_DATE_WIDTH, "%lld",
           static_cast<long long>(status.st_mtime));
  PutField(header, ARCHIVE_UID_AT, ARCHIVE_UID_WIDTH, "%lu",
           static_cast<unsigned long>(status.st_uid));
  PutField(header, ARCHIVE_GID_AT, ARCHIVE_GID_WIDTH, "%lu",
           static_cast<unsigned long>(status.st_gid));
  PutField(header, ARCHIVE_MODE_AT, ARCHIVE_MODE_WIDTH, "%lo",
           static_cast<unsigned long>(status.st_mode));
  PutSizeField(header, uint64_t{length} + pad);
  memcpy(header + ARCHIVE_TERMINATOR_AT, ARCHIVE_TERMINATOR, 2);
  file_call_fwrite(header, 1, ARCHIVE_HEADER_LENGTH, file);
  file_call_fwrite(table, 1, length, file);
  if (pad != 0) file_call_fwrite("\0\0\0", 1, pad, file);
}

// Whether a cloned member's name goes into the collected long-name table: a
// name too long for the name field, or one its source kept in a table of its
// own (a copied reference would point into the new table). A name holding a
// newline cannot stand in a table; it came whole from a full name field,
// which is copied and reads back the same.
bool TakesLongNameEntry(const ArchiveMember *source, const char *name, size_t length) {
  if (length < ARCHIVE_NAME_WIDTH && !ArchiveNameFieldIsLongName(source->header)) return false;
  return memchr(name, '\n', length) == nullptr;
}

// Appends "name/\n" to the collected table, which grows geometrically, and
// makes the name field "/<offset of the entry>".
void CollectLongName(ArchiveFile *archive, char *header, const char *name, size_t length) {
  ArchiveWriting *writing = archive->writing;
  uint64_t needed = uint64_t{archive->string_table_length} + length + 2;
  if (needed > UINT32_MAX) {
    errno = EFBIG;  // no archive of 32-bit offsets could hold it
    Quit("The long-name table of archive %s grows beyond 4 GiB.", writing->path);
  }
  if (needed > writing->string_table_capacity) {
    uint64_t capacity = uint64_t{writing->string_table_capacity} * 2;
    if (capacity < needed) capacity = needed < 4096 ? 4096 : needed;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    archive->string_table =
        static_cast<char *>(Realloc(archive->string_table, static_cast<uint32_t>(capacity)));
    writing->string_table_capacity = static_cast<uint32_t>(capacity);
  }
  char *entry = archive->string_table + archive->string_table_length;
  memcpy(entry, name, length);
  memcpy(entry + length, "/\n", 2);
  PutField(header, ARCHIVE_NAME_AT, ARCHIVE_NAME_WIDTH, "/%u", archive->string_table_length);
  archive->string_table_length = static_cast<uint32_t>(needed);
}

// Members are written one at a time: a member left open is finished before
// the next one starts or the archive ends.
void FinishOpenMember(ArchiveFile *archive) {
  if (archive->count == 0) return;
  ArchiveFileFinishMember(archive, archive->members[archive->count - 1]);
}

// Releases what the archive holds; its file object is closed already.
void ReleaseArchive(ArchiveFile *archive) {
  Free(archive->string_table);
  archive->string_table = nullptr;
  archive->string_table_length = 0;
  archive->writing = nullptr;
  ArchiveFileFree(archive);
}

// The finished archive is the magic, the table member and the members: the
// members, written after the magic in the first temporary file, are copied
// behind the table into a second one, which takes the first one's place.
void PutLongNameTableInFront(ArchiveWriting *writing, const char *table, uint32_t length) {
  if (length == 0) return;
  writing->members_file = writing->temporary;
  writing->temporary = nullptr;
  FileCall *out = OpenTemporary(writing);
  file_call_fwrite(ARCHIVE_MAGIC, 1, ARCHIVE_MAGIC_LENGTH, out);
  WriteLongNameMember(out, table, length);
  FileCall *in = OpenFile(writing->members_file, "r");
  file_call_fseek(in, ARCHIVE_MAGIC_LENGTH, SEEK_SET);
  CopyFileCallBytes(in, out, file_call_file_size(in) - ARCHIVE_MAGIC_LENGTH);
  file_call_fclose(in);
  file_call_fclose(out);
  unlink(writing->members_file);
  Free(writing->members_file);
  writing->members_file = nullptr;
}

// --- The archiver ------------------------------------------------------------

[[noreturn]] void EndChild() {
  fflush(stderr);
  _exit(1);
}

void EndChildAtExit() {
  EndChild();
}

// The child: runs the archiver on the archive's file name in its directory.
// It is made by fork, not vfork: it may report before it ends, and a vfork
// child must not do that in its parent's memory. Its reports end through
// exit(), which here must run none of the parent's exit handlers (clean-ups
// that remove the parent's files, stdio buffers copied from the parent): the
// handler registered here, last, runs first and ends the child at once.
[[noreturn]] void RunArchiver(const char *path) {
  if (atexit(EndChildAtExit) != 0) EndChild();
  const char *program = GetStringOption(OPTION_RANLIB_NAME);
  const char *option = GetStringOption(OPTION_RANLIB_OPTIONS);
  if (program == nullptr || program[0] == '\0') {
    InternalError("Option -ranlib-name has bad value (NULL)");
    EndChild();  // best-effort mode: there is no archiver to run
  }
  if (option != nullptr && option[0] == '\0') option = nullptr;
  const char *program_slash = strrchr(program, '/');
  const char *argv0 = program_slash != nullptr ? program_slash + 1 : program;
  const char *name = path;
  const char *slash = strrchr(path, '/');
  if (slash != nullptr) {
    // "/lib.a" lies in the root directory, which an empty text would not name.
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    char *directory = static_cast<char *>(Malloc(static_cast<uint32_t>(length + 1)));
    memcpy(directory, path, length);
    directory[length] = '\0';
    if (chdir(directory) != 0) {
      perror("chdir error in add_symbol_table");
      EndChild();
    }
    name = slash + 1;
  }
  errno = 0;
  if (option != nullptr) {
    execlp(program, argv0, option, name, static_cast<char *>(nullptr));
    Quit("execlp(%s, %s, %s, %s) failure.", program, argv0, option, name);
  }
  execlp(program, argv0, name, static_cast<char *>(nullptr));
  Quit("execlp(%s, %s, %s) failure.", program, argv0, name);
}

// Puts PATH back as it stood before the archiver ran, and releases the entry
// the previous call put. An unset PATH stays unset: an empty one would mean
// the current directory to later searches.
void PutPathEntry(char *entry) {
  if (entry == nullptr) return;
  putenv(entry);
  Free(put_path_entry);
  put_path_entry = entry;
}

// Runs the archiver named by RANLIB_NAME on the archive at `path` and waits
// for it; anything but an exit with status 0 ends the process.
void AddSymbolTable(const char *path) {
  const char *current_path = getenv("PATH");
  char *entry = current_path != nullptr ? StrdupVa("PATH=", current_path, nullptr) : nullptr;
  fflush(stdout);
  fflush(stderr);
  errno = 0;
  pid_t child = vell_process_calls.fork_call();
  if (child < 0) Quit("Could not fork process to create archive symbol table");
  if (child == 0) RunArchiver(path);
  int status = 0;
  pid_t ended;
  do {
    ended = vell_process_calls.waitpid_call(child, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != child) Quit("Child process doesn't exist?");
  errno = 0;  // what follows is the child's failure, not a system call's
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) != 0)
      Quit("Child process exited with status = %d.", WEXITSTATUS(status));
    PutPathEntry(entry);
    return;
  }
  if (WIFSTOPPED(status)) Quit("Child process stopped.");
  if (WIFSIGNALED(status)) {
    int number = status & 0x7F;
    Quit("Child received signal %d (%s - %s)", number, SignalName(number),
         SignalDescription(number));
  }
  Quit("Child process died somehow?");
}

// The complete archive takes the place of the target, with the old file's
// mode when it replaces one.
void PutInPlace(ArchiveWriting *writing) {
  if (writing->replacing) chmod(writing->temporary, writing->replaced_mode);
  if (rename(writing->temporary, writing->target) != 0)
    Quit("Could not rename %s to %s.", writing->temporary, writing->target);
  Free(writing->temporary);
  writing->temporary = nullptr;
}

}  // namespace

ArchiveFile *ArchiveFileCreate(const char *path) {
  ArchiveWriting *writing = static_cast<ArchiveWriting *>(Malloc(sizeof(ArchiveWriting)));
  memset(writing, 0, sizeof *writing);
  writing->cleanup = Cleanup{RemoveTemporaryFiles, writing};
  writing->writer = getpid();
  AddCleanup(&writing->cleanup);
  writing->path = Strdup(path);
  writing->target = TargetOf(path, writing);
  ArchiveFile *archive = static_cast<ArchiveFile *>(Malloc(sizeof(ArchiveFile)));
  memset(archive, 0, sizeof *archive);
  archive->file = OpenTemporary(writing);
  // The file takes the mode it will keep now, so that a table member written
  // at once (ArchiveFileClone) shows it, as it would in the file replaced.
  if (writing->replacing)
    fchmod(fileno(StreamState(archive->file)->stream), writing->replaced_mode);
  archive->first_member = ARCHIVE_MAGIC_LENGTH;
  archive->writing = writing;
  file_call_fwrite(ARCHIVE_MAGIC, 1, ARCHIVE_MAGIC_LENGTH, archive->file);
  return archive;
}

ArchiveFile *ArchiveFileClone(const char *path, ArchiveFile *source) {
  ArchiveFile *archive = ArchiveFileCreate(path);
  uint32_t length = source->string_table_length;
  if (length != 0) {
    WriteLongNameMember(archive->file, ArchiveFileLongNameTable(source), length);
    archive->first_member = ARCHIVE_MAGIC_LENGTH + ARCHIVE_HEADER_LENGTH + length;
  }
  return archive;
}

ArchiveMember *ArchiveFileCloneMember(ArchiveFile *archive, ArchiveMember *source,
                                      uint32_t expected_size) {
  FinishOpenMember(archive);
  FileCall *file = archive->file;
  PadToEven(file);
  ArchiveMember *member = static_cast<ArchiveMember *>(Malloc(sizeof(ArchiveMember)));
  member->offset = file_call_ftell(file);
  member->size = expected_size;
  memcpy(member->header, source->header, ARCHIVE_HEADER_LENGTH);
  PutSizeField(member->header, expected_size);
  const char *name = source->file->name;
  size_t length = strlen(name);
  if (archive->first_member == ARCHIVE_MAGIC_LENGTH && TakesLongNameEntry(source, name, length))
    CollectLongName(archive, member->header, name, length);
  file_call_fwrite(member->header, 1, ARCHIVE_HEADER_LENGTH, file);
  member->file = file_call_open_subfile(file, name, file_call_ftell(file), 0);
  ArchiveCacheAppend(archive, member);
  return member;
}

void ArchiveFileFinishMember(ArchiveFile *archive, ArchiveMember *member) {
  if (member->file == nullptr) return;
  uint32_t written = file_call_file_size(member->file);
  CloseSubfileUnflushed(member->file);
  member->file = nullptr;
  if (written == member->size) return;
  member->size = written;
  PutSizeField(member->header, written);
  file_call_fseek(archive->file, static_cast<int32_t>(member->offset), SEEK_SET);
  file_call_fwrite(member->header, 1, ARCHIVE_HEADER_LENGTH, archive->file);
}

void ArchiveFileCopyMembers(ArchiveFile *archive, ArchiveFile *source) {
  for (ArchiveMember *member = ArchiveFileFirstMember(source); member != nullptr;
       member = ArchiveFileNextMember(source, member)) {
    ArchiveMember *copy = ArchiveFileCloneMember(archive, member, member->size);
    file_call_fseek(member->file, 0, SEEK_SET);  // the member may have been read before
    CopyFileCallBytes(member->file, copy->file, member->size);
    ArchiveFileFinishMember(archive, copy);
  }
}

void ArchiveFileFinish(ArchiveFile *archive) {
  FinishOpenMember(archive);
  ArchiveWriting *writing = archive->writing;
  PadToEven(archive->file);
  file_call_fclose(archive->file);
  if (archive->first_member == ARCHIVE_MAGIC_LENGTH)
    PutLongNameTableInFront(writing, archive->string_table, archive->string_table_length);
  ReleaseArchive(archive);
  AddSymbolTable(writing->temporary);
  PutInPlace(writing);
  EndWriting(writing);
}

void ArchiveFileAbort(ArchiveFile *archive) {
  ArchiveWriting *writing = archive->writing;
  // What is still buffered is thrown away, not written: an abort must not
  // fail on a full disk. Closing the file releases the sub-file of a member
  // still open.
  __fpurge(StreamState(archive->file)->stream);
  file_call_fclose(archive->file);
  for (uint32_t i = 0; i < archive->count; i++) archive->members[i]->file = nullptr;
  unlink(writing->temporary);
  ReleaseArchive(archive);
  EndWriting(writing);
}
