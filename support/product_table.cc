/*
 * Holds the constant product rows and two lookups over them: one finds a row's index by exact
 * name, the other picks the home option for a product number.
 */
#include "support/product_table.h"

#include <string.h>

// Row order fixes each product's number, so the cases 0 to 2 of VellProductHomeOption depend on
// the first three rows keeping their places.
const VellProduct vell_products[VELL_PRODUCT_COUNT] = {
    {"zelkor", "Zelkor", "zv", "ZELKOROPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     "\"-zelkor\"", "nld32", "nld64", nullptr, nullptr},
    {"tessvin", "Tessvinix", nullptr, "TESSVINOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     "\"-tessvin\"", "nld32", "nld64", nullptr, nullptr},
    {"drumbalt", "Drumbalt", "dv", "DRUMBALTOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
    {"brastel", "Brastel", nullptr, "BRASTELOPTIONS", nullptr, nullptr, nullptr, "rld", nullptr,
     "ild", nullptr},
    {"grelmot", "Grelmot", nullptr, "GRELMOTOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
    {"fandrel", "Fandrel", nullptr, "FANDRELOPTIONS", "VELLBUILDOPTIONS", "VELLCOMMANDOPTIONS",
     nullptr, "nld32", "nld64", nullptr, nullptr},
};

int VellProductByName(const char *name) {
  if (name == nullptr) return -1;
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) {
    // The comparison is exact and case-sensitive over the whole string, so "Zelkor" or "zelk"
    // gives -1.
    if (strcmp(vell_products[id].name, name) == 0) return id;
  }
  return -1;
}

const char *VellProductHomeOption(int product_id) {
  switch (product_id) {
    case 0:
      return "-zelkor-home";
    case 1:
      return "-tessvin-home";
    case 2:
      return "-drumbalt-home";
    default:
      return "-home";
  }
}
