/*
 * Declares Square, which holds one int side and describes itself as a string.
 */
#ifndef SHAPE_H
#define SHAPE_H

#include <string>

class Square {
 public:
  explicit Square(int side) : side_(side) {}
  std::string Describe() const;

 private:
  int side_;
};

#endif
