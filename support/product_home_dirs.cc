/*
 * Maps a pointer size to a product home's fixed sub-directory names through one helper; the
 * run-time library and helper-program directories reuse the library and binary names.
 */
#include "support/product_home_dirs.h"

namespace {

const char *BySize(int pointer_size, const char *name_32, const char *name_64) {
  if (pointer_size == 32) return name_32;
  if (pointer_size == 64) return name_64;
  // Any other size, such as 16 or 0, gets the empty string rather than null.
  return "";
}

}  // namespace

const char *ProductHomeLibDir(int pointer_size) {
  return BySize(pointer_size, "lib32", "lib64");
}

const char *ProductHomeRtlibDir(int pointer_size) {
  return ProductHomeLibDir(pointer_size);
}

const char *ProductHomeBinDir(int pointer_size) {
  return BySize(pointer_size, "bin32", "bin64");
}

const char *ProductHomeSlaveDir(int pointer_size) {
  return ProductHomeBinDir(pointer_size);
}

const char *ProductHomeEngineDir(int pointer_size) {
  return BySize(pointer_size, "nld32", "nld64");
}

const char *ProductHomeInstrEngineDir(int pointer_size) {
  return BySize(pointer_size, "pld32", "pld64");
}
