#include "core/memmgr.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "vetu_hal_memory.h"

/* `malloc` and `free` below are the firmware's own (memmgr_libc.cc) inside
 * the image. */

extern "C" void *memmgr_realloc(void *ptr, size_t size)
{
    if (size == 0) {
        free(ptr);
        return nullptr;
    }
    /* The old block is checked before the new one is taken: a stale
     * pointer could otherwise name the very block just handed out. */
    size_t old = ptr != nullptr ? memmgr_heap_get_usable_size(ptr) : 0;
    void *block = malloc(size);
    if (ptr != nullptr) {
        memcpy(block, ptr, old < size ? old : size);
        free(ptr);
    }
    return block;
}

extern "C" void *memmgr_calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) vetu_crash("out of memory");
    return malloc(bytes);
}

extern "C" char *memmgr_strdup(const char *s)
{
    vetu_check(s != nullptr);
    size_t len = strlen(s) + 1;
    char *copy = (char *)malloc(len);
    memcpy(copy, s, len);
    return copy;
}

extern "C" size_t memmgr_get_free_heap(void) { return xPortGetFreeHeapSize(); }

extern "C" size_t memmgr_get_total_heap(void) { return xPortGetTotalHeapSize(); }

extern "C" size_t memmgr_get_minimum_free_heap(void) { return xPortGetMinimumEverFreeHeapSize(); }

extern "C" void *memmgr_alloc_from_pool(size_t size)
{
    void *block = vetu_hal_memory_alloc(size);
    if (block == nullptr) block = malloc(size);
    return block;
}

extern "C" size_t memmgr_pool_get_free(void) { return vetu_hal_memory_get_free(); }

extern "C" size_t memmgr_pool_get_max_block(void) { return vetu_hal_memory_max_pool_block(); }
