/*
 * Implements the pointer vector and the by-value record vector declared in the header. Each Array
 * allocates one slot past its capacity, so ArrayMember can plant a sentinel there without a bounds
 * test. ArrayMakeSized and Reserve both allocate capacity + 1 slots to keep that true, and
 * NarrayMake and NarrayPushEnd keep a spare element the same way. Growth goes through doubling,
 * and insertion or removal in the middle shifts the tail with memmove.
 */
#include "support/array.h"

#include <stdlib.h>
#include <string.h>

#include "reports/reports.h"
#include "support/memory.h"

namespace {

// Byte size of n units of `unit` bytes, refused when it does not fit the
// allocator's 32-bit sizes instead of wrapping into a short block.
uint32_t StorageBytes(uint64_t n, uint64_t unit) {
  uint64_t bytes = n * unit;
  // When n * unit wraps past 64 bits, dividing back no longer gives unit, so the size is forced to
  // the maximum and refused below.
  if (n != 0 && bytes / n != unit) bytes = UINT64_MAX;
  if (bytes > UINT32_MAX) Quit("Array of %llu elements is too large.", (unsigned long long)n);
  return static_cast<uint32_t>(bytes);
}

// Doubles from the current capacity until it covers `needed`; because capacity is at least 1, the
// loop ends. Example: capacity 16 and needed 17 give 32, and 33 slots are allocated. A size beyond
// 32 bits stops the process in StorageBytes before the narrowing cast.
void Reserve(Array *array, uint64_t needed) {
  if (needed <= array->capacity) return;
  uint64_t capacity = array->capacity;
  while (capacity < needed) capacity *= 2;
  array->items =
      static_cast<void **>(Realloc(array->items, StorageBytes(capacity + 1, sizeof(void *))));
  array->capacity = static_cast<uint32_t>(capacity);
}

// The ranges may overlap, hence memmove rather than memcpy.
void MoveSlots(Array *array, uint32_t to, uint32_t from, uint32_t n) {
  memmove(array->items + to, array->items + from, n * sizeof(void *));
}

}  // namespace

Array *ArrayMakeSized(uint32_t capacity) {
  // A zero capacity would make Reserve's doubling loop spin forever, so the minimum is 1.
  if (capacity == 0) capacity = 1;
  Array *array = static_cast<Array *>(Malloc(sizeof(Array)));
  array->items = static_cast<void **>(Malloc(StorageBytes(uint64_t{capacity} + 1, sizeof(void *))));
  array->capacity = capacity;
  array->count = 0;
  return array;
}

Array *ArrayMake(void) {
  return ArrayMakeSized(16);
}

Array *ArrayMakeFromVector(void *const *vector) {
  // Counts up to the null terminator, which is not copied; an empty vector gives an empty array of
  // capacity 1.
  uint32_t n = 0;
  while (vector[n] != nullptr) n++;
  Array *array = ArrayMakeSized(n);
  memcpy(array->items, vector, n * sizeof(void *));
  array->count = n;
  return array;
}

Array *ArrayCopy(const Array *array) {
  // The copy gets the same capacity, not just the count, and shares the element pointers.
  Array *copy = ArrayMakeSized(array->capacity);
  memcpy(copy->items, array->items, array->count * sizeof(void *));
  copy->count = array->count;
  return copy;
}

void ArrayFree(Array *array) {
  Free(array->items);
  Free(array);
}

void ArrayFreeRecursive(Array *array) {
  ArrayFreeChildrenAndClear(array);
  ArrayFree(array);
}

int ArrayEmpty(const Array *array) {
  return array == nullptr || array->count == 0;
}

int ArrayNonEmpty(const Array *array) {
  return !ArrayEmpty(array);
}

int ArrayMember(Array *array, const void *value) {
  void **items = array->items;
  // Plants the value in the spare slot past the last element, so the scan always stops, at count
  // when the value is absent. Example: with count 3 and the value absent, i ends at 3 and the
  // result is 0. This write is why the array parameter is not const.
  items[array->count] = const_cast<void *>(value);
  uint32_t i = 0;
  while (items[i] != value) i++;
  return i < array->count;
}

int ArrayPosition(const Array *array, const void *value) {
  for (uint32_t i = 0; i < array->count; i++) {
    if (array->items[i] == value) return static_cast<int>(i);
  }
  return -1;
}

int ArrayPositionWithTest(const Array *array, const void *value, ArrayTest test) {
  for (uint32_t i = 0; i < array->count; i++) {
    // A test result of 0 counts as a match, as with strcmp; the element is passed first and the
    // value second.
    if (test(array->items[i], value) == 0) return static_cast<int>(i);
  }
  return -1;
}

int ArrayMemberWithTest(const Array *array, const void *value, ArrayTest test) {
  return ArrayPositionWithTest(array, value, test) >= 0;
}

void ArrayPushEnd(Array *array, void *value) {
  Reserve(array, uint64_t{array->count} + 1);
  array->items[array->count++] = value;
}

int ArrayPushEndNew(Array *array, void *value) {
  if (ArrayMember(array, value)) return 0;
  ArrayPushEnd(array, value);
  return 1;
}

void ArrayPush(Array *array, void *value) {
  // Shifts every element up one slot, so pushing at the front costs time linear in count.
  ArrayExpand(array, 0, 1);
  array->items[0] = value;
}

int ArrayPushNew(Array *array, void *value) {
  if (ArrayMember(array, value)) return 0;
  ArrayPush(array, value);
  return 1;
}

void *ArrayPopEnd(Array *array) {
  if (array->count == 0) {
    Quit("ArrayPopEnd: nothing to pop off 0x%lx", (unsigned long)(uintptr_t)array);
  }
  // Decrement first: count indexes one past the last element.
  return array->items[--array->count];
}

void *ArrayPop(Array *array) {
  if (array->count == 0)
    Quit("ArrayPop: nothing to pop off 0x%lx", (unsigned long)(uintptr_t)array);
  void *first = array->items[0];
  // Removal from the front shifts the rest down one slot.
  ArrayDeleteNth(array, 0);
  return first;
}

void ArrayAppend(Array *array, const Array *other) {
  uint32_t n = other->count;  // other may be array itself
  for (uint32_t i = 0; i < n; i++) ArrayPushEnd(array, other->items[i]);
}

void ArraySetNth(Array *array, uint32_t n, void *value) {
  Reserve(array, uint64_t{n} + 1);
  // Growing past count zeroes the slots from the old count up to n - 1. Example: count 2 and n 5
  // zero slots 2 to 4, count becomes 6 and slot 5 takes the value.
  if (array->count <= n) {
    memset(array->items + array->count, 0, (n - array->count) * sizeof(void *));
    array->count = n + 1;
  }
  array->items[n] = value;
}

void ArrayExpand(Array *array, uint32_t at, uint32_t k) {
  if (at > array->count) {
    Quit("ArrayExpand: index %u is beyond the %u elements of 0x%lx", at, array->count,
         (unsigned long)(uintptr_t)array);
  }
  Reserve(array, uint64_t{array->count} + k);
  // Moves the tail up by k. Example: count 3, at 1 and k 2 move slots 1 and 2 to 3 and 4 and make
  // count 5, while slots 1 and 2 keep their old values.
  MoveSlots(array, at + k, at, array->count - at);
  array->count += k;
}

void ArrayDeleteNth(Array *array, uint32_t n) {
  // An index at or past count is ignored rather than reported.
  if (n >= array->count) return;
  MoveSlots(array, n, n + 1, array->count - n - 1);
  array->count--;
}

void ArrayDelete(Array *array, const void *value) {
  int position = ArrayPosition(array, value);
  if (position >= 0) ArrayDeleteNth(array, static_cast<uint32_t>(position));
}

void ArrayClear(Array *array) {
  array->count = 0;
}

void ArrayFreeChildrenAndClear(Array *array) {
  // Each slot's pointer goes to Free in turn; the storage and capacity stay for reuse.
  for (uint32_t i = 0; i < array->count; i++) Free(array->items[i]);
  array->count = 0;
}

void ArraySort(Array *array, ArrayCompare compare) {
  // qsort hands compare pointers to two slots, not the elements themselves, so a comparator must
  // dereference once more.
  if (array->count > 1) qsort(array->items, array->count, sizeof(void *), compare);
}

Narray *NarrayMake(uint32_t size) {
  Narray *narray = static_cast<Narray *>(Malloc(sizeof(Narray)));
  narray->size = size;
  narray->capacity = 16;
  narray->count = 0;
  // Sixteen elements plus the spare one, each of `size` bytes.
  narray->data = Malloc(StorageBytes(17, size));
  return narray;
}

void NarrayFree(Narray *narray) {
  Free(narray->data);
  Free(narray);
}

void NarrayPushEnd(Narray *narray, const void *element) {
  if (narray->count >= narray->capacity) {
    // When full, doubles the capacity and still allocates one spare element.
    uint64_t capacity = uint64_t{narray->capacity} * 2;
    narray->data = Realloc(narray->data, StorageBytes(capacity + 1, narray->size));
    narray->capacity = static_cast<uint32_t>(capacity);
  }
  // Copies `size` bytes by value into the slot at index count.
  memcpy(static_cast<char *>(narray->data) + uint64_t{narray->count} * narray->size, element,
         narray->size);
  narray->count++;
}
