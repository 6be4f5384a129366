/* Reads a parameter file through the stand-in parameter-file library and
 * pf_get_parameters, and prints what it got.
 *
 *   pftable_demo FILE.par
 *
 * Exit status 0 when every parameter was filled, 1 otherwise (the reasons are
 * on standard error), 2 for a wrong command line. */
#include <stdio.h>
#include <stdlib.h>

#include "pftable/pftable.h"
#include "standins/pf_standin.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.par\n", argv[0]);
    return 2;
  }
  PfStandinFile *file = pf_standin_open(argv[1]);
  if (file == NULL) return 1;

  int iterations = 0, verbose = 0;
  double tolerance = 0, scale = 0;
  unsigned int seed = 0;
  char *title = NULL, *comment = NULL, *input = NULL;
  PfParameter table[] = {
      {"iterations", PF_TYPE_INTEGER, &iterations},
      {"verbose", PF_TYPE_BOOLEAN, &verbose},
      {"tolerance", PF_TYPE_REAL, &tolerance},
      {"scale", PF_TYPE_DOUBLE, &scale},
      {"title", PF_TYPE_NONEMPTY_STRING, &title},
      {"comment", PF_TYPE_STRING, &comment},
      {"input", PF_TYPE_FILE, &input},
      {"seed", PF_TYPE_UINT, &seed},
      {NULL, 0, NULL},
  };
  int status = pf_get_parameters(file, table);
  pf_standin_close(file);
  if (status == 0) {
    printf("iterations = %d\n", iterations);
    printf("verbose    = %s\n", verbose ? "yes" : "no");
    printf("tolerance  = %g\n", tolerance);
    printf("scale      = %g\n", scale);
    printf("title      = \"%s\"\n", title);
    printf("comment    = \"%s\"\n", comment);
    printf("input      = %s\n", input);
    printf("seed       = %u\n", seed);
  }
  free(title);
  free(comment);
  free(input);
  return status == 0 ? 0 : 1;
}
