#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Death tests fork without re-running the binary, so the child sees the
  // same addresses as the parent: messages that print addresses can be
  // compared whole. The tests start no threads.
  GTEST_FLAG_SET(death_test_style, "fast");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
