// Fuzzes format detection over a file holding the input: it must answer
// with a code, never exit, and put the position back.
#include <stdio.h>
#include <stdlib.h>

#include "files/file_format.h"
#include "fuzz_support.h"

namespace {

struct Run {
  const uint8_t *data;
  size_t size;
  FileCall *file;
};

void Detect(void *argument) {
  Run *run = static_cast<Run *>(argument);
  run->file = MemoryFile(run->data, run->size, "fuzz.o");
  if (run->size > 0) file_call_fseek(run->file, static_cast<int32_t>(run->size / 2), SEEK_SET);
  uint32_t position = file_call_ftell(run->file);
  int code = FileFormat(run->file);
  if ((code < FILE_FORMAT_OBJECT || code > FILE_FORMAT_ARCHIVE) && code != FILE_FORMAT_ELF64 &&
      code != FILE_FORMAT_OTHER) {
    abort();
  }
  if (file_call_ftell(run->file) != position) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Run run = {data, size, nullptr};
  const char *report;
  if (!RunCatchingExit(Detect, &run, &report)) {
    const char *const allowed[] = {nullptr};
    ExpectReport(report, allowed);
  }
  file_call_fclose(run.file);
  return 0;
}
