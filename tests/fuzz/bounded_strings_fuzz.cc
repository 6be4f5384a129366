// Fuzzes the bounded string functions against a model: arbitrary sizes and
// counts, destinations that may hold no NUL, sources that end where their
// count does. Buffers are exactly as large as the call is told, so that any
// byte touched beyond them is caught.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/safe_stdio.h"

namespace {

enum Form { kCpy, kNcpy, kCat, kNcat, kDots, kNdots, kCpyVa, kCatVa, kForms };

// A heap copy of `bytes` with exactly `length` bytes of room.
char *Exact(const std::string &bytes, size_t length) {
  char *buffer = static_cast<char *>(malloc(length > 0 ? length : 1));
  memcpy(buffer, bytes.data(), bytes.size() < length ? bytes.size() : length);
  return buffer;
}

std::string Prefix(const char *text, size_t limit) {
  return std::string(text, strnlen(text, limit));
}

// What a form leaves without its dots.
std::string Model(Form form, const std::string &dst, const char *src, int count, int size) {
  size_t room = static_cast<size_t>(size - 1);
  bool counted = form == kNcpy || form == kNcat || form == kNdots;
  std::string piece = Prefix(src, counted ? static_cast<size_t>(count) : room);
  if (form == kCpy || form == kNcpy) return piece.substr(0, room);
  // A destination with no NUL within its room is cut there, and takes nothing.
  if (memchr(dst.data(), '\0', room) == nullptr) return dst.substr(0, room);
  return (std::string(dst.c_str()) + piece).substr(0, room);
}

void Call(Form form, char *dst, const char *src, int count, int size) {
  switch (form) {
    case kCpy:
      Strcpyn(dst, src, size);
      break;
    case kNcpy:
      Strncpyn(dst, src, count, size);
      break;
    case kCat:
      Strcatn(dst, src, size);
      break;
    case kNcat:
      Strncatn(dst, src, count, size);
      break;
    case kDots:
      StrcatnDots(dst, src, size);
      break;
    case kNdots:
      StrncatnDots(dst, src, count, size);
      break;
    default:
      abort();
  }
}

// A result with dots is the model's text with its last three characters
// replaced, and only when something was left out.
bool MatchesWithDots(const std::string &got, const std::string &model) {
  if (got == model) return true;
  return got.size() == model.size() && got.size() > 3 &&
         got.compare(0, got.size() - 3, model, 0, model.size() - 3) == 0 &&
         got.compare(got.size() - 3, 3, "...") == 0;
}

void CheckForm(Form form, FuzzedDataProvider &provider) {
  int size = provider.ConsumeIntegralInRange(1, 80);
  int count = provider.ConsumeIntegralInRange(0, 100);
  std::string dst_bytes = provider.ConsumeBytesAsString(static_cast<size_t>(size));
  std::string src_text = provider.ConsumeRandomLengthString(200);
  char *dst = Exact(dst_bytes, static_cast<size_t>(size));
  if (dst_bytes.size() < static_cast<size_t>(size)) dst[dst_bytes.size()] = '\0';
  // A counted source needs no NUL within its count.
  bool counted = form == kNcpy || form == kNcat || form == kNdots;
  size_t src_room = counted && static_cast<size_t>(count) <= src_text.size()
                        ? static_cast<size_t>(count)
                        : src_text.size() + 1;
  char *src = Exact(src_text, src_room);
  if (src_room > src_text.size()) src[src_text.size()] = '\0';
  std::string dst_text(dst, static_cast<size_t>(size));
  std::string source = counted ? std::string(src, strnlen(src, src_room)) : src_text.c_str();
  std::string model = Model(form, dst_text, source.c_str(), count, size);
  Call(form, dst, src, count, size);
  if (memchr(dst, '\0', static_cast<size_t>(size)) == nullptr) abort();
  std::string got = dst;
  bool dots = form == kDots || form == kNdots;
  if (dots ? !MatchesWithDots(got, model) : got != model) abort();
  free(src);
  free(dst);
}

void CheckVariadic(Form form, FuzzedDataProvider &provider) {
  int size = provider.ConsumeIntegralInRange(0, 80);
  std::string first = provider.ConsumeRandomLengthString(100);
  std::string second = provider.ConsumeRandomLengthString(100);
  char *dst = Exact("", static_cast<size_t>(size));
  if (size > 0) dst[0] = '\0';
  if (form == kCpyVa) {
    StrcpynVa(dst, size, first.c_str(), second.c_str(), nullptr);
  } else {
    StrcatnVa(dst, size, first.c_str(), second.c_str(), nullptr);
  }
  if (size > 0) {
    std::string whole = std::string(first.c_str()) + second.c_str();
    if (dst != whole.substr(0, static_cast<size_t>(size - 1))) abort();
  }
  char *joined = StrdupVa(first.c_str(), second.c_str(), nullptr);
  if (std::string(joined) != std::string(first.c_str()) + second.c_str()) abort();
  free(joined);
  free(dst);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider provider(data, size);
  Form form = static_cast<Form>(provider.ConsumeIntegralInRange<int>(0, kForms - 1));
  if (form == kCpyVa || form == kCatVa) {
    CheckVariadic(form, provider);
  } else {
    CheckForm(form, provider);
  }
  return 0;
}
