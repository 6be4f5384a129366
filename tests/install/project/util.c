/*
 * Returns a*a + b*b and is declared C-linkage so C++ code links to it.
 */
#include "util.h"

int add_squares(int a, int b) {
  return a * a + b * b;
}
