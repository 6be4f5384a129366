// Stand-in for a product's own linker (a home's nld32/ld and nld64/ld). A real
// product linker would prepare the product's work before linking; this one
// only hands its command line to CallLinker, which replaces it with the real
// linker. Several products share one linker directory, so the product is
// named by the environment variable NLD_PRODUCT, which the product script sets.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/linker_call.h"
#include "support/product_table.h"

namespace {

int ProductNumber(const char *name) {
  if (name == nullptr) return -1;
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) {
    if (strcmp(vell_products[id].name, name) == 0) return id;
  }
  return -1;
}

}  // namespace

int main(int, char **argv) {
  int product_id = ProductNumber(getenv("NLD_PRODUCT"));
  if (product_id < 0) {
    fputs("nld: NLD_PRODUCT must name one of:", stderr);
    for (const VellProduct &product : vell_products) fprintf(stderr, " %s", product.name);
    fputs(".\n", stderr);
    return 1;
  }
  CallLinker(product_id, 0, argv);
}
