#include "support/path_utils.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options/option_table.h"
#include "support/array.h"
#include "test_util.h"

namespace {

// Runs the enclosing scope in another current directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string &dir) {
    if (getcwd(saved_, sizeof saved_) == nullptr) ADD_FAILURE() << "getcwd failed";
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  ~ScopedCwd() {
    if (chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
  }
  ScopedCwd(const ScopedCwd &) = delete;
  ScopedCwd &operator=(const ScopedCwd &) = delete;

 private:
  char saved_[PATH_MAX];
};

void MakeDir(const std::string &path) {
  std::filesystem::create_directories(path);
}

void MakeLink(const std::string &target, const std::string &link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link << " -> " << target;
}

std::string MakeFile(const TempDir &dir, const std::string &name, mode_t mode) {
  std::string path = dir.Write(name, "#!/bin/sh\n");
  chmod(path.c_str(), mode);
  return path;
}

std::string OrNull(const char *text) {
  return text != nullptr ? text : "(null)";
}

// The whole stderr of a Quit for the link and rewrite limits.
std::string TooManyLinks(const std::string &path) {
  return "Error: Too many links: attempt to resolve filename " + path + " failed.\n";
}

TEST(Basename, LastComponentKeepsTrailingSlashes) {
  const struct {
    const char *path;
    const char *base;
  } cases[] = {
      {"", ""},      {"abc", "abc"},    {"/", "/"},       {"a/b", "b"},
      {"/a/b", "b"}, {"a/b/", "b/"},    {"abc/", "abc/"}, {"a/", "a/"},
      {"//", "/"},   {"/abc/", "abc/"}, {"a/b//", "b//"}, {"///", "//"},
  };
  for (const auto &c : cases) EXPECT_STREQ(Basename(c.path), c.base) << c.path;
  const char *path = "x/y/z";
  EXPECT_EQ(Basename(path), path + 4);  // a pointer into the path, not a copy
}

// A search list laid out as: nothing, a directory named cc, a cc without
// execute permission, two executable ccs; and an executable cc in the
// current directory.
class FastWhichTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *d : {"empty", "dir", "noexec", "one", "two", "cwd"}) MakeDir(tmp_ / d);
    MakeDir(tmp_ / "dir/cc");
    MakeFile(tmp_, "noexec/cc", 0644);
    MakeFile(tmp_, "one/cc", 0755);
    MakeFile(tmp_, "two/cc", 0755);
    MakeFile(tmp_, "cwd/cc", 0755);
  }
  std::string Dir(const char *name) const { return tmp_ / name; }

  TempDir tmp_;
};

TEST_F(FastWhichTest, FirstExecutableRegularFileOnTheList) {
  ScopedCwd cwd(Dir("cwd"));
  const std::string empty = Dir("empty"), dir = Dir("dir"), noexec = Dir("noexec");
  const std::string one = Dir("one"), two = Dir("two");
  const struct {
    std::string list;
    std::string found;
  } cases[] = {
      {dir + ":" + noexec + ":" + one + ":" + two, one + "/cc"},
      {empty + "::" + two, "./cc"},  // an inner empty entry is the current directory
      {":" + two, "./cc"},
      {empty + ":", "(null)"},  // a final empty entry is not searched
      {empty + ":" + dir + ":" + noexec, "(null)"},
      {"", "(null)"},
  };
  for (const auto &c : cases) EXPECT_EQ(OrNull(FastWhich("cc", c.list.c_str(), nullptr)), c.found);
  EXPECT_EQ(FastWhich("cc", nullptr, nullptr), nullptr);
  EXPECT_EQ(FastWhich(nullptr, one.c_str(), nullptr), nullptr);
}

TEST_F(FastWhichTest, CollectsEveryMatch) {
  ScopedCwd cwd(Dir("cwd"));
  std::string list = Dir("dir") + ":" + Dir("one") + ":" + Dir("noexec") + "::" + Dir("two");
  Array *found = ArrayMake();
  EXPECT_EQ(OrNull(FastWhich("cc", list.c_str(), found)), Dir("one") + "/cc");
  ASSERT_EQ(found->count, 3u);
  EXPECT_STREQ(static_cast<char *>(found->items[1]), "./cc");
  EXPECT_STREQ(static_cast<char *>(found->items[2]), (Dir("two") + "/cc").c_str());
  ArrayFreeChildrenAndClear(found);

  EXPECT_EQ(FastWhich("cc", Dir("noexec").c_str(), found), nullptr);
  EXPECT_EQ(found->count, 0u);
  ArrayFree(found);
}

TEST_F(FastWhichTest, NameWithSlashIsNotSearched) {
  EXPECT_STREQ(FastWhich("./no-such-cc", Dir("one").c_str(), nullptr), "./no-such-cc");
  EXPECT_STREQ(FastWhich("sub/cc", nullptr, nullptr), "sub/cc");
  Array *found = ArrayMake();
  EXPECT_EQ(FastWhich("./cc", Dir("one").c_str(), found), nullptr);
  EXPECT_EQ(found->count, 0u);
  ArrayFree(found);
}

// A candidate longer than the buffer would, once cut, name the executable c
// instead of the missing cc; it must not be taken.
TEST_F(FastWhichTest, CandidateTooLongIsNotCut) {
  MakeFile(tmp_, "one/c", 0755);
  std::string entry = Dir("one");
  while (entry.size() < PATH_UTILS_BUFFER_SIZE - 5) entry += "/.";
  while (entry.size() < PATH_UTILS_BUFFER_SIZE - 3) entry += "/";
  ASSERT_EQ((entry + "/c").size(), PATH_UTILS_BUFFER_SIZE - 1u);
  std::filesystem::remove(Dir("one") + "/cc");
  EXPECT_EQ(FastWhich("cc", entry.c_str(), nullptr), nullptr);
  EXPECT_EQ(OrNull(FastWhich("c", entry.c_str(), nullptr)), entry + "/c");
}

TEST_F(FastWhichTest, MissLeavesErrnoAlone) {
  errno = 0;
  EXPECT_EQ(FastWhich("cc", Dir("empty").c_str(), nullptr), nullptr);
  EXPECT_EQ(errno, 0);
}

TEST(MakeAbsolute, JoinsTheCurrentDirectory) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  const std::string here = std::filesystem::current_path().string();
  const struct {
    const char *path;
    std::string absolute;
  } cases[] = {
      {"./a", here + "/a"},       {"././a/b", here + "/a/b"}, {".", here + "/."},
      {"a/./b", here + "/a/./b"}, {"/x/../y", "/x/../y"},
  };
  for (const auto &c : cases) EXPECT_EQ(OrNull(MakeAbsolute(c.path)), c.absolute) << c.path;
  EXPECT_EQ(MakeAbsolute(nullptr), nullptr);
  // Its own earlier result is a valid input.
  EXPECT_EQ(OrNull(MakeAbsolute(MakeAbsolute("a"))), here + "/a");
}

TEST(MakeAbsolute, QuitsWithoutACurrentDirectory) {
  TempDir tmp;
  MakeDir(tmp / "gone");
  EXPECT_FATAL(
      {
        if (chdir((tmp / "gone").c_str()) != 0 || rmdir((tmp / "gone").c_str()) != 0) exit(2);
        MakeAbsolute("./prog");
      },
      "Error: Cannot determine the current directory, which is needed to make ./prog absolute.\n"
      "System error code: No such file or directory\n");
}

// A current directory deeper than the result buffer is cut like any long
// result, not taken for a missing one.
TEST(MakeAbsolute, DeepCurrentDirectoryIsCut) {
  TempDir tmp;
  std::string deep = tmp.path();
  while (deep.size() < 1100) deep += "/" + std::string(100, 'd');
  std::filesystem::create_directories(deep);
  EXPECT_EXIT(
      {
        if (chdir(deep.c_str()) != 0) exit(2);
        exit(MakeAbsolute("prog") == (deep + "/prog").substr(0, 1023) ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// Builds a chain of `length` links, link0 -> link1 -> ... -> file, with
// relative and absolute targets in turn; returns the first link.
std::string MakeChain(const TempDir &tmp, int length) {
  tmp.Write("file", "");
  for (int i = 0; i < length; i++) {
    std::string next = i + 1 < length ? "link" + std::to_string(i + 1) : "file";
    MakeLink(i % 2 == 0 ? next : tmp / next, tmp / ("link" + std::to_string(i)));
  }
  return tmp / "link0";
}

TEST(ResolveLinks, ChainOf49Resolves) {
  TempDir tmp;
  std::string first = MakeChain(tmp, 49);
  errno = EINVAL;
  EXPECT_EQ(OrNull(ResolveLinks(first.c_str())), tmp / "file");
  EXPECT_EQ(errno, 0);
}

TEST(ResolveLinks, ChainOf50Quits) {
  TempDir tmp;
  std::string first = MakeChain(tmp, 50);
  EXPECT_FATAL(ResolveLinks(first.c_str()), TooManyLinks(first));
  EXPECT_FATAL(resolve_links_stop_at_sentinel(first.c_str(), nullptr), TooManyLinks(first));
}

TEST(ResolveLinks, LoopQuits) {
  TempDir tmp;
  MakeLink("b", tmp / "a");
  MakeLink("a", tmp / "b");
  EXPECT_FATAL(ResolveLinks((tmp / "a").c_str()), TooManyLinks(tmp / "a"));
}

TEST(ResolveLinks, TargetsReplaceTheLastComponent) {
  TempDir tmp;
  MakeDir(tmp / "u/bin");
  MakeDir(tmp / "u/lib");
  tmp.Write("u/lib/p", "");
  MakeLink("../lib/p", tmp / "u/bin/p");
  MakeLink("sub/", tmp / "u/d");
  MakeLink("/", tmp / "u/root");
  MakeLink(tmp / "u/lib/p", tmp / "u/abs");
  const struct {
    std::string path;
    std::string resolved;
  } cases[] = {
      {tmp / "u/bin/p", tmp / "u/bin/../lib/p"},
      {tmp / "u/d", tmp / "u/sub"},  // one trailing slash of a target is dropped
      {tmp / "u/root", "/"},
      {tmp / "u/abs", tmp / "u/lib/p"},
      {tmp / "u/lib/p", tmp / "u/lib/p"},
      {tmp / "u/missing", tmp / "u/missing"},
  };
  for (const auto &c : cases) EXPECT_EQ(OrNull(ResolveLinks(c.path.c_str())), c.resolved);
  EXPECT_EQ(ResolveLinks(nullptr), nullptr);
  // Its own earlier result is a valid input.
  EXPECT_EQ(OrNull(ResolveLinks(ResolveLinks((tmp / "u/abs").c_str()))), tmp / "u/lib/p");
}

// bin/zelkor -> a/zelkor -> h/zelkor (a plain file); a marker file in a
// directory stops resolution at the path in that directory.
TEST(ResolveLinks, SentinelStopsResolution) {
  TempDir tmp;
  for (const char *d : {"bin", "a", "h"}) MakeDir(tmp / d);
  tmp.Write("h/zelkor", "");
  MakeLink(tmp / "h/zelkor", tmp / "a/zelkor");
  MakeLink("../a/zelkor", tmp / "bin/zelkor");
  const std::string start = tmp / "bin/zelkor";

  EXPECT_EQ(OrNull(ResolveLinks(start.c_str())), tmp / "h/zelkor");
  tmp.Write("a/.thisisvellhome", "");
  EXPECT_EQ(OrNull(ResolveLinks(start.c_str())), tmp / "bin/../a/zelkor");
  EXPECT_EQ(OrNull(resolve_links_stop_at_sentinel(start.c_str(), nullptr)), tmp / "h/zelkor");
  EXPECT_EQ(OrNull(resolve_links_stop_at_sentinel(start.c_str(), "other")), tmp / "h/zelkor");
  MakeDir(tmp / "bin/.thisisvellhome");  // any kind of entry counts
  EXPECT_EQ(OrNull(ResolveLinks(start.c_str())), start);
}

// A home whose path leaves no room in a 1024-byte buffer for the marker's
// name still has its marker seen.
TEST(ResolveLinks, SentinelOfADeepHome) {
  TempDir tmp;
  std::string home = tmp.path();
  while (home.size() < 1000) home += "/" + std::string(60, 'h');
  home = home.substr(0, 1010);
  MakeDir(home);
  tmp.Write("real", "");
  MakeLink(tmp / "real", home + "/zelkor");
  const std::string start = home + "/zelkor";
  EXPECT_EQ(OrNull(ResolveLinks(start.c_str())), tmp / "real");
  close(open((home + "/.thisisvellhome").c_str(), O_CREAT | O_WRONLY, 0644));
  EXPECT_EQ(OrNull(ResolveLinks(start.c_str())), start);
}

class ResolveDotDotTest : public testing::Test {
 protected:
  TempDir tmp_;
  ScopedCwd cwd_{tmp_.path()};  // relative cases must not meet real files
};

TEST_F(ResolveDotDotTest, RemovesDotAndDotDot) {
  MakeDir(tmp_ / "a/b");
  MakeDir(tmp_ / "x/y");
  MakeLink(tmp_ / "x/y", tmp_ / "a/l");
  MakeLink("../x/y", tmp_ / "a/r");
  MakeLink("/", tmp_ / "a/root");
  const struct {
    std::string path;
    std::string resolved;
  } cases[] = {
      {tmp_ / "a/b/../c", tmp_ / "a/c"},
      {tmp_ / "a/l/../c", tmp_ / "x/c"},  // ".." of a link climbs from its target
      {tmp_ / "a/r/../c", tmp_ / "x/c"},
      {tmp_ / "a/root/..", "/"},  // a link to the root: ".." stays there
      {tmp_ / "a/root/../b", "/b"},
      {tmp_ / "a/./b/.", tmp_ / "a/b"},
      {tmp_ / "a/b/../../a/b/..", tmp_ / "a"},
      {tmp_ / "a/.hidden/.", tmp_ / "a/.hidden"},
      {"/vell-no-such-dir/..", "/"},  // above the root stays at the root
      {"/vell-no-such-dir/../../b", "/b"},
      {"/..", "/"},
      {"/.", "/"},
      {"./a/./b/.", "a/b"},
      {"a/../b", "b"},  // a relative path stays relative
      {"a/..", "."},
      {"a/../../b", "../b"},
      {"../a/../b", "../b"},
      {"../../a", "../../a"},
      {"./", "."},
      {".//a", "a"},
      {".", "."},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(OrNull(ResolveDotDot(c.path.c_str())), c.resolved) << c.path;
  EXPECT_EQ(ResolveDotDot(nullptr), nullptr);
}

TEST_F(ResolveDotDotTest, FiftyRewritesQuit) {
  std::string path = "a";
  for (int i = 0; i < 49; i++) path += "/.";
  EXPECT_STREQ(ResolveDotDot(path.c_str()), "a");
  path += "/.";
  EXPECT_FATAL(ResolveDotDot(path.c_str()), TooManyLinks(path));
}

TEST(CanonicalizePathname, SystemFormOrFallback) {
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  const std::string real = std::filesystem::canonical(tmp.path()).string();
  MakeDir(tmp / "d");
  MakeLink("d", tmp / "l");
  EXPECT_EQ(OrNull(CanonicalizePathname((tmp / "l/../l/./").c_str())), real + "/d");
  EXPECT_EQ(OrNull(CanonicalizePathname("missing/./x/..")), real + "/missing");
  EXPECT_EQ(OrNull(CanonicalizePathname("/tmp_mnt/vell-no-such/f")), "/vell-no-such/f");
  EXPECT_EQ(CanonicalizePathname(nullptr), nullptr);
}

TEST(CanonicalizePathname, StripsTheOptionsAutomounterPrefix) {
  TempDir tmp;
  const std::string real = std::filesystem::canonical(tmp.path()).string();
  tmp.Write("f", "");
  const std::string spec = real + ":/mnt";
  EXPECT_STDERR(
      {
        PutOption(OPTION_AUTO_MOUNT_PREFIX, reinterpret_cast<OptionWord>(spec.c_str()));
        if (OrNull(CanonicalizePathname((tmp / "f").c_str())) != "/mnt/f") exit(2);
        if (OrNull(StripAutoMounter("/tmp_mnt/a")) != "/tmp_mnt/a") exit(3);
      },
      "");
}

TEST(StripAutoMounter2, ReplacesALeadingPrefix) {
  const struct {
    const char *path;
    const char *spec;
    const char *stripped;
  } cases[] = {
      {"/tmp_mnt/home/x", nullptr, "/home/x"},
      {"/tmp_mntx/y", nullptr, "x/y"},  // no component boundary
      {"/home/x", nullptr, "/home/x"},
      {"/net/s/f", "/net:/n", "/n/s/f"},
      {"/net/s/f", "/net", "/s/f"},
      {"/net/s/f", "/net:/a:b", "/a:b/s/f"},  // split at the first colon
      {"/other/f", "/net:/n", "/other/f"},
      {"/x", ":/pre", "/pre/x"},
  };
  for (const auto &c : cases) EXPECT_STREQ(StripAutoMounter2(c.path, c.spec), c.stripped) << c.path;
  EXPECT_EQ(StripAutoMounter2(nullptr, "/net"), nullptr);
  EXPECT_STREQ(StripAutoMounter("/tmp_mnt/a"), "/a");
  // Its own earlier result is a valid input.
  EXPECT_STREQ(StripAutoMounter2(StripAutoMounter2("/tmp_mnt/tmp_mnt/a", nullptr), nullptr), "/a");
}

TEST(StripAutoMounter2, RemembersTheSplitBySpecIdentity) {
  StripAutoMounter2("/", nullptr);  // forget whatever an earlier test left
  char spec[] = "/net:/n";
  EXPECT_STREQ(StripAutoMounter2("/net/a", spec), "/n/a");
  spec[1] = 'x';  // same pointer: the earlier split still holds
  EXPECT_STREQ(StripAutoMounter2("/net/a", spec), "/n/a");
  char other[] = "/xet:/m";
  EXPECT_STREQ(StripAutoMounter2("/xet/a", other), "/m/a");
}

// Every word of `text`, cut to `size` the way TokenizeString cuts it.
std::vector<std::string> Words(const char *text, int size) {
  std::vector<std::string> words;
  std::vector<char> output(static_cast<size_t>(size));  // exact size: ASan sees overruns
  const char *p = text;
  while ((p = TokenizeString(p, output.data(), size)) != nullptr) words.push_back(output.data());
  return words;
}

TEST(TokenizeString, SplitsShellLikeWords) {
  using W = std::vector<std::string>;
  EXPECT_EQ(Words("a \"b c\"d", 64), (W{"a", "b cd"}));
  EXPECT_EQ(Words("  \t\na\t\tb\n", 64), (W{"a", "b"}));
  EXPECT_EQ(Words(" \t\n ", 64), W{});
  EXPECT_EQ(Words("", 64), W{});
  EXPECT_EQ(Words("a\\ b 'c\\'d' \"e'f\" \\\"", 64), (W{"a b", "c'd", "e'f", "\""}));
  EXPECT_EQ(Words("x\"open quote", 64), (W{"xopen quote"}));
  EXPECT_EQ(Words("end\\", 64), (W{"end\\"}));
  EXPECT_EQ(Words("'in\\", 64), (W{"in\\"}));
  EXPECT_EQ(Words("\"\" b", 64), (W{"", "b"}));
}

TEST(TokenizeString, ReturnsThePositionAfterTheSeparator) {
  const char *text = "ab  cd";
  char output[8];
  EXPECT_EQ(TokenizeString(text, output, 8), text + 3);
  EXPECT_EQ(TokenizeString(text + 3, output, 8), text + 6);
  EXPECT_EQ(TokenizeString(text + 6, output, 8), nullptr);
  EXPECT_EQ(TokenizeString(nullptr, output, 8), nullptr);
  EXPECT_EQ(TokenizeString(text, nullptr, 8), nullptr);
  EXPECT_EQ(TokenizeString(text, output, 4), nullptr);
}

// A word that does not fit keeps size - 4 characters and "..."; nothing is
// written outside the buffer, whatever the input.
TEST(TokenizeString, CutsLongWordsInsideTheBuffer) {
  const struct {
    const char *text;
    const char *word;  // as it would be with room enough
  } cases[] = {
      {"abcdefghij", "abcdefghij"},
      {"abcdefg", "abcdefg"},
      {"abcd", "abcd"},
      {"\"abc def ghi", "abc def ghi"},
      {"'abcdefgh\\", "abcdefgh\\"},
      {"abcdefgh\\", "abcdefgh\\"},
      {"a\\b\\c\\d\\e\\f\\g\\h", "abcdefgh"},
      {"\"\"\"\"\"\"\"\"\"x", "x"},
  };
  for (int size = 5; size <= 8; size++) {
    for (const auto &c : cases) {
      std::string whole = c.word;
      std::string expected = whole.size() <= static_cast<size_t>(size - 1)
                                 ? whole
                                 : whole.substr(0, static_cast<size_t>(size - 4)) + "...";
      EXPECT_EQ(Words(c.text, size), std::vector<std::string>{expected})
          << c.text << " size " << size;
    }
  }
  EXPECT_EQ(Words("abcdefghij abcdefg", 8), (std::vector<std::string>{"abcd...", "abcdefg"}));
}

}  // namespace
