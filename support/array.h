/* Growable arrays.
 *
 * Array: a vector of pointer-sized values, used as list, stack or queue, with
 * search by identity or by a strcmp-style test (0 means a match). Narray: a
 * vector of fixed-size records copied by value. Both grow by doubling, never
 * shrink, and get memory from Malloc/Realloc, so growth never fails visibly.
 *
 * The array owns its record and storage, not the elements, except through
 * ArrayFreeRecursive and ArrayFreeChildrenAndClear, which Free each element.
 * Popping from an empty Array ends the process through Quit. Only ArrayEmpty
 * and ArrayNonEmpty accept a null array. */
#ifndef VELL_SUPPORT_ARRAY_H
#define VELL_SUPPORT_ARRAY_H

#include <stdint.h>

#include "support/vell_defs.h"

VELL_BEGIN_DECLS

typedef struct Array {
  void **items;      /* capacity + 1 slots; the extra one is ArrayMember's sentinel */
  uint32_t capacity; /* usable slots, at least 1 */
  uint32_t count;
} Array;

typedef struct Narray {
  void *data; /* capacity + 1 elements of `size` bytes */
  uint32_t size;
  uint32_t capacity;
  uint32_t count;
} Narray;

typedef int (*ArrayTest)(const void *element, const void *value);
typedef int (*ArrayCompare)(const void *slot_a, const void *slot_b);

Array *ArrayMakeSized(uint32_t capacity);
Array *ArrayMake(void);
/* vector: null-terminated vector of pointers. */
Array *ArrayMakeFromVector(void *const *vector);
Array *ArrayCopy(const Array *array);
void ArrayFree(Array *array);
void ArrayFreeRecursive(Array *array);

int ArrayEmpty(const Array *array);
int ArrayNonEmpty(const Array *array);
int ArrayMember(Array *array, const void *value);
int ArrayPosition(const Array *array, const void *value);
int ArrayMemberWithTest(const Array *array, const void *value, ArrayTest test);
int ArrayPositionWithTest(const Array *array, const void *value, ArrayTest test);

void ArrayPushEnd(Array *array, void *value);
int ArrayPushEndNew(Array *array, void *value);
void ArrayPush(Array *array, void *value);
int ArrayPushNew(Array *array, void *value);
void *ArrayPopEnd(Array *array);
void *ArrayPop(Array *array);
void ArrayAppend(Array *array, const Array *other);
/* Grows as needed; slots between the old count and n are zero. */
void ArraySetNth(Array *array, uint32_t n, void *value);
/* Opens k slots at index `at` (at <= count); they keep stale values until set. */
void ArrayExpand(Array *array, uint32_t at, uint32_t k);
void ArrayDeleteNth(Array *array, uint32_t n);
void ArrayDelete(Array *array, const void *value);
void ArrayClear(Array *array);
void ArrayFreeChildrenAndClear(Array *array);
void ArraySort(Array *array, ArrayCompare compare);

Narray *NarrayMake(uint32_t size);
void NarrayFree(Narray *narray);
void NarrayPushEnd(Narray *narray, const void *element);

VELL_END_DECLS

#endif
