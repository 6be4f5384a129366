/* Runs a program and tells the most memory it held:
 *
 *   vell-peak-memory FILE PROGRAM [ARG...]
 *
 * runs PROGRAM (searched on PATH) with the arguments and this environment,
 * writes its peak resident set in kilobytes to FILE, and exits with its
 * status (or 128 + the signal that ended it). A test program cannot measure
 * its children itself: a child started by fork or vfork carries the test's
 * own memory into its figure until it execs. This program is small, so the
 * figure is the program's own. Exits 125 when it cannot do its part. */
#define _DEFAULT_SOURCE /* wait4 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) return 125;
  pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 125;
  FILE *out = fopen(argv[1], "w");
  if (out == NULL || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
