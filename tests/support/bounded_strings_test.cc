/*
 * Tests the bounded string copy and concatenation helpers, their variadic forms, and small
 * case-rewriting, arithmetic, checksum, scrambling and temporary-directory utilities. The
 * table-driven test writes into a buffer inside a Guarded block and checks both the resulting
 * string and that the sixteen '#' bytes on each side of the allowed region are unchanged. Bad
 * arguments are checked against the exact fatal report, which echoes each argument back.
 */
#include <stdlib.h>
#include <string.h>

#include "support/safe_stdio.h"
#include "test_util.h"

namespace {

// Buffers are guarded on both sides so that a write outside them shows.
struct Guarded {
  // The first 16 bytes are the leading guard, and the buffer starts right after them. All 80 bytes
  // are filled with '#' before the initial text goes in.
  char bytes[80];
  char *buffer() { return bytes + 16; }
  Guarded(const char *initial) {
    memset(bytes, '#', sizeof bytes);
    strcpy(buffer(), initial);
    initial_length = static_cast<int>(strlen(initial));
  }
  int initial_length;
  // An initial text longer than the buffer's size stands for a destination
  // that was never terminated within it; the guard starts after it.
  bool GuardsIntact(int size) const {
    // For example, with size 10 and the 13-character initial "0123456789ABC", end is 16 + max(10,
    // 14) = 30, so bytes 30 to 45 must still be '#'.
    int end = 16 + std::max<int>(size, initial_length + 1);
    for (int i = 0; i < 16; i++) {
      if (bytes[i] != '#' || bytes[end + i] != '#') return false;
    }
    return true;
  }
};

enum Op { kCpy, kNcpy, kCat, kNcat, kDots, kNdots };

struct BoundedCase {
  Op op;
  const char *initial;
  const char *src;
  // count is the character limit used by the n forms, and size is the whole destination size,
  // including its terminator.
  int count;
  int size;
  const char *expected;
};

class BoundedTable : public testing::TestWithParam<BoundedCase> {};

// The guards are checked against the case's size, so a helper that writes even one byte past size
// bytes fails the test.
TEST_P(BoundedTable, LeavesExpectedStringWithinBuffer) {
  const BoundedCase &c = GetParam();
  Guarded g(c.initial);
  char *dst = g.buffer();
  switch (c.op) {
    case kCpy:
      EXPECT_EQ(Strcpyn(dst, c.src, c.size), dst);
      break;
    case kNcpy:
      Strncpyn(dst, c.src, c.count, c.size);
      break;
    case kCat:
      Strcatn(dst, c.src, c.size);
      break;
    case kNcat:
      Strncatn(dst, c.src, c.count, c.size);
      break;
    case kDots:
      StrcatnDots(dst, c.src, c.size);
      break;
    case kNdots:
      StrncatnDots(dst, c.src, c.count, c.size);
      break;
  }
  EXPECT_STREQ(dst, c.expected);
  EXPECT_TRUE(g.GuardsIntact(c.size));
}

// Size counts the terminator, so "abcdef" copied into 4 bytes keeps "abc". Concatenation stops at
// size-1 = 9 characters and cuts an initial text that is already too long to 9. The Dots forms end
// with "..." when the source does not fit ("abcdef..."), append it whole when it fits exactly
// ("abcdefghi"), and add no dots in a 4-byte buffer. A count of 0 appends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedTable,
    testing::Values(BoundedCase{kCpy, "", "abc", 0, 1, ""},
                    BoundedCase{kCpy, "", "abcdef", 0, 4, "abc"},
                    BoundedCase{kNcpy, "zz", "abcdef", 0, 10, ""},
                    BoundedCase{kNcpy, "", "abcdef", 2, 10, "ab"},
                    BoundedCase{kCat, "abcdefg", "xyz", 0, 10, "abcdefgxy"},
                    BoundedCase{kCat, "0123456789ABC", "xyz", 0, 10, "012345678"},
                    BoundedCase{kNcat, "ab", "cdef", 0, 10, "ab"},
                    BoundedCase{kNcat, "ab", "cdef", 3, 10, "abcde"},
                    BoundedCase{kNcat, "0123456789ABC", "x", 0, 10, "012345678"},
                    BoundedCase{kDots, "abcdef", "ghijkl", 0, 10, "abcdef..."},
                    BoundedCase{kDots, "abcdef", "ghi", 0, 10, "abcdefghi"},
                    BoundedCase{kDots, "ab", "cdef", 0, 4, "abc"},
                    BoundedCase{kDots, "0123456789ABC", "x", 0, 10, "012345..."},
                    BoundedCase{kDots, "0123456789ABC", "", 0, 10, "012345678"},
                    BoundedCase{kNdots, "abcdef", "ghijkl", 2, 10, "abcdefgh"},
                    BoundedCase{kNdots, "abcdef", "ghijkl", 5, 10, "abcdef..."},
                    BoundedCase{kNdots, "abcdef", "ghijkl", 4, 10, "abcdefghi"},
                    BoundedCase{kNdots, "abcdef", "ghi", 9, 10, "abcdefghi"}));

// The # flag prints a null pointer as plain "0", which is how the reports show null arguments.
std::string Hex(const void *pointer) {
  char text[32];
  snprintf(text, sizeof text, "%#lx", (unsigned long)(uintptr_t)pointer);
  return text;
}

// Each report lists the pointer arguments in hex and the integer arguments in decimal, and ends
// with an empty line.
TEST(BoundedStrings, BadArgumentsAreFatal) {
  char buffer[8] = "";
  const char *x = "x";
  EXPECT_FATAL(Strcpyn(buffer, nullptr, 8),
               "Error: Strcpyn: bad argument: " + Hex(buffer) + " 0 8\n\n");
  EXPECT_FATAL(Strncatn(nullptr, x, -1, 4),
               "Error: Strncatn: bad argument: 0 " + Hex(x) + " -1 4\n\n");
  EXPECT_FATAL(Strcatn(buffer, x, 0),
               "Error: Strcatn: bad argument: " + Hex(buffer) + " " + Hex(x) + " 0\n\n");
  EXPECT_FATAL(StrcatnDots(buffer, x, 0),
               "Error: StrcatnDots: bad argument: " + Hex(buffer) + " " + Hex(x) + " 0\n\n");
  EXPECT_FATAL(StrncatnDots(buffer, x, 1, -5),
               "Error: StrncatnDots: bad argument: " + Hex(buffer) + " " + Hex(x) + " 1 -5\n\n");
  EXPECT_FATAL(Strncpyn(buffer, x, -1, 5),
               "Error: Strncpyn: bad argument: " + Hex(buffer) + " " + Hex(x) + " -1 5\n\n");
}

TEST(BoundedStrings, VariadicForms) {
  char buffer[8] = "keep";
  // The list ends with a null char pointer. An empty list, or a size of 0, leaves the buffer as it
  // was.
  StrcpynVa(buffer, 8, (char *)nullptr);
  EXPECT_STREQ(buffer, "keep");
  StrcpynVa(buffer, 0, "x", (char *)nullptr);
  EXPECT_STREQ(buffer, "keep");
  // The pieces are joined and cut to size-1 = 7 characters: "abcdefg".
  StrcpynVa(buffer, 8, "ab", "cd", "efgh", (char *)nullptr);
  EXPECT_STREQ(buffer, "abcdefg");
  StrcpynVa(buffer, 8, "a", (char *)nullptr);
  // StrcatnVa appends to what StrcpynVa left in the buffer, giving "abc".
  StrcatnVa(buffer, 8, "b", "c", (char *)nullptr);
  EXPECT_STREQ(buffer, "abc");
  char *joined = StrdupVa("x", "", "yz", (char *)nullptr);
  EXPECT_STREQ(joined, "xyz");
  free(joined);
}

TEST(StringUtilities, CaseAndSlashRewrites) {
  // Each expected output is fixed by example. StringOppositeMixCase gives the reverse case of
  // StringMixCase on the same input.
  struct {
    void (*rewrite)(char *);
    const char *in;
    const char *out;
  } cases[] = {
      {StringMixCase, "_malloc", "_MaLlOc"},
      {StringOppositeMixCase, "_malloc", "_mAlLoC"},
      {StringMixCase, "__0OdlPv", "OdLpV__0"},
      {StringMixCase, "__1c2n6FIrknDstdJnothrow_t__pv_", "C2n6FiRkNdStDjNoThRoW_T__pV___1"},
      {StringMixCase, "a1b2", "A1B2"},
      {StringUpcase, "ab_Cd9", "AB_CD9"},
      {SlashesToUnderscores, "/a b/c", "_a b_c"},
      {SlashesAndSpacesToUnderscores, "/a b/c", "_a_b_c"},
  };
  for (const auto &c : cases) {
    std::string text = c.in;
    // The rewrites keep the length, so they can work in place on the string's own buffer.
    c.rewrite(text.data());
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(StringUtilities, ArithmeticAndScrambling) {
  // Power works modulo 2^32: 2^32 wraps to 0, 0^0 is 1, and (2^32-1)^3 stays 2^32-1 because -1
  // cubed is -1.
  EXPECT_EQ(Power(0, 0), 1u);
  EXPECT_EQ(Power(2, 32), 0u);
  EXPECT_EQ(Power(3, 4), 81u);
  EXPECT_EQ(Power(3, 0xFFFFFFFFu), 0xAAAAAAABu);  // 3^(2^32-1) mod 2^32, at once
  EXPECT_EQ(Power(0, 5), 0u);
  EXPECT_EQ(Power(0xFFFFFFFFu, 3), 0xFFFFFFFFu);
  const unsigned char bytes[] = {0xFF, 0xFF, 2};
  // The bytes add up: 255 + 255 + 2 = 512. An empty range sums to 0.
  EXPECT_EQ(CheckSum(bytes, 3), 512u);
  EXPECT_EQ(CheckSum(bytes, 0), 0u);
  const unsigned char source[] = {1, 2, 3};
  unsigned char scrambled[3], restored[3];
  ObscureData(source, scrambled, 2);
  EXPECT_EQ(scrambled[0], 0xFD);
  EXPECT_EQ(scrambled[1], 0xFE);
  ObscureData(source, scrambled, 3);
  EXPECT_EQ(scrambled[2], 0xFC);
  // Unscrambling over the same length gives back the three source bytes.
  UnObscureData(scrambled, restored, 3);
  EXPECT_EQ(memcmp(restored, source, 3), 0);
}

TEST(StringUtilities, TmpDirIsDecidedOnce) {
  // Runs in a separate process, so the environment change and the remembered directory don't reach
  // other tests. With TMPDIR unset the result is /tmp, and setting TMPDIR later does not change
  // it. Exit code 2 marks a mismatch.
  EXPECT_EXIT(
      {
        unsetenv("TMPDIR");
        const char *first = GetTmpDir();
        setenv("TMPDIR", "/elsewhere", 1);
        exit(strcmp(first, "/tmp") == 0 && strcmp(GetTmpDir(), "/tmp") == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
