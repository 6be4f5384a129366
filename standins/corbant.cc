// Stand-in for the run-time server program (a home's bin32/corbant and
// bin64/corbant), which the driver starts in the role of a product's data
// viewer. It shows what the driver handed it: its argument vector and the
// option variables of its environment, one per line on standard output.
#include <stdio.h>
#include <string.h>

extern char **environ;

namespace {

bool IsOptionVariable(const char *entry) {
  const char *equals = strchr(entry, '=');
  if (equals == nullptr) return false;
  size_t name_length = static_cast<size_t>(equals - entry);
  const char kSuffix[] = "OPTIONS";
  size_t suffix_length = sizeof kSuffix - 1;
  if (strncmp(entry, "VELL_IS_VERBOSE=", 16) == 0) return true;
  return name_length >= suffix_length &&
         strncmp(equals - suffix_length, kSuffix, suffix_length) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  printf("corbant: started with %d argument%s\n", argc, argc == 1 ? "" : "s");
  for (int i = 0; i < argc; i++) printf("  argv[%d] = %s\n", i, argv[i]);
  printf("corbant: option variables\n");
  for (char **entry = environ; *entry != nullptr; entry++) {
    if (IsOptionVariable(*entry)) printf("  %s\n", *entry);
  }
  return 0;
}
