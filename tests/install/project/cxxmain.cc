/*
 * Prints a description of each of two squares, with sides 4 and 5.
 */
#include <iostream>
#include <vector>

#include "shape.h"

int main() {
  std::vector<Square> squares = {Square(4), Square(5)};
  for (const Square &square : squares) std::cout << "c++: " << square.Describe() << "\n";
  return 0;
}
