#include "support/memory.h"

#include <errno.h>
#include <string.h>
#include <sys/resource.h>

#include "reports/reports.h"
#include "support/memory_seam.h"
#include "test_util.h"

extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

const char kShortMessage[] =
    "Error: Memory allocation failed during a request for %u bytes.\n"
    "This is usually caused by exhausting the available swap space.\n%s\n\n";

std::string Format(const char *format, uint32_t size, const char *text) {
  char buffer[1024];
  snprintf(buffer, sizeof buffer, format, size, text);
  return buffer;
}

void SetDataLimit(rlim_t soft, rlim_t hard) {
  struct rlimit limit = {soft, hard};
  if (setrlimit(RLIMIT_DATA, &limit) != 0) abort();
}

void MakeDataLimitsEqual() {
  struct rlimit limit;
  getrlimit(RLIMIT_DATA, &limit);
  SetDataLimit(limit.rlim_max, limit.rlim_max);
}

// The sanitizer runtime maps memory at exit; give it its room back.
void RestoreDataLimitAtExit() {
  atexit([] {
    struct rlimit limit;
    getrlimit(RLIMIT_DATA, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_DATA, &limit);
  });
}

void *FailingMalloc(size_t) {
  errno = ENOMEM;
  return nullptr;
}

TEST(Memory, ZeroSizeAndNullFree) {
  void *a = Malloc(0);
  void *b = Malloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  Free(a);
  Free(b);
  Free(nullptr);
  char *grown = static_cast<char *>(Realloc(nullptr, 4));
  memcpy(grown, "abc", 4);
  grown = static_cast<char *>(Realloc(grown, 0));
  EXPECT_NE(grown, nullptr);
  Free(grown);
}

TEST(Memory, StrdupCopiesAndRejectsNull) {
  char *copy = Strdup("abc");
  EXPECT_STREQ(copy, "abc");
  Free(copy);
  EXPECT_FATAL(Strdup(nullptr), std::string("Internal error: NULL passed to strdup.\n") +
                                    "If possible, please send a bug report to " + SupportAddress +
                                    "\nincluding the product name and version\n(  Solaris 2 "
                                    "(32-bit)),\nplus your compiler name and version, operating "
                                    "system version,\nthis and any preceding error messages, and "
                                    "ideally a uuencoded copy\nof any object or data files "
                                    "involved.\nThank you.\n");
}

// A data limit whose soft value is below the hard one, and a request far above
// it: the long message with the room left in the data segment.
TEST(Memory, FailureUnderLoweredDataLimitNamesTheLimit) {
  EXPECT_EXIT(
      {
        RestoreDataLimitAtExit();
        SetDataLimit(64 << 20, RLIM_INFINITY);
        Malloc(0xF0000000u);
      },
      testing::ExitedWithCode(1),
      testing::MatchesRegex(
          "Error: Memory allocation failed during a request for 4026531840 bytes\\.\n"
          "This is usually caused by exhausting the available swap space\\.\n"
          "This failure can also be caused by exceeding the data segment size "
          "limit\\.\n"
          "Space left in the data segment is [0-9]+ bytes\\.\n"
          "Call to malloc failed\\.\n\n"));
}

// Soft limit equal to the hard one (both unlimited): always the short
// message, even for a request that no data segment could hold.
TEST(Memory, FailureWithEqualLimitsGivesShortMessage) {
  EXPECT_FATAL(
      {
        MakeDataLimitsEqual();
        vell_allocator_calls.malloc_call = FailingMalloc;
        Malloc(0xF0000000u);
      },
      Format(kShortMessage, 0xF0000000u, "Call to malloc failed."));
}

// A soft limit below the hard one but far above what the process uses: the
// room left is larger than the request, so the short message.
TEST(Memory, FailureWithRoomLeftUnderTheLimitGivesShortMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory counts as data";
#else
  EXPECT_FATAL(
      {
        RestoreDataLimitAtExit();
        SetDataLimit(rlim_t{1} << 30, RLIM_INFINITY);
        vell_allocator_calls.malloc_call = FailingMalloc;
        Malloc(100);
      },
      Format(kShortMessage, 100, "Call to malloc failed."));
#endif
}

void *FailingRealloc(void *, size_t) {
  errno = EINVAL;
  return nullptr;
}
char *FailingStrdup(const char *) {
  errno = ENOMEM;
  return nullptr;
}

// Realloc keeps the C library's errno, so an odd code gets its own message
// followed by the system-error line.
TEST(Memory, UnknownErrorCodeKeepsSystemErrorLine) {
  EXPECT_FATAL(
      {
        vell_allocator_calls.realloc_call = FailingRealloc;
        Realloc(nullptr, 100);
      },
      "Error: Memory allocation failed with unknown error code 22 during a request for 100 "
      "bytes.\nCall to realloc failed.\n\nSystem error code: " +
          std::string(strerror(EINVAL)) + "\n");
}

TEST(Memory, FailedStrdupCountsTheTerminator) {
  EXPECT_FATAL(
      {
        MakeDataLimitsEqual();
        vell_allocator_calls.strdup_call = FailingStrdup;
        Strdup("0123456789");
      },
      Format(kShortMessage, 11, "Call to strdup failed."));
}

}  // namespace
