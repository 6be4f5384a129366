// Test seam: the C library calls behind the checked allocators, replaceable
// so that tests can make a request fail with a chosen errno.
#ifndef VELL_SUPPORT_MEMORY_SEAM_H
#define VELL_SUPPORT_MEMORY_SEAM_H

#include <stddef.h>

struct VellAllocatorCalls {
  void *(*malloc_call)(size_t);
  void *(*realloc_call)(void *, size_t);
  char *(*strdup_call)(const char *);
};

// Defaults to the C library's malloc, realloc and strdup.
extern VellAllocatorCalls vell_allocator_calls;

#endif
