/* The calls pf_get_parameters makes into the parameter-file library, and what
 * it relies on. Not part of libpftable.a: a program links the parameter-file
 * library of its choice, which must provide these functions with C linkage.
 * A program that uses pftable includes its library's own header, not this
 * one; this header is for pftable itself and for those who write such a
 * library or an adapter to one.
 *
 * The handle is the library's open parameter file; pftable never looks into
 * it and passes it on unchanged.
 *
 * - pf_get_integer, pf_get_boolean, pf_get_double and pf_get_uint store the
 *   named parameter's value in the variable; they return -1 on failure and
 *   anything else on success.
 * - pf_get_string and pf_get_file write the value as a NUL-terminated string
 *   of at most size bytes (terminator included) into the buffer; -1 on
 *   failure.
 * - _pf_create_string returns a new copy of the text that outlives the call,
 *   or null on failure.
 * - pf_error reports its printf-style message to the user and returns. */
#ifndef VELL_PFTABLE_PF_LIBRARY_H
#define VELL_PFTABLE_PF_LIBRARY_H

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

int pf_get_integer(void *handle, const char *name, int *value);
int pf_get_boolean(void *handle, const char *name, int *value);
int pf_get_double(void *handle, const char *name, double *value);
int pf_get_uint(void *handle, const char *name, unsigned int *value);
int pf_get_string(void *handle, const char *name, char *buffer, int size);
int pf_get_file(void *handle, const char *name, char *buffer, int size);
char *_pf_create_string(const char *text);
void pf_error(const char *format, ...) VELL_PRINTF(1, 2);

VELL_END_DECLS

#endif
