/*
 * Describes memory regions as a start and a byte length, looked up by number, beside calls for
 * allocation and free space.
 */
#pragma once
/* Memory regions of the board: the heap's region and the (absent) pool. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    void *start;
    /* Counted in bytes from start: 0x100 at 0x1000 covers up to 0x10FF. */
    size_t size_bytes;
} VetuHalMemoryRegion;

typedef enum {
    VetuHalMemoryRegionIdHeap = 0,
} VetuHalMemoryRegionId;

typedef enum {
    VetuHalMemoryHeapTrackModeNone = 0,
    VetuHalMemoryHeapTrackModeMain = 1,
    VetuHalMemoryHeapTrackModeTree = 2,
    VetuHalMemoryHeapTrackModeAll = 3,
} VetuHalMemoryHeapTrackMode;

void vetu_hal_memory_init(void);
void *vetu_hal_memory_alloc(size_t size);
size_t vetu_hal_memory_get_free(void);
size_t vetu_hal_memory_max_pool_block(void);
/* The plain integer index also admits numbers other than the one declared id, 0. */
const VetuHalMemoryRegion *vetu_hal_memory_get_region(uint32_t index);
VetuHalMemoryHeapTrackMode vetu_hal_memory_get_heap_track_mode(void);

#ifdef __cplusplus
}
#endif
