/* Services around the report channel: standard-error routing, environment
 * advice, the program-counter filter switch and the fatal-signal texts.
 *
 * Routing. The driver publishes a duplicate of its standard error in
 * DRIVER_STDERR. UseDriverStderr points descriptor 2 of a later program at
 * that descriptor and UseRealStderr points it back at the stream the program
 * started with; every later report follows descriptor 2. DRIVER_STDERR is
 * read once per process, at the first UseDriverStderr, which also leaves it
 * set but empty, for this process and the programs it starts. A value that is
 * not a positive decimal number naming a descriptor open for writing counts
 * as no driver stream. A switch that the system refuses leaves descriptor 2
 * as it was.
 * RealStderr and DriverStderr hold the state (see stderr_routing.cc).
 *
 * Advice. EnvironmentVariableChange and EnvironmentVariableClear return the
 * csh and ksh commands that prepend a value to a variable or remove it: two
 * lines, each starting with two blanks, no final newline. The result lives in
 * a module buffer that grows to fit and is overwritten by the next call of the
 * same function.
 *
 * SetPCPrintfFiltering is a switch without effect; it always returns 0.
 *
 * Fatal-signal texts. VellRegisterFatalSignalText keeps a copy of the text
 * (the 100 most recent are kept); the crash report prints them through
 * VellPrintFatalSignalText under "---- Prior information ----". Allocation
 * failure ends the process through Malloc. */
#ifndef VELL_REPORTS_STDERR_ROUTING_H
#define VELL_REPORTS_STDERR_ROUTING_H

#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

extern int32_t RealStderr;
extern int32_t DriverStderr;

void UseDriverStderr(void);
void UseRealStderr(void);

const char *EnvironmentVariableChange(const char *name, const char *value);
const char *EnvironmentVariableClear(const char *name);

int SetPCPrintfFiltering(int setting);

void VellRegisterFatalSignalText(const char *text);
void VellPrintFatalSignalText(void);

VELL_END_DECLS

#endif
