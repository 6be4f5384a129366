// Stand-in for a product script (a home's <name>.sh): the program the driver
// replaces itself with for every compile or link. A real product would
// instrument the program it builds; this one applies the product's option
// strings, answers the driver's preemptive options, and runs the compile
// command with the compiler pointed at the product's linker directory, so
// that every link goes through the product linker and from there through
// CallLinker to the real linker.
//
// It is a program, not a shell script: it runs once per compile, and a shell
// in between costs more than the rest of the hand-off together.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "options/option_parse.h"
#include "options/option_table.h"
#include "reports/reports.h"
#include "support/memory.h"
#include "support/path_utils.h"
#include "support/product_table.h"
#include "support/safe_stdio.h"

namespace {

// The driver's argument layout.
enum Slot {
  kName = 1,
  kDisplayName,
  kOsVersion,
  kHome,
  kLinkerDir,
  kCollectorDir,
  kRealLinker,
  kRealCollector,
  kPreemptive,
  kDebug,
  kCompilerPath,
  kCompilerBase,
  kDummy1,
  kDummy2,
  kCommand  // the compile command, compiler word first
};

struct HandOff {
  int product_id;
  const VellProduct *product;
  char **argv;
  int argc;
  const char *At(Slot slot) const { return argv[slot]; }
};

// The home option the driver put into the command options string; taken
// here rather than by the option table, which has no row for most products'.
struct ClaimedHome {
  const char *option;
  const char *value;
};

// Product options that the driver's command-line scan knows to take the
// words after them as arguments, and the number it counts. The option table
// has no rows for them, so they are taken here, arguments and all.
struct WordOption {
  const char *name;
  int arguments;
};
const WordOption kWordOptions[] = {{"-count-function-calls", 3}, {"-record-argv", 4}};

// What this program takes itself out of the option string being applied.
struct Claims {
  ClaimedHome home;
  std::vector<bool> word_option;  // per token, in text order: an option above or its argument
  size_t not_offered;             // the tokens not yet offered, counted from the first
};

[[noreturn]] void NotFromTheDriver(const char *program) {
  fprintf(stderr,
          "%s: a product script runs only when the driver hands a command over to it; put "
          "the product's name in front of a compile command instead (for example: zelkor cc "
          "-o prog prog.c).\n",
          program);
  exit(1);
}

HandOff ReadHandOff(int argc, char **argv) {
  int product_id = argc >= kCommand ? VellProductByName(argv[kName]) : -1;
  if (product_id < 0 || strcmp(argv[kDummy1], "dummyarg") != 0) NotFromTheDriver(argv[0]);
  return {product_id, &vell_products[product_id], argv, argc};
}

// --- option strings ------------------------------------------------------

bool ClaimHomeOption(const char *token, ClaimedHome *home) {
  if (!MatchOptionName(token, home->option, OPTION_MATCH_LOOSE)) return false;
  const char *equals = strchr(token, '=');
  // Applied from the last token to the first: the first occurrence stays.
  home->value = equals != nullptr ? equals + 1 : "";
  return true;
}

int WordOptionArguments(const char *token) {
  for (const WordOption &option : kWordOptions) {
    if (MatchOptionName(token, option.name, OPTION_MATCH_LOOSE)) return option.arguments;
  }
  return 0;
}

// Marks the tokens of `text` that are such an option or one of its arguments:
// as the driver's scan counts them, up to the option's number of the words
// after it, none of which starts with '-'.
std::vector<bool> MarkWordOptions(const char *text) {
  std::vector<bool> marks;
  std::string token(strlen(text) + 1, '\0');
  int expected = 0;
  while ((text = NextOptionToken(text, token.data())) != nullptr) {
    if (token[0] == '-') {
      expected = WordOptionArguments(token.c_str());
      marks.push_back(expected > 0);
    } else {
      marks.push_back(expected > 0);
      if (expected > 0) expected--;
    }
  }
  return marks;
}

// The parser offers the tokens from the last to the first.
int ClaimToken(const char *token, void *context) {
  Claims *claims = static_cast<Claims *>(context);
  if (claims->not_offered > 0 && claims->word_option[--claims->not_offered]) return 1;
  return ClaimHomeOption(token, &claims->home);
}

// The build options first, then the command's own, which thus win.
void ApplyOptionStrings(const HandOff &hand_off, Claims *claims) {
  const VellProduct *product = hand_off.product;
  auto apply = [claims](const char *variable) {
    const char *text = GetOptionsEnvironString(variable);
    if (text == nullptr) return;
    claims->word_option = MarkWordOptions(text);
    claims->not_offered = claims->word_option.size();
    ParseOptionsStringClaiming(text, ClaimToken, claims);
  };
  if (product->build_options_var == nullptr) {
    apply(product->options_var);  // the link helper: one string serves both
  } else {
    apply(product->build_options_var);
    apply(product->command_options_var);
  }
}

// --- preemptive options --------------------------------------------------

void PrintUsage(FILE *out, const HandOff &hand_off) {
  const VellProduct *p = hand_off.product;
  const char *name = p->name;
  fprintf(out,
          "Usage: %s [driver options] COMPILER [ARGUMENTS...]\n"
          "       %s -help | -version | -options | -printhomedir\n\n",
          name, name);
  fprintf(out,
          "%s builds a program through its product home: put \"%s\" in front of the\n"
          "command that compiles or links it. The compiler runs as you name it, found\n"
          "on PATH, and every link goes through the product's linker.\n"
          "  %s cc -g -o prog prog.c\n  %s c++ -c shape.cc\n  %s ld -o prog main.o shape.o\n",
          p->display_name, name, name, name, name);
  if (hand_off.product_id == 1) {
    fprintf(out, "%s does 32-bit work only: add -m32 to each command.\n", p->display_name);
  }
  fprintf(out,
          "\nDriver options (before the compiler word):\n"
          "  -v, -verbose       show each command the product runs, on standard error\n"
          "  -debug             trace the driver's hand-off, on standard error\n"
          "  -ptr32, -ptr64     32-bit or 64-bit work (the compiler's -m32 and -m64 choose\n"
          "                     too; without either, the machine's own size)\n"
          "  -linker=PATH       the real linker that ends each link\n"
          "  %s=DIR%s  the product home the later stages use\n"
          "  -automountprefix=PREFIX[:REPLACEMENT]  drop or replace an automounter prefix\n"
          "  -zelkored=no       do not prefer the instrumented programs of the home\n"
          "  -help, -usage      this text\n"
          "  -version           the product and its version\n"
          "  -options           the product options in force\n"
          "  -printhomedir      the product home\n"
          "Any other word before the compiler is a product option for this command.\n",
          VellProductHomeOption(hand_off.product_id),
          hand_off.product_id <= 2 ? ", -home=DIR" : "");
  fprintf(out,
          "\nProduct options: -name or -name=value; case, '-' and '_' do not matter, '...'\n"
          "and \"...\" quote, a backslash takes the next character as it is. They are read\n"
          "from %s%s for every build, then\n"
          "from the words before the compiler, which win. An unknown or misspelled\n"
          "option draws a warning.\n"
          "  %s='-chain-length=8' %s cc -o prog prog.c\n",
          p->options_var,
          p->build_options_var != nullptr ? ", VELLOPTIONS and VELLBUILDOPTIONS" : "",
          p->options_var, name);
  fprintf(out,
          "\nWith make:\n"
          "  make CC=\"%s cc\" CXX=\"%s c++\"\n"
          "With CMake (3.21 or later), when the build is configured:\n"
          "  cmake -DCMAKE_C_COMPILER_LAUNCHER=%s -DCMAKE_CXX_COMPILER_LAUNCHER=%s \\\n"
          "        -DCMAKE_C_LINKER_LAUNCHER=%s -DCMAKE_CXX_LINKER_LAUNCHER=%s ...\n"
          "Traces go to standard error, where a configure script that expects a silent\n"
          "compiler sees them: do not export VELL_IS_VERBOSE around one.\n",
          name, name, name, name, name, name);
}

// "-name" for a true boolean, else "-name=value".
void PrintOption(int32_t index) {
  const char *name = PrettifyOptionName(options_array[index].name);
  switch (OptionKindOf(index)) {
    case OPTION_KIND_BOOL:
      printf(GetBoolOption(index) ? "  -%s\n" : "  -%s=no\n", name);
      return;
    case OPTION_KIND_STRING: {
      const char *value = GetStringOption(index);
      printf("  -%s=%s\n", name, value != nullptr ? value : "");
      return;
    }
    case OPTION_KIND_UINT:
      printf("  -%s=%u\n", name, GetUIntOption(index));
      return;
    default:
      printf("  -%s=%d\n", name, GetIntOption(index));
  }
}

void PrintOptionsInForce(const HandOff &hand_off, const ClaimedHome &home) {
  printf("%s options in force:\n", hand_off.product->display_name);
  for (int32_t index = 1; index < NUMBER_OF_OPTIONS; index++) {
    if (IsOptionExplicit(index)) PrintOption(index);
  }
  printf("Home: %s\n", home.value != nullptr ? home.value : hand_off.At(kHome));
}

[[noreturn]] void AnswerPreemptive(const HandOff &hand_off, const ClaimedHome &home) {
  const char *option = hand_off.At(kPreemptive);
  const char *display_name = hand_off.product->display_name;
  auto is = [option](const char *name) {
    return MatchOptionName(option, name, OPTION_MATCH_LOOSE);
  };
  if (is("help") || is("usage")) {
    PrintUsage(stdout, hand_off);
  } else if (is("version")) {
    printf("%s version %s (%s)\n", display_name, ProgramVersionString, hand_off.At(kOsVersion));
  } else if (is("options")) {
    PrintOptionsInForce(hand_off, home);
  } else {
    fprintf(stderr, "%s: %s is not offered by this product.\n", display_name, option);
    exit(1);
  }
  exit(0);
}

// --- the command ---------------------------------------------------------

const char *const kLinkerNames[] = {"ld", "ld.bfd", "ld.gold", "ld.lld"};
// Programs that run the compiler named after them (compiler caches,
// distributed compiles) and read options of their own right after their name.
const char *const kLauncherNames[] = {"ccache", "sccache", "distcc", "icecc"};

template <size_t N>
bool IsOneOf(const char *name, const char *const (&names)[N]) {
  for (const char *candidate : names) {
    if (strcmp(name, candidate) == 0) return true;
  }
  return false;
}

// The index of the word that gets the product's linker directory after it:
// the compiler's, past the launchers in front of it. None (-1) for a linker,
// for another product of the family, which points its compiler at its own,
// and for a launcher followed by an option of its own instead of a compiler.
int CompilerWord(char *const *command, int words) {
  int index = 0;
  while (IsOneOf(Basename(command[index]), kLauncherNames)) {
    if (++index == words || command[index][0] == '-') return -1;
  }
  const char *base = Basename(command[index]);
  return IsOneOf(base, kLinkerNames) || VellProductByName(base) >= 0 ? -1 : index;
}

// A linker named as the command is the product linker of that name; a
// compiler keeps the word the user gave (a compiler may act on the name it
// is called by, and a masquerading directory on PATH must see it) and gets
// the product's linker directory in front of its own.
char **CommandVector(const HandOff &hand_off) {
  char **command = hand_off.argv + kCommand;
  int words = hand_off.argc - kCommand;
  char **vector = static_cast<char **>(Malloc(static_cast<uint32_t>((words + 2) * sizeof(char *))));
  const char *linker_dir = hand_off.At(kLinkerDir);
  int compiler = CompilerWord(command, words);
  int n = 0;
  for (int i = 0; i < words; i++) {
    vector[n++] = command[i];
    if (i == compiler) vector[n++] = StrdupVa("-B", linker_dir, "/", (char *)nullptr);
  }
  vector[n] = nullptr;
  const char *base = Basename(command[0]);
  if (IsOneOf(base, kLinkerNames)) vector[0] = StrdupVa(linker_dir, "/", base, (char *)nullptr);
  return vector;
}

void TraceCommand(const char *display_name, char **vector) {
  fprintf(stderr, "%s:", display_name);
  for (char **word = vector; *word != nullptr; word++) fprintf(stderr, " %s", *word);
  fprintf(stderr, "\n");
}

[[noreturn]] void RunCommand(const HandOff &hand_off) {
  const char *display_name = hand_off.product->display_name;
  // The product linker learns from this which product it links for.
  setenv("NLD_PRODUCT", hand_off.product->name, 1);
  char **vector = CommandVector(hand_off);
  if (getenv("VELL_IS_VERBOSE") != nullptr || hand_off.At(kDebug)[0] != '\0') {
    TraceCommand(display_name, vector);
  }
  fflush(stderr);
  execvp(vector[0], vector);
  fprintf(stderr, "%s: cannot run %s: %s\n", display_name, vector[0], strerror(errno));
  exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  HandOff hand_off = ReadHandOff(argc, argv);
  ProgramMessagePrefix = hand_off.product->display_name;
  ProgramProductName = hand_off.product->display_name;
  ProgramVersionString = VELL_VERSION;
  ProgramFilename = argv[0];
  Claims claims = {{VellProductHomeOption(hand_off.product_id), nullptr}, {}, 0};
  ApplyOptionStrings(hand_off, &claims);
  if (hand_off.At(kPreemptive)[0] != '\0') AnswerPreemptive(hand_off, claims.home);
  if (argc == kCommand) {
    PrintUsage(stderr, hand_off);
    return 1;
  }
  RunCommand(hand_off);
}
