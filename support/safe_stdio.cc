// Checked stdio of the safe-stdio module. Reports name a stream by the name
// it was opened under, kept in a table indexed by its descriptor.
#include <errno.h>
#include <stdio.h>

#include "reports/reports.h"
#include "support/instrumentation.h"
#include "support/memory.h"
#include "support/safe_stdio.h"
#include "support/seek_origin.h"

namespace {

constexpr char kModule[] = "safe-stdio";
constexpr int kOpenFilesSize = 64;
constexpr char kUnknownName[] = "<unknown>";

// The name given to Fopen for each descriptor below 64 whose stream is open.
char *open_files[kOpenFilesSize];

// The stream's table index, or -1 when the table has no entry for it (a
// descriptor of 64 or more, or a stream without a descriptor).
int TableIndex(FILE *stream) {
  int descriptor = fileno(stream);
  return descriptor >= 0 && descriptor < kOpenFilesSize ? descriptor : -1;
}

const char *NameOf(FILE *stream) {
  int f = TableIndex(stream);
  return f >= 0 && open_files[f] != nullptr ? open_files[f] : kUnknownName;
}

void AssertStream(FILE *stream) {
  VELL_ASSERT(kModule, stream != NULL);
}

void AssertBuffer(const void *buffer, size_t count) {
  VELL_ASSERT(kModule, buffer != NULL || count == 0);
}

// errno is cleared first, so that the report's system-error line can only
// come from this read, never from a failure the caller left behind.
size_t Read(void *buffer, size_t count, FILE *stream, bool nothing_ok) {
  AssertStream(stream);
  AssertBuffer(buffer, count);
  errno = 0;
  size_t got = fread(buffer, 1, count, stream);
  if (got == count) return got;
  // Nothing read is end of file only when the stream reports no error.
  if (got == 0 && nothing_ok && !ferror(stream)) return 0;
  Quit("Read only %zu bytes, out of %zu, from file %s.", got, count, NameOf(stream));
}

}  // namespace

const char *SeekOriginText(int origin) {
  switch (origin) {
    case SEEK_SET:
      return "start";
    case SEEK_CUR:
      return "current position";
    case SEEK_END:
      return "end";
    default:
      return "<invalid from>";
  }
}

FILE *Fopen(const char *name, const char *mode) {
  VELL_ASSERT(kModule, name && *name);
  VELL_ASSERT(kModule, mode && *mode);
  FILE *stream = fopen(name, mode);
  if (stream == nullptr) Quit("Couldn't open %s for mode %s.", name, mode);
  int f = TableIndex(stream);
  if (f >= 0) {
    VELL_ASSERT(kModule, open_files[f] == NULL);
    open_files[f] = Strdup(name);
  }
  return stream;
}

// The entry is cleared before fclose, which gives the descriptor back even
// when it fails: clean-ups that run at the exit of its report may open a file
// on that descriptor.
void Fclose(FILE *stream) {
  AssertStream(stream);
  int f = TableIndex(stream);
  char *entry = f >= 0 ? open_files[f] : nullptr;
  if (f >= 0) open_files[f] = nullptr;
  errno = 0;
  if (fclose(stream) != 0) Quit("Couldn't close file %s.", entry != nullptr ? entry : kUnknownName);
  Free(entry);
}

size_t Fread(void *buffer, size_t count, FILE *stream) {
  return Read(buffer, count, stream, false);
}

size_t FreadNullOk(void *buffer, size_t count, FILE *stream) {
  return Read(buffer, count, stream, true);
}

void Fwrite(const void *buffer, size_t count, FILE *stream) {
  AssertStream(stream);
  AssertBuffer(buffer, count);
  errno = 0;
  zelkor_assert_is_readable(buffer, count);
  size_t written = fwrite(buffer, 1, count, stream);
  if (written == count) return;
  Quit("Wrote only %zu bytes, out of %zu, into file %s.\n", written, count, NameOf(stream));
}

void Fseek(FILE *stream, long offset, int origin) {
  AssertStream(stream);
  errno = 0;
  if (fseek(stream, offset, origin) == 0) return;
  Quit("Couldn't seek to offset %#lx (from %s) on file %s.", static_cast<unsigned long>(offset),
       SeekOriginText(origin), NameOf(stream));
}
