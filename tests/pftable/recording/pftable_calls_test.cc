// pf_get_parameters against a library that records every call: which calls
// it makes, in which order, with which arguments, and where it stops.
#include <stdlib.h>

#include "pftable/pftable.h"
#include "recording_library.h"
#include "test_util.h"

namespace {

// The four formats pftable is expected to hand to pf_error. Report pairs a format with the row's
// name, so a wrong text or a wrong row name makes the call comparison fail.
const char kNotFound[] = "Requested parameter %s not found in parameter file.";
const char kUnsupported[] = "pf_get_parameters: unspported type for %s.";
const char kNonEmpty[] = "pf_get_parameters: Parameter %s's value must be non-empty";
const char kTooLong[] = "pf_get_parameters: Parameter %s's value is longer than 1023 characters";

// A handle the library would own; pftable must hand it on untouched.
char handle_object;
// Only the address matters. Every expected getter call carries it, while the _pf_create_string and
// pf_error records carry a null handle.
void *const kHandle = &handle_object;

// Expected record of a numeric getter: the handle, the row's name and the row's own variable as
// target, with size 0 and no text.
LibraryCall Getter(const char *function, const char *name, void *target) {
  return {function, kHandle, name, target};
}

// Expected record of a string getter. The target is null because Calls nulls the real buffer
// address, and the size is 1024: room for 1023 characters and the terminator, as
// StringMustEndWithinBuffer checks.
LibraryCall StringGetter(const char *function, const char *name) {
  return {function, kHandle, name, nullptr, 1024};
}

// Expected record of the copy step: the recording library logs it with a null handle, an empty
// name and the copied text.
LibraryCall Create(const std::string &text) {
  return {"_pf_create_string", nullptr, "", nullptr, 0, text};
}

// Expected record of a report: pf_error's single variadic argument lands in name and its format in
// text.
LibraryCall Report(const char *format, const char *name) {
  return {"pf_error", nullptr, name, nullptr, 0, format};
}

// The calls made, with the string getters' buffer addresses (pftable's own
// local buffer) left out of the comparison.
std::vector<LibraryCall> Calls() {
  // Works on a copy, so library.calls keeps the real addresses. Each string getter must still have
  // been given a non-null buffer, and that is checked before the address is dropped.
  std::vector<LibraryCall> calls = library.calls;
  for (LibraryCall &call : calls) {
    if (call.function == "pf_get_string" || call.function == "pf_get_file") {
      EXPECT_NE(call.target, nullptr);
      call.target = nullptr;
    }
  }
  return calls;
}

class PfTableCalls : public testing::Test {
 protected:
  // library is one global shared by every test, so its calls, answers and create_fails are cleared
  // before each one.
  void SetUp() override { library.Reset(); }
};

TEST_F(PfTableCalls, EmptyTableCallsNothing) {
  // A row with a null name ends the table. A table whose first row ends it succeeds with no
  // library call, and so does a null table.
  const PfParameter empty[] = {{nullptr, PF_TYPE_INTEGER, nullptr}};
  EXPECT_EQ(pf_get_parameters(kHandle, empty), 0);
  EXPECT_EQ(pf_get_parameters(kHandle, nullptr), 0);
  EXPECT_TRUE(library.calls.empty());
}

TEST_F(PfTableCalls, EveryCodeInTableOrder) {
  int integer = 0, boolean = 0;
  double real = 0, dbl = 0;
  unsigned int uint = 0;
  char *string = nullptr, *file = nullptr, *nonempty = nullptr;
  // "u" is 4e9, which is beyond int but within unsigned int. The recording getter's cast therefore
  // stores 4000000000.
  library.answers = {{"i", Number(-5)},    {"b", Number(1)},       {"r", Number(0.25)},
                     {"d", Number(1e300)}, {"s", Text("a, b")},    {"f", Text("/tmp/x")},
                     {"u", Number(4e9)},   {"n", Text("nonempty")}};
  const PfParameter table[] = {{"i", PF_TYPE_INTEGER, &integer},
                               {"b", PF_TYPE_BOOLEAN, &boolean},
                               {"r", PF_TYPE_REAL, &real},
                               {"d", PF_TYPE_DOUBLE, &dbl},
                               {"s", PF_TYPE_STRING, &string},
                               {"f", PF_TYPE_FILE, &file},
                               {"u", PF_TYPE_UINT, &uint},
                               {"n", PF_TYPE_NONEMPTY_STRING, &nonempty},
                               {nullptr, 0, nullptr}};
  EXPECT_EQ(pf_get_parameters(kHandle, table), 0);
  // REAL and DOUBLE both go through pf_get_double. Each string-like code (STRING, FILE,
  // NONEMPTY_STRING) is a getter into a buffer followed at once by a _pf_create_string copy of its
  // text.
  EXPECT_EQ(Calls(), (std::vector<LibraryCall>{
                         Getter("pf_get_integer", "i", &integer),
                         Getter("pf_get_boolean", "b", &boolean),
                         Getter("pf_get_double", "r", &real),
                         Getter("pf_get_double", "d", &dbl),
                         StringGetter("pf_get_string", "s"),
                         Create("a, b"),
                         StringGetter("pf_get_file", "f"),
                         Create("/tmp/x"),
                         Getter("pf_get_uint", "u", &uint),
                         StringGetter("pf_get_string", "n"),
                         Create("nonempty"),
                     }));
  EXPECT_EQ(integer, -5);
  EXPECT_EQ(boolean, 1);
  EXPECT_EQ(real, 0.25);
  EXPECT_EQ(dbl, 1e300);
  EXPECT_EQ(uint, 4000000000u);
  EXPECT_STREQ(string, "a, b");
  EXPECT_STREQ(file, "/tmp/x");
  EXPECT_STREQ(nonempty, "nonempty");
  // The string variables hold the recording library's strdup copies, which the test owns and
  // frees.
  for (char *copy : {string, file, nonempty}) free(copy);
}

// Whatever the getter's reason, -1 from it is "not found" for every code;
// the earlier row stays filled, the failing one is as the getter left it,
// and the later one is never fetched.
TEST_F(PfTableCalls, GetterFailureStopsAtThatRow) {
  // Pairs each supported code with the getter expected for it, so each code's failure path is run
  // once.
  const struct {
    uint32_t type;
    const char *function;
  } codes[] = {{PF_TYPE_INTEGER, "pf_get_integer"}, {PF_TYPE_BOOLEAN, "pf_get_boolean"},
               {PF_TYPE_REAL, "pf_get_double"},     {PF_TYPE_DOUBLE, "pf_get_double"},
               {PF_TYPE_UINT, "pf_get_uint"},       {PF_TYPE_STRING, "pf_get_string"},
               {PF_TYPE_FILE, "pf_get_file"},       {PF_TYPE_NONEMPTY_STRING, "pf_get_string"}};
  for (const auto &code : codes) {
    SCOPED_TRACE(code.type);
    library.Reset();
    // Number(3, -1): for "bad" a numeric getter stores 3 and returns -1. A string getter writes
    // the empty text (just its terminator) and returns -1.
    library.answers = {{"first", Number(7)}, {"bad", Number(3, -1)}};
    int first = 0, later = 99;
    // The failing variable is large enough for any code's type: int, double or char pointer. It
    // starts with -1 in its int member.
    union {
      int integer;
      double real;
      char *string;
    } failing = {-1};
    const PfParameter table[] = {{"first", PF_TYPE_INTEGER, &first},
                                 {"bad", code.type, &failing},
                                 {"later", PF_TYPE_INTEGER, &later},
                                 {nullptr, 0, nullptr}};
    EXPECT_EQ(pf_get_parameters(kHandle, table), -1);
    bool numeric = code.function != std::string("pf_get_string") &&
                   code.function != std::string("pf_get_file");
    // No copy is made for a failing string row. The not-found report follows the failing getter
    // directly, and no getter is called for "later".
    EXPECT_EQ(Calls(), (std::vector<LibraryCall>{
                           Getter("pf_get_integer", "first", &first),
                           numeric ? Getter(code.function, "bad", &failing)
                                   : StringGetter(code.function, "bad"),
                           Report(kNotFound, "bad"),
                       }));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(later, 99);
    // The getter's own write stays: pftable undoes nothing.
    if (code.type == PF_TYPE_INTEGER) {
      // Only the integer code stores 3 as an int into this member. Other numeric codes write their
      // own types, and the string codes write into pftable's buffer instead.
      EXPECT_EQ(failing.integer, 3);
    }
  }
}

TEST_F(PfTableCalls, UnsupportedCodeIsReportedWithoutGetter) {
  // Each of these codes must be rejected before any getter is called for its row.
  for (uint32_t type : {0u, 6u, 9u, 19u, 21u, 0xffffffffu}) {
    SCOPED_TRACE(type);
    library.Reset();
    // operator[] creates a default answer for "first" (result 0, writes on) and then sets its
    // number to 7.
    library.answers["first"].number = 7;
    int first = 0, bad = 5;
    const PfParameter table[] = {{"first", PF_TYPE_INTEGER, &first},
                                 {"bad", type, &bad},
                                 {"later", PF_TYPE_INTEGER, &bad},
                                 {nullptr, 0, nullptr}};
    EXPECT_EQ(pf_get_parameters(kHandle, table), -1);
    EXPECT_EQ(Calls(), (std::vector<LibraryCall>{Getter("pf_get_integer", "first", &first),
                                                 Report(kUnsupported, "bad")}));
    EXPECT_EQ(first, 7);
    // bad keeps 5 because no getter runs for its row. "later" shares that variable and is never
    // fetched either.
    EXPECT_EQ(bad, 5);
  }
}

// Code 5 takes an empty value as a new empty string; 7 and 20 refuse it.
// A getter that writes nothing leaves the empty string too.
TEST_F(PfTableCalls, EmptyValueRule) {
  // Every check runs twice: once with the getter writing the empty text's terminator, and once
  // with it writing nothing into the buffer.
  for (bool write : {true, false}) {
    library.Reset();
    library.answers["v"] = Text("");
    library.answers["v"].write = write;
    char *value = nullptr;
    const PfParameter table[] = {{"v", PF_TYPE_STRING, &value}, {nullptr, 0, nullptr}};
    EXPECT_EQ(pf_get_parameters(kHandle, table), 0);
    // Even an empty value goes through _pf_create_string, so the row receives a new allocation
    // rather than null.
    EXPECT_EQ(Calls(), (std::vector<LibraryCall>{StringGetter("pf_get_string", "v"), Create("")}));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");
    free(value);
    for (uint32_t type : {PF_TYPE_FILE, PF_TYPE_NONEMPTY_STRING}) {
      library.Reset();
      library.answers["v"] = Text("");
      library.answers["v"].write = write;
      char *untouched = nullptr;
      const PfParameter refused[] = {{"v", type, &untouched}, {nullptr, 0, nullptr}};
      EXPECT_EQ(pf_get_parameters(kHandle, refused), -1);
      // For refused codes no copy is created. The non-empty report follows the getter directly and
      // the variable keeps its null.
      EXPECT_EQ(Calls(),
                (std::vector<LibraryCall>{
                    StringGetter(type == PF_TYPE_FILE ? "pf_get_file" : "pf_get_string", "v"),
                    Report(kNonEmpty, "v")}));
      EXPECT_EQ(untouched, nullptr);
    }
  }
}

TEST_F(PfTableCalls, FailedCopyEndsWithoutReport) {
  library.answers["s"].text = "text";
  // _pf_create_string still records its call but returns null.
  library.create_fails = true;
  char *value = nullptr;
  int later = 1;
  const PfParameter table[] = {
      {"s", PF_TYPE_STRING, &value}, {"later", PF_TYPE_INTEGER, &later}, {nullptr, 0, nullptr}};
  EXPECT_EQ(pf_get_parameters(kHandle, table), -1);
  // The failed copy is followed by no pf_error and no fetch of "later", yet the result is -1.
  EXPECT_EQ(Calls(),
            (std::vector<LibraryCall>{StringGetter("pf_get_string", "s"), Create("text")}));
  EXPECT_EQ(value, nullptr);
}

TEST_F(PfTableCalls, OnlyMinusOneIsFailure) {
  // Values other than -1 (here -2, 1 and 1024) are treated like success, so both rows are filled
  // and the result is 0.
  for (int result : {-2, 1, 1024}) {
    library.Reset();
    library.answers = {{"i", Number(3, result)}, {"s", Text("x", result)}};
    int integer = 0;
    char *string = nullptr;
    const PfParameter table[] = {
        {"i", PF_TYPE_INTEGER, &integer}, {"s", PF_TYPE_STRING, &string}, {nullptr, 0, nullptr}};
    EXPECT_EQ(pf_get_parameters(kHandle, table), 0) << result;
    EXPECT_EQ(integer, 3);
    EXPECT_STREQ(string, "x");
    free(string);
  }
}

// A string buffer the getter filled to the end without a terminator is never
// read past; 1023 characters and the terminator still fit.
TEST_F(PfTableCalls, StringMustEndWithinBuffer) {
  char *value = nullptr;
  const PfParameter table[] = {{"s", PF_TYPE_STRING, &value}, {nullptr, 0, nullptr}};
  // With terminate false the recording getter copies exactly 1024 bytes, filling the whole buffer
  // with no NUL.
  library.answers["s"] = Text(std::string(1024, 'x'));
  library.answers["s"].terminate = false;
  // The too-long report follows the getter directly, no copy is made, and the variable keeps its
  // null.
  EXPECT_EQ(pf_get_parameters(kHandle, table), -1);
  EXPECT_EQ(Calls(),
            (std::vector<LibraryCall>{StringGetter("pf_get_string", "s"), Report(kTooLong, "s")}));
  EXPECT_EQ(value, nullptr);

  library.Reset();
  // After Reset only the text is set, so the answer writes 1023 'y' plus the NUL: the buffer is
  // filled exactly.
  library.answers["s"].text = std::string(1023, 'y');
  EXPECT_EQ(pf_get_parameters(kHandle, table), 0);
  EXPECT_EQ(value, std::string(1023, 'y'));
  free(value);
}

TEST_F(PfTableCalls, RowWithoutVariableIsRefused) {
  for (uint32_t type : {PF_TYPE_INTEGER, PF_TYPE_STRING}) {
    library.Reset();
    // A row with a null variable pointer is refused before any getter, for both a numeric and a
    // string code.
    const PfParameter table[] = {{"v", type, nullptr}, {nullptr, 0, nullptr}};
    EXPECT_EQ(pf_get_parameters(kHandle, table), -1);
    EXPECT_EQ(Calls(),
              (std::vector<LibraryCall>{
                  Report("pf_get_parameters: Parameter %s has no variable to receive it.", "v")}));
  }
}

}  // namespace
