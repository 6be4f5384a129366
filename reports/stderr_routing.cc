#include "reports/stderr_routing.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "reports/reports.h"
#include "support/memory.h"

// The stream the program started with: 2 until the first UseDriverStderr
// keeps a duplicate of it.
int32_t RealStderr = 2;
// -1: DRIVER_STDERR not read yet; -2: read, no usable descriptor; otherwise
// the driver stream's descriptor.
int32_t DriverStderr = -1;

namespace {

const int32_t kNotRead = -1;
const int32_t kNoDriverStream = -2;

// The number DRIVER_STDERR holds, read as atoi would (its leading decimal
// number; the driver writes a newline after it), clamped to the int range
// instead of atoi's undefined behaviour beyond it; 0 when there is none.
long DriverStderrNumber(const char *value) {
  long number = strtol(value, nullptr, 10);
  return number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number;
}

// The driver stream: a positive number naming a descriptor open for writing.
// One open for reading only would swallow every later report.
int32_t DriverStreamFrom(long number) {
  if (number <= 0) return kNoDriverStream;
  int flags = fcntl(static_cast<int>(number), F_GETFL);
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return kNoDriverStream;
  return static_cast<int32_t>(number);
}

// A growing result buffer: long names and values still give whole advice.
struct AdviceBuffer {
  char *text = nullptr;
  uint32_t size = 0;
};

const char *FormatAdvice(AdviceBuffer *buffer, const char *format, ...) VELL_PRINTF(2, 3);

const char *FormatAdvice(AdviceBuffer *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int needed = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  uint32_t size = needed > 0 ? static_cast<uint32_t>(needed) + 1 : 1;
  if (size < 1024) size = 1024;
  if (size > buffer->size) {
    buffer->text = static_cast<char *>(Realloc(buffer->text, size));
    buffer->size = size;
  }
  va_start(args, format);
  vsnprintf(buffer->text, buffer->size, format, args);
  va_end(args);
  return buffer->text;
}

AdviceBuffer change_advice;
AdviceBuffer clear_advice;

struct TextNode {
  char *text;
  TextNode *next;
};

const int kMaxFatalSignalTexts = 100;
TextNode *texts_head = nullptr;
TextNode *texts_tail = nullptr;
int texts_count = 0;

}  // namespace

// Switching streams is unchecked by design; errno is kept so that a later
// report does not blame the switch for an unrelated failure.
void UseDriverStderr(void) {
  int saved_errno = errno;
  if (DriverStderr == kNotRead) {
    const char *value = getenv("DRIVER_STDERR");
    RealStderr = dup(2);
    long number = value != nullptr ? DriverStderrNumber(value) : 0;
    DriverStderr = DriverStreamFrom(number);
    // Emptied rather than removed, so that programs started later see that
    // the stream was already taken, also when it was not open here: a later
    // program must not send its reports into whatever holds that number then.
    // setenv, unlike writing into the value, is safe when the string is
    // read-only.
    if (number != 0) setenv("DRIVER_STDERR", "", 1);
  }
  if (DriverStderr >= 0) dup2(DriverStderr, 2);
  errno = saved_errno;
}

void UseRealStderr(void) {
  int saved_errno = errno;
  if (RealStderr != 2) dup2(RealStderr, 2);
  errno = saved_errno;
}

const char *EnvironmentVariableChange(const char *name, const char *value) {
  return FormatAdvice(&change_advice,
                      "  (csh) setenv %s \"%s $%s\"\n  (ksh) %s=\"%s $%s\"; export %s", name, value,
                      name, name, value, name, name);
}

const char *EnvironmentVariableClear(const char *name) {
  return FormatAdvice(&clear_advice, "  (csh) unsetenv %s\n  (ksh) unset %s", name, name);
}

int SetPCPrintfFiltering(int) {
  return 0;
}

void VellRegisterFatalSignalText(const char *text) {
  TextNode *node = static_cast<TextNode *>(Malloc(sizeof(TextNode)));
  node->text = Strdup(text);
  node->next = nullptr;
  // The node is complete before it is linked: the crash report may read the
  // list at any moment.
  if (texts_tail != nullptr) {
    texts_tail->next = node;
  } else {
    texts_head = node;
  }
  texts_tail = node;
  if (++texts_count <= kMaxFatalSignalTexts) return;
  TextNode *oldest = texts_head;
  texts_head = oldest->next;
  texts_count--;
  Free(oldest->text);
  Free(oldest);
}

void VellPrintFatalSignalText(void) {
  if (texts_head == nullptr) return;
  Printf("---- Prior information ----\n");
  for (const TextNode *node = texts_head; node != nullptr; node = node->next) {
    Printf("%s\n", node->text);
  }
}
