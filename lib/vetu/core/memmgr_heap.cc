#include "core/memmgr_heap.h"

#include <stdio.h>
#include <string.h>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/thread.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_memory.h"
#include "vetu_u32_dict.h"

namespace {

/* Header at the start of every block, allocated or free. */
struct BlockLink_t {
    BlockLink_t *pxNextFreeBlock; /* next free block by address; NULL while allocated */
    size_t xBlockSize;            /* whole block, header included; top bit while allocated */
};

static_assert(sizeof(BlockLink_t) == 8, "the header is two 32-bit words");
static_assert(sizeof(void *) == sizeof(uint32_t), "trace keys are 32-bit addresses");

constexpr size_t kAlignment = 8;
constexpr size_t kAlignmentMask = kAlignment - 1;
constexpr size_t xHeapStructSize = sizeof(BlockLink_t);
/* A remainder must be more than two headers to be split off. */
constexpr size_t heapMINIMUM_BLOCK_SIZE = xHeapStructSize * 2;

BlockLink_t xStart;
BlockLink_t *pxEnd;
size_t xFreeBytesRemaining;
size_t xMinimumEverFreeBytesRemaining;
size_t xBlockAllocatedBit;
const VetuHalMemoryRegion *heap_region;

/* Thread id -> MemmgrHeapAllocDict (block pointer -> traced size). */
typedef VetuU32Dict MemmgrHeapAllocDict;
VetuU32Dict memmgr_heap_thread_dict;
uint32_t memmgr_heap_thread_trace_depth;

inline bool in_isr() { return __get_IPSR() != 0; }

inline uintptr_t addr(const void *p) { return (uintptr_t)p; }

inline BlockLink_t *header_of(const void *ptr) { return (BlockLink_t *)((uint8_t *)ptr - xHeapStructSize); }

/* Runs with the scheduler suspended. */
void prvHeapInit()
{
    heap_region = vetu_hal_memory_get_region(VetuHalMemoryRegionIdHeap);
    vetu_check(heap_region != nullptr);

    uintptr_t start = addr(heap_region->start);
    size_t total = heap_region->size_bytes;
    if (start & kAlignmentMask) {
        uintptr_t aligned = (start + kAlignmentMask) & ~(uintptr_t)kAlignmentMask;
        vetu_check(total > aligned - start);
        total -= aligned - start;
        start = aligned;
    }
    /* Room for the end marker and one smallest block at least. */
    vetu_check(total >= xHeapStructSize + heapMINIMUM_BLOCK_SIZE);

    xStart.pxNextFreeBlock = (BlockLink_t *)start;
    xStart.xBlockSize = 0;

    uintptr_t end = (start + total - xHeapStructSize) & ~(uintptr_t)kAlignmentMask;
    pxEnd = (BlockLink_t *)end;
    pxEnd->xBlockSize = 0;
    pxEnd->pxNextFreeBlock = nullptr;

    BlockLink_t *first = (BlockLink_t *)start;
    first->xBlockSize = end - start;
    first->pxNextFreeBlock = pxEnd;

    xFreeBytesRemaining = first->xBlockSize;
    xMinimumEverFreeBytesRemaining = first->xBlockSize;
    xBlockAllocatedBit = (size_t)1 << (sizeof(size_t) * 8 - 1);

    memmgr_heap_init_trace();
}

/* Inserts a free block in address order, merging it with the free block
 * that ends where it starts and with the one that starts where it ends. The
 * end marker is never merged. */
void prvInsertBlockIntoFreeList(BlockLink_t *pxBlockToInsert)
{
    BlockLink_t *pxIterator = &xStart;
    while (addr(pxIterator->pxNextFreeBlock) < addr(pxBlockToInsert)) pxIterator = pxIterator->pxNextFreeBlock;

    if (addr(pxIterator) + pxIterator->xBlockSize == addr(pxBlockToInsert)) {
        pxIterator->xBlockSize += pxBlockToInsert->xBlockSize;
        pxBlockToInsert = pxIterator;
    }

    BlockLink_t *next = pxIterator->pxNextFreeBlock;
    if (addr(pxBlockToInsert) + pxBlockToInsert->xBlockSize == addr(next)) {
        if (next != pxEnd) {
            pxBlockToInsert->xBlockSize += next->xBlockSize;
            pxBlockToInsert->pxNextFreeBlock = next->pxNextFreeBlock;
        } else {
            pxBlockToInsert->pxNextFreeBlock = pxEnd;
        }
    } else {
        pxBlockToInsert->pxNextFreeBlock = next;
    }

    if (pxIterator != pxBlockToInsert) pxIterator->pxNextFreeBlock = pxBlockToInsert;
}

inline bool block_is_allocated(const BlockLink_t *link)
{
    return (link->xBlockSize & xBlockAllocatedBit) != 0 && link->pxNextFreeBlock == nullptr;
}

/* The header of `ptr`, checked to be an allocated block of this heap: a
 * pointer outside the region is an assertion failure (its header is not
 * even read), one inside that is no allocated block a kernel-style
 * assertion. */
BlockLink_t *checked_header(const void *ptr)
{
    vetu_assert(heap_region != nullptr);
    uintptr_t start = addr(heap_region->start);
    uintptr_t end = start + heap_region->size_bytes;
    uintptr_t p = addr(ptr);
    vetu_assert(p >= start + xHeapStructSize && p < end);
    BlockLink_t *link = header_of(ptr);
    if ((p & kAlignmentMask) != 0 || !block_is_allocated(link)) vetu_crash("FreeRTOS Assert");
    return link;
}

} // namespace

extern "C" void *pvPortMalloc(size_t xWantedSize)
{
    if (in_isr()) vetu_crash("memmgt in ISR");

    void *pvReturn = nullptr;
    size_t xNeeded = 0;

    vTaskSuspendAll();
    if (pxEnd == nullptr) prvHeapInit();

    if ((xWantedSize & xBlockAllocatedBit) == 0 && xWantedSize > 0) {
        /* Cannot wrap: the request is below 2^31. */
        xNeeded = (xWantedSize + xHeapStructSize + kAlignmentMask) & ~kAlignmentMask;
        if (xNeeded <= xFreeBytesRemaining) {
            BlockLink_t *pxPreviousBlock = &xStart;
            BlockLink_t *pxBlock = xStart.pxNextFreeBlock;
            while (pxBlock->xBlockSize < xNeeded && pxBlock->pxNextFreeBlock != nullptr) {
                pxPreviousBlock = pxBlock;
                pxBlock = pxBlock->pxNextFreeBlock;
            }
            if (pxBlock != pxEnd) {
                pvReturn = (uint8_t *)pxBlock + xHeapStructSize;
                pxPreviousBlock->pxNextFreeBlock = pxBlock->pxNextFreeBlock;

                if (pxBlock->xBlockSize - xNeeded > heapMINIMUM_BLOCK_SIZE) {
                    BlockLink_t *pxNewBlockLink = (BlockLink_t *)((uint8_t *)pxBlock + xNeeded);
                    if (addr(pxNewBlockLink) & kAlignmentMask) vetu_crash("FreeRTOS Assert");
                    pxNewBlockLink->xBlockSize = pxBlock->xBlockSize - xNeeded;
                    pxBlock->xBlockSize = xNeeded;
                    prvInsertBlockIntoFreeList(pxNewBlockLink);
                }

                xFreeBytesRemaining -= pxBlock->xBlockSize;
                if (xFreeBytesRemaining < xMinimumEverFreeBytesRemaining) {
                    xMinimumEverFreeBytesRemaining = xFreeBytesRemaining;
                }
                pxBlock->xBlockSize |= xBlockAllocatedBit;
                pxBlock->pxNextFreeBlock = nullptr;
            }
        }
    }

    /* What the caller holds is the whole block: one whose rest was too
     * small to split off is taken as it is. */
    traceMALLOC(pvReturn, pvReturn ? header_of(pvReturn)->xBlockSize & ~xBlockAllocatedBit : xNeeded);
    (void)xTaskResumeAll();

    if (addr(pvReturn) & kAlignmentMask) vetu_crash("FreeRTOS Assert");
    if (pvReturn == nullptr) {
        if (xWantedSize == 0) vetu_crash("malloc(0)");
        vetu_crash("out of memory");
    }
    memset(pvReturn, 0, xWantedSize);
    return pvReturn;
}

extern "C" void vPortFree(void *pv)
{
    if (in_isr()) vetu_crash("memmgt in ISR");
    if (pv == nullptr) return;

    BlockLink_t *pxLink = checked_header(pv);
    pxLink->xBlockSize &= ~xBlockAllocatedBit;

    vTaskSuspendAll();
    size_t size = pxLink->xBlockSize;
    vetu_assert(size > 7);
    vetu_assert(size - xHeapStructSize < heap_region->size_bytes);
    /* The block must end at the end marker at the latest, or the wipe
     * below would run past the region. */
    vetu_assert(addr(pxLink) + size <= addr(pxEnd));

    xFreeBytesRemaining += size;
    traceFREE(pv, size);
    memset(pv, 0, size - xHeapStructSize);
    prvInsertBlockIntoFreeList(pxLink);
    (void)xTaskResumeAll();
}

extern "C" size_t memmgr_heap_get_usable_size(const void *ptr)
{
    return (checked_header(ptr)->xBlockSize & ~xBlockAllocatedBit) - xHeapStructSize;
}

extern "C" size_t xPortGetTotalHeapSize(void)
{
    vetu_assert(heap_region != nullptr);
    return heap_region->size_bytes;
}

extern "C" size_t xPortGetFreeHeapSize(void) { return xFreeBytesRemaining; }

extern "C" size_t xPortGetMinimumEverFreeHeapSize(void) { return xMinimumEverFreeBytesRemaining; }

extern "C" bool memmgr_heap_is_initialized(void) { return heap_region != nullptr; }

extern "C" size_t memmgr_heap_get_max_free_block(void)
{
    size_t max = 0;
    vTaskSuspendAll();
    for (BlockLink_t *b = xStart.pxNextFreeBlock; b != nullptr && b != pxEnd; b = b->pxNextFreeBlock) {
        if (b->xBlockSize > max) max = b->xBlockSize;
    }
    (void)xTaskResumeAll();
    return max;
}

extern "C" void memmgr_heap_printf_free_blocks(void)
{
    vTaskSuspendAll();
    size_t count = 0;
    for (BlockLink_t *b = xStart.pxNextFreeBlock; b != nullptr && b != pxEnd; b = b->pxNextFreeBlock) count++;

    /* Taken before the second walk, so the list printed already has it. */
    size_t room = count + 1;
    MemmgrHeapBlockInfo *snapshot = (MemmgrHeapBlockInfo *)pvPortMalloc(room * sizeof(MemmgrHeapBlockInfo));
    size_t n = 0;
    for (BlockLink_t *b = xStart.pxNextFreeBlock; b != pxEnd && n < room; b = b->pxNextFreeBlock) {
        snapshot[n].addr = b;
        snapshot[n].size = b->xBlockSize;
        n++;
    }
    (void)xTaskResumeAll();

    for (size_t i = 0; i < n; i++) printf("A %p S %lu\r\n", snapshot[i].addr, (unsigned long)snapshot[i].size);
    vPortFree(snapshot);
}

/* ---- per-thread trace ---- */

extern "C" void memmgr_heap_init_trace(void)
{
    /* Allocates nothing: this runs inside the heap's own initialisation. */
    vetu_u32_dict_init(&memmgr_heap_thread_dict);
    memmgr_heap_thread_trace_depth = 0;
}

namespace {

inline uint32_t thread_key(VetuThreadId thread_id) { return (uint32_t)(uintptr_t)thread_id; }

inline MemmgrHeapAllocDict *traced(VetuThreadId thread_id)
{
    return (MemmgrHeapAllocDict *)vetu_u32_dict_get_ptr(&memmgr_heap_thread_dict, thread_key(thread_id));
}

/* Enable, disable and the sum see a bound heap: the trace dictionary is set
 * up by the first allocation, so one happens here first if need be. */
void trace_begin()
{
    if (in_isr()) vetu_crash("memmgt in ISR");
    vTaskSuspendAll();
    if (pxEnd == nullptr) prvHeapInit();
    memmgr_heap_thread_trace_depth++;
}

void trace_end()
{
    memmgr_heap_thread_trace_depth--;
    (void)xTaskResumeAll();
}

} // namespace

extern "C" void memmgr_heap_enable_thread_trace(VetuThreadId thread_id)
{
    trace_begin();
    vetu_check(traced(thread_id) == nullptr);
    vetu_u32_dict_set_ptr(&memmgr_heap_thread_dict, thread_key(thread_id), vetu_u32_dict_alloc());
    trace_end();
}

extern "C" void memmgr_heap_disable_thread_trace(VetuThreadId thread_id)
{
    trace_begin();
    MemmgrHeapAllocDict *allocs = traced(thread_id);
    vetu_check(allocs != nullptr);
    vetu_u32_dict_erase(&memmgr_heap_thread_dict, thread_key(thread_id));
    vetu_u32_dict_free(allocs);
    trace_end();
}

extern "C" size_t memmgr_heap_get_thread_memory(VetuThreadId thread_id)
{
    size_t sum = SIZE_MAX;
    trace_begin();
    MemmgrHeapAllocDict *allocs = traced(thread_id);
    if (allocs != nullptr) {
        sum = 0;
        size_t cursor = 0;
        uint32_t key;
        uint32_t size;
        /* A block freed by another thread stays in this dictionary; it
         * counts only while its block is allocated. */
        while (vetu_u32_dict_next(allocs, &cursor, &key, &size)) {
            if (block_is_allocated(header_of((void *)(uintptr_t)key))) sum += size;
        }
    }
    trace_end();
    return sum;
}

extern "C" void traceMALLOC(void *pointer, size_t size)
{
    if (pointer == nullptr || memmgr_heap_thread_trace_depth != 0) return;
    VetuThreadId self = vetu_thread_get_current_id();
    if (self == nullptr) return;
    memmgr_heap_thread_trace_depth++;
    MemmgrHeapAllocDict *allocs = traced(self);
    if (allocs != nullptr) vetu_u32_dict_set(allocs, (uint32_t)(uintptr_t)pointer, (uint32_t)size);
    memmgr_heap_thread_trace_depth--;
}

extern "C" void traceFREE(void *pointer, size_t size)
{
    if (memmgr_heap_thread_trace_depth != 0) return;
    VetuThreadId self = vetu_thread_get_current_id();
    if (self == nullptr) return;
    memmgr_heap_thread_trace_depth++;
    MemmgrHeapAllocDict *allocs = traced(self);
    if (allocs != nullptr) vetu_u32_dict_erase(allocs, (uint32_t)(uintptr_t)pointer);
    memmgr_heap_thread_trace_depth--;
}
