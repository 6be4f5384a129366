/* The product table of the family.
 *
 * vell_products holds one constant row per product, VELL_PRODUCT_COUNT rows in
 * all; a row's index is the product number (0 memory checker, 1 coverage tool,
 * 2 profiler, 3 link helper, 4 core printer, 5 test harness). Every field
 * points to a constant string or is null where the product has no such thing.
 * The driver identifies the product it runs as from these rows; CallLinker
 * reads name and display_name of the row its caller names; the product's
 * later stages find their row by name. Nothing here is ever written or
 * freed. */
#ifndef VELL_SUPPORT_PRODUCT_TABLE_H
#define VELL_SUPPORT_PRODUCT_TABLE_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

#define VELL_PRODUCT_COUNT 6

typedef struct VellProduct {
  const char *name;                /* program name; names the product script */
  const char *display_name;        /* message prefix and third script argument */
  const char *viewer_name;         /* short name of the data viewer, or null */
  const char *options_var;         /* the product's own options variable */
  const char *build_options_var;   /* or null */
  const char *command_options_var; /* or null */
  const char *product_option;      /* opens the command options string, quotes included; or null */
  const char *dir_32;
  const char *dir_64;
  const char *dir_32_alt;
  const char *dir_64_alt;
} VellProduct;

extern const VellProduct vell_products[VELL_PRODUCT_COUNT];

/* The number of the product whose name is exactly `name`, or -1 (also for
 * null). */
int VellProductByName(const char *name);

/* The option under which product `product_id` hands on its home:
 * "-zelkor-home", "-tessvin-home", "-drumbalt-home", or "-home" for the
 * others (and for a number outside the table). */
const char *VellProductHomeOption(int product_id);

VELL_END_DECLS

#endif
