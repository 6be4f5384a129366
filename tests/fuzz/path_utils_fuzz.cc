// Fuzzes the path utilities that take text from users and the environment:
// TokenizeString with buffers of 5 to 64 bytes, ResolveDotDot, Basename and
// StripAutoMounter2. ResolveDotDot reads symbolic links but changes nothing;
// its only allowed exit is the report of too many rewrites.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "support/path_utils.h"

namespace {

// Every word must fit its buffer and every call must move on.
void Tokenize(const std::string &text, int size) {
  char *output = static_cast<char *>(malloc(static_cast<size_t>(size)));
  const char *end = text.c_str() + strlen(text.c_str());
  for (const char *p = text.c_str(); p != nullptr;) {
    const char *next = TokenizeString(p, output, size);
    if (next == nullptr) break;
    if (next <= p || next > end ||
        strnlen(output, static_cast<size_t>(size)) >= static_cast<size_t>(size))
      abort();
    p = next;
  }
  free(output);
}

void CheckBasename(const std::string &text) {
  const char *path = text.c_str();
  const char *base = Basename(path);
  if (base < path || base > path + strlen(path)) abort();
}

// The result is the path with a leading prefix replaced, cut to the buffer.
void CheckStripAutoMounter(const std::string &path, const std::string &automounter) {
  StripAutoMounter2(path.c_str(), nullptr);  // forget the split of any earlier text
  std::string spec = automounter.c_str();
  size_t colon = spec.find(':');
  std::string prefix = spec.substr(0, colon);
  std::string replacement = colon == std::string::npos ? "" : spec.substr(colon + 1);
  std::string wanted = path.c_str();
  if (wanted.compare(0, prefix.size(), prefix) == 0) {
    wanted = replacement.substr(0, PATH_UTILS_BUFFER_SIZE - 1) + wanted.substr(prefix.size());
  }
  wanted = wanted.substr(0, PATH_UTILS_BUFFER_SIZE - 1);
  if (wanted != StripAutoMounter2(path.c_str(), spec.c_str())) abort();
}

void ResolveDotDotOf(void *argument) {
  const char *resolved = ResolveDotDot(static_cast<const std::string *>(argument)->c_str());
  if (strlen(resolved) >= PATH_UTILS_BUFFER_SIZE) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  int buffer_size = provider.ConsumeIntegralInRange(5, 64);
  std::string automounter = provider.ConsumeRandomLengthString(64);
  std::string text = provider.ConsumeRemainingBytesAsString();
  Tokenize(text, buffer_size);
  CheckBasename(text);
  CheckStripAutoMounter(text, automounter);
  const char *report;
  if (!RunCatchingExit(ResolveDotDotOf, &text, &report)) {
    const char *const allowed[] = {"Too many links: attempt to resolve filename ", nullptr};
    ExpectReport(report, allowed);
  }
  return 0;
}
