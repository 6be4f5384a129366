#include <errno.h>
#include <gtest/gtest.h>

namespace {

// Reports add a "System error code" line whenever errno is set; each test
// starts with none left over from the one before.
class ClearErrno : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override { errno = 0; }
};

}  // namespace

int main(int argc, char **argv) {
  // Death tests fork without re-running the binary, so the child sees the
  // same addresses as the parent: messages that print addresses can be
  // compared whole. The tests start no threads.
  GTEST_FLAG_SET(death_test_style, "fast");
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ClearErrno);
  return RUN_ALL_TESTS();
}
