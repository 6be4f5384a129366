/* Common declarations for every public header of the library.
 *
 * Each public header compiles as C11 and as C++; these macros give the
 * extern "C" guards and the compiler attributes that let callers' format
 * strings, sentinels and fatal paths be checked at their call sites. */
#ifndef VELL_SUPPORT_VELL_DEFS_H
#define VELL_SUPPORT_VELL_DEFS_H

#ifdef __cplusplus
#define VELL_BEGIN_DECLS extern "C" {
#define VELL_END_DECLS }
#else
#define VELL_BEGIN_DECLS
#define VELL_END_DECLS
#endif

#define VELL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#define VELL_NORETURN __attribute__((noreturn))
#define VELL_SENTINEL __attribute__((sentinel))

#endif
