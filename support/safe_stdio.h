/* Bounded strings and string utilities.
 *
 * The bounded functions take the full size of the destination buffer
 * (terminator included), never write beyond it and always leave it
 * NUL-terminated; overlong input is cut silently ("..." marks the cut in the
 * Dots forms). A null pointer, a negative count or a size <= 0 is a
 * programming error that ends the process through Quit. The Va forms take
 * string pieces ended by a null pointer and do nothing for a size <= 0.
 *
 * StrdupVa returns a heap string owned by the caller. GetTmpDir returns TMPDIR
 * (the environment's own string) or "/tmp", decided at the first call. */
#ifndef VELL_SUPPORT_SAFE_STDIO_H
#define VELL_SUPPORT_SAFE_STDIO_H

#include <stdint.h>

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

VELL_END_DECLS

#endif
