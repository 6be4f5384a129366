/* The safe-stdio module: bounded strings, string utilities and checked stdio.
 *
 * The bounded functions take the full size of the destination buffer
 * (terminator included), never write beyond it and always leave it
 * NUL-terminated; overlong input is cut silently ("..." marks the cut in the
 * Dots forms). A null pointer, a negative count or a size <= 0 is a
 * programming error that ends the process through Quit. The Va forms take
 * string pieces ended by a null pointer and do nothing for a size <= 0.
 *
 * StrdupVa returns a heap string owned by the caller. GetTmpDir returns TMPDIR
 * (the environment's own string) or "/tmp", decided at the first call.
 *
 * Checked stdio never returns a failure: each wrapper succeeds whole or ends
 * the process through Quit with a report naming the file, followed by the
 * "System error code" line of the failed C library call when it set errno.
 * The name is the one given to Fopen, remembered (as a heap copy) for the
 * stream's descriptor while the stream is open; a stream not opened by Fopen,
 * or whose descriptor is 64 or more, is named "<unknown>". Close streams from
 * Fopen with Fclose: a plain fclose leaves the name behind, and the next
 * Fopen on that descriptor fails its assertion. A null name, mode or stream,
 * or a null buffer with a non-zero count, is a programming error: a failed
 * assertion naming the module safe-stdio and the line ends the process. */
#ifndef VELL_SUPPORT_SAFE_STDIO_H
#define VELL_SUPPORT_SAFE_STDIO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

char *Strcpyn(char *dst, const char *src, int size);
void Strncpyn(char *dst, const char *src, int count, int size);
void Strcatn(char *dst, const char *src, int size);
void Strncatn(char *dst, const char *src, int count, int size);
void StrcatnDots(char *dst, const char *src, int size);
void StrncatnDots(char *dst, const char *src, int count, int size);
void StrcpynVa(char *dst, int size, ...) VELL_SENTINEL;
void StrcatnVa(char *dst, int size, ...) VELL_SENTINEL;

char *StrdupVa(const char *first, ...) VELL_SENTINEL;
void SlashesToUnderscores(char *string);
void SlashesAndSpacesToUnderscores(char *string);
void StringUpcase(char *string);
/* Alternating case, upper first, after one leading underscore; the mangled
 * names of the global allocation operators map to fixed replacements. */
void StringMixCase(char *string);
/* Alternating case, lower first, after one leading underscore. */
void StringOppositeMixCase(char *string);
uint32_t Power(uint32_t base, uint32_t exponent);
uint32_t CheckSum(const void *buffer, uint32_t length);
/* Swaps each byte pair and complements every byte; its own inverse. Source
 * and destination must not overlap. */
void ObscureData(const void *source, void *destination, uint32_t length);
void UnObscureData(const void *source, void *destination, uint32_t length);
const char *GetTmpDir(void);

/* fopen, or "Couldn't open <name> for mode <mode>." */
FILE *Fopen(const char *name, const char *mode);
/* fclose, or "Couldn't close file <name>."; forgets the stream's name. */
void Fclose(FILE *stream);
/* Reads exactly count bytes and returns count, or reports
 * "Read only <n> bytes, out of <count>, from file <name>." */
size_t Fread(void *buffer, size_t count, FILE *stream);
/* As Fread, but a read that yields nothing without an error (end of file)
 * returns 0; a partial read or a read error is fatal. */
size_t FreadNullOk(void *buffer, size_t count, FILE *stream);
/* Writes all count bytes, or reports
 * "Wrote only <n> bytes, out of <count>, into file <name>." */
void Fwrite(const void *buffer, size_t count, FILE *stream);
/* fseek, or "Couldn't seek to offset <offset> (from <origin>) on file <name>." */
void Fseek(FILE *stream, long offset, int origin);

VELL_END_DECLS

#endif
