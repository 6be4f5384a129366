/*
 * Tests the pointer array and the fixed-size record array: capacity growth, membership and search,
 * adding and removing at both ends and in the middle, fatal reports when popping an empty array,
 * and freeing of elements. Elements are small integers made into pointers by V, and Items reads
 * them back as integers, so an array's contents can be compared with a vector.
 */
#include "support/array.h"

#include <stdint.h>
#include <string.h>

#include "test_util.h"

namespace {

// Gives each integer a distinct pointer value that is compared by identity and never dereferenced.
void *V(uintptr_t n) {
  return reinterpret_cast<void *>(n);
}

// Reads only the first count slots; slots between count and capacity are never looked at.
std::vector<uintptr_t> Items(const Array *a) {
  std::vector<uintptr_t> items;
  for (uint32_t i = 0; i < a->count; i++) items.push_back(reinterpret_cast<uintptr_t>(a->items[i]));
  return items;
}

TEST(Array, GrowthByDoubling) {
  // A requested size of 0 still gives capacity 1, and each push past capacity doubles it: 1, then
  // 2 after the second push, then 4 after the third.
  Array *a = ArrayMakeSized(0);
  EXPECT_EQ(a->capacity, 1u);
  ArrayPushEnd(a, V(1));
  ArrayPushEnd(a, V(2));
  EXPECT_EQ(a->capacity, 2u);
  ArrayPushEnd(a, V(3));
  EXPECT_EQ(a->capacity, 4u);
  ArrayFree(a);
  Array *b = ArrayMake();
  // Setting index 20 grows the array by doubling to 32 slots and sets count to 21, and the slots
  // it skipped read as null.
  ArraySetNth(b, 20, V(9));
  EXPECT_EQ(b->capacity, 32u);
  EXPECT_EQ(b->count, 21u);
  EXPECT_EQ(b->items[5], nullptr);
  ArrayFree(b);
}

TEST(Array, MembershipAndSearch) {
  Array *a = ArrayMake();
  EXPECT_FALSE(ArrayMember(a, V(1)));
  EXPECT_TRUE(ArrayEmpty(a));
  EXPECT_TRUE(ArrayEmpty(nullptr));
  EXPECT_FALSE(ArrayNonEmpty(nullptr));
  // The New forms add only an absent element, returning 1 when they add and 0 on a duplicate.
  // ArrayPushNew adds at the front, so 2 ends up before 1.
  EXPECT_EQ(ArrayPushEndNew(a, V(1)), 1);
  EXPECT_EQ(ArrayPushEndNew(a, V(1)), 0);
  EXPECT_EQ(ArrayPushNew(a, V(2)), 1);
  EXPECT_EQ(ArrayPushNew(a, V(2)), 0);
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{2, 1}));
  EXPECT_EQ(ArrayPosition(a, V(1)), 1);
  EXPECT_EQ(ArrayPosition(a, V(7)), -1);
  ArrayFree(a);

  const char *words[] = {"x", "yes", "yes", nullptr};
  // The vector form counts entries up to the null terminator, so three words give capacity 3.
  Array *w = ArrayMakeFromVector((void *const *)words);
  EXPECT_EQ(w->capacity, 3u);
  std::string probe = "yes";
  // With strcmp as the test, a zero result counts as a match, so the probe matches by content
  // although it is a different pointer. The first match, at position 1, is returned rather than
  // the duplicate at 2.
  auto test = reinterpret_cast<ArrayTest>(strcmp);
  EXPECT_EQ(ArrayPositionWithTest(w, probe.c_str(), test), 1);
  EXPECT_TRUE(ArrayMemberWithTest(w, probe.c_str(), test));
  EXPECT_FALSE(ArrayMemberWithTest(w, "no", test));
  ArrayFree(w);
}

TEST(Array, EndsAndMiddle) {
  Array *a = ArrayMake();
  for (uintptr_t v : {1, 2, 3}) ArrayPushEnd(a, V(v));
  EXPECT_EQ(ArrayPop(a), V(1));
  EXPECT_EQ(ArrayPopEnd(a), V(3));
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{2}));
  ArrayClear(a);
  for (uintptr_t v : {1, 2, 3}) ArrayPushEnd(a, V(v));
  // After expanding by two slots at index 1, the list [1,2,3] reads as [1,2,3,2,3].
  ArrayExpand(a, 1, 2);
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 2, 3, 2, 3}));
  // An index equal to count is past the last item, and the count stays 5.
  ArrayDeleteNth(a, a->count);
  EXPECT_EQ(a->count, 5u);
  ArrayDelete(a, V(2));
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{1, 3, 2, 3}));
  Array *copy = ArrayCopy(a);
  // Appending the 4-item copy gives 8 items, and appending the array to itself doubles that to 16.
  ArrayAppend(a, copy);
  ArrayAppend(a, a);
  EXPECT_EQ(a->count, 16u);
  // The comparator receives pointers to the slots and orders them by the integer value of the
  // element.
  ArraySort(copy, [](const void *x, const void *y) {
    uintptr_t p = *static_cast<void *const *>(x) == nullptr
                      ? 0
                      : reinterpret_cast<uintptr_t>(*static_cast<void *const *>(x));
    uintptr_t q = reinterpret_cast<uintptr_t>(*static_cast<void *const *>(y));
    return p < q ? -1 : p > q;
  });
  EXPECT_EQ(Items(copy), (std::vector<uintptr_t>{1, 2, 3, 3}));
  ArrayFree(copy);
  ArrayFree(a);
}

TEST(Array, PopFromEmptyIsFatal) {
  Array *a = ArrayMake();
  char where[32];
  // The fatal message names the array by its address in hex, so the expected text is built from
  // the same pointer.
  snprintf(where, sizeof where, "0x%lx", (unsigned long)(uintptr_t)a);
  EXPECT_FATAL(ArrayPopEnd(a),
               std::string("Error: ArrayPopEnd: nothing to pop off ") + where + "\n");
  EXPECT_FATAL(ArrayPop(a), std::string("Error: ArrayPop: nothing to pop off ") + where + "\n");
  ArrayFree(a);
}

TEST(Array, FreeingOperationsFreeElements) {
  Array *a = ArrayMake();
  ArrayPushEnd(a, strdup("one"));
  ArrayPushEnd(a, strdup("two"));
  // Frees each element and drops count to 0, and the array itself stays usable for the next push.
  ArrayFreeChildrenAndClear(a);
  EXPECT_EQ(a->count, 0u);
  ArrayPushEnd(a, strdup("three"));
  ArrayFreeRecursive(a);  // leak checking under the sanitizer build shows a miss
}

TEST(Narray, CopiesRecordsAndDoubles) {
  struct Pair {
    int a, b;
  };
  // Records are stored by value at the given size. Seventeen pushes leave capacity at 32, and data
  // can be read as an array of Pair.
  Narray *n = NarrayMake(sizeof(Pair));
  for (int i = 0; i < 17; i++) {
    Pair p = {i, -i};
    NarrayPushEnd(n, &p);
  }
  EXPECT_EQ(n->capacity, 32u);
  EXPECT_EQ(n->count, 17u);
  EXPECT_EQ(static_cast<Pair *>(n->data)[16].b, -16);
  NarrayFree(n);
}

}  // namespace
