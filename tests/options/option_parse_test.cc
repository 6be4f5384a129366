/*
 * Tests the option parser through its public entry points and its global state: the option table,
 * the explicit flags, the string arena, the alias list and the bootstrap flag. The fixture clears
 * all of that before and after every test, and Parse captures stderr around one ParseOptionsString
 * call so each test can compare values and the exact warning text. The tables of cases call
 * ClearOptions per row, so each row sees defaults only. Tests that need a fresh process, a small
 * thread stack, a fatal exit or their own environment run their body in a child through gtest
 * death-test macros and report failures by exit code and stderr.
 */
#include "options/option_parse.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "options/option_parse_state.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "test_util.h"

namespace {

// Every test starts and ends with no option set and no bootstrap.
class OptionParse : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Clearing the options, the bootstrap flag and the message prefix both before and after keeps
  // one test's state out of the values and warnings the next test expects.
  static void Reset() {
    ClearOptions();
    BootstrapOptions = 0;
    ProgramMessagePrefix = nullptr;
  }
};

// Parses `text` and returns everything it printed on stderr.
std::string Parse(const std::string &text) {
  // Capture starts before parsing so every warning printed during the call is in the returned
  // string.
  testing::internal::CaptureStderr();
  ParseOptionsString(text.c_str());
  return testing::internal::GetCapturedStderr();
}

// Builds one expected warning line, e.g. Warning("x") is "Warning: x\n"; tests concatenate these
// in the order the lines must appear.
std::string Warning(const std::string &text) {
  return "Warning: " + text + "\n";
}

// Reads a string option as the pointer the parser stored; rows below expect null for an empty
// value.
const char *StringValue(int32_t index) {
  return GetStringOption(index);
}

TEST_F(OptionParse, NameComparisonLooseAndPrefix) {
  struct Case {
    const char *text;
    const char *name;
    int loose;
    int prefix;
  };
  // Per these rows, loose matching needs the whole name, ignoring case and where '-' and '_' fall
  // ('chainlength', '--c_h-a_i-n_length'), followed by the end of the text or '='; a trailing '_'
  // or 's' fails it. Prefix matching also passes when either side runs out first ('f' or 'firstly'
  // for 'first'), but a differing character, including '=' met before the name ends, fails both.
  const Case cases[] = {
      {"chain-length", "CHAIN_LENGTH", 1, 1},
      {"CHAIN_LENGTH", "CHAIN_LENGTH", 1, 1},
      {"chainlength", "CHAIN_LENGTH", 1, 1},
      {"Chain_Length=6", "CHAIN_LENGTH", 1, 1},
      {"-chain-length", "CHAIN_LENGTH", 1, 1},
      {"--c_h-a_i-n_length", "CHAIN_LENGTH", 1, 1},
      {"chain-lengths", "CHAIN_LENGTH", 0, 1},
      {"chain-length_", "CHAIN_LENGTH", 0, 1},
      {"chain", "CHAIN_LENGTH", 0, 1},
      {"", "CHAIN_LENGTH", 0, 1},
      {"chain-lenx", "CHAIN_LENGTH", 0, 0},
      {"chain=length", "CHAIN_LENGTH", 0, 0},  // '=' is an ordinary character on the way
      {"g++=yes", "G++", 1, 1},
      {"f", "first", 0, 1},
      {"firstly", "first", 0, 1},
      {"fist", "first", 0, 0},
      {"ZELKOROPTIONS_X=1", "ZELKOROPTIONS", 0, 1},
      {"ZELKOR=1", "ZELKOROPTIONS", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.name);
    EXPECT_EQ(MatchOptionName(c.text, c.name, OPTION_MATCH_LOOSE), c.loose);
    EXPECT_EQ(MatchOptionName(c.text, c.name, OPTION_MATCH_PREFIX), c.prefix);
  }
  // A null text or null name gives 0 rather than a match.
  EXPECT_EQ(MatchOptionName(nullptr, "DEBUG", OPTION_MATCH_PREFIX), 0);
  EXPECT_EQ(MatchOptionName("debug", nullptr, OPTION_MATCH_PREFIX), 0);
}

TEST_F(OptionParse, QuotingAndBackslashes) {
  struct Case {
    const char *text;
    const char *value;  // LOG_FILE afterwards
    std::string warnings;
  };
  // Rows show that quotes anywhere in a value are stripped and the pieces joined ("a'b c'\"d e\"f"
  // gives "ab cd ef"), that a backslash takes the next character literally even inside single
  // quotes, that a trailing lone backslash is kept, and that an unclosed quote warns but keeps the
  // text up to the end.
  const Case cases[] = {
      {"-log-file='my log'", "my log", ""},
      {"-log-file=\"it's\"", "it's", ""},
      {"-log-file=a'b c'\"d e\"f", "ab cd ef", ""},
      {"-log-file=a\\ b\\\\c\\'", "a b\\c'", ""},
      {"-log-file='a\\'b\\\\'", "a'b\\", ""},
      {"-log-file=ab\\", "ab\\", ""},
      {" \t\n-log-file=x\n\t ", "x", ""},
      {"-log-file='my log", "my log", Warning("Option '-log-file=my log' has mismatched quotes.")},
      {"-log-file=\"a\\", "a\\", Warning("Option '-log-file=a\\' has mismatched quotes.")},
      {"-log-file=''", nullptr, ""},
      {"-log-file=", nullptr, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Clearing per row makes the explicit flag and value reflect this row's text alone.
    ClearOptions();
    EXPECT_EQ(Parse(c.text), c.warnings);
    // Even an empty value, stored as null, marks the option explicit.
    EXPECT_TRUE(IsOptionExplicit(OPTION_LOG_FILE));
    if (c.value == nullptr) {
      EXPECT_EQ(StringValue(OPTION_LOG_FILE), nullptr);
    } else {
      EXPECT_STREQ(StringValue(OPTION_LOG_FILE), c.value);
    }
  }
}

TEST_F(OptionParse, ValuesByKindAndTheirWarnings) {
  struct Case {
    const char *text;
    int32_t index;
    OptionWord word;  // GetOption afterwards
    bool set;         // explicit afterwards
    std::string warnings;
  };
  // Rows show that the first of repeated tokens wins ('-debug -debug=no' leaves 1), that a bare
  // boolean or an empty value means true, and that numbers accept 0x hex, leading-0 octal, a sign
  // and leading blanks. Out-of-range numbers clamp to 0x7FFFFFFF or 0x80000000, while -1 wraps to
  // 0xFFFFFFFF. The 'messages' values match by prefix ('b' is 1, 'firstly' is 0). A rejected value
  // leaves the default (6 for chain-length) and the option not explicit.
  const Case cases[] = {
      {"-debug -debug=no", OPTION_DEBUG, 1, true, ""},
      {"-debug=no -debug", OPTION_DEBUG, 0, true, ""},
      {"--debug", OPTION_DEBUG, 1, true, ""},
      {"debug", OPTION_DEBUG, 1, true,
       Warning("Option 'debug' missing leading hyphen (will process anyway).")},
      {"-debug=on", OPTION_DEBUG, 1, true, ""},
      {"-debug=N", OPTION_DEBUG, 0, true, ""},
      {"-debug=True", OPTION_DEBUG, 1, true, ""},
      {"-debug=", OPTION_DEBUG, 1, true, ""},
      {"-windows=off", OPTION_WINDOWS, 0, true, ""},
      {"-debug=maybe", OPTION_DEBUG, 0, false, Warning("Option 'debug=maybe' must be a boolean.")},
      {"-chain-length=0x10", OPTION_CHAIN_LENGTH, 16, true, ""},
      {"-chain-length=010", OPTION_CHAIN_LENGTH, 8, true, ""},
      {"-chain-length=-1", OPTION_CHAIN_LENGTH, 0xFFFFFFFFu, true, ""},
      {"-chain-length=' +7'", OPTION_CHAIN_LENGTH, 7, true, ""},
      {"-chain-length=99999999999", OPTION_CHAIN_LENGTH, 0x7FFFFFFFu, true, ""},
      {"-print-stop=0xFFFFFFFF", OPTION_PRINT_STOP, 0x7FFFFFFFu, true, ""},
      {"-timestamp-delta=-99999999999999999999999", OPTION_TIMESTAMP_DELTA, 0x80000000u, true, ""},
      {"-chain-length=12x", OPTION_CHAIN_LENGTH, 6, false,
       Warning("Option 'chain-length=12x' must have a numeric value.")},
      {"-chain-length=0x", OPTION_CHAIN_LENGTH, 6, false,
       Warning("Option 'chain-length=0x' must have a numeric value.")},
      {"-chain-length=", OPTION_CHAIN_LENGTH, 6, false,
       Warning("Option 'chain-length=' is missing a numeric value.")},
      {"-chain-length", OPTION_CHAIN_LENGTH, 6, false,
       Warning("Option 'chain-length' is missing a numeric value.")},
      {"-messages=b", OPTION_MESSAGES, 1, true, ""},
      {"-messages=ALL", OPTION_MESSAGES, 2, true, ""},
      {"-messages=firstly", OPTION_MESSAGES, 0, true, ""},
      {"-messages=x", OPTION_MESSAGES, 0, false,
       Warning("Option 'messages=x' must be one of 'first', 'batch', or 'all'.")},
      {"-messages", OPTION_MESSAGES, 0, false,
       Warning("Option 'messages' must be one of 'first', 'batch', or 'all'.")},
      {"-log-file", OPTION_LOG_FILE, 0, false,
       Warning("Option 'log-file' is missing a string value.\n  Use 'log-file=' to set it to "
               "the empty string.")},
      {"-no-such-option", OPTION_DEBUG, 0, false,
       Warning("Unrecognized option '-no-such-option' ignored.")},
      {"-dummy-option", OPTION_DUMMY_OPTION, 0, false,
       Warning("Unrecognized option '-dummy-option' ignored.")},
      {"-", OPTION_DEBUG, 0, false, Warning("Unrecognized option '-' ignored.")},
      {"''", OPTION_DEBUG, 0, false,
       Warning("Option '' missing leading hyphen (will process anyway).") +
           Warning("Unrecognized option '-' ignored.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Each row starts from defaults so its expected word and explicit flag are its own.
    ClearOptions();
    EXPECT_EQ(Parse(c.text), c.warnings);
    // GetOption gives the raw stored word, so the rows compare booleans, numbers and enum indexes
    // alike.
    EXPECT_EQ(GetOption(c.index), c.word);
    EXPECT_EQ(IsOptionExplicit(c.index), c.set);
  }
}

TEST_F(OptionParse, StringValuesLiveInTheArena) {
  EXPECT_EQ(Parse("-log-file=abc -program-name=xyz"), "");
  for (int32_t index : {OPTION_LOG_FILE, OPTION_PROGRAM_NAME}) {
    const char *value = StringValue(index);
    // String values are copies placed between the arena's start and its cursor, not pointers into
    // the parsed text.
    EXPECT_GE(value, option_arena.start);
    EXPECT_LT(value, option_arena.cursor);
  }
  EXPECT_STREQ(StringValue(OPTION_LOG_FILE), "abc");
  EXPECT_STREQ(StringValue(OPTION_PROGRAM_NAME), "xyz");
}

TEST_F(OptionParse, BadValueReturnsTheOptionToItsDefault) {
  EXPECT_EQ(Parse("-chain-length=12"), "");
  EXPECT_EQ(GetUIntOption(OPTION_CHAIN_LENGTH), 12u);
  EXPECT_EQ(Parse("-chain-length=12x"),
            Warning("Option 'chain-length=12x' must have a numeric value."));
  // The bad second value does not keep the earlier 12: the option goes back to its default of 6
  // and loses its explicit flag.
  EXPECT_EQ(GetUIntOption(OPTION_CHAIN_LENGTH), 6u);
  EXPECT_FALSE(IsOptionExplicit(OPTION_CHAIN_LENGTH));

  // A value put directly is still cleared, to null and not explicit, when a later token lacks its
  // string.
  static const char kLog[] = "mine.log";
  PutOption(OPTION_LOG_FILE, reinterpret_cast<OptionWord>(kLog));
  EXPECT_EQ(Parse("-log-file"), Warning("Option 'log-file' is missing a string value.\n  Use "
                                        "'log-file=' to set it to the empty string."));
  EXPECT_EQ(StringValue(OPTION_LOG_FILE), nullptr);
  EXPECT_FALSE(IsOptionExplicit(OPTION_LOG_FILE));

  // Within one text the first occurrence, a bad one here, is applied last.
  EXPECT_EQ(Parse("-chain-length=x -chain-length=5"),
            Warning("Option 'chain-length=x' must have a numeric value."));
  EXPECT_FALSE(IsOptionExplicit(OPTION_CHAIN_LENGTH));
}

TEST_F(OptionParse, WarningsOfSeveralBadTokensInOrder) {
  // Quote warnings come while the tokens are copied, in text order; the
  // others while they are applied, from the last token to the first.
  EXPECT_EQ(Parse("debug -no-such -chain-length=x nohyphen -log-file='my log"),
            Warning("Option '-log-file=my log' has mismatched quotes.") +
                Warning("Option 'nohyphen' missing leading hyphen (will process anyway).") +
                Warning("Unrecognized option '-nohyphen' ignored.") +
                Warning("Option 'chain-length=x' must have a numeric value.") +
                Warning("Unrecognized option '-no-such' ignored.") +
                Warning("Option 'debug' missing leading hyphen (will process anyway)."));
  // Warnings do not stop the run: the unclosed value is still stored and the hyphenless 'debug'
  // still applies.
  EXPECT_STREQ(StringValue(OPTION_LOG_FILE), "my log");
  EXPECT_EQ(GetBoolOption(OPTION_DEBUG), 1);
}

// The tokenizer alone gives the words ParseOptionsString applies, in text
// order, without applying them.
TEST_F(OptionParse, NextOptionTokenSplitsAsTheParserDoes) {
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
    std::string warnings;
  };
  const Case cases[] = {
      {" \t-a  'b c'\n\"d\\\"e\" f\\ g ", {"-a", "b c", "d\"e", "f g"}, ""},
      {"\"\" '' x\\", {"", "", "x\\"}, ""},
      {"\xC3\xA9t\xC3\xA9 '\t'", {"\xC3\xA9t\xC3\xA9", "\t"}, ""},
      {"a'b", {"ab"}, Warning("Option 'ab' has mismatched quotes.")},
      {" \n\t", {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> tokens;
    // The buffer is sized for the whole text plus a terminator, the most one token can take, and
    // filled with 'x' so a token left unterminated would show as extra characters.
    std::string token(strlen(c.text) + 1, 'x');
    testing::internal::CaptureStderr();
    // Each call writes one unquoted token and returns the text after it, or null once only blanks
    // remain.
    for (const char *rest = c.text; (rest = NextOptionToken(rest, token.data())) != nullptr;) {
      tokens.push_back(token.c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(tokens, c.tokens);
  }
  EXPECT_EQ(NextOptionToken(nullptr, nullptr), nullptr);
  // Tokenizing alone sets nothing.
  EXPECT_FALSE(IsOptionExplicit(OPTION_DEBUG));
}

// A program takes the tokens it claims itself: they are neither applied nor
// reported, and it sees every token in the order they are applied.
TEST_F(OptionParse, ClaimedTokensAreLeftToTheProgram) {
  std::vector<std::string> seen;
  // Records every token the parser offers and claims only those loosely matching "my-home"; a
  // nonzero return keeps the parser from applying or reporting it.
  auto claim_home = [](const char *token, void *context) {
    static_cast<std::vector<std::string> *>(context)->push_back(token);
    return MatchOptionName(token, "my-home", OPTION_MATCH_LOOSE);
  };
  testing::internal::CaptureStderr();
  ParseOptionsStringClaiming("-debug -my-home='/a b' -no-such", claim_home, &seen);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            Warning("Unrecognized option '-no-such' ignored."));
  // Tokens come last to first, with quotes already removed, and the claimed token is not warned
  // about.
  EXPECT_EQ(seen, (std::vector<std::string>{"-no-such", "-my-home=/a b", "-debug"}));
  EXPECT_EQ(GetBoolOption(OPTION_DEBUG), 1);
}

TEST_F(OptionParse, Aliases) {
  // Aliases are 'name:target' pairs split by any blanks; they take effect for '-big' even though
  // it comes first in the text, because tokens are applied last to first.
  EXPECT_EQ(Parse("-big=20 -option-aliases='big:chain-length  fast:optimize-checks\tx:log-file'"),
            "");
  EXPECT_EQ(GetUIntOption(OPTION_CHAIN_LENGTH), 20u);  // the aliases were applied first
  // Alias names match loosely, so '-BIG' reaches chain-length and its own value is used.
  EXPECT_EQ(Parse("-fast=no -x=out -BIG=3"), "");
  EXPECT_EQ(GetBoolOption(OPTION_OPTIMIZE_CHECKS), 0);
  EXPECT_STREQ(StringValue(OPTION_LOG_FILE), "out");
  EXPECT_EQ(GetUIntOption(OPTION_CHAIN_LENGTH), 3u);
  EXPECT_EQ(Parse("-big=x"), Warning("Option 'big=x' must have a numeric value."));
  EXPECT_EQ(Parse("-chain-length=4"), "");  // the real name still works
  EXPECT_EQ(GetUIntOption(OPTION_CHAIN_LENGTH), 4u);

  // The value comes from the token, never from the target.
  EXPECT_EQ(Parse("-five -option-aliases=five:chain-length=5"),
            Warning("Option 'five' is missing a numeric value."));
  // A new text is read as soon as the option holds a new pointer.
  static const char kFirst[] = "a:debug", kSecond[] = "a:verbose";
  // A new pointer in the alias option makes the parser read the new list on the next parse.
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(kFirst));
  EXPECT_EQ(Parse("-a"), "");
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(kSecond));
  EXPECT_EQ(Parse("-a=no"), "");
  EXPECT_EQ(GetBoolOption(OPTION_DEBUG), 1);
  EXPECT_TRUE(IsOptionExplicit(OPTION_VERBOSE));
  EXPECT_EQ(GetBoolOption(OPTION_VERBOSE), 0);
  // Zero in the alias option drops every alias, so '-a' is unknown again.
  PutOption(OPTION_OPTION_ALIASES, 0);
  EXPECT_EQ(Parse("-a"), Warning("Unrecognized option '-a' ignored."));
}

TEST_F(OptionParse, ClearOptionsForgetsTheAliasesToo) {
  // The same buffer, refilled after ClearOptions: its pointer is unchanged.
  static char list[16];
  strcpy(list, "a:debug");
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(list));
  EXPECT_EQ(Parse("-a"), "");
  // ClearOptions must drop the aliases read from the buffer; otherwise the refilled buffer, at the
  // same address, would keep mapping 'a' to debug.
  ClearOptions();
  strcpy(list, "a:verbose");
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(list));
  EXPECT_EQ(Parse("-a"), "");
  EXPECT_EQ(GetBoolOption(OPTION_VERBOSE), 1);
  EXPECT_FALSE(IsOptionExplicit(OPTION_DEBUG));
}

// A caller may free its list and put a new one that lands at the same
// address, or refill the token it gave ParseLiteralOption: the pointer alone
// does not tell that the list changed.
TEST_F(OptionParse, AliasesFollowANewTextAtTheSameAddress) {
  static char list[16];
  strcpy(list, "a:debug");
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(list));
  EXPECT_EQ(Parse("-a"), "");
  // Putting the refilled buffer again, at the same address, must make '-a' follow the new text.
  strcpy(list, "a:verbose");
  PutOption(OPTION_OPTION_ALIASES, reinterpret_cast<OptionWord>(list));
  EXPECT_EQ(Parse("-a=no"), "");
  EXPECT_TRUE(IsOptionExplicit(OPTION_VERBOSE));
  EXPECT_EQ(GetBoolOption(OPTION_DEBUG), 1);

  static char token[32];
  strcpy(token, "option-aliases=b:diagnostic");
  // ParseLiteralOption returns 1 for a token it recognizes; refilling that same token and passing
  // it again must replace the aliases it set.
  EXPECT_EQ(ParseLiteralOption(token), 1);
  EXPECT_EQ(Parse("-b"), "");
  strcpy(token, "option-aliases=b:verify");
  EXPECT_EQ(ParseLiteralOption(token), 1);
  EXPECT_EQ(Parse("-b=no"), "");
  EXPECT_EQ(GetBoolOption(OPTION_DIAGNOSTIC), 1);
  EXPECT_TRUE(IsOptionExplicit(OPTION_VERIFY));
}

TEST_F(OptionParse, ClearOptionsForgetsEveryAssignment) {
  EXPECT_EQ(Parse("-debug -chain-length=9"), "");
  PutOption(OPTION_FDS, 3);
  // A cursor past the start shows the parse used the arena before ClearOptions.
  char *cursor = option_arena.cursor;
  EXPECT_GT(cursor, option_arena.start);
  ClearOptions();
  for (int32_t index : {OPTION_DEBUG, OPTION_CHAIN_LENGTH, OPTION_FDS}) {
    EXPECT_FALSE(IsOptionExplicit(index)) << index;
  }
  // ClearOptions rewinds the arena to an empty first byte, keeping end equal to start plus size.
  EXPECT_EQ(option_arena.cursor, option_arena.start);
  EXPECT_EQ(option_arena.end, option_arena.start + option_arena.size);
  EXPECT_EQ(*option_arena.start, '\0');
}

TEST_F(OptionParse, BootstrapLeavesOtherRowsAlone) {
  BootstrapOptions = 1;
  // In bootstrap mode only some rows are applied: log-file is set, chain-length is neither set nor
  // checked (no warning for 'bad'), yet an unknown name still warns.
  EXPECT_EQ(Parse("-chain-length=20 -log-file=x -chain-length=bad -no-such"),
            Warning("Unrecognized option '-no-such' ignored."));
  EXPECT_STREQ(StringValue(OPTION_LOG_FILE), "x");
  EXPECT_FALSE(IsOptionExplicit(OPTION_CHAIN_LENGTH));
  // The token is still recognized, returning 1, without chain-length being set.
  EXPECT_EQ(ParseLiteralOption("chain-length=20"), 1);
  EXPECT_FALSE(IsOptionExplicit(OPTION_CHAIN_LENGTH));
}

TEST_F(OptionParse, ParseLiteralOptionKeepsTheCallersToken) {
  static const char kToken[] = "log-file=here";
  EXPECT_EQ(ParseLiteralOption(kToken), 1);
  // A literal token is not copied: the value points into the caller's own array, just after
  // 'log-file='.
  EXPECT_EQ(StringValue(OPTION_LOG_FILE), kToken + strlen("log-file="));
  EXPECT_EQ(ParseLiteralOption("no-such"), 0);
  // Unknown and null tokens give 0; empty, blank and null texts parse silently.
  EXPECT_EQ(ParseLiteralOption(nullptr), 0);
  EXPECT_EQ(Parse(""), "");
  EXPECT_EQ(Parse(" \t\n"), "");
  ParseOptionsString(nullptr);
}

TEST_F(OptionParse, InvalidKindIsAnInternalError) {
  // Adding kind bits 5 to the flags gives DEBUG a kind no branch handles; the parse must then die
  // with this internal error naming the token as typed.
  EXPECT_FATAL(
      {
        options_array[OPTION_DEBUG].flags |= 5u << OPTION_KIND_SHIFT;
        ParseOptionsString("-Debug=1");
      },
      "Error: Internal error: option 'Debug=1' has unknown option type 5.\n");
}

// Fails the child's check with a line naming what went wrong.
#define CHILD_CHECK(condition)                           \
  do {                                                   \
    if (!(condition)) {                                  \
      fprintf(stderr, "check failed: %s\n", #condition); \
      exit(2);                                           \
    }                                                    \
  } while (0)

void ArenaBlocksInAFreshProcess() {
  // The first block is the static one, zero-filled.
  CHILD_CHECK(option_arena.size == 4096);
  for (size_t i = 0; i < 4096; i++) CHILD_CHECK(option_arena.start[i] == '\0');
  char *first_block = option_arena.start;
  // 4094 bytes and the terminator leave the cursor below the end: they fit.
  std::string fits = "  -log-file=" + std::string(4094 - strlen("-log-file="), 'a');
  ParseOptionsString(fits.c_str());
  CHILD_CHECK(option_arena.start == first_block);
  CHILD_CHECK(StringValue(OPTION_LOG_FILE) == first_block + strlen("-log-file="));
  // One byte more does not: a heap block for the text, its terminator and
  // 4096 bytes more, which later short texts share.
  ClearOptions();
  // Here the token is 4095 bytes; with its terminator it fills all 4096 bytes, which does not fit.
  std::string too_long = "\t-log-file=" + std::string(4095 - strlen("-log-file="), 'b');
  ParseOptionsString(too_long.c_str());
  char *block = option_arena.start;
  CHILD_CHECK(block != first_block);
  // 4095 + 4097 covers the 4095-byte token, its terminator and 4096 spare bytes.
  CHILD_CHECK(option_arena.size == 4095 + 4097);
  CHILD_CHECK(StringValue(OPTION_LOG_FILE) == block + strlen("-log-file="));
  ParseOptionsString("-program-name=kept");
  CHILD_CHECK(option_arena.start == block);
  // The short text lands after the first 4096 bytes (token plus terminator) and takes its 18 bytes
  // plus a terminator.
  CHILD_CHECK(option_arena.cursor == block + 4096 + strlen("-program-name=kept") + 1);
  // Values in a block left behind stay valid.
  std::string many;
  while (many.size() < 5000) many += "-debug ";
  // "-debug " is 7 bytes, so the loop stops at 715 copies, 5005 bytes, too big for the spare room
  // and so another new block.
  ParseOptionsString(many.c_str());
  CHILD_CHECK(option_arena.start != block);
  CHILD_CHECK(option_arena.size == many.size() + 4097);
  CHILD_CHECK(strcmp(StringValue(OPTION_PROGRAM_NAME), "kept") == 0);
  // The log-file value still points into the block left behind, so old blocks are not freed or
  // reused.
  CHILD_CHECK(StringValue(OPTION_LOG_FILE) == block + strlen("-log-file="));
  exit(0);
}

TEST_F(OptionParse, ArenaBlocks) {
  // A re-executed child starts with the arena as the program starts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ArenaBlocksInAFreshProcess(), testing::ExitedWithCode(0), WholeStderr(""));
  GTEST_FLAG_SET(death_test_style, "fast");
}

void *ParseManyTokens(void *text) {
  ParseOptionsString(static_cast<const std::string *>(text)->c_str());
  return nullptr;
}

// Applying one token per stack frame, 200,000 tokens would need far more
// than the 8 MiB of stack that threads and programs commonly get.
TEST_F(OptionParse, ManyTokensOnAnEightMebibyteStack) {
  std::string text;
  // 200,000 tokens, '-chain-length=1' first.
  for (int i = 0; i < 200000; i++) text += "-chain-length=" + std::to_string(i + 1) + " ";
  EXPECT_EXIT(
      {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 8 << 20);
        pthread_t thread;
        CHILD_CHECK(pthread_create(&thread, &attributes, ParseManyTokens, &text) == 0);
        pthread_join(thread, nullptr);
        CHILD_CHECK(GetUIntOption(OPTION_CHAIN_LENGTH) == 1);  // the first occurrence
        exit(0);
      },
      testing::ExitedWithCode(0), WholeStderr(""));
}

// A text too long for a 32-bit arena block, made of one 2 MiB page of text
// mapped over and over, starting one byte into the region so that its
// terminator falls at the start of a zero page.
TEST_F(OptionParse, TextTooLongForAnArenaBlockIsIgnored) {
  // text_end is 0xFFFFF000, 4294963200 bytes of text region, with one more page after it.
  const size_t chunk = 2u << 20, text_end = 0xFFFFF000u, page = 4096;
  int fd = memfd_create("options", 0);
  ASSERT_GE(fd, 0);
  std::string a(chunk, 'a');
  ASSERT_EQ(write(fd, a.data(), chunk), static_cast<ssize_t>(chunk));
  // The whole range is reserved inaccessible without backing, so the later fixed mappings can fill
  // it in place.
  char *region = static_cast<char *>(mmap(nullptr, text_end + page, PROT_NONE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  for (size_t at = 0; at < text_end; at += chunk) {
    size_t length = text_end - at < chunk ? text_end - at : chunk;
    // Each 2 MiB slice maps the same memfd page of 'a's read-only, so the text costs only one
    // chunk of real memory.
    ASSERT_NE(mmap(region + at, length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0), MAP_FAILED);
  }
  // The page after the text is anonymous and zero-filled, supplying the terminator.
  ASSERT_NE(
      mmap(region + text_end, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
      MAP_FAILED);
  char *arena_start = option_arena.start;
  testing::internal::CaptureStderr();
  // Starting one byte in gives a text of 4294963200 - 1 = 4294963199 bytes, the count in the
  // warning.
  ParseOptionsString(region + 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            Warning("Option string of 4294963199 bytes is too long; ignored."));
  // The ignored text leaves the arena untouched.
  EXPECT_EQ(option_arena.start, arena_start);
  munmap(region, text_end + page);
  close(fd);
}

// The environment is the process's own, set up in a child.
TEST_F(OptionParse, OptionsEnvironmentVariable) {
  // Only the differently cased variant is warned about as a misspelling; 'ZELKOR' and
  // 'ZELKOROPTIONS_OLD' pass silently, and the exact name's value is returned.
  EXPECT_STDERR(
      {
        clearenv();
        putenv(const_cast<char *>("ZELKOR=1"));
        putenv(const_cast<char *>("zelkoroptions=-debug"));
        putenv(const_cast<char *>("PATH=/bin"));
        putenv(const_cast<char *>("ZELKOROPTIONS=-chain-length=8"));
        putenv(const_cast<char *>("ZELKOROPTIONS_OLD=-x"));
        CHILD_CHECK(strcmp(GetOptionsEnvironString("ZELKOROPTIONS"), "-chain-length=8") == 0);
      },
      Warning("Possible misspelled options environment variable ignored:\n"
              " (zelkoroptions=-debug)\n The correct name is ZELKOROPTIONS."));
  // An empty value, a null name and an empty name all give null without a warning.
  EXPECT_STDERR(
      {
        clearenv();
        putenv(const_cast<char *>("ZELKOROPTIONS="));
        CHILD_CHECK(GetOptionsEnvironString("ZELKOROPTIONS") == nullptr);
        CHILD_CHECK(GetOptionsEnvironString(nullptr) == nullptr);
        CHILD_CHECK(GetOptionsEnvironString("") == nullptr);
      },
      "");
}

}  // namespace
