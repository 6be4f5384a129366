/* Runs a program and tells the most memory it held and how long it ran:
 *
 *   vell-peak-memory FILE PROGRAM [ARG...]
 *
 * runs PROGRAM (searched on PATH) with the arguments and this environment,
 * writes two lines to FILE, its peak resident set in kilobytes and its wall
 * time in microseconds, and exits with its status (or 128 + the signal that
 * ended it). A large program cannot measure its children itself: a child
 * started by fork or vfork carries the parent's memory into its figure until
 * it execs. This program is small, so the figure is the program's own. Exits
 * 125 when it cannot do its part. */
#define _DEFAULT_SOURCE /* wait4 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long Microseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int main(int argc, char **argv) {
  if (argc < 3) return 125;
  long long start = Microseconds();
  pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 125;
  long long spent = Microseconds() - start;
  FILE *out = fopen(argv[1], "w");
  if (out == NULL || fprintf(out, "%ld\n%lld\n", usage.ru_maxrss, spent) < 0 || fclose(out) != 0)
    return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
