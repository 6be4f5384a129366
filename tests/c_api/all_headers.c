/* Compiled as C11: every public header must be usable from C. */
#include <stdio.h>
#include <string.h>

#include "driver/path_utils.h"
#include "driver/product_home.h"
#include "options/option_table.h"
#include "options/reports.h"
#include "support/array.h"
#include "support/fatal_signals.h"
#include "support/instrumentation.h"
#include "support/memory.h"
#include "support/safe_stdio.h"

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "c_api: %s failed\n", what);
    failures++;
  }
}

int main(void) {
  char buffer[8];
  Strcpyn(buffer, "abcdefghij", (int)sizeof buffer);
  check(strcmp(buffer, "abcdefg") == 0, "Strcpyn");

  char *copy = Strdup("x");
  check(strcmp(copy, "x") == 0, "Strdup");
  Free(copy);

  Array *array = ArrayMake();
  ArrayPushEnd(array, buffer);
  check(ArrayMember(array, buffer), "ArrayMember");
  ArrayFree(array);

  check(zelkor_is_running() == 0, "zelkor_is_running");
  check(DebugLevel == 0, "DebugLevel");
  Verbose("not printed at level 0");
  check(GetUIntOption(OPTION_FDS) == 26, "GetUIntOption");

  check(strcmp(Basename("a/b"), "b") == 0, "Basename");
  check(strcmp(ResolveDotDot("/a/./b"), "/a/b") == 0, "ResolveDotDot");
  check(strcmp(ProductHomeEngineDir(64), "nld64") == 0, "ProductHomeEngineDir");

  if (failures == 0) printf("c_api: all headers usable from C\n");
  return failures != 0;
}
