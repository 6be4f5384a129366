/* Stands in for a program that the driver starts. It writes its argument
 * vector to $VELL_RECORD_DIR/argv and its environment to
 * $VELL_RECORD_DIR/environ, each entry ended by a NUL byte (values may hold
 * newlines), then exits with status 0. Without VELL_RECORD_DIR it exits 2. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern char **environ;

static int write_vector(const char *dir, const char *name, char *const *vector) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE *out = fopen(path, "wb");
  if (out == NULL) return 0;
  for (; *vector != NULL; vector++) fwrite(*vector, 1, strlen(*vector) + 1, out);
  return fclose(out) == 0;
}

int main(int argc, char **argv) {
  (void)argc;
  const char *dir = getenv("VELL_RECORD_DIR");
  if (dir == NULL) return 2;
  if (!write_vector(dir, "argv", argv) || !write_vector(dir, "environ", environ)) return 3;
  return 0;
}
