/*
 * Checks ReadMemorySafely against a two-page mapping whose second page is made unreadable, so the
 * string "abc" and its terminator fill the last four readable bytes.
 */
#include "support/memory_probe.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "test_util.h"

namespace {

TEST(MemoryProbe, CopiesOnlyWhollyReadableRanges) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  char *pages = static_cast<char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  char *guard = pages + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  memcpy(guard - 4, "abc", 4);
  uintptr_t end = reinterpret_cast<uintptr_t>(guard);

  char copy[8] = {};
  errno = 1234;
  // A wholly readable range returns 1 and is copied. Ranges that cross into the guard, start
  // inside it, sit at 0x100 or wrap past the top return 0. A zero-length read at 0 succeeds, and
  // errno stays unchanged throughout.
  EXPECT_EQ(ReadMemorySafely(end - 4, copy, 4), 1);
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(ReadMemorySafely(end - 4, copy, 5), 0);  // crosses into the guard page
  EXPECT_EQ(ReadMemorySafely(end, copy, 1), 0);
  EXPECT_EQ(ReadMemorySafely(0x100, copy, 1), 0);
  EXPECT_EQ(ReadMemorySafely(UINTPTR_MAX - 2, copy, 8), 0);  // wraps around
  EXPECT_EQ(ReadMemorySafely(0, copy, 0), 1);
  EXPECT_EQ(errno, 1234);
  errno = 0;
  munmap(pages, 2 * page);
}

}  // namespace
