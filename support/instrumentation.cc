/*
 * Fixed answers for an uninstrumented build: never running, everything readable.
 */
#include "support/instrumentation.h"

int zelkor_is_running(void) {
  return 0;
}

int zelkor_assert_is_readable(const void *, size_t) {
  return 1;
}
