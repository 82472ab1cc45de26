/*
 * Memory regions of the board. The heap has one region, the linker's heap
 * section; there is no separate memory pool.
 */
#include "vetu_hal_memory.h"

#include <stddef.h>

#include "core/check.h"

#define VETU_HAL_MEMORY_HEAP_SIZE 204888U

#ifdef VELMO_SIM
/* The simulated core has no fixed RAM map: the heap section is an array of
 * the image, of the chip's size. */
alignas(8) static uint8_t vetu_hal_memory_heap[VETU_HAL_MEMORY_HEAP_SIZE];
#define VETU_HAL_MEMORY_HEAP_START ((void *)vetu_hal_memory_heap)
#else
#define VETU_HAL_MEMORY_HEAP_START ((void *)0x1D9A8)
#endif

static const VetuHalMemoryRegion memory_regions[] = {
    {VETU_HAL_MEMORY_HEAP_START, VETU_HAL_MEMORY_HEAP_SIZE}, /* VetuHalMemoryRegionIdHeap */
};

extern "C" void vetu_hal_memory_init(void) {}

extern "C" void *vetu_hal_memory_alloc(size_t size)
{
    (void)size;
    return NULL;
}

extern "C" size_t vetu_hal_memory_get_free(void) { return 0; }

extern "C" size_t vetu_hal_memory_max_pool_block(void) { return 0; }

extern "C" const VetuHalMemoryRegion *vetu_hal_memory_get_region(uint32_t index)
{
    vetu_check(index == VetuHalMemoryRegionIdHeap);
    return &memory_regions[index];
}

extern "C" VetuHalMemoryHeapTrackMode vetu_hal_memory_get_heap_track_mode(void)
{
    return VetuHalMemoryHeapTrackModeNone;
}
