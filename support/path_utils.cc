#include "support/path_utils.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "options/option_table.h"
#include "reports/reports.h"
#include "support/memory.h"
#include "support/product_home_dirs.h"
#include "support/safe_stdio.h"

namespace {

constexpr int kSize = PATH_UTILS_BUFFER_SIZE;
constexpr int kMaxLinks = 50;
constexpr int kMaxRewrites = 50;
// A static array, so that its identity stays the same from call to call.
const char kDefaultAutomounter[] = "/tmp_mnt";

void QuitTooManyLinks(const char *path) VELL_NORETURN;
void QuitTooManyLinks(const char *path) {
  errno = 0;  // no system call failed; a stale code would mislead
  Quit("Too many links: attempt to resolve filename %s failed.", path);
}

bool StartsWith(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool EndsWith(const char *text, const char *suffix) {
  size_t length = strlen(text);
  size_t suffix_length = strlen(suffix);
  return length >= suffix_length && strcmp(text + length - suffix_length, suffix) == 0;
}

void RemoveAt(char *text, size_t at, size_t count) {
  memmove(text + at, text + at + count, strlen(text + at + count) + 1);
}

// --- FastWhich -------------------------------------------------------------

bool IsExecutableFile(const char *candidate) {
  struct stat info;
  return access(candidate, X_OK) == 0 && stat(candidate, &info) == 0 && S_ISREG(info.st_mode);
}

// A candidate cut to the buffer size could name some other file, so one that
// does not fit is refused rather than tried.
bool BuildCandidate(char *candidate, const char *entry, size_t entry_length, const char *name) {
  if (entry_length == 0) {
    entry = ".";
    entry_length = 1;
  }
  if (entry_length + 1 + strlen(name) >= static_cast<size_t>(kSize)) return false;
  Strncpyn(candidate, entry, static_cast<int>(entry_length), kSize);
  StrcatnVa(candidate, kSize, "/", name, nullptr);
  return true;
}

// Walks the list; returns the first match when there is no collection,
// otherwise collects every match and returns null.
const char *SearchList(const char *name, const char *search_list, Array *collection, char *found) {
  const char *entry = search_list;
  while (*entry != '\0') {
    const char *end = entry + strcspn(entry, ":");
    char candidate[kSize];
    if (BuildCandidate(candidate, entry, static_cast<size_t>(end - entry), name) &&
        IsExecutableFile(candidate)) {
      if (collection == nullptr) return Strcpyn(found, candidate, kSize);
      ArrayPushEnd(collection, Strdup(candidate));
    }
    entry = *end == ':' ? end + 1 : end;
  }
  return nullptr;
}

// --- Link resolution -------------------------------------------------------

// Whether the directory of `path` holds an entry named `name`.
bool DirectoryHolds(const char *path, const char *name) {
  // Built whole, never cut: a cut entry would ask about some other file, and
  // a home deep enough would lose its marker.
  size_t directory = Basename(path) - path;
  size_t length = strlen(name);
  char *entry = static_cast<char *>(Malloc(static_cast<uint32_t>(directory + length + 1)));
  memcpy(entry, path, directory);
  memcpy(entry + directory, name, length + 1);
  bool holds = access(entry, F_OK) == 0;
  Free(entry);
  return holds;
}

// Replaces `path` by its link target, taken relative to the link's directory
// unless absolute; false when `path` is no symbolic link.
bool FollowLink(char *path) {
  char target[kSize];
  ssize_t length = readlink(path, target, kSize - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  if (length > 1 && target[length - 1] == '/') target[length - 1] = '\0';
  char *replaced = target[0] == '/' ? path : path + (Basename(path) - path);
  *replaced = '\0';
  Strcatn(path, target, kSize);
  return true;
}

// --- ResolveDotDot ---------------------------------------------------------

// Cuts the last component of `path` and the slashes before it.
void CutLastComponent(char *path) {
  size_t end = static_cast<size_t>(Basename(path) - path);
  while (end > 0 && path[end - 1] == '/') end--;
  path[end] = '\0';
}

// The first "/.." that ends a component, after the leading run of "." and
// "/" (whose ".." cannot be resolved against anything); null if none.
const char *FindDotDot(const char *path) {
  const char *scan = path + strspn(path, "./");
  const char *dotdot = strstr(scan, "/../");
  if (dotdot != nullptr) return dotdot;
  return EndsWith(scan, "/..") ? scan + strlen(scan) - 3 : nullptr;
}

// Applies the "/.." at `dotdot` to the text before it. When that text is a
// symbolic link, it is replaced by its target and the "/.." is kept for a
// later pass, so that ".." climbs from where the link leads.
void ApplyDotDot(char *path, const char *dotdot) {
  char before[kSize];
  Strncpyn(before, path, static_cast<int>(dotdot - path), kSize);
  char result[kSize];
  Strcpyn(result, resolve_links_stop_at_sentinel(before, nullptr), kSize);
  const char *rest = dotdot;
  if (strcmp(result, before) != 0) {
    // A target with a trailing slash ("/" above all) would give "//..",
    // which no later pass reads as a component followed by "..".
    size_t length = strlen(result);
    while (length > 0 && result[length - 1] == '/') result[--length] = '\0';
  } else {
    CutLastComponent(result);
    rest += 3;
    if (result[0] == '\0' && before[0] == '/') {
      if (*rest == '\0') rest = "/";  // ".." above the root stays at the root
    } else if (result[0] == '\0') {
      while (*rest == '/') rest++;  // a relative path must not turn absolute
      if (*rest == '\0') rest = ".";
    }
  }
  Strcatn(result, rest, kSize);
  Strcpyn(path, result, kSize);
}

// One rewrite towards a path without "." and ".." components; false when
// none is left to make.
bool RewriteOnce(char *path) {
  if (StartsWith(path, "./")) {
    size_t slashes = strspn(path + 1, "/");
    if (path[1 + slashes] == '\0') {
      path[1] = '\0';  // "./" is the current directory, not the empty path
    } else {
      RemoveAt(path, 0, 1 + slashes);  // ".//a" is "a", not "/a"
    }
    return true;
  }
  if (const char *dot = strstr(path, "/./")) {
    RemoveAt(path, static_cast<size_t>(dot - path), 2);
    return true;
  }
  if (EndsWith(path, "/.")) {
    path[strlen(path) - 2] = '\0';
    if (path[0] == '\0') Strcpyn(path, "/", kSize);
    return true;
  }
  if (strcmp(path, "/..") == 0 || StartsWith(path, "/../")) {
    RemoveAt(path, 0, 3);
    if (path[0] == '\0') Strcpyn(path, "/", kSize);
    return true;
  }
  const char *dotdot = FindDotDot(path);
  if (dotdot == nullptr) return false;
  ApplyDotDot(path, dotdot);
  return true;
}

// --- TokenizeString --------------------------------------------------------

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Gathers a word into the caller's buffer. Characters beyond its room are
// dropped and the word is then marked with "..." within the buffer.
class WordSink {
 public:
  WordSink(char *output, int size) : output_(output), size_(size) { output_[size_ - 1] = '\0'; }
  void Put(char c) {
    if (stored_ < size_ - 1) {
      output_[stored_++] = c;
    } else {
      overflowed_ = true;
    }
  }
  void Finish() {
    if (!overflowed_) {
      output_[stored_] = '\0';
      return;
    }
    memcpy(output_ + size_ - 4, "...", 3);
    output_[size_ - 1] = '\0';
  }

 private:
  char *output_;
  int size_;
  int stored_ = 0;
  bool overflowed_ = false;
};

// Takes the character at `p`, or the one a backslash escapes; returns the
// position after it.
const char *TakeEscaped(const char *p, WordSink &word) {
  if (p[0] == '\\' && p[1] != '\0') {
    word.Put(p[1]);
    return p + 2;
  }
  word.Put(p[0]);
  return p + 1;
}

// Takes the text after the opening quote at `p` up to the same quote or the
// end; returns the position after the closing quote (or the end).
const char *TakeQuoted(const char *p, WordSink &word) {
  const char quote = *p++;
  while (*p != '\0' && *p != quote) p = TakeEscaped(p, word);
  return *p == quote ? p + 1 : p;
}

}  // namespace

const char *Basename(const char *path) {
  if (path == nullptr) return nullptr;
  const char *last = strrchr(path, '/');
  if (last == nullptr) return path;
  if (last[1] != '\0') return last + 1;
  if (strcmp(path, "/") == 0) return path;
  const char *p = last;
  while (p > path && *p == '/') p--;
  while (p > path && *p != '/') p--;
  return *p == '/' ? p + 1 : p;
}

const char *FastWhich(const char *name, const char *search_list, Array *collection) {
  static char found[kSize];
  if (name == nullptr) return nullptr;
  if (strchr(name, '/') != nullptr) {
    return collection != nullptr ? nullptr : Strcpyn(found, name, kSize);
  }
  if (search_list == nullptr) return nullptr;
  const int saved_errno = errno;  // a miss on the list is no system error
  const char *first = SearchList(name, search_list, collection, found);
  errno = saved_errno;
  if (collection == nullptr) return first;
  return ArrayEmpty(collection) ? nullptr : static_cast<const char *>(collection->items[0]);
}

const char *MakeAbsolute(const char *path) {
  static char absolute[kSize];
  if (path == nullptr) return nullptr;
  if (path[0] == '/') return Strcpyn(absolute, path, kSize);
  const char *rest = path;
  while (StartsWith(rest, "./")) rest += 2;
  // The C library sizes the buffer itself: a current directory deeper than
  // the result buffer is cut like any other long result, not refused.
  char *cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    Quit("Cannot determine the current directory, which is needed to make %s absolute.", path);
  }
  char result[kSize];
  StrcpynVa(result, kSize, cwd, "/", rest, nullptr);
  free(cwd);
  return Strcpyn(absolute, result, kSize);
}

const char *resolve_links_stop_at_sentinel(const char *path, const char *sentinel) {
  static char resolved[kSize];
  if (path == nullptr) return nullptr;
  char original[kSize];
  Strcpyn(original, path, kSize);
  Strcpyn(resolved, original, kSize);
  for (int links = 0;;) {
    if (sentinel != nullptr && DirectoryHolds(resolved, sentinel)) break;
    if (!FollowLink(resolved)) break;
    if (++links == kMaxLinks) QuitTooManyLinks(original);
  }
  errno = 0;
  return resolved;
}

const char *ResolveLinks(const char *path) {
  return resolve_links_stop_at_sentinel(path, PRODUCT_HOME_SENTINEL);
}

const char *ResolveDotDot(const char *path) {
  static char resolved[kSize];
  if (path == nullptr) return nullptr;
  char original[kSize];
  Strcpyn(original, path, kSize);
  char working[kSize];
  Strcpyn(working, original, kSize);
  for (int rewrites = 0; RewriteOnce(working);) {
    if (++rewrites == kMaxRewrites) QuitTooManyLinks(original);
  }
  return Strcpyn(resolved, working, kSize);
}

const char *CanonicalizePathname(const char *path) {
  if (path == nullptr) return nullptr;
  char canonical[kSize];
  char *system_form = realpath(path, nullptr);
  if (system_form != nullptr) {
    Strcpyn(canonical, system_form, kSize);
    free(system_form);
  } else {
    errno = 0;  // the fallback below needs no existing file
    Strcpyn(canonical, ResolveDotDot(MakeAbsolute(path)), kSize);
  }
  return StripAutoMounter(canonical);
}

const char *StripAutoMounter2(const char *path, const char *automounter) {
  static char stripped[kSize];
  static const char *split_of;
  static char prefix[kSize];
  static char replacement[kSize];
  if (path == nullptr) return nullptr;
  if (automounter == nullptr) automounter = kDefaultAutomounter;
  if (automounter != split_of) {
    const char *colon = strchr(automounter, ':');
    Strncpyn(prefix, automounter,
             static_cast<int>(colon != nullptr ? colon - automounter : strlen(automounter)), kSize);
    Strcpyn(replacement, colon != nullptr ? colon + 1 : "", kSize);
    split_of = automounter;
  }
  char result[kSize];
  if (StartsWith(path, prefix)) {
    StrcpynVa(result, kSize, replacement, path + strlen(prefix), nullptr);
  } else {
    Strcpyn(result, path, kSize);
  }
  return Strcpyn(stripped, result, kSize);
}

const char *StripAutoMounter(const char *path) {
  return StripAutoMounter2(path, GetStringOption(OPTION_AUTO_MOUNT_PREFIX));
}

const char *TokenizeString(const char *source, char *output, int size) {
  if (source == nullptr || output == nullptr || size < 5) return nullptr;
  const char *p = source;
  while (IsSeparator(*p)) p++;
  if (*p == '\0') return nullptr;
  WordSink word(output, size);
  while (*p != '\0') {
    if (IsSeparator(*p)) {
      p++;
      break;
    }
    p = (*p == '"' || *p == '\'') ? TakeQuoted(p, word) : TakeEscaped(p, word);
  }
  word.Finish();
  return p;
}
