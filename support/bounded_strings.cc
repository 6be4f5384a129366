/*
 * Provides string copy and concatenation that never write past a destination of `size` bytes and
 * always leave it terminated, plus case rewriting, character replacement and small byte utilities.
 * The copy and append entry points check their arguments, then share CopyBounded, which stops at
 * the first of the count, the room or src's end. Appends first find dst's end with BoundedEnd,
 * which terminates a dst that has no NUL in range. The Dots variants turn the last three
 * characters into "..." when src was cut, and the Va variants take pieces up to a null pointer.
 */
#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "reports/reports.h"
#include "support/memory.h"
#include "support/safe_stdio.h"

namespace {

// Turns a pointer into an integer so it can be printed with %#lx.
unsigned long AsNumber(const void *pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

void CheckArgs(const char *name, char *dst, const char *src, int size) {
  // A size of 0 or less leaves no room for the terminator and would make size - 1 negative below.
  if (dst == nullptr || src == nullptr || size <= 0) {
    Quit("%s: bad argument: %#lx %#lx %d\n", name, AsNumber(dst), AsNumber(src), size);
  }
}

void CheckCountedArgs(const char *name, char *dst, const char *src, int count, int size) {
  if (dst == nullptr || src == nullptr || count < 0 || size <= 0) {
    Quit("%s: bad argument: %#lx %#lx %d %d\n", name, AsNumber(dst), AsNumber(src), count, size);
  }
}

// Copies at most `count` characters of src to dst, within room `room`;
// returns the number copied. Stops at src's end.
int CopyBounded(char *dst, const char *src, long count, long room) {
  long i = 0;
  // Stops at the first of these: count characters copied, room filled, or src's NUL. The
  // terminator lands at index i, at most room, which callers set to size - 1 or less.
  while (i < count && i < room && src[i] != '\0') {
    dst[i] = src[i];
    i++;
  }
  dst[i] = '\0';
  return static_cast<int>(i);
}

// Length of dst within its first size - 1 bytes, or -1 when no NUL is there
// (after writing one at size - 1, which cuts dst).
long BoundedEnd(char *dst, int size) {
  // Searches only size - 1 bytes, so a NUL found here leaves at least one byte for appending.
  const void *nul = memchr(dst, '\0', static_cast<size_t>(size - 1));
  if (nul == nullptr) {
    dst[size - 1] = '\0';
    return -1;
  }
  return static_cast<const char *>(nul) - dst;
}

// Appends at most `count` characters of src; returns the index in src at
// which the copy stopped, or -1 when dst was cut and nothing was appended.
long AppendBounded(char *dst, const char *src, long count, int size) {
  long end = BoundedEnd(dst, size);
  if (end < 0) return -1;
  // Example: size 8 and dst "abc" give end 3 and room 4, so at most four characters fit before the
  // terminator at index 7.
  return CopyBounded(dst + end, src, count, size - 1 - end);
}

void MarkCutWithDots(char *dst) {
  size_t length = strlen(dst);
  // Strings of three characters or fewer are left unmarked.
  if (length > 3) memcpy(dst + length - 3, "...", 3);
}

}  // namespace

char *Strcpyn(char *dst, const char *src, int size) {
  CheckArgs("Strcpyn", dst, src, size);
  // The count is size, but the room of size - 1 binds first. Example: size 4 and src "hello" copy
  // "hel" and terminate at index 3.
  CopyBounded(dst, src, size, size - 1);
  return dst;
}

void Strncpyn(char *dst, const char *src, int count, int size) {
  CheckCountedArgs("Strncpyn", dst, src, count, size);
  CopyBounded(dst, src, count, size - 1);
}

void Strcatn(char *dst, const char *src, int size) {
  CheckArgs("Strcatn", dst, src, size);
  AppendBounded(dst, src, size, size);
}

void Strncatn(char *dst, const char *src, int count, int size) {
  CheckCountedArgs("Strncatn", dst, src, count, size);
  AppendBounded(dst, src, count, size);
}

void StrcatnDots(char *dst, const char *src, int size) {
  CheckArgs("StrcatnDots", dst, src, size);
  long stopped = AppendBounded(dst, src, size, size);
  // src at the stop index is non-NUL only when the copy ran out of room with characters left. When
  // dst was cut (stopped < 0), a non-empty src alone brings the dots.
  if (src[stopped < 0 ? 0 : stopped] != '\0') MarkCutWithDots(dst);
}

void StrncatnDots(char *dst, const char *src, int count, int size) {
  CheckCountedArgs("StrncatnDots", dst, src, count, size);
  long stopped = AppendBounded(dst, src, count, size);
  // The count is charged once per character tried, the one that did not fit
  // included; a copy that ended because the count ran out never gets dots.
  long count_left = stopped < 0 ? count : count - stopped - 1;
  // Example: dst "ab", size 6, src "hello" and count 5 give room 3, so "hel" is copied; count_left
  // is 1 and src[3] is 'l', so "abhel" becomes "ab...". With count 4, count_left is 0 and no dots
  // appear.
  if (count_left > 0 && src[stopped < 0 ? 0 : stopped] != '\0') MarkCutWithDots(dst);
}

namespace {

void AppendPieces(char *dst, int size, va_list pieces) {
  while (const char *piece = va_arg(pieces, const char *)) Strcatn(dst, piece, size);
}

}  // namespace

void StrcpynVa(char *dst, int size, ...) {
  if (size <= 0) return;
  va_list pieces;
  va_start(pieces, size);
  // The list ends at the first null pointer; a null first piece leaves dst untouched.
  const char *first = va_arg(pieces, const char *);
  if (first != nullptr) {
    Strcpyn(dst, first, size);
    AppendPieces(dst, size, pieces);
  }
  va_end(pieces);
}

void StrcatnVa(char *dst, int size, ...) {
  if (size <= 0) return;
  va_list pieces;
  va_start(pieces, size);
  AppendPieces(dst, size, pieces);
  va_end(pieces);
}

char *StrdupVa(const char *first, ...) {
  va_list pieces;
  va_start(pieces, first);
  // Makes two passes over the pieces: the first sums their lengths, and va_start restarts the list
  // for the second, which copies.
  size_t length = strlen(first);
  while (const char *piece = va_arg(pieces, const char *)) length += strlen(piece);
  va_end(pieces);
  // The extra byte for the terminator must still fit Malloc's 32-bit size.
  if (length >= UINT32_MAX) Quit("StrdupVa: result of %zu bytes is too long.", length);
  char *result = static_cast<char *>(Malloc(static_cast<uint32_t>(length + 1)));
  // stpcpy returns the new end, so each piece is appended without rescanning the result.
  char *end = stpcpy(result, first);
  va_start(pieces, first);
  while (const char *piece = va_arg(pieces, const char *)) end = stpcpy(end, piece);
  va_end(pieces);
  return result;
}

namespace {

void ReplaceEach(char *string, const char *from, char to) {
  for (; *string != '\0'; string++) {
    if (strchr(from, *string) != nullptr) *string = to;
  }
}

char Upper(char c) {
  // Clearing or setting bit 0x20 moves an ASCII letter between cases; the char is passed to the
  // is* tests as unsigned char so bytes above 0x7f are valid arguments.
  return islower(static_cast<unsigned char>(c)) ? static_cast<char>(c & ~0x20) : c;
}
char Lower(char c) {
  return isupper(static_cast<unsigned char>(c)) ? static_cast<char>(c | 0x20) : c;
}

void AlternateCase(char *string, bool upper_first) {
  // A single leading underscore is kept and not counted. Example: with upper first, "_abc" becomes
  // "_AbC".
  if (*string == '_') string++;
  for (size_t i = 0; string[i] != '\0'; i++) {
    bool even = i % 2 == 0;
    string[i] = even == upper_first ? Upper(string[i]) : Lower(string[i]);
  }
}

// Mangled names of the global allocation operators and the same-length names
// they are given instead.
const char *const kMixCaseExceptions[][2] = {
    {"__1c2K6Fpv_v_", "c2K6FPv_v___1"},
    {"__1c2k6Fpv_v_", "c2k6FPv_v___1"},
    {"__1c2K6FpvrknDstdJnothrow_t__v_", "C2K6FpVrKnDsTdJnOtHrOw_t__V___1"},
    {"__1c2k6FpvrknDstdJnothrow_t__v_", "C2k6FpVrKnDsTdJnOtHrOw_t__V___1"},
    {"__1c2N6FI_pv_", "c2N6Fi_Pv___1"},
    {"__1c2n6FI_pv_", "c2n6Fi_Pv___1"},
    {"__1c2n6FIrknDstdJnothrow_t__pv_", "C2n6FiRkNdStDjNoThRoW_T__pV___1"},
    {"__1c2N6FIrknDstdJnothrow_t__pv_", "C2N6FiRkNdStDjNoThRoW_T__pV___1"},
    {"__0OnwUi", "OnWuI__0"},
    {"__0OnwUiPv", "OnWuIpV__0"},
    {"__0OdlPv", "OdLpV__0"},
};

}  // namespace

void SlashesToUnderscores(char *string) {
  ReplaceEach(string, "/", '_');
}

void SlashesAndSpacesToUnderscores(char *string) {
  ReplaceEach(string, "/ ", '_');
}

void StringUpcase(char *string) {
  for (; *string != '\0'; string++) *string = Upper(*string);
}

void StringMixCase(char *string) {
  for (const auto &row : kMixCaseExceptions) {
    if (strcmp(string, row[0]) == 0) {
      // Each replacement has the length of its original, so copying strlen(string) bytes leaves
      // the terminator in place; only an exact match is replaced.
      memcpy(string, row[1], strlen(string));
      return;
    }
  }
  AlternateCase(string, true);
}

void StringOppositeMixCase(char *string) {
  AlternateCase(string, false);
}

// By squaring: the same product modulo 2^32 as repeated multiplication, in
// 32 steps at most rather than up to four thousand million.
uint32_t Power(uint32_t base, uint32_t exponent) {
  uint32_t result = 1;
  // Example: 3 to the 5th, with exponent bits 101, multiplies result by 3 at the first bit and by
  // 81 at the third, giving 243.
  for (; exponent > 0; exponent >>= 1, base *= base) {
    if (exponent & 1) result *= base;
  }
  return result;
}

uint32_t CheckSum(const void *buffer, uint32_t length) {
  const unsigned char *bytes = static_cast<const unsigned char *>(buffer);
  uint32_t sum = 0;
  // The byte sum wraps modulo 2^32; length 0 gives 0.
  for (uint32_t i = 0; i < length; i++) sum += bytes[i];
  return sum;
}

void ObscureData(const void *source, void *destination, uint32_t length) {
  const unsigned char *from = static_cast<const unsigned char *>(source);
  unsigned char *to = static_cast<unsigned char *>(destination);
  uint32_t i = 0;
  // Swaps each byte pair, copies an odd last byte, then inverts every bit. Both steps undo
  // themselves, which is why UnObscureData just calls this. Example: 01 02 03 becomes 02 01 03,
  // then FD FE FC.
  for (; i + 1 < length; i += 2) {
    to[i] = from[i + 1];
    to[i + 1] = from[i];
  }
  if (i < length) to[i] = from[i];
  for (uint32_t j = 0; j < length; j++) to[j] = static_cast<unsigned char>(~to[j]);
}

void UnObscureData(const void *source, void *destination, uint32_t length) {
  ObscureData(source, destination, length);
}

const char *GetTmpDir(void) {
  static const char *tmp_dir = nullptr;
  // Reads TMPDIR once and caches the pointer, so later changes to the environment are not seen.
  if (tmp_dir == nullptr) {
    const char *value = getenv("TMPDIR");
    tmp_dir = value != nullptr ? value : "/tmp";
  }
  return tmp_dir;
}
