/*
 * Start-up steps of the driver. print_argv writes argument vectors for the traces. IdentifyProduct
 * records the matching row of vell_products in the shared proj, product_id and invoke_viewer.
 * LocateProductHome takes projecthome from the driver's own path, so the product must be known
 * before it runs, because the home option's name depends on product_id.
 */
#include "driver/driver_entry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/driver_options.h"
#include "driver/driver_paths.h"
#include "driver/driver_state.h"
#include "support/memory.h"
#include "support/path_utils.h"
#include "support/safe_stdio.h"

void print_argv(int argc, char *const *argv) {
  int printed = 0;
  // Only the presence of VERBOSE_ARGV counts, so even an empty value selects the numbered form.
  if (getenv("VERBOSE_ARGV") != nullptr) {
    for (; argv[printed] != nullptr; printed++)
      fprintf(stderr, "%d: [%s]\n", printed, argv[printed]);
    if (argc != -1) fprintf(stderr, "[argc=%d, printed=%d]\n", argc, printed);
    return;
  }
  for (; argv[printed] != nullptr; printed++) {
    fprintf(stderr, printed == 0 ? "%s" : " %s", argv[printed]);
  }
}

int IdentifyProduct(void) {
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) {
    const VellProduct &row = vell_products[id];
    bool viewer = false;
    // A substring test in row order: the first row whose name, or else whose viewer name, occurs
    // anywhere in invoked_name wins.
    if (strstr(invoked_name, row.name) == nullptr) {
      if (row.viewer_name == nullptr || strstr(invoked_name, row.viewer_name) == nullptr) continue;
      viewer = true;
    }
    proj = &row;
    product_id = id;
    if (viewer) invoke_viewer = 1;
    return 1;
  }
  return 0;
}

void PrintUsageAndExit(void) {
  fprintf(stderr, "Tarvenic driver program %s Must be invoked as one of:\n", invoked_name);
  for (int id = 0; id < VELL_PRODUCT_COUNT; id++) fprintf(stderr, " %s", vell_products[id].name);
  fprintf(stderr, ".\n");
  exit(1);
}

namespace {

void FindHomeFromSelfPath() {
  // The self path holds a "/", so it is taken as it is, never searched for.
  Strcpyn(projecthome, LocateProgram(self_path, search_path, "driver program"), kPathBufferSize);
  // Cuts at the last slash so that only the directory stays, e.g. "/a/b/prog" becomes "/a/b".
  char *slash = strrchr(projecthome, '/');
  if (slash == nullptr) {
    fprintf(stderr, "%s: cannot find the product home: program path \"%s\" names no directory.\n",
            invoked_name, projecthome);
    exit(1);
  }
  *slash = '\0';
}

}  // namespace

void LocateProductHome(void) {
  FindHomeFromSelfPath();
  // With no explicit home, the found home is handed on in the command options string. An explicit
  // home was already appended by handle_driver_option, so a differing one only draws a warning.
  if (explicit_home == nullptr) {
    char *item = StrdupVa(ProductHomeOptionName(), "=", projecthome, (char *)nullptr);
    OptionsStringAppendItem(command_options_string, item, false);
    Free(item);
  } else if (strcmp(explicit_home, projecthome) != 0) {
    fprintf(stderr, "%s: warning: explicit -home=%s in use.\n", invoked_name, explicit_home);
  }
  if (match_option(preemptive_option, "-printhomedir") != nullptr) {
    printf("%s\n", explicit_home != nullptr ? explicit_home : projecthome);
    exit(0);
  }
}
