// pf_get_parameters over real parameter files read by the stand-in library,
// and the stand-in's own reading and checking of those files.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "pftable/pf_library.h"
#include "pftable/pftable.h"
#include "standins/pf_standin.h"
#include "test_util.h"

namespace {

// What `body` prints on standard error (the stand-in reports with stdio).
std::string StderrOf(const std::function<void()> &body) {
  // Flushes first, so output buffered before the call reaches the real standard error and not the
  // capture.
  fflush(stderr);
  // Points descriptor 2 at an anonymous temporary file while body runs, keeping a duplicate of the
  // old descriptor so it can be put back afterwards.
  FILE *capture = tmpfile();
  int saved = dup(2);
  dup2(fileno(capture), 2);
  body();
  // Flushes again before restoring; otherwise text body left in stdio's buffer would later go to
  // the real standard error.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // Reads the capture back from its start, one byte at a time, until end of file.
  rewind(capture);
  for (int c; (c = fgetc(capture)) != EOF;) text += static_cast<char>(c);
  fclose(capture);
  return text;
}

// Fixture for tests on parameter files written into a fresh TempDir. A test that stores its opened
// file in file_ has it closed by TearDown.
class PfTableFiles : public testing::Test {
 protected:
  TempDir dir;
  // Opens a parameter file of these lines; fails the test when it is refused.
  PfStandinFile *Open(const std::string &lines) {
    // Uses EXPECT_NE because ASSERT macros cannot be used in a function that returns a value. A
    // refused file therefore comes back as null and the test goes on.
    PfStandinFile *file = pf_standin_open(dir.Write("test.par", lines).c_str());
    EXPECT_NE(file, nullptr);
    return file;
  }
  void TearDown() override { pf_standin_close(file_); }
  PfStandinFile *file_ = nullptr;
};

TEST_F(PfTableFiles, FillsEveryCodeFromFile) {
  // The file mixes a comment, a blank line, spaces around fields, a CRLF ending, an indented
  // comment, a quoted value holding commas and escaped quotes, an empty value and the largest
  // unsigned 32-bit value, and all of it must parse. count's value of -12 lies inside its bounds
  // of -20 to 20.
  file_ = Open(
      "# every type\n"
      "\n"
      "count, i, h, -12, -20, 20, \"Count\"\n"
      "flag,b,h,yes,,,\r\n"
      "ratio,r,h,0.5,0,1,Ratio\n"
      "big,r,ql,1e300,,,\n"
      "  # indented comment\n"
      "title,s,a,\"a, \\\"quoted\\\" b\",,,\"Title, with comma\"\n"
      "empty,s,h,,,,\n"
      "input,f,h,/tmp/in.dat,,,\n"
      "seed,i,h,4294967295,0,,\n");
  int count = 0, flag = 0;
  double ratio = 0, big = 0;
  unsigned int seed = 0;
  char *title = nullptr, *empty = nullptr, *input = nullptr;
  // The table ends at the row with a null name. Each pointer must match its code: int for integer
  // and boolean, double for real and double, char pointer for strings and files, and unsigned int
  // for the unsigned code. big is type r in the file but is fetched with the double code.
  const PfParameter table[] = {{"count", PF_TYPE_INTEGER, &count},
                               {"flag", PF_TYPE_BOOLEAN, &flag},
                               {"ratio", PF_TYPE_REAL, &ratio},
                               {"big", PF_TYPE_DOUBLE, &big},
                               {"title", PF_TYPE_NONEMPTY_STRING, &title},
                               {"empty", PF_TYPE_STRING, &empty},
                               {"input", PF_TYPE_FILE, &input},
                               {"seed", PF_TYPE_UINT, &seed},
                               {nullptr, 0, nullptr}};
  // Success means a return of 0 with nothing printed on standard error.
  EXPECT_EQ(StderrOf([&] { EXPECT_EQ(pf_get_parameters(file_, table), 0); }), "");
  EXPECT_EQ(count, -12);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ratio, 0.5);
  EXPECT_EQ(big, 1e300);
  EXPECT_STREQ(title, "a, \"quoted\" b");
  EXPECT_STREQ(empty, "");
  EXPECT_STREQ(input, "/tmp/in.dat");
  EXPECT_EQ(seed, 4294967295u);
  // String and file values come back as heap copies that the caller must free.
  for (char *copy : {title, empty, input}) free(copy);
}

// Each case: the parameter's line, the row's code, and the whole report.
struct Failure {
  const char *line;
  uint32_t type;
  const char *report;
};

// Runs the same file fixture once for each Failure value listed below.
class PfTableFailures : public PfTableFiles, public testing::WithParamInterface<Failure> {};

// The row before the failing one stays filled; the one after is not fetched.
TEST_P(PfTableFailures, ReportsAndKeepsEarlierRows) {
  const Failure &c = GetParam();
  // The failing line sits between two good ones. The test can then see that first is fetched
  // before the failure and later is not fetched after it.
  file_ = Open(std::string("first,i,h,7,,,\n") + c.line + "\nlater,i,h,8,,,\n");
  int first = 0, later = 0;
  // Two doubles give room for whichever destination type a case's code writes.
  double variable[2] = {};
  const PfParameter table[] = {{"first", PF_TYPE_INTEGER, &first},
                               {"p", c.type, variable},
                               {"later", PF_TYPE_INTEGER, &later},
                               {nullptr, 0, nullptr}};
  // A failure returns -1 and prints exactly the case's report.
  EXPECT_EQ(StderrOf([&] { EXPECT_EQ(pf_get_parameters(file_, table), -1); }), c.report);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(later, 0);
}

// Lookup, type, range and fit failures print their own reason and then this line. Unsupported
// codes and empty values for codes that need text print only their own line.
const char kNotFound[] = "Requested parameter p not found in parameter file.\n";

// The cases cover an absent name and the unsupported codes 6 and 0. They include types that differ
// from the code, including an integer line fetched as a string. Bounds are tested with 0 under a
// min of 1 and 10.5 over a max of 10. Other cases are -1, which cannot be unsigned, and
// 2147483648, which the file accepts but an int cannot hold. The rest are an empty boolean and
// empty values for the file and non-empty-string codes.
INSTANTIATE_TEST_SUITE_P(
    StandIn, PfTableFailures,
    testing::Values(
        Failure{"q,i,h,1,,,", PF_TYPE_INTEGER, kNotFound},
        Failure{"p,i,h,1,,,", 6, "pf_get_parameters: unspported type for p.\n"},
        Failure{"p,i,h,1,,,", 0, "pf_get_parameters: unspported type for p.\n"},
        Failure{"p,s,h,1,,,", PF_TYPE_INTEGER,
                "Parameter p is of type s, not i.\nRequested parameter p not found in parameter "
                "file.\n"},
        Failure{"p,i,h,3,,,", PF_TYPE_REAL,
                "Parameter p is of type i, not r.\nRequested parameter p not found in parameter "
                "file.\n"},
        Failure{"p,i,h,0,1,10,", PF_TYPE_INTEGER,
                "Parameter p's value 0 is below its minimum 1.\nRequested parameter p not found "
                "in parameter file.\n"},
        Failure{"p,r,h,10.5,,10,", PF_TYPE_DOUBLE,
                "Parameter p's value 10.5 is above its maximum 10.\nRequested parameter p not "
                "found in parameter file.\n"},
        Failure{"p,i,h,-1,,,", PF_TYPE_UINT,
                "Parameter p's value -1 does not fit an unsigned int.\nRequested parameter p not "
                "found in parameter file.\n"},
        Failure{"p,i,h,2147483648,,,", PF_TYPE_INTEGER,
                "Parameter p's value 2147483648 does not fit an int.\nRequested parameter p not "
                "found in parameter file.\n"},
        Failure{"p,b,h,,,,", PF_TYPE_BOOLEAN,
                "Parameter p has no value.\nRequested parameter p not found in parameter file.\n"},
        Failure{"p,f,h,,,,", PF_TYPE_FILE,
                "pf_get_parameters: Parameter p's value must be non-empty\n"},
        Failure{"p,s,h,\"\",,,", PF_TYPE_NONEMPTY_STRING,
                "pf_get_parameters: Parameter p's value must be non-empty\n"},
        Failure{"p,i,h,1,,,", PF_TYPE_STRING,
                "Parameter p is of type i, not s.\nRequested parameter p not found in parameter "
                "file.\n"}));

// 1023 characters fit the binder's buffer; a longer value is refused whole.
TEST_F(PfTableFiles, StringFitsBufferOrIsRefused) {
  // 1023 characters plus the terminating NUL fill a 1024-byte buffer exactly. 1024 characters
  // would need 1025 bytes, so that value is refused and value stays null.
  std::string fits(1023, 'a'), too_long(1024, 'b');
  file_ = Open("fits,s,h," + fits + ",,,\ntoo_long,s,h," + too_long + ",,,\n");
  char *value = nullptr;
  const PfParameter fitting[] = {{"fits", PF_TYPE_STRING, &value}, {nullptr, 0, nullptr}};
  EXPECT_EQ(pf_get_parameters(file_, fitting), 0);
  EXPECT_EQ(value, fits);
  free(value);
  value = nullptr;
  const PfParameter refused[] = {{"too_long", PF_TYPE_STRING, &value}, {nullptr, 0, nullptr}};
  EXPECT_EQ(StderrOf([&] { EXPECT_EQ(pf_get_parameters(file_, refused), -1); }),
            "Parameter too_long's value does not fit a buffer of 1024 bytes.\n"
            "Requested parameter too_long not found in parameter file.\n");
  EXPECT_EQ(value, nullptr);
}

TEST_F(PfTableFiles, CreateStringCopies) {
  char text[] = "abc";
  // Returns a separate heap copy: changing the source afterwards leaves it as abc, and a null
  // source gives null.
  char *copy = _pf_create_string(text);
  text[0] = 'x';
  EXPECT_STREQ(copy, "abc");
  free(copy);
  EXPECT_EQ(_pf_create_string(nullptr), nullptr);
}

// Each malformed file is refused with one report naming the file and line.
TEST_F(PfTableFiles, MalformedLinesAreReported) {
  // Each report starts with the path and the 1-based line number, counting comment and blank
  // lines. Per the cases, a line needs exactly 7 fields. An opened quote must close, and an
  // escaped quote does not close it. Nothing may follow a closing quote, and the name must not be
  // blank. The type is one letter from b, i, r, s and f; the mode uses letters from a, h, l and q.
  // Integers are plain decimal from -2147483648 to 4294967295. Reals must be finite and unpadded,
  // booleans yes or no. min and max follow the type, and a name may occur only once.
  const struct {
    const char *text;
    const char *report;
  } cases[] = {
      {"a,i,h,1,,\n", "1: expected 7 fields (name,type,mode,value,min,max,prompt), found 6"},
      {"# c\na,i,h,1,,,,\n", "2: expected 7 fields (name,type,mode,value,min,max,prompt), found 8"},
      {"a,s,h,\"x,,,\n", "1: field 4 has no closing quote"},
      {"a,s,h,\"x\\\",,,\n", "1: field 4 has no closing quote"},
      {"a,s,h,\"x\" y,,,\n", "1: field 4 has text after its closing quote"},
      {" ,i,h,1,,,\n", "1: the parameter has no name"},
      {"a,int,h,1,,,\n", "1: unknown type (b, i, r, s or f)"},
      {"a,x,h,1,,,\n", "1: unknown type (b, i, r, s or f)"},
      {"a,i,,1,,,\n", "1: unknown mode (one or more of the letters a, h, l, q)"},
      {"a,i,hx,1,,,\n", "1: unknown mode (one or more of the letters a, h, l, q)"},
      {"a,i,h,1.5,,,\n", "1: the value is not an integer from -2147483648 to 4294967295"},
      {"a,i,h,4294967296,,,\n", "1: the value is not an integer from -2147483648 to 4294967295"},
      {"a,i,h,0x10,,,\n", "1: the value is not an integer from -2147483648 to 4294967295"},
      {"a,r,h,nan,,,\n", "1: the value is not a finite number"},
      {"a,r,h,\" 1\",,,\n", "1: the value is not a finite number"},
      {"a,b,h,true,,,\n", "1: the value is not yes or no"},
      {"a,i,h,1,low,,\n", "1: min is not an integer from -2147483648 to 4294967295"},
      {"a,r,h,1,,1e999,\n", "1: max is not a finite number"},
      {"a,i,h,1,,,\n\na,s,h,x,,,\n", "3: parameter a is given a second time"},
  };
  for (const auto &c : cases) {
    std::string path = dir.Write("bad.par", c.text);
    PfStandinFile *file = nullptr;
    // Each bad file must give exactly one report line and no file.
    EXPECT_EQ(StderrOf([&] { file = pf_standin_open(path.c_str()); }), path + ":" + c.report + "\n")
        << c.text;
    EXPECT_EQ(file, nullptr);
  }
  // The explicit length of 13 keeps the embedded NUL and the text after it in the string.
  // pf_standin_parse takes a byte count, so it sees the whole line, and the name mem is used in
  // its report.
  std::string with_nul("a,s,h,x\0y,,,\n", 13);
  EXPECT_EQ(StderrOf([&] {
              EXPECT_EQ(pf_standin_parse("mem", with_nul.data(), with_nul.size()), nullptr);
            }),
            "mem:1: the line holds a NUL byte\n");
}

// min and max bound only numbers; a string's are not read, nor is its mode
// acted on; a last line may lack its newline.
TEST_F(PfTableFiles, OnlyNumbersHaveBounds) {
  // The string's min of a and max of b are not numbers, yet the file is accepted, and its mode of
  // hl is not acted on. n's value 5 equals both bounds, so the bounds are inclusive. The final
  // line has no newline.
  file_ = Open("s,s,hl,zzz,a,b,prompt\nn,i,q,5,5,5,");
  char buffer[8];
  int n = 0;
  // buffer holds 8 bytes, enough for zzz and its terminator.
  EXPECT_EQ(pf_get_string(file_, "s", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "zzz");
  EXPECT_EQ(pf_get_integer(file_, "n", &n), 0);
  EXPECT_EQ(n, 5);
  // A name absent from the file returns -1.
  EXPECT_EQ(pf_get_integer(file_, "missing", &n), -1);
}

TEST_F(PfTableFiles, UnreadableFileIsReported) {
  std::string missing = dir / "missing.par";
  // The text after the colon is the system's error message for the failed step. A directory can be
  // opened but not read, so that case fails at reading.
  EXPECT_EQ(StderrOf([&] { EXPECT_EQ(pf_standin_open(missing.c_str()), nullptr); }),
            missing + ": cannot open: No such file or directory\n");
  EXPECT_EQ(StderrOf([&] { EXPECT_EQ(pf_standin_open(dir.path().c_str()), nullptr); }),
            dir.path() + ": cannot read: Is a directory\n");
}

TEST(PfTableDemo, PrintsWhatItGot) {
  // Runs the built demo program on the example file and compares its whole standard output,
  // including the quoting of string values and the empty comment.
  std::string demo = std::string(VELL_BIN_DIR) + "/pftable_demo";
  EXPECT_EQ(RunCommand(demo + " " + VELL_SOURCE_DIR + "/examples/demo.par"),
            "iterations = 25\n"
            "verbose    = yes\n"
            "tolerance  = 0.001\n"
            "scale      = 2.5\n"
            "title      = \"Run 7, quick\"\n"
            "comment    = \"\"\n"
            "input      = data/input.dat\n"
            "seed       = 42\n");
}

}  // namespace
