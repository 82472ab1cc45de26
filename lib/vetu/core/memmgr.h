#pragma once
/*
 * The firmware's dynamic memory. Every allocation ends in the one heap
 * (core/memmgr_heap.h), and within the firmware image the C library's
 * `malloc`, `free`, `realloc`, `calloc` and `strdup` are this module's. The
 * contract differs from the C library's: a returned block is zero-filled for
 * the requested size, a request never comes back NULL (failure stops the
 * system), and a freed block is wiped.
 *
 * Thread context only.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/memmgr_heap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The firmware's `strdup` (the heap's, like `malloc`). The C library hides
 * its own declaration in strict standard mode, so it is declared here too,
 * after the library's header, which it must follow to match it. */
char *strdup(const char *s);

/* The standard entry points' behaviour, under names of their own so that
 * code outside the image (the tests) reaches the firmware heap too. */

/* `size` 0: frees `ptr` and returns NULL. Otherwise a new zero-filled block
 * of `size` bytes holding the lesser of `size` and the old block's usable
 * bytes from `ptr` (when not NULL), which is then freed. */
void *memmgr_realloc(void *ptr, size_t size);
/* A zero-filled block of `count` * `size` bytes; a product that does not
 * fit in `size_t` is "out of memory", not a smaller block. */
void *memmgr_calloc(size_t count, size_t size);
/* A heap copy of `s` with its terminator; `s` NULL is a check failure. */
char *memmgr_strdup(const char *s);

/* Heap figures, headers included. */
size_t memmgr_get_free_heap(void);
/* The region's size; an assertion failure before the first allocation. */
size_t memmgr_get_total_heap(void);
size_t memmgr_get_minimum_free_heap(void);

/* Permanent allocations (never freed): from the board's pool when it has
 * one, else from the heap. */
void *memmgr_alloc_from_pool(size_t size);
size_t memmgr_pool_get_free(void);
size_t memmgr_pool_get_max_block(void);

#ifdef __cplusplus
}
#endif
