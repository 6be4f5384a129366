/* A stand-in for the outside parameter-file library that pftable calls:
 * enough of one to try pf_get_parameters on real files. libpfstandin.a
 * provides the calls of pftable/pf_library.h and the opener and closer below.
 *
 * A parameter file holds one parameter a line, seven comma-separated fields:
 *
 *   name,type,mode,value,min,max,prompt
 *
 * type is b (boolean: yes or no), i (integer), r (real), s (string) or
 * f (file name); mode is one or more of the letters a, h, l, q (kept, never
 * acted on: nothing prompts). Blanks around a field are dropped. A field in
 * double quotes keeps everything up to the closing quote, commas and blanks
 * included; inside it, a backslash takes the next character as it is (\" and
 * \\). min and max bound i and r values (either may be empty) and are not
 * read for other types. An empty i, r or b value is a parameter without a
 * value. Lines whose first non-blank character is '#', and blank lines, are
 * skipped; a line may end in CR LF.
 *
 * pf_standin_open reads and checks the whole file. A file it cannot read, or
 * a line that breaks the format (a wrong number of fields, an unterminated
 * quote, text after a closing quote, an empty name, a name given twice, an
 * unknown type or mode, a value, min or max that is not of the type, a NUL
 * byte), gets one report on standard error, "<file>:<line>: <what is wrong>"
 * (or "<file>: cannot open: <system error>"), and a null result. The handle
 * belongs to the caller until pf_standin_close.
 *
 * The getters look the name up and return -1, storing nothing, for a missing
 * parameter (silently: the caller reports it), and, after a report through
 * pf_error, for a value of another type than the getter's (pf_get_integer
 * and pf_get_uint take i, pf_get_boolean b, pf_get_double r, pf_get_string s,
 * pf_get_file f), a parameter without a value, a value outside its min/max
 * range, an integer that does not fit the variable, or a string that does
 * not fit the buffer (it is never cut). pf_error prints its message and a
 * newline to standard error. _pf_create_string returns a malloc'ed copy
 * (free it with free) or null. */
#ifndef VELL_STANDINS_PF_STANDIN_H
#define VELL_STANDINS_PF_STANDIN_H

#include <stddef.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct PfStandinFile PfStandinFile;

/* Reads and checks the parameter file at path; null after a report. */
PfStandinFile *pf_standin_open(const char *path);
/* The same for length bytes of text already in memory, reported as name. */
PfStandinFile *pf_standin_parse(const char *name, const char *text, size_t length);
/* Frees the handle; a null handle is ignored. */
void pf_standin_close(PfStandinFile *file);

VELL_END_DECLS

#endif
