// File format detection from a file's status and its first bytes.
#include "files/file_format.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reports/reports.h"

namespace {

constexpr uint32_t kProbeBufferSize = 792;
constexpr uint32_t kProbeBytes = 68;
constexpr uint32_t kElfHeaderBytes = 52;
constexpr char kArchiveMagic[] = "!<arch>\n";
constexpr uint32_t kArchiveMagicBytes = 8;

enum ElfMachine { kMachineSparc = 2, kMachineSparc32Plus = 18, kMachineSparcV9 = 43 };
enum ElfClass { kClass64 = 2 };

// ELF fields are read most significant byte first, whatever the
// identification bytes say about the byte order.
uint32_t Big16(const unsigned char *bytes) {
  return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
}

uint32_t Big32(const unsigned char *bytes) {
  return Big16(bytes) << 16 | Big16(bytes + 2);
}

// Accepts only a header of at least 52 bytes with the ELF magic, a version word of 1 at byte 20,
// and one of the three SPARC machine codes at byte 18.
bool IsSparcElf(const unsigned char *header, uint32_t length) {
  if (length < kElfHeaderBytes || memcmp(header,
                                         "\x7f"
                                         "ELF",
                                         4) != 0)
    return false;
  if (Big32(header + 20) != 1) return false;
  uint32_t machine = Big16(header + 18);
  return machine == kMachineSparc || machine == kMachineSparc32Plus || machine == kMachineSparcV9;
}

// The code of a SPARC ELF header, or FILE_FORMAT_OTHER for an e_type that is
// none of the four.
int ElfFormat(const unsigned char *header) {
  // A 64-bit class byte or the SPARC V9 machine gives FILE_FORMAT_ELF64 before the e_type is
  // looked at, so such a core file still reads as ELF64.
  if (header[4] == kClass64 || Big16(header + 18) == kMachineSparcV9) return FILE_FORMAT_ELF64;
  switch (Big16(header + 16)) {
    case 1:
      return FILE_FORMAT_OBJECT;
    case 2:
      return FILE_FORMAT_EXECUTABLE;
    case 3:
      return FILE_FORMAT_SHARED_OBJECT;
    case 4:
      return FILE_FORMAT_CORE;
    default:
      return FILE_FORMAT_OTHER;
  }
}

bool IsArchive(const unsigned char *header, uint32_t length) {
  return length >= kArchiveMagicBytes && memcmp(header, kArchiveMagic, kArchiveMagicBytes) == 0;
}

}  // namespace

int FileFormat(FileCall *file) {
  struct stat status;
  file_call_fstat(file, &status);
  // Empty files and anything not a regular file, such as a pipe or directory, are classed without
  // reading a byte.
  if (status.st_size <= 0 || !S_ISREG(status.st_mode)) return FILE_FORMAT_OTHER;
  // At most kProbeBytes are read: a 40-byte file reads 40, a 1000-byte file reads 68; a file under
  // 52 bytes can then match only the archive magic.
  uint32_t length =
      status.st_size < kProbeBytes ? static_cast<uint32_t>(status.st_size) : kProbeBytes;
  if (length > kProbeBufferSize) {
    InternalError("FileType: buffer size too small!\n Expected no larger than %u, but required %u.",
                  kProbeBufferSize, length);
    length = kProbeBufferSize;
  }
  unsigned char header[kProbeBufferSize];
  // The caller's position is saved and restored around the probe, so detection leaves it
  // unchanged; the restoring seek from the start reads the value back as an unsigned 32-bit
  // position.
  uint32_t saved = file_call_ftell(file);
  file_call_fseek(file, 0, SEEK_SET);
  file_call_fread(header, 1, length, file);
  file_call_fseek(file, static_cast<int32_t>(saved), SEEK_SET);
  if (IsSparcElf(header, length)) {
    int code = ElfFormat(header);
    // An SPARC ELF file whose e_type is none of the four still falls through to the archive test,
    // which its magic fails, giving FILE_FORMAT_OTHER.
    if (code != FILE_FORMAT_OTHER) return code;
  }
  return IsArchive(header, length) ? FILE_FORMAT_ARCHIVE : FILE_FORMAT_OTHER;
}

int FileFormatFd(int descriptor) {
  // The probe works on a duplicate because closing the object closes the descriptor it was given,
  // leaving the caller's descriptor open.
  int duplicate = dup(descriptor);
  // Reported here, with dup's own errno, rather than by the opener, whose
  // stream call on -1 would blame a bad descriptor.
  if (duplicate < 0) Quit("Could not convert fd to FILE.");
  FileCall *file = OpenFileFd(duplicate, nullptr, "r");
  int code = FileFormat(file);
  file_call_fclose(file);
  return code;
}

// Any code outside the seven known ones is named "unknown format" rather than refused.
const char *FileFormatName(int code) {
  switch (code) {
    case FILE_FORMAT_OBJECT:
      return "FILE_FORMAT_OBJECT";
    case FILE_FORMAT_SHARED_OBJECT:
      return "FILE_FORMAT_SHARED_OBJECT";
    case FILE_FORMAT_EXECUTABLE:
      return "FILE_FORMAT_EXECUTABLE";
    case FILE_FORMAT_CORE:
      return "FILE_FORMAT_CORE";
    case FILE_FORMAT_ARCHIVE:
      return "FILE_FORMAT_ARCHIVE";
    case FILE_FORMAT_ELF64:
      return "FILE_FORMAT_ELF64";
    case FILE_FORMAT_OTHER:
      return "FILE_FORMAT_OTHER";
    default:
      return "unknown format";
  }
}
