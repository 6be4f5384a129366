/* The floor for a hand-off: a static program that only replaces itself with
 * the program named by its first argument. */
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  execve(argv[1], argv + 1, environ);
  return 127;
}
