/*
 * Checks each path the driver builds or finds against kLongestPath and ends the run with status 1
 * when one is longer. LocateProgram chains the path utilities' search, link resolution,
 * absolutising and automount stripping, and checks after every step. JoinPath measures its
 * null-ended pieces in one pass over the argument list and copies them in a second, so it starts
 * the list twice.
 */
#include "driver/driver_paths.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/driver_state.h"
#include "support/memory.h"
#include "support/path_utils.h"

namespace {

[[noreturn]] void QuitPathTooLong(const char *what, const char *given) {
  fprintf(stderr, "%s: cannot use the %s \"%s\": its full path is longer than %d characters.\n",
          invoked_name, what, given, static_cast<int>(kLongestPath));
  exit(1);
}

// Consumes the list. The caller has to va_end it and start it again before copying.
size_t PiecesLength(va_list pieces) {
  size_t length = 0;
  for (const char *piece; (piece = va_arg(pieces, const char *)) != nullptr;) {
    length += strlen(piece);
  }
  return length;
}

// Copies the pieces one after the other into `out`, which has room for them.
void CopyPieces(char *out, va_list pieces) {
  for (const char *piece; (piece = va_arg(pieces, const char *)) != nullptr;) {
    size_t length = strlen(piece);
    memcpy(out, piece, length);
    out += length;
  }
  *out = '\0';
}

}  // namespace

void RequireWholePath(const char *path, const char *what, const char *given) {
  if (strlen(path) > kLongestPath) QuitPathTooLong(what, given);
}

const char *LocateProgram(const char *name, const char *search_list, const char *what) {
  const char *path = FastWhich(name, search_list, nullptr);
  if (path == nullptr) return nullptr;
  RequireWholePath(path, what, name);
  path = ResolveLinks(path);
  RequireWholePath(path, what, name);
  path = MakeAbsolute(path);
  RequireWholePath(path, what, name);
  // automount_prefix is set by the first -automountprefix option, or is still null.
  path = StripAutoMounter2(path, automount_prefix);
  RequireWholePath(path, what, name);
  return path;
}

void JoinPath(char *path, const char *what, ...) {
  va_list pieces;
  va_start(pieces, what);
  size_t length = PiecesLength(pieces);
  va_end(pieces);
  // The whole path goes into the report when it does not fit.
  char *joined =
      length > kLongestPath ? static_cast<char *>(Malloc(static_cast<uint32_t>(length + 1))) : path;
  va_start(pieces, what);
  CopyPieces(joined, pieces);
  va_end(pieces);
  if (joined != path) QuitPathTooLong(what, joined);
}
