// File format detection over file objects, sub-files and descriptors.
#include "files/file_format.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/file_call.h"
#include "files_test_util.h"
#include "test_util.h"

namespace {

// A 52-byte big-endian ELF header with the given class, type and machine.
std::string ElfHeader(int elf_class, int type, int machine, bool big_endian = true) {
  // Zero-filled, then the magic at 0, the class at 4, the byte order at 5 (2 for big-endian, 1
  // otherwise) and 1 at 6.
  std::string header(52, '\0');
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = static_cast<char>(elf_class);
  header[5] = big_endian ? 2 : 1;
  header[6] = 1;
  // Stores a 16-bit value high byte first when big-endian and swapped otherwise; the type goes at
  // 16 and the machine at 18.
  auto put16 = [&](int at, int value) {
    header[at + (big_endian ? 0 : 1)] = static_cast<char>(value >> 8);
    header[at + (big_endian ? 1 : 0)] = static_cast<char>(value);
  };
  put16(16, type);
  put16(18, machine);
  // Bytes 20 to 23 form one 32-bit field; zeroing its high half and setting byte 23 (big-endian)
  // or 20 (little-endian) gives it the value 1.
  put16(big_endian ? 20 : 22, 0);
  header[big_endian ? 23 : 20] = 1;  // e_version 1 in the header's own byte order
  return header;
}

// Writes the contents to a fresh temporary file, probes it through a file object and closes that
// object before returning the code.
int FormatOf(const std::string &contents) {
  TempDir dir;
  std::string path = dir.Write("probe", contents);
  FileCall *file = OpenFile(path.c_str(), "r");
  int code = FileFormat(file);
  file_call_fclose(file);
  return code;
}

TEST(FileFormat, ContentsTable) {
  // Seven bytes fall one short of the archive magic and 51 bytes one short of a header; machine 43
  // counts as FILE_FORMAT_ELF64 whatever its type, as does class 2, while other machines,
  // little-endian order and types 0 or 5 give FILE_FORMAT_OTHER.
  struct Case {
    const char *what;
    std::string contents;
    int code;
  } cases[] = {
      {"empty", "", FILE_FORMAT_OTHER},
      {"seven bytes", "!<arch>", FILE_FORMAT_OTHER},
      {"archive magic", "!<arch>\n", FILE_FORMAT_ARCHIVE},
      {"archive with a member", "!<arch>\nfoo.o/          0", FILE_FORMAT_ARCHIVE},
      {"relocatable", ElfHeader(1, 1, 2), FILE_FORMAT_OBJECT},
      {"executable", ElfHeader(1, 2, 2), FILE_FORMAT_EXECUTABLE},
      {"shared object", ElfHeader(1, 3, 18), FILE_FORMAT_SHARED_OBJECT},
      {"core", ElfHeader(1, 4, 2), FILE_FORMAT_CORE},
      {"51-byte prefix", ElfHeader(1, 2, 2).substr(0, 51), FILE_FORMAT_OTHER},
      {"SPARC V9 with type 2", ElfHeader(1, 2, 43), FILE_FORMAT_ELF64},
      {"SPARC V9 with type 0", ElfHeader(1, 0, 43), FILE_FORMAT_ELF64},
      {"class 64, machine 2", ElfHeader(2, 1, 2), FILE_FORMAT_ELF64},
      {"another machine", ElfHeader(1, 1, 3), FILE_FORMAT_OTHER},
      {"little-endian", ElfHeader(1, 1, 2, false), FILE_FORMAT_OTHER},
      {"type 0", ElfHeader(1, 0, 2), FILE_FORMAT_OTHER},
      {"type 5", ElfHeader(1, 5, 2), FILE_FORMAT_OTHER},
      {"text", "just some text that is long enough to be looked at\n", FILE_FORMAT_OTHER},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatOf(c.contents), c.code) << c.what;
}

TEST(FileFormat, NoReadForDirectoriesAndDevices) {
  TempDir dir;
  // A directory and a character device both give FILE_FORMAT_OTHER.
  FileCall *directory = OpenFile(dir.path().c_str(), "r");
  EXPECT_EQ(FileFormat(directory), FILE_FORMAT_OTHER);
  file_call_fclose(directory);
  FileCall *device = OpenFile("/dev/null", "r");
  EXPECT_EQ(FileFormat(device), FILE_FORMAT_OTHER);
  file_call_fclose(device);
}

TEST(FileFormat, PositionIsKeptAndSubfilesProbeTheirOwnBytes) {
  TempDir dir;
  std::string path = dir.Write("mixed", "padding!" + ElfHeader(1, 1, 2) + "!<arch>\n");
  FileCall *file = OpenFile(path.c_str(), "r");
  file_call_fseek(file, 5, SEEK_SET);
  // Probed from position 5, the file begins with padding and so is OTHER, and the probe puts the
  // position back at 5.
  EXPECT_EQ(FileFormat(file), FILE_FORMAT_OTHER);
  EXPECT_EQ(file_call_ftell(file), 5u);
  // The window starts at 8, where the header begins, so it probes as an object although its own
  // position is 3, which the probe also keeps.
  FileCall *object = file_call_open_subfile(file, "object", 8, 52);
  file_call_fseek(object, 3, SEEK_SET);
  EXPECT_EQ(FileFormat(object), FILE_FORMAT_OBJECT);
  EXPECT_EQ(file_call_ftell(object), 3u);
  // 60 = 8 padding bytes + 52 header bytes, where the archive magic starts.
  FileCall *archive = file_call_open_subfile(file, "archive", 60, 8);
  EXPECT_EQ(FileFormat(archive), FILE_FORMAT_ARCHIVE);
  // A zero-length window has no bytes to match, so it is OTHER.
  FileCall *empty = file_call_open_subfile(file, "empty", 60, 0);
  EXPECT_EQ(FileFormat(empty), FILE_FORMAT_OTHER);
  file_call_fclose(file);
}

TEST(FileFormat, DescriptorsStayOpen) {
  TempDir dir;
  std::string path = dir.Write("object", ElfHeader(1, 3, 2));
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_EQ(FileFormatFd(fd), FILE_FORMAT_SHARED_OBJECT);
  // A second probe gives the same answer, and the pread after it shows the descriptor is still
  // open.
  EXPECT_EQ(FileFormatFd(fd), FILE_FORMAT_SHARED_OBJECT);
  char byte;
  EXPECT_EQ(pread(fd, &byte, 1, 0), 1);
  close(fd);
  // -1 is no descriptor, so the conversion fails with EBADF.
  EXPECT_FATAL(FileFormatFd(-1), "Error: Could not convert fd to FILE.\n" + SystemError(EBADF));
  // With no descriptor left to duplicate into, the report names that cause.
  EXPECT_FATAL(
      {
        struct rlimit none;
        getrlimit(RLIMIT_NOFILE, &none);
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
        // The sanitizer runtime opens files at exit; give it its room back.
        atexit([] {
          struct rlimit limit;
          getrlimit(RLIMIT_NOFILE, &limit);
          // Only the soft limit was set to zero, so the hard limit is still there to raise it back
          // to.
          limit.rlim_cur = limit.rlim_max;
          setrlimit(RLIMIT_NOFILE, &limit);
        });
        FileFormatFd(0);
      },
      "Error: Could not convert fd to FILE.\n" + SystemError(EMFILE));
}

TEST(FileFormat, AFileShorterThanItsStatusIsAShortRead) {
  TempDir dir;
  std::string path = dir.Write("shrinking", ElfHeader(1, 1, 2));
  FileCall *file = OpenFile(path.c_str(), "r");
  ASSERT_EQ(truncate(path.c_str(), 10), 0);
  // The status is read afresh, but the bytes it promises are gone.
  FileCall *window = file_call_open_subfile(file, "window", 0, 40);
  // The probe asks for all 40 of the window's bytes and gets 10, which is fatal rather than an
  // OTHER answer.
  EXPECT_FATAL(FileFormat(window), "Error: Read only 10 bytes, out of 40, from file window.\n");
  file_call_fclose(file);
}

TEST(FileFormat, Names) {
  EXPECT_STREQ(FileFormatName(FILE_FORMAT_ARCHIVE), "FILE_FORMAT_ARCHIVE");
  EXPECT_STREQ(FileFormatName(FILE_FORMAT_SHARED_OBJECT), "FILE_FORMAT_SHARED_OBJECT");
  // A code with no name falls back to "unknown format".
  EXPECT_STREQ(FileFormatName(7), "unknown format");
}

}  // namespace
