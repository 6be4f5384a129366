// The items of the options strings against the parser that reads them: every
// word the driver hands on comes back from the tokenizer exactly, whatever
// bytes it holds, and an ordinary word keeps its bare or quoted form.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <random>

#include "driver/driver_harness.h"
#include "driver/driver_options.h"
#include "driver/driver_state.h"
#include "options/option_parse.h"
#include "support/memory.h"

namespace {

using Words = std::vector<std::string>;

// The words the parser's tokenizer reads from an options string's value.
Words Tokens(const std::string &value) {
  Words tokens;
  std::string token(value.size() + 1, '\0');
  for (const char *rest = value.c_str(); (rest = NextOptionToken(rest, token.data())) != nullptr;) {
    tokens.push_back(token.c_str());
  }
  return tokens;
}

// Words that are no driver option (none starts with '-', '_' or '\r', which
// the option matcher could read as a hyphen), made mostly of the bytes that
// quoting must take care of.
Words RandomWords(unsigned seed, int count) {
  static const char kBytes[] = " \t\n\"'\\=-_az\x80\xC3\xA9\xFF";
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(0, 12), byte(0, sizeof kBytes - 2);
  Words words;
  while (static_cast<int>(words.size()) < count) {
    std::string word;
    for (size_t n = length(random); word.size() < n;) word += kBytes[byte(random)];
    if (!word.empty() && strchr("-_\r", word[0]) != nullptr) continue;
    words.push_back(word);
  }
  return words;
}

// The options string the handler builds from the words, without its "X=".
std::string HandOn(const Words &words) {
  OptionsString options = {};
  OptionsStringAppend(&options, "X=", (char *)nullptr);
  for (const std::string &word : words) EXPECT_EQ(handle_driver_option(&options, word.c_str()), 0);
  std::string value = options.text + 2;
  Free(options.text);
  return value;
}

class QuotingMode : public testing::TestWithParam<const char *> {
 protected:
  // DRIVER_QUOTIFY as the parameter says (null: unset, the memory checker quotes).
  void SetUp() override {
    if (GetParam() != nullptr) setenv("DRIVER_QUOTIFY", GetParam(), 1);
  }
  void TearDown() override { unsetenv("DRIVER_QUOTIFY"); }
};

TEST_P(QuotingMode, RandomWordsComeBackFromTheParserExactly) {
  Words words = RandomWords(GetParam() == nullptr ? 17 : 18, 3000);
  EXPECT_EQ(Tokens(HandOn(words)), words);
}

INSTANTIATE_TEST_SUITE_P(QuotedAndBare, QuotingMode, testing::Values(nullptr, "0"));

TEST(OptionItems, OrdinaryWordsKeepTheirFormOthersAreEscaped) {
  struct Case {
    const char *word, *quoted, *bare;
  } cases[] = {
      {"-foo", " \"-foo\"", " -foo"},
      {"-chain-length=7", " \"-chain-length=7\"", " -chain-length=7"},
      {"-DMSG=\"x y\"", " \"-DMSG=\\\"x y\\\"\"", " \"-DMSG=\\\"x y\\\"\""},
      {"say\"hi", " \"say\\\"hi\"", " \"say\\\"hi\""},
      {"a\\", " \"a\\\\\"", " \"a\\\\\""},
      {"it's", " \"it's\"", " \"it's\""},
      {"a b\tc", " \"a b\tc\"", " \"a b\tc\""},
      {"", " \"\"", " \"\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(HandOn({c.word}), c.quoted) << c.word;
    setenv("DRIVER_QUOTIFY", "0", 1);
    EXPECT_EQ(HandOn({c.word}), c.bare) << c.word;
    unsetenv("DRIVER_QUOTIFY");
  }
}

// Through the driver itself: the reproducers read from the product's
// option variable, and a string the driver wrote, read back by the driver
// (as a nested build reads an inherited VELLBUILDOPTIONS), comes out the same.
TEST(OptionItems, TheDriverHandsOnWhatItRead) {
  DriverHome h;
  DriverRun run = h.Start("zelkor", {"cc", "x.c"},
                          {{"ZELKOROPTIONS", "\"-DMSG=\\\"x y\\\"\" say\\\"hi 'a\\\\b' \"\""}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tokens(*run.Env("VELLBUILDOPTIONS")), (Words{"-DMSG=\"x y\"", "say\"hi", "a\\b", ""}));

  for (std::optional<std::string> quotify : {std::optional<std::string>(), {"0"}}) {
    if (quotify) setenv("DRIVER_QUOTIFY", quotify->c_str(), 1);
    std::string written = HandOn(RandomWords(19, 500));
    unsetenv("DRIVER_QUOTIFY");
    run = h.Start("zelkor", {"cc", "x.c"},
                  {{"VELLBUILDOPTIONS", written}, {"DRIVER_QUOTIFY", quotify}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Env("VELLBUILDOPTIONS"), written);
  }

  // The located home is one bare word, or quoted when it would not read whole.
  DriverHome odd_home;
  std::string odd = odd_home.scratch() / "my \"home\"";
  std::filesystem::rename(odd_home.home(), odd);
  run = odd_home.Start(odd + "/zelkor", {"cc", "x.c"},
                       {{"PATH", odd + ":" + odd_home.tools() + ":/usr/bin:/bin"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tokens(*run.Env("VELLCOMMANDOPTIONS")), (Words{"-zelkor", "-zelkor-home=" + odd}));
}

}  // namespace
