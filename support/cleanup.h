/* Clean-up handlers run at process exit.
 *
 * A module fills a Cleanup record (a function and its argument) and registers
 * its address with AddCleanup. The registry keeps the address, never a copy:
 * the record belongs to the module and must stay alive while registered. The
 * same record may be registered several times and then runs once per
 * registration. At exit, normal or through the fatal-signal report, every
 * registration runs newest first with at_exit 1; ExecuteCleanup runs one
 * record at once with at_exit 0 and leaves its registrations in place.
 *
 * IsAsyncCleanup tells a clean-up whether the exit run was started from the
 * fatal-signal handler (SetAsyncCleanup sets that for good). Registration
 * entries come from Malloc, so running out of memory ends the process. A null
 * record is an internal error; removing a record that is not registered is
 * reported as a diagnostic and otherwise ignored. Single-threaded; a clean-up
 * must not add or remove registrations while the exit run is going on. */
#ifndef VELL_SUPPORT_CLEANUP_H
#define VELL_SUPPORT_CLEANUP_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef int (*CleanupFunction)(int at_exit, void *argument);

typedef struct Cleanup {
  CleanupFunction function;
  void *argument;
} Cleanup;

/* Installs the exit hook once; later calls do nothing. */
void InitializeCleanups(void);
void AddCleanup(Cleanup *record);
/* Withdraws the newest registration of `record`; the record itself is untouched. */
void RemoveCleanup(Cleanup *record);
/* Calls the record's function with at_exit 0 and returns its result. */
int ExecuteCleanup(Cleanup *record);
void SetAsyncCleanup(void);
int IsAsyncCleanup(void);

VELL_END_DECLS

#endif
