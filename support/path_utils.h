/* Path operations: searching a list of directories for a program, making
 * paths absolute, following symbolic links, removing "." and "..", stripping
 * an automounter prefix, and splitting option text into shell-like words.
 *
 * Ownership: every function that builds a path writes it into a static
 * buffer of PATH_UTILS_BUFFER_SIZE bytes owned by that function and returns
 * it; it stays valid until the next call of the same function. Inputs are
 * never modified (they may even be the function's own previous result), and
 * results longer than PATH_UTILS_BUFFER_SIZE - 1 characters are cut silently.
 * Paths from a search list that do not fit are not tried at all.
 *
 * Failures: a "not found" is a null result. Following 50 symbolic links in
 * one resolution, or needing 50 rewrites to remove "." and "..", ends the
 * process through Quit ("Too many links: ..."); so does MakeAbsolute when the
 * current directory cannot be determined. */
#ifndef VELL_SUPPORT_PATH_UTILS_H
#define VELL_SUPPORT_PATH_UTILS_H

#include "support/array.h"
#include "support/vell_defs.h"

VELL_BEGIN_DECLS

#define PATH_UTILS_BUFFER_SIZE 1024

/* The last component of `path`, as a pointer into it. Trailing slashes stay
 * part of it: "a/b/" gives "b/", "//" gives "/", "/" gives "/". */
const char *Basename(const char *path);

/* Looks `name` up on the colon-separated `search_list`; an empty entry means
 * the current directory, except a final one after a trailing ":". A candidate
 * must be an executable regular file. Without a collection the first match is
 * returned (or null). With one, a heap copy of every match is appended to it
 * (the copies belong to the collection's owner) and the first element is
 * returned, or null when it is empty. A name holding "/" is not searched: it
 * is returned as it is without a collection, and gives null with one. A null
 * name or null list gives null. */
const char *FastWhich(const char *name, const char *search_list, Array *collection);

/* `path` made absolute against the current directory after its leading "./"
 * pairs are dropped; an absolute path is returned as it is; null gives null. */
const char *MakeAbsolute(const char *path);

/* Follows the symbolic links of `path` one at a time. Before each step, if
 * `sentinel` is not null and the directory of the current path holds an entry
 * of that name, resolution stops there. A relative link target replaces the
 * last component. Null gives null. Leaves errno at 0. */
const char *resolve_links_stop_at_sentinel(const char *path, const char *sentinel);

/* resolve_links_stop_at_sentinel with the product home's marker file. */
const char *ResolveLinks(const char *path);

/* `path` without "." and ".." components. A ".." whose directory is a
 * symbolic link applies to the link's target. ".." above the root stays at
 * the root; ".." that leads out of a relative path is kept. Null gives null. */
const char *ResolveDotDot(const char *path);

/* The system's canonical form of `path` or, when the system cannot give one
 * (for example the file does not exist), ResolveDotDot(MakeAbsolute(path));
 * then passed through StripAutoMounter. Null gives null. */
const char *CanonicalizePathname(const char *path);

/* Replaces a leading automounter prefix. `automounter` is "prefix" or
 * "prefix:replacement" (split at its first ":"); null means "/tmp_mnt". The
 * prefix is compared character by character, with no component boundary.
 * The split is remembered by the identity of the `automounter` pointer: a
 * caller must not change the text behind a pointer it has passed before.
 * Null path gives null. */
const char *StripAutoMounter2(const char *path, const char *automounter);

/* StripAutoMounter2 with the current value of the option AUTO_MOUNT_PREFIX. */
const char *StripAutoMounter(const char *path);

/* Copies the first shell-like word of `source` into `output` (of `size`
 * bytes) and returns the position after the word and its one separator.
 * Blanks, tabs and newlines separate words; a backslash takes the next
 * character literally; single or double quotes group text (a backslash
 * inside them also escapes) and may be left open. A word that does not fit
 * keeps its first size - 4 characters followed by "...". Never writes outside
 * `output`. Null source or output, size below 5, or no word left: null. */
const char *TokenizeString(const char *source, char *output, int size);

VELL_END_DECLS

#endif
