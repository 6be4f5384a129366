/*
 * Checks that each product-home directory function maps size 32 to its 32-bit subdirectory name
 * and 64 to its 64-bit one, and gives an empty string for any other size.
 */
#include "support/product_home_dirs.h"

#include <string>

#include "test_util.h"

namespace {

struct DirCase {
  const char *(*function)(int);
  const char *name_32;
  const char *name_64;
};

TEST(ProductHome, SubDirectoriesBySize) {
  const DirCase cases[] = {
      {ProductHomeLibDir, "lib32", "lib64"},    {ProductHomeRtlibDir, "lib32", "lib64"},
      {ProductHomeBinDir, "bin32", "bin64"},    {ProductHomeSlaveDir, "bin32", "bin64"},
      {ProductHomeEngineDir, "nld32", "nld64"}, {ProductHomeInstrEngineDir, "pld32", "pld64"},
  };
  for (const DirCase &c : cases) {
    SCOPED_TRACE(c.name_32);
    EXPECT_STREQ(c.function(32), c.name_32);
    EXPECT_STREQ(c.function(64), c.name_64);
    // Neighbours of both sizes, zero and a negative size all give the empty string.
    for (int other : {0, 16, 31, 33, 63, 65, -32}) EXPECT_STREQ(c.function(other), "");
  }
}

}  // namespace
