// Test seam: the process calls behind ForkExec, replaceable so that tests can
// make creating or waiting for a child fail, or report a stopped child.
#ifndef VELL_SUPPORT_FORK_EXEC_SEAM_H
#define VELL_SUPPORT_FORK_EXEC_SEAM_H

#include <sys/types.h>

struct VellProcessCalls {
  pid_t (*fork_call)(void);
  pid_t (*waitpid_call)(pid_t, int *, int);
};

// Defaults to the C library's fork and waitpid.
extern VellProcessCalls vell_process_calls;

#endif
