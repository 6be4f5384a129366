// Stand-in for a product's own linker: a home's nld32/ld and nld64/ld, and
// beside each ld.bfd, ld.gold and ld.lld, the names a compiler runs for
// -fuse-ld=bfd, gold or lld. A real product linker would prepare the
// product's work before linking; this one hands its command line to
// CallLinker, which replaces it with the real linker of its own flavour.
//
// Several products share one linker directory, so the product is named by
// the environment variable NLD_PRODUCT, which the product script sets.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/linker_call.h"
#include "support/path_utils.h"
#include "support/product_table.h"

namespace {

// The linker this program stands in for, from the name it was started
// under: "ld.bfd", "ld.gold", "ld.lld", or "ld" for any other name.
const char *Flavour(const char *program) {
  const char *base = Basename(program);
  return strncmp(base, "ld.", 3) == 0 ? base : "ld";
}

// A build tool may find this program (cc -print-prog-name=ld) and run it
// on its own, outside any product's build.
[[noreturn]] void NotInAHandOff(const char *program, const char *flavour) {
  fprintf(stderr,
          "%s: a product's linker runs only within a build through the product (for example: "
          "zelkor cc -o prog prog.c); to link on its own, run %s.\n",
          program, flavour);
  exit(1);
}

// Points VELL_LINKER at the real linker: the one the driver was given for
// plain "ld", unless that is empty; otherwise the flavour found on PATH.
void ChooseRealLinker(int product_id, const char *flavour) {
  const char *given = getenv("VELL_LINKER");
  if (strcmp(flavour, "ld") == 0 && given != nullptr && given[0] != '\0') return;
  const char *found = FastWhich(flavour, getenv("PATH"), nullptr);
  if (found == nullptr) {
    fprintf(stderr, "%s: cannot find the linker %s on PATH.\n",
            vell_products[product_id].display_name, flavour);
    exit(1);
  }
  setenv("VELL_LINKER", found, 1);
}

}  // namespace

int main(int, char **argv) {
  const char *flavour = Flavour(argv[0]);
  const char *product_name = getenv("NLD_PRODUCT");
  if (getenv("VELL_HOME") == nullptr || product_name == nullptr) NotInAHandOff(argv[0], flavour);
  int product_id = VellProductByName(product_name);
  if (product_id < 0) {
    fputs("nld: NLD_PRODUCT must name one of:", stderr);
    for (const VellProduct &product : vell_products) fprintf(stderr, " %s", product.name);
    fputs(".\n", stderr);
    return 1;
  }
  ChooseRealLinker(product_id, flavour);
  CallLinker(product_id, 0, argv);
}
