/*
 * Prints the C result of add_squares(3, 4), that is 9 + 16 = 25.
 */
#include <stdio.h>

#include "util.h"

int main(void) {
  printf("c: %d\n", add_squares(3, 4));
  return 0;
}
