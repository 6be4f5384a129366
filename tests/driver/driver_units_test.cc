// The driver's word-level rules, called directly.
#include "driver/driver_command_line.h"
#include "driver/driver_options.h"
#include "driver/driver_state.h"
#include "support/memory.h"
#include "test_util.h"

namespace {

// The cases set the matcher's rules: case is ignored, and a doubled leading '-' and a '_' or '-'
// inside the word are passed over. The option's own inner '-' must appear, so "-zelkorhome=/a"
// does not match "-zelkor-home". A word with extra letters, or a prefix, does not match, and an
// option need not start with '-'.
TEST(MatchOption, SpellingsAndValues) {
  struct {
    const char *word, *option, *value;  // value null: no match
  } cases[] = {
      {"-debug", "-debug", ""},
      {"-DEBUG", "-debug", ""},
      {"--debug", "-debug", ""},
      {"-de_bug", "-debug", ""},
      {"-debug=x", "-debug", "x"},
      {"-printhome-dir", "-printhomedir", ""},
      {"-debugger", "-debug", nullptr},
      {"debug", "-debug", nullptr},
      {"-deb", "-debug", nullptr},
      {"-zelkorhome=/a", "-zelkor-home", nullptr},
      {"-zelkor-home=/a", "-zelkor-home", "/a"},
      {"V9", "v9", ""},
      {"v9a", "v9", nullptr},
      {"-xarch=v8+", "-xarch", "v8+"},
  };
  for (const auto &c : cases) {
    // The result is the text after '=', an empty string for the bare option, or null when the word
    // is another option.
    const char *value = match_option(c.word, c.option);
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << c.word << " as " << c.option;
    } else {
      ASSERT_NE(value, nullptr) << c.word << " as " << c.option;
      EXPECT_STREQ(value, c.value) << c.word;
    }
  }
}

TEST(LooksLikeCompiler, NamesThatCount) {
  // Accepted forms include upper case, a path prefix, a prefix before a product name and a digit
  // after one.
  for (const char *yes :
       {"cc", "/opt/bin/gcc", "CC", "ld", "my-zelkor", "x/drumbalt2", "tessvin"}) {
    EXPECT_TRUE(looks_like_compiler(yes)) << yes;
  }
  // Whitespace anywhere refuses a name, and only the last path component counts, so "/cc/bin/x" is
  // refused.
  for (const char *no : {"", "a b cc", "cc\t", "/cc/bin/x", "prog", "a.out"}) {
    EXPECT_FALSE(looks_like_compiler(no)) << no;
  }
}

TEST(HandleDriverOption, ZelkoredValues) {
  OptionsString options = {};
  // Seeds the string with "X="; the list of parts ends with a char pointer null.
  OptionsStringAppend(&options, "X=", (char *)nullptr);
  // Only lowercase "true", "yes" or no value set the flag among the -zelkored forms; the last case
  // expects 1 as well.
  for (auto [word, expected] : std::vector<std::pair<const char *, int>>{{"-zelkored=true", 1},
                                                                         {"-zelkored=yes", 1},
                                                                         {"-zelkored", 1},
                                                                         {"-zelkored=TRUE", 0},
                                                                         {"-zelkored=no", 0},
                                                                         {"-zelkored=1", 0},
                                                                         {"-zelkord=y", 1}}) {
    // is_zelkored is global state; setting it to the opposite of the expected value first shows
    // the handler itself wrote it.
    is_zelkored = !expected;
    EXPECT_EQ(handle_driver_option(&options, word), 0);
    EXPECT_EQ(is_zelkored, expected) << word;
  }
  // Every form is consumed without adding an item to the string.
  EXPECT_STREQ(options.text, "X=");
  Free(options.text);
}

// The strings grow to hold every item whole, however long.
TEST(HandleDriverOption, ItemsAreNeverCut) {
  OptionsString options = {};
  OptionsStringAppend(&options, "X=", (char *)nullptr);
  std::string expected = "X=";
  // 70000 bytes forces growth far past the earlier items; each item is appended as a space and the
  // word in double quotes.
  for (size_t length : {1, 300, 70000, 2}) {
    std::string word = "-" + std::string(length, 'w');
    handle_driver_option(&options, word.c_str());
    expected += " \"" + word + "\"";
  }
  EXPECT_EQ(options.text, expected);
  // length must equal the text's size after all growth.
  EXPECT_EQ(options.length, expected.size());
  Free(options.text);
}

// ObjOrExecPtrSize is expected to give 64 or 32 from the byte after "ELF" and 0 for a wrong or
// cut-off header; the "XELF" case gives 32, so the first byte is not checked. ViewFilePtrSize
// needs more than the 18-byte header: a file of exactly 18 bytes gives 0.
TEST(ProbeSizes, ElfClassAndViewFileField) {
  TempDir dir;
  struct {
    std::string bytes;
    int obj, view;
  } cases[] = {
      {std::string("\x7f"
                   "ELF\x02",
                   5),
       64, 0},
      {std::string("XELF\x01", 5), 32, 0},
      {std::string("\x7f"
                   "ELG\x02",
                   5),
       0, 0},
      {std::string("\x7f"
                   "EL",
                   3),
       0, 0},
      {std::string("zelkor -view\n\f\0\0\0\1", 18) + std::string(10, 'x'), 0, 64},
      {std::string("zelkor -view\n\f\0\0\1\0", 18) + std::string(10, 'x'), 0, 32},
      {std::string("zelkor -view\n\f\0\0\0\1", 18), 0, 0},  // shorter than the probe
  };
  for (const auto &c : cases) {
    std::string path = dir.Write("f", c.bytes);
    FileCall *file = OpenFile(path.c_str(), "r");
    EXPECT_EQ(ObjOrExecPtrSize(file), c.obj);
    // The first probe moves the read position, so the file is rewound before the second.
    file_call_fseek(file, 0, SEEK_SET);
    EXPECT_EQ(ViewFilePtrSize(file), c.view);
    file_call_fclose(file);
  }
}

}  // namespace
