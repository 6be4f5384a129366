/* pftable: fills a table of program variables from an open parameter file in
 * one call, through an outside parameter-file library.
 *
 * The table is an array of PfParameter records ended by one whose name is
 * null. Each record names a parameter of the file, gives its type code and
 * the address of the variable that receives it:
 *
 *   code                         variable         fetched with
 *   PF_TYPE_INTEGER (1)          int              pf_get_integer
 *   PF_TYPE_BOOLEAN (2)          int (a boolean)  pf_get_boolean
 *   PF_TYPE_REAL (3)             double           pf_get_double
 *   PF_TYPE_DOUBLE (4)           double           pf_get_double
 *   PF_TYPE_STRING (5)           char *           pf_get_string, may be empty
 *   PF_TYPE_FILE (7)             char *           pf_get_file, must not be empty
 *   PF_TYPE_UINT (8)             unsigned int     pf_get_uint
 *   PF_TYPE_NONEMPTY_STRING (20) char *           pf_get_string, must not be empty
 *
 * pf_get_parameters fetches the rows strictly in table order and returns 0
 * when every row was filled; a table whose first name is null (or a null
 * table) returns 0 without calling the library at all. The first failure
 * ends the call with -1 after at most one report through the library's
 * pf_error naming the row's parameter: an unsupported code, a getter that
 * failed, an empty value where none is allowed, a string value that did not
 * fit the 1024-byte buffer (1023 characters at most), or a row without a
 * variable. A failing _pf_create_string gives -1 with no report. The
 * variables of earlier rows stay filled; those of the failing row and later
 * rows are as the getters left them.
 *
 * A string variable receives a new string from the library's
 * _pf_create_string; the caller owns it and frees it as that library says.
 * The handle is the library's open parameter file, passed through unchanged.
 * pf_get_parameters keeps no state between calls.
 *
 * libpftable.a holds pf_get_parameters alone: link it together with a
 * parameter-file library that provides the calls of pftable/pf_library.h. */
#ifndef VELL_PFTABLE_PFTABLE_H
#define VELL_PFTABLE_PFTABLE_H

#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

enum {
  PF_TYPE_INTEGER = 1,
  PF_TYPE_BOOLEAN = 2,
  PF_TYPE_REAL = 3,
  PF_TYPE_DOUBLE = 4,
  PF_TYPE_STRING = 5,
  PF_TYPE_FILE = 7,
  PF_TYPE_UINT = 8,
  PF_TYPE_NONEMPTY_STRING = 20
};

/* One row of a parameter table. */
typedef struct PfParameter {
  const char *name; /* the parameter's name in the file; null ends the table */
  uint32_t type;    /* a PF_TYPE_ code */
  void *value;      /* the variable that receives the value */
} PfParameter;

int pf_get_parameters(void *handle, const PfParameter *table);

VELL_END_DECLS

#endif
