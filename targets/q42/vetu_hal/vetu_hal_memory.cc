/*
 * Memory regions of the board. The heap has one region, the linker's heap
 * section; there is no separate memory pool.
 */
#include "vetu_hal_memory.h"

#include <stddef.h>

#include "core/check.h"

/* The heap's region is where the link puts it: the linker script's heap
 * section on the chip (204888 bytes at 0x1D9A8), an array of the image of
 * the same size in the simulator. Only the symbols' addresses mean
 * anything. */
extern "C" uint8_t velmo_heap_start[];
extern "C" uint8_t velmo_heap_end[];

static VetuHalMemoryRegion memory_regions[1]; /* VetuHalMemoryRegionIdHeap */

extern "C" void vetu_hal_memory_init(void) { }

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
    /* Link-time addresses, not constants of the compiler: the entry is
     * filled here rather than by a static initialiser. */
    memory_regions[index].start = velmo_heap_start;
    memory_regions[index].size_bytes = (size_t)(velmo_heap_end - velmo_heap_start);
    return &memory_regions[index];
}

extern "C" VetuHalMemoryHeapTrackMode vetu_hal_memory_get_heap_track_mode(void)
{
    return VetuHalMemoryHeapTrackModeNone;
}
