#pragma once
/*
 * The allocator: one region from the board, a first-fit free list sorted by
 * address whose neighbours merge on insertion, 8-byte headers and alignment.
 * A returned block is zeroed for the requested size, a freed block is
 * wiped, and no request ever comes back empty: exhaustion, a zero-byte
 * request and use from an interrupt handler stop the system.
 *
 * Also the kernel's allocation hooks, the heap figures, and an optional
 * per-thread trace of outstanding allocations.
 *
 * Thread context only (any thread, or before the scheduler starts); every
 * list and figure update runs with the scheduler suspended.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the free-block dump's snapshot. */
typedef struct {
    void *addr;  /* block header address */
    size_t size; /* block size, header included */
} MemmgrHeapBlockInfo;

/* A block of at least `size` bytes, the first `size` of them zero; never
 * NULL. The region is bound on the first call. */
void *pvPortMalloc(size_t size);
/* Returns a block; NULL does nothing. */
void vPortFree(void *ptr);

/* The region's size; an assertion failure before the first allocation. */
size_t xPortGetTotalHeapSize(void);
/* Sum of the free blocks, headers included (0 before the first allocation). */
size_t xPortGetFreeHeapSize(void);
/* The lowest free figure seen after an allocation. */
size_t xPortGetMinimumEverFreeHeapSize(void);

/* Whether the region is bound yet (the first allocation has happened). The
 * crash report uses it to avoid asking an unbound heap for its size. */
bool memmgr_heap_is_initialized(void);

/* Size (header included) of the largest free block, 0 when none. */
size_t memmgr_heap_get_max_free_block(void);

/* Prints every free block with `printf`, "A <header> S <size>", in address
 * order. The snapshot it takes comes from this heap and shows in the list. */
void memmgr_heap_printf_free_blocks(void);

/* Usable bytes of an allocated block (its size less the header); a pointer
 * that is no allocated block of this heap stops the system as `vPortFree`
 * would. */
size_t memmgr_heap_get_usable_size(const void *ptr);

/* Per-thread trace. The heap sets up the (empty) thread dictionary itself,
 * inside its initialisation; nothing else calls `memmgr_heap_init_trace`. */
void memmgr_heap_init_trace(void);
/* Starts tracing `thread_id`'s allocations; a check failure when it is
 * traced already. */
void memmgr_heap_enable_thread_trace(VetuThreadId thread_id);
/* Stops tracing and drops the record; a check failure when not traced. */
void memmgr_heap_disable_thread_trace(VetuThreadId thread_id);
/* Outstanding traced bytes of the thread (needed block sizes of its blocks
 * that are still allocated), or SIZE_MAX when it is not traced. */
size_t memmgr_heap_get_thread_memory(VetuThreadId thread_id);

/* The allocator's trace hooks, called with the scheduler suspended. */
void traceMALLOC(void *pointer, size_t size);
void traceFREE(void *pointer, size_t size);

#ifdef __cplusplus
}
#endif
