// Paths the driver executes or hands on. The library's path functions cut
// their results silently at their 1024-byte buffers, and a cut path names
// some other file: the driver uses none. Where a path does not fit, the run
// ends with status 1 and a report that names the path as the user knows it.
#ifndef VELL_DRIVER_DRIVER_PATHS_H
#define VELL_DRIVER_DRIVER_PATHS_H

#include "support/vell_defs.h"

// The longest path the driver takes. A library result that fills its buffer
// (1023 characters) cannot be told from a cut one, so it is one less.
enum { kLongestPath = 1022 };

// Ends the run when `path` is longer than kLongestPath. `what` says what the
// path is for ("compiler"); `given` is the text the user gave for it.
void RequireWholePath(const char *path, const char *what, const char *given);

// `name` found on `search_list` (a name holding "/" is taken as it is), its
// symbolic links followed up to a product home's marker, made absolute and
// stripped of the automounter prefix (automount_prefix): a pointer into a
// static buffer of the path utilities, or null when the list lacks the name.
// Ends the run when any of these steps may have cut it.
const char *LocateProgram(const char *name, const char *search_list, const char *what);

// Joins the pieces, ended by a null pointer, into `path` (kPathBufferSize
// bytes); ends the run, naming the whole joined path, when it is longer than
// kLongestPath.
void JoinPath(char *path, const char *what, ...) VELL_SENTINEL;

#endif
