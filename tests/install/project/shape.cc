/*
 * Describes a square as its side and area, using add_squares(side, 0) for side squared.
 */
#include "shape.h"

#include "util.h"

std::string Square::Describe() const {
  return "square " + std::to_string(side_) + " area " + std::to_string(add_squares(side_, 0));
}
