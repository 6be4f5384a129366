/*
 * Compares the product table, row by row, with its published text form, then checks lookup by name
 * and each product's home option. RowText flattens a row into the same '|'-joined text as
 * kExpectedRows, so a mismatch shows the whole row at once.
 */
#include "support/product_table.h"

#include <string>

#include "test_util.h"

namespace {

// The table as the products are published, one row a line, fields separated
// by '|', "-" where the row has no such field.
const char *const kExpectedRows[] = {
    "zelkor|Zelkor|zv|ZELKOROPTIONS|VELLBUILDOPTIONS|VELLCOMMANDOPTIONS|\"-zelkor\"|nld32|nld64|-|"
    "-",
    "tessvin|Tessvinix|-|TESSVINOPTIONS|VELLBUILDOPTIONS|VELLCOMMANDOPTIONS|\"-tessvin\"|nld32|"
    "nld64|"
    "-|-",
    "drumbalt|Drumbalt|dv|DRUMBALTOPTIONS|VELLBUILDOPTIONS|VELLCOMMANDOPTIONS|-|nld32|nld64|-|-",
    "brastel|Brastel|-|BRASTELOPTIONS|-|-|-|rld|-|ild|-",
    "grelmot|Grelmot|-|GRELMOTOPTIONS|VELLBUILDOPTIONS|VELLCOMMANDOPTIONS|-|nld32|nld64|-|-",
    "fandrel|Fandrel|-|FANDRELOPTIONS|VELLBUILDOPTIONS|VELLCOMMANDOPTIONS|-|nld32|nld64|-|-",
};

std::string RowText(const VellProduct &row) {
  // The order here must match the columns of kExpectedRows.
  const char *const fields[] = {row.name,
                                row.display_name,
                                row.viewer_name,
                                row.options_var,
                                row.build_options_var,
                                row.command_options_var,
                                row.product_option,
                                row.dir_32,
                                row.dir_64,
                                row.dir_32_alt,
                                row.dir_64_alt};
  std::string text;
  for (const char *field : fields) {
    // A separator goes before each field once any text has been built.
    if (!text.empty()) text += '|';
    // A null field prints as "-", as the published rows use it.
    text += field != nullptr ? field : "-";
  }
  return text;
}

TEST(ProductsTest, TableHoldsTheSixProductsInOrder) {
  // Fails the build if the table's size changes; the loop reads kExpectedRows for each id below
  // VELL_PRODUCT_COUNT.
  static_assert(sizeof vell_products / sizeof vell_products[0] == 6);
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) {
    EXPECT_EQ(RowText(vell_products[id]), kExpectedRows[id]) << "product " << id;
  }
}

TEST(ProductsTest, ByNameAndHomeOption) {
  // Only the first three products have their own home option; the other three share -home.
  const char *const home_options[] = {"-zelkor-home", "-tessvin-home", "-drumbalt-home",
                                      "-home",        "-home",         "-home"};
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) {
    EXPECT_EQ(VellProductByName(vell_products[id].name), id);
    EXPECT_STREQ(VellProductHomeOption(id), home_options[id]);
  }
  // Lookup is exact: a display name, a trailing space, the empty string and a viewer name all give
  // -1.
  for (const char *name : {"Zelkor", "zelkor ", "", "zv"}) EXPECT_EQ(VellProductByName(name), -1);
  EXPECT_EQ(VellProductByName(nullptr), -1);
}

}  // namespace
