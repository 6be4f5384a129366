/* Running another program as a child process.
 *
 * ForkExec runs `file` (looked up along PATH as execvp does) with the
 * null-terminated argument vector `argv`, waits for that child to end and
 * returns a pointer to one process-wide status word holding the child's raw
 * wait status; every call overwrites it. A normal exit, whatever its code, is
 * reported by nothing: the caller reads the code from the status word. A child
 * ended by a signal is reported through Error (the signal's number, name and
 * description) and its status returned all the same. A program that cannot be
 * started makes the child explain why on stderr and exit with code 1. Failing
 * to create or to wait for the child, or a stopped child, ends the process
 * through Quit.
 *
 * Before every child, PATH is made to hold "/bin" or "/usr/bin": when it holds
 * neither, ":/bin:/usr/bin" is appended to it (an unset PATH becomes
 * "/bin:/usr/bin"). The change is made in this process's own environment and
 * lasts; the assignment handed to putenv is never freed. With DebugLevel 1 or
 * more the call is traced on stderr; at level 3 the repair is explained.
 *
 * ForkExecVa(file, count, a1, ..., a_count) runs `file` with the argument
 * vector file, a1, ..., a_count. A null file or argv, or a negative count, is
 * a programming error that ends the process through Quit.
 *
 * The status word and PATH are unguarded process-wide state: call from one
 * thread only. */
#ifndef VELL_SUPPORT_FORK_EXEC_H
#define VELL_SUPPORT_FORK_EXEC_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

int *ForkExec(const char *file, char *const argv[]);
int *ForkExecVa(const char *file, int count, ...);

VELL_END_DECLS

#endif
