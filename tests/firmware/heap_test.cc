/* The heap: block accounting, splitting and merging, contents on allocation
 * and free, the standard entry points, the figures, the free-block dump, the
 * pool, the per-thread trace, the crashes, and the trace's dictionary. */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/memmgr.h"
#include "core/memmgr_heap.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_memory.h"
#include "vetu_u32_dict.h"

struct _reent;
extern "C" void *__wrap__malloc_r(struct _reent *reent, size_t size);
extern "C" void __wrap__free_r(struct _reent *reent, void *ptr);

namespace {

constexpr size_t kRegionBytes = 204888;
/* The end marker takes the region's last 8 bytes. */
constexpr size_t kInitialFree = kRegionBytes - 8;

/* The block a request takes: the 8-byte header plus the request, rounded up
 * to a multiple of 8. */
constexpr size_t block_of(size_t request) { return (request + 8 + 7) & ~(size_t)7; }

uint8_t *bytes(void *p) { return (uint8_t *)p; }

bool all_zero(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    for (size_t i = 0; i < n; i++) {
        if (b[i] != 0) return false;
    }
    return true;
}

/* Runs `entry` on a fresh chip before the scheduler starts (the heap still
 * unbound) until it returns. */
void run_fresh(std::function<void()> entry)
{
    fwtest::boot(std::move(entry));
    vchip::Stop stop = fwtest::run_ms(1000);
    ASSERT_EQ(stop, vchip::Stop::Returned) << (__vetu_check_message ? __vetu_check_message : "");
}

/* Takes every free block whole, the largest first, until none is left. */
std::vector<void *> take_all_free_blocks()
{
    std::vector<void *> taken;
    for (size_t largest; (largest = memmgr_heap_get_max_free_block()) != 0;) {
        taken.push_back(pvPortMalloc(largest - 8));
    }
    return taken;
}

/* Leaves the heap with a single free block, the largest one there was, and
 * returns its user pointer (its header is 8 bytes below). */
void *leave_one_free_block()
{
    std::vector<void *> taken = take_all_free_blocks();
    vPortFree(taken.front());
    return taken.front();
}

} // namespace

/* ---- accounting ---- */

TEST(HeapAccounting, BlockSizesAndTheFirstAllocation)
{
    struct Row {
        size_t request;
        size_t block;
    };
    static const Row rows[] = {{1, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {100, 112}, {1000, 1008}};
    struct Seen {
        size_t taken;
        bool adjacent;
        bool aligned;
    };
    static std::vector<Seen> seen;
    static bool unbound_before;
    static size_t free_after_first, total, largest, minimum;
    static bool first_at_region_start;

    run_fresh([] {
        unbound_before = !memmgr_heap_is_initialized();
        void *first = pvPortMalloc(1);
        free_after_first = memmgr_get_free_heap();
        total = memmgr_get_total_heap();
        first_at_region_start = bytes(first) - 8 == vetu_hal_memory_get_region(0)->start;

        uint8_t *next = bytes(first) + 16;
        for (const Row &row : rows) {
            size_t before = memmgr_get_free_heap();
            void *p = pvPortMalloc(row.request);
            seen.push_back({before - memmgr_get_free_heap(), p == next, ((uintptr_t)p & 7) == 0});
            next = bytes(p) + row.block;
        }
        largest = memmgr_heap_get_max_free_block();
        minimum = memmgr_get_minimum_free_heap();
    });

    EXPECT_TRUE(unbound_before);
    EXPECT_EQ(free_after_first, kRegionBytes - 8 - 16);
    EXPECT_EQ(total, kRegionBytes);
    EXPECT_TRUE(first_at_region_start);
    ASSERT_EQ(seen.size(), std::size(rows));
    size_t used = 16;
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].request);
        EXPECT_EQ(seen[i].taken, rows[i].block);
        EXPECT_TRUE(seen[i].adjacent) << "first fit hands out the lowest room";
        EXPECT_TRUE(seen[i].aligned);
        used += rows[i].block;
    }
    /* One free block remains above the allocations; nothing was freed, so
     * the minimum is the current figure. */
    EXPECT_EQ(largest, kInitialFree - used);
    EXPECT_EQ(minimum, kInitialFree - used);
}

TEST(HeapAccounting, RemainderOfSixteenOrLessStaysWithTheBlock)
{
    /* Each row frees a 48-byte block (a 40-byte request) between two others
     * and asks again for `request` out of that hole. */
    struct Row {
        size_t request;
        size_t taken;  /* what the free figure loses */
        size_t usable; /* the block's size less the header */
        bool split;    /* the rest of the hole is a free block of its own */
    };
    static const Row rows[] = {
        {40, 48, 40, false}, /* exact fit */
        {32, 48, 40, false}, /* remainder 8 */
        {24, 48, 40, false}, /* remainder 16: still handed out whole */
        {16, 24, 16, true},  /* remainder 24: split off */
        {1, 16, 8, true},    /* remainder 32 */
    };
    struct Seen {
        bool same_place;
        size_t taken;
        size_t usable;
        bool rest_is_free;
    };
    static std::vector<Seen> seen;

    run_fresh([] {
        for (const Row &row : rows) {
            void *hole = pvPortMalloc(40);
            (void)pvPortMalloc(1); /* keeps the hole from merging upwards */
            vPortFree(hole);
            size_t before = memmgr_get_free_heap();
            void *p = pvPortMalloc(row.request);
            Seen s = {p == hole, before - memmgr_get_free_heap(), memmgr_heap_get_usable_size(p), false};
            /* A split-off rest is the lowest free block: the next small
             * request lands there and fills it. */
            size_t block = block_of(row.request);
            if (48 - block >= 16) s.rest_is_free = pvPortMalloc(48 - block - 8) == bytes(hole) + block;
            seen.push_back(s);
        }
    });

    ASSERT_EQ(seen.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].request);
        EXPECT_TRUE(seen[i].same_place);
        EXPECT_EQ(seen[i].taken, rows[i].taken);
        EXPECT_EQ(seen[i].usable, rows[i].usable);
        EXPECT_EQ(seen[i].rest_is_free, rows[i].split);
    }
}

/* ---- merging ---- */

TEST(HeapCoalescing, NeighboursMergeInAnyOrder)
{
    /* Blocks A, B, C of 112 bytes each, then a guard; the row frees some of
     * them in its order. A request of the merged size can only be served
     * from A's address when they merged. */
    struct Row {
        const char *order;
        size_t merged;
    };
    static const Row rows[] = {
        {"AB", 224}, {"BA", 224}, {"BC", 224}, {"CB", 224}, {"ACB", 336}, {"CAB", 336}, {"BAC", 336},
    };
    struct Seen {
        size_t gained;
        bool merged_at_lowest;
    };
    static std::vector<Seen> seen;

    run_fresh([] {
        for (const Row &row : rows) {
            uint8_t *blocks[3];
            for (auto &b : blocks) b = bytes(pvPortMalloc(100));
            (void)pvPortMalloc(1);
            size_t before = memmgr_get_free_heap();
            for (const char *c = row.order; *c; c++) vPortFree(blocks[*c - 'A']);
            size_t gained = memmgr_get_free_heap() - before;
            uint8_t *lowest = blocks[strchr(row.order, 'A') ? 0 : 1];
            seen.push_back({gained, pvPortMalloc(row.merged - 8) == lowest});
        }
    });

    ASSERT_EQ(seen.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].order);
        EXPECT_EQ(seen[i].gained, rows[i].merged);
        EXPECT_TRUE(seen[i].merged_at_lowest);
    }
}

TEST(HeapCoalescing, EndMarkerIsNeverMerged)
{
    static size_t full_free, full_largest;
    static size_t largest_after[2][2];
    static bool whole_again;

    run_fresh([] {
        for (int order = 0; order < 2; order++) {
            void *low = pvPortMalloc(100);
            /* The rest of the heap in one block, just below the end marker. */
            void *top = pvPortMalloc(memmgr_get_free_heap() - 8);
            full_free = memmgr_get_free_heap();
            full_largest = memmgr_heap_get_max_free_block();
            vPortFree(order == 0 ? top : low);
            largest_after[order][0] = memmgr_heap_get_max_free_block();
            vPortFree(order == 0 ? low : top);
            largest_after[order][1] = memmgr_heap_get_max_free_block();
        }
        /* The whole heap is one block again, without the marker's 8 bytes. */
        void *all = pvPortMalloc(kInitialFree - 8);
        whole_again = all != nullptr && memmgr_get_free_heap() == 0;
    });

    EXPECT_EQ(full_free, 0u);
    EXPECT_EQ(full_largest, 0u);
    EXPECT_EQ(largest_after[0][0], kInitialFree - 112);
    EXPECT_EQ(largest_after[1][0], 112u);
    EXPECT_EQ(largest_after[0][1], kInitialFree);
    EXPECT_EQ(largest_after[1][1], kInitialFree);
    EXPECT_TRUE(whole_again);
}

/* ---- contents ---- */

TEST(HeapContents, RequestedBytesAreZeroAndFreedBlocksWiped)
{
    static const size_t sizes[] = {1, 7, 24, 1000, 4096};
    struct Seen {
        bool wiped;
        bool zero_again;
    };
    static std::vector<Seen> seen;
    static bool absorbed_header_cleared;

    run_fresh([] {
        (void)pvPortMalloc(1); /* the blocks below start past the region's first block */
        for (size_t n : sizes) {
            uint8_t *p = bytes(pvPortMalloc(n));
            size_t usable = memmgr_heap_get_usable_size(p);
            memset(p, 0xA5, usable);
            vPortFree(p);
            Seen s {all_zero(p, usable), false};
            /* RAM never handed out holds whatever it held at power-on; stand
             * in for that by dirtying the (free) room, then ask again. */
            memset(p, 0x5A, n);
            uint8_t *q = bytes(pvPortMalloc(n));
            s.zero_again = q == p && all_zero(q, n);
            vPortFree(q);
            seen.push_back(s);
        }
        /* Two neighbours freed, the lower one first, merge; the upper one's
         * header stays inside the merged block and must not show in a new
         * request. */
        void *a = pvPortMalloc(8);
        void *b = pvPortMalloc(8);
        (void)pvPortMalloc(8);
        vPortFree(a);
        vPortFree(b);
        uint8_t *c = bytes(pvPortMalloc(24));
        absorbed_header_cleared = c == a && all_zero(c, 24);
    });

    ASSERT_EQ(seen.size(), std::size(sizes));
    for (size_t i = 0; i < std::size(sizes); i++) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_TRUE(seen[i].wiped);
        EXPECT_TRUE(seen[i].zero_again);
    }
    EXPECT_TRUE(absorbed_header_cleared);
}

/* ---- standard entry points ---- */

TEST(HeapEntryPoints, ReallocRules)
{
    static size_t from_null_taken;
    static bool from_null_zero;
    static bool grown_copies_usable_only, grown_rest_zero, shrunk_copies;
    static size_t grow_net_taken;
    static void *zero_result, *null_zero_result;
    static size_t free_at_end;

    run_fresh([] {
        (void)pvPortMalloc(1);
        size_t start = memmgr_get_free_heap();

        uint8_t *p = bytes(memmgr_realloc(nullptr, 10));
        from_null_taken = start - memmgr_get_free_heap();
        from_null_zero = all_zero(p, 10);

        /* 16 usable bytes, all of them set. */
        for (int i = 0; i < 16; i++) p[i] = (uint8_t)(i + 1);
        size_t before = memmgr_get_free_heap();
        uint8_t *q = bytes(memmgr_realloc(p, 100));
        grow_net_taken = before - memmgr_get_free_heap();
        grown_copies_usable_only = true;
        for (int i = 0; i < 16; i++) grown_copies_usable_only &= q[i] == (uint8_t)(i + 1);
        grown_rest_zero = all_zero(q + 16, 100 - 16);

        uint8_t *r = bytes(memmgr_realloc(q, 5));
        shrunk_copies = true;
        for (int i = 0; i < 5; i++) shrunk_copies &= r[i] == (uint8_t)(i + 1);

        zero_result = memmgr_realloc(r, 0);
        null_zero_result = memmgr_realloc(nullptr, 0);
        free_at_end = start - memmgr_get_free_heap();
    });

    EXPECT_EQ(from_null_taken, block_of(10));
    EXPECT_TRUE(from_null_zero);
    EXPECT_EQ(grow_net_taken, block_of(100) - block_of(10));
    EXPECT_TRUE(grown_copies_usable_only);
    EXPECT_TRUE(grown_rest_zero);
    EXPECT_TRUE(shrunk_copies);
    EXPECT_EQ(zero_result, nullptr);
    EXPECT_EQ(null_zero_result, nullptr);
    EXPECT_EQ(free_at_end, 0u) << "every block went back";
}

TEST(HeapEntryPoints, CallocStrdupAndTheReentrantForms)
{
    struct Seen {
        size_t taken;
        bool ok;
    };
    static Seen calloc_row, calloc_one, dup, dup_empty, wrap_malloc;
    static size_t wrap_free_gained;

    run_fresh([] {
        (void)pvPortMalloc(1);
        size_t before = memmgr_get_free_heap();
        void *c = memmgr_calloc(10, 10);
        calloc_row = {before - memmgr_get_free_heap(), all_zero(c, 100)};

        before = memmgr_get_free_heap();
        void *one = memmgr_calloc(1, 1);
        calloc_one = {before - memmgr_get_free_heap(), all_zero(one, 1)};

        static const char text[] = "hello";
        before = memmgr_get_free_heap();
        char *d = memmgr_strdup(text);
        dup = {before - memmgr_get_free_heap(), d != text && strcmp(d, text) == 0};

        before = memmgr_get_free_heap();
        char *e = memmgr_strdup("");
        dup_empty = {before - memmgr_get_free_heap(), e[0] == '\0'};

        before = memmgr_get_free_heap();
        void *w = __wrap__malloc_r(nullptr, 10);
        wrap_malloc = {before - memmgr_get_free_heap(), all_zero(w, 10)};
        before = memmgr_get_free_heap();
        __wrap__free_r(nullptr, w);
        wrap_free_gained = memmgr_get_free_heap() - before;
    });

    EXPECT_EQ(calloc_row.taken, block_of(100));
    EXPECT_TRUE(calloc_row.ok);
    EXPECT_EQ(calloc_one.taken, 16u);
    EXPECT_TRUE(calloc_one.ok);
    EXPECT_EQ(dup.taken, block_of(6));
    EXPECT_TRUE(dup.ok);
    EXPECT_EQ(dup_empty.taken, 16u);
    EXPECT_TRUE(dup_empty.ok);
    EXPECT_EQ(wrap_malloc.taken, block_of(10));
    EXPECT_TRUE(wrap_malloc.ok);
    EXPECT_EQ(wrap_free_gained, block_of(10));
}

/* ---- figures ---- */

TEST(HeapFigures, MinimumEverAndLargestFreeBlock)
{
    static size_t top;
    static size_t largest[5], minimum[5], free_now[5];

    run_fresh([] {
        void *a = pvPortMalloc(100000);
        void *g1 = pvPortMalloc(8);
        void *b = pvPortMalloc(50000);
        (void)pvPortMalloc(8);
        top = memmgr_get_free_heap();
        auto note = [](int i) {
            largest[i] = memmgr_heap_get_max_free_block();
            minimum[i] = memmgr_get_minimum_free_heap();
            free_now[i] = memmgr_get_free_heap();
        };
        note(0);
        vPortFree(a);
        note(1);
        vPortFree(b);
        note(2);
        vPortFree(g1); /* joins a, g1 and b */
        note(3);
        (void)pvPortMalloc(10); /* from the lowest block; the minimum stays */
        note(4);
    });

    const size_t a = block_of(100000), g = block_of(8), b = block_of(50000);
    EXPECT_EQ(top, kInitialFree - a - g - b - g);
    EXPECT_EQ(largest[0], top);
    EXPECT_EQ(largest[1], a);
    EXPECT_EQ(largest[2], a);
    EXPECT_EQ(largest[3], a + g + b);
    EXPECT_EQ(largest[4], a + g + b - block_of(10));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(minimum[i], top) << i;
    }
    EXPECT_EQ(free_now[1], top + a);
    EXPECT_EQ(free_now[3], top + a + g + b);
    EXPECT_EQ(free_now[4], top + a + g + b - block_of(10));
}

/* ---- free-block dump ---- */

namespace {

struct DumpLine {
    uintptr_t addr;
    size_t size;
};

std::vector<DumpLine> dump_lines(const std::string &text)
{
    std::vector<DumpLine> lines;
    static const std::regex line(R"(A ([0-9A-F]{8}) S (\d+)\r\n)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        lines.push_back({(uintptr_t)std::stoul((*it)[1], nullptr, 16), (size_t)std::stoul((*it)[2])});
    }
    return lines;
}

} // namespace

TEST(HeapDump, ListsFreeBlocksInAddressOrderAfterTheSnapshot)
{
    static uintptr_t single_header;
    static size_t single_size;
    static std::string first_dump, second_dump;
    static uintptr_t x2_header, x3_header;
    static size_t free_before_second;

    fwtest::run_body([] {
        /* A first dump sets up this thread's output line, which may live on
         * the heap, so that the dumps below change nothing but their own
         * snapshots. */
        memmgr_heap_printf_free_blocks();

        uint8_t *single = bytes(leave_one_free_block());
        single_header = (uintptr_t)(single - 8);
        single_size = memmgr_heap_get_max_free_block();

        size_t mark = fwtest::log().size();
        memmgr_heap_printf_free_blocks();
        first_dump = fwtest::log().substr(mark);

        /* Three blocks from the bottom of that block, the middle one freed:
         * two free blocks with an allocated one between. */
        (void)pvPortMalloc(1000);
        uint8_t *x2 = bytes(pvPortMalloc(1000));
        uint8_t *x3 = bytes(pvPortMalloc(1000));
        vPortFree(x2);
        x2_header = (uintptr_t)(x2 - 8);
        x3_header = (uintptr_t)(x3 - 8);
        free_before_second = memmgr_get_free_heap();

        mark = fwtest::log().size();
        memmgr_heap_printf_free_blocks();
        second_dump = fwtest::log().substr(mark);
    });

    /* The snapshot of a one-block heap holds two entries (24 bytes with its
     * header), taken from the bottom of the only free block. */
    std::vector<DumpLine> first = dump_lines(first_dump);
    ASSERT_EQ(first.size(), 1u) << first_dump;
    EXPECT_EQ(first[0].addr, single_header + 24);
    EXPECT_EQ(first[0].size, single_size - 24);
    const uintptr_t end = single_header + single_size;

    /* Three entries (32 bytes) come first fit from the freed middle block. */
    std::vector<DumpLine> second = dump_lines(second_dump);
    ASSERT_EQ(second.size(), 2u) << second_dump;
    EXPECT_EQ(second[0].addr, x2_header + 32);
    EXPECT_EQ(second[0].size, 1008u - 32);
    EXPECT_EQ(second[1].addr, x3_header + 1008);
    EXPECT_EQ(second[1].size, end - (x3_header + 1008));
    EXPECT_EQ(second[0].size + second[1].size, free_before_second - 32);
}

/* ---- pool ---- */

TEST(HeapPool, ComesFromTheHeapOnThisBoard)
{
    static size_t pool_free, pool_max, taken;
    static bool zero, in_region;

    run_fresh([] {
        (void)pvPortMalloc(1);
        pool_free = memmgr_pool_get_free();
        pool_max = memmgr_pool_get_max_block();
        size_t before = memmgr_get_free_heap();
        uint8_t *p = bytes(memmgr_alloc_from_pool(100));
        taken = before - memmgr_get_free_heap();
        zero = all_zero(p, 100);
        const VetuHalMemoryRegion *region = vetu_hal_memory_get_region(0);
        in_region = p >= bytes(region->start) && p + 100 <= bytes(region->start) + region->size_bytes;
    });

    EXPECT_EQ(pool_free, 0u);
    EXPECT_EQ(pool_max, 0u);
    EXPECT_EQ(taken, block_of(100));
    EXPECT_TRUE(zero);
    EXPECT_TRUE(in_region);
}

/* ---- context ---- */

TEST(HeapContext, MaskedInterruptsMayAllocate)
{
    static size_t taken, returned;

    fwtest::run_body([] {
        __disable_irq();
        size_t before = memmgr_get_free_heap();
        void *p = pvPortMalloc(10);
        taken = before - memmgr_get_free_heap();
        vPortFree(p);
        returned = memmgr_get_free_heap() - (before - taken);
        __enable_irq();
    });

    EXPECT_EQ(taken, block_of(10));
    EXPECT_EQ(returned, block_of(10));
}

/* ---- per-thread trace ---- */

namespace {

StaticTask_t g_helper_tcb;
StackType_t g_helper_stack[512];
void *g_handed_over;
volatile bool g_helper_done;

/* Allocates a block of its own and frees the one it was handed. */
void helper_task(void *)
{
    (void)pvPortMalloc(50);
    vPortFree(g_handed_over);
    g_helper_done = true;
    vTaskSuspend(nullptr);
}

} // namespace

TEST(HeapTrace, SumsOutstandingBlocksOfATracedThread)
{
    static size_t untraced, enabled, after_10, after_110, after_free, after_helper, helper_sum, disabled, reenabled,
        reenabled_after_1;

    fwtest::run_body([] {
        VetuThreadId self = vetu_thread_get_current_id();
        untraced = memmgr_heap_get_thread_memory(self);

        memmgr_heap_enable_thread_trace(self);
        enabled = memmgr_heap_get_thread_memory(self); /* the trace's own records do not count */
        void *p = pvPortMalloc(10);
        after_10 = memmgr_heap_get_thread_memory(self);
        void *q = pvPortMalloc(100);
        after_110 = memmgr_heap_get_thread_memory(self);
        vPortFree(p);
        after_free = memmgr_heap_get_thread_memory(self);

        /* Another task allocates (not ours) and frees our q. */
        g_handed_over = q;
        TaskHandle_t helper = xTaskCreateStatic(helper_task, "helper", 512, nullptr, 20, g_helper_stack, &g_helper_tcb);
        while (!g_helper_done) vTaskDelay(1);
        after_helper = memmgr_heap_get_thread_memory(self);
        helper_sum = memmgr_heap_get_thread_memory((VetuThreadId)helper);

        memmgr_heap_disable_thread_trace(self);
        disabled = memmgr_heap_get_thread_memory(self);

        memmgr_heap_enable_thread_trace(self);
        reenabled = memmgr_heap_get_thread_memory(self);
        (void)pvPortMalloc(1);
        reenabled_after_1 = memmgr_heap_get_thread_memory(self);
        memmgr_heap_disable_thread_trace(self);
        vTaskDelete(helper);
    });

    EXPECT_EQ(untraced, SIZE_MAX);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(after_10, 24u);
    EXPECT_EQ(after_110, 24u + 112u);
    EXPECT_EQ(after_free, 112u);
    EXPECT_EQ(after_helper, 0u) << "a block freed by another thread no longer counts";
    EXPECT_EQ(helper_sum, SIZE_MAX);
    EXPECT_EQ(disabled, SIZE_MAX);
    EXPECT_EQ(reenabled, 0u) << "disable dropped the old record";
    EXPECT_EQ(reenabled_after_1, 16u);
}

/* ---- crashes ---- */

namespace {

struct CrashCase {
    const char *name;
    bool fresh; /* on the entry before the scheduler, the heap unbound; else on "Init" */
    void (*action)();
    const char *message;
};

uint64_t g_outside_the_region;
void *g_block;

const CrashCase kCrashes[] = {
    {"MallocZero", true, [] { (void)pvPortMalloc(0); }, "malloc(0)"},
    {"MallocTopBit", true, [] { (void)pvPortMalloc(0x80000000u); }, "out of memory"},
    /* 8 bytes more than the heap's one block once the header is added. */
    {"MallocMoreThanFree", true, [] { (void)pvPortMalloc(kInitialFree - 7); }, "out of memory"},
    {"MallocNoBlockLargeEnough", true,
     [] {
         void *a = pvPortMalloc(1000);
         (void)pvPortMalloc(8);
         void *b = pvPortMalloc(1000);
         (void)pvPortMalloc(8);
         (void)pvPortMalloc(memmgr_get_free_heap() - 8);
         vPortFree(a);
         vPortFree(b);
         /* 2016 bytes free, but in two blocks of 1008. */
         (void)pvPortMalloc(1500);
     },
     "out of memory"},
    {"MallocExhaustedOnThread", false,
     [] {
         (void)take_all_free_blocks();
         (void)pvPortMalloc(1);
     },
     "out of memory"},
    /* 0x10001 * 0x10000 wraps to 0x10000 in 32 bits. */
    {"CallocProductWraps", true, [] { (void)memmgr_calloc(0x10001, 0x10000); }, "out of memory"},
    {"CallocProductWrapsToZero", true, [] { (void)memmgr_calloc(0x10000, 0x10000); }, "out of memory"},
    {"StrdupNull", true, [] { (void)memmgr_strdup(nullptr); }, "vetu_check failed"},
    {"DoubleFree", true,
     [] {
         void *p = pvPortMalloc(8);
         vPortFree(p);
         vPortFree(p);
     },
     "FreeRTOS Assert"},
    {"FreeInsideABlock", true,
     [] {
         void *p = pvPortMalloc(64);
         vPortFree(bytes(p) + 16);
     },
     "FreeRTOS Assert"},
    {"FreeOutsideTheRegion", true,
     [] {
         (void)pvPortMalloc(8);
         vPortFree(&g_outside_the_region);
     },
     "vetu_assert failed"},
    {"ReallocOfAFreedBlock", true,
     [] {
         void *p = pvPortMalloc(8);
         vPortFree(p);
         (void)memmgr_realloc(p, 16);
     },
     "FreeRTOS Assert"},
    {"TotalBeforeTheFirstAllocation", true, [] { (void)memmgr_get_total_heap(); }, "vetu_assert failed"},
    {"MallocInInterrupt", false, [] { fwtest::in_isr([] { (void)pvPortMalloc(8); }); }, "memmgt in ISR"},
    {"FreeInInterrupt", false,
     [] {
         g_block = pvPortMalloc(8);
         fwtest::in_isr([] { vPortFree(g_block); });
     },
     "memmgt in ISR"},
    {"TraceEnabledTwice", false,
     [] {
         memmgr_heap_enable_thread_trace(vetu_thread_get_current_id());
         memmgr_heap_enable_thread_trace(vetu_thread_get_current_id());
     },
     "vetu_check failed"},
    {"TraceDisabledUntraced", false, [] { memmgr_heap_disable_thread_trace(vetu_thread_get_current_id()); },
     "vetu_check failed"},
};

void PrintTo(const CrashCase &c, std::ostream *os) { *os << c.name; }

class HeapCrash : public ::testing::TestWithParam<CrashCase> { };

} // namespace

TEST_P(HeapCrash, StopsTheSystem)
{
    const CrashCase &c = GetParam();
    if (c.fresh) {
        fwtest::boot(c.action);
    } else {
        fwtest::boot_core(c.action);
    }
    fwtest::run_ms(1000);
    ASSERT_TRUE(fwtest::halted());
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, c.message);
    /* On a thread the report reaches the log. */
    if (!c.fresh) {
        EXPECT_NE(fwtest::log().find(c.message), std::string::npos) << fwtest::log();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapCrash, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase> &info) { return info.param.name; });

/* ---- the trace's dictionary ---- */

TEST(U32Dict, EmptyDictionaryOwnsNoMemory)
{
    static size_t after_init, after_set, after_clear, record, after_record_free;
    static bool empty_get, empty_erase, found;

    run_fresh([] {
        (void)pvPortMalloc(1);
        size_t base = memmgr_get_free_heap();
        VetuU32Dict dict;
        vetu_u32_dict_init(&dict);
        after_init = base - memmgr_get_free_heap();
        empty_get = vetu_u32_dict_get(&dict, 5, nullptr);
        empty_erase = vetu_u32_dict_erase(&dict, 5);
        vetu_u32_dict_set(&dict, 5, 6);
        after_set = base - memmgr_get_free_heap();
        uint32_t v = 0;
        found = vetu_u32_dict_get(&dict, 5, &v) && v == 6;
        vetu_u32_dict_clear(&dict);
        after_clear = base - memmgr_get_free_heap();

        VetuU32Dict *own = vetu_u32_dict_alloc();
        record = base - memmgr_get_free_heap();
        vetu_u32_dict_set_ptr(own, 1, &dict);
        found &= vetu_u32_dict_get_ptr(own, 1) == &dict && vetu_u32_dict_get_ptr(own, 2) == nullptr;
        vetu_u32_dict_free(own);
        after_record_free = base - memmgr_get_free_heap();
    });

    EXPECT_EQ(after_init, 0u);
    EXPECT_FALSE(empty_get);
    EXPECT_FALSE(empty_erase);
    EXPECT_GT(after_set, 0u);
    EXPECT_TRUE(found);
    EXPECT_EQ(after_clear, 0u);
    EXPECT_EQ(record, block_of(sizeof(VetuU32Dict)));
    EXPECT_EQ(after_record_free, 0u);
}

TEST(U32Dict, MatchesAnOrderedMapUnderChurn)
{
    static std::vector<std::string> mismatches;
    static size_t leaked;

    run_fresh([] {
        (void)pvPortMalloc(1);
        size_t base = memmgr_get_free_heap();
        VetuU32Dict dict;
        vetu_u32_dict_init(&dict);
        std::map<uint32_t, uint32_t> model;
        uint32_t seed = 12345;
        auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        auto note = [](const std::string &s) {
            if (mismatches.size() < 20) mismatches.push_back(s);
        };

        for (int step = 0; step < 20000; step++) {
            /* Phases of few and of many keys, so that small tables wrap
             * their probe runs and large ones grow. Keys look like block
             * addresses (multiples of 8), with 0 and the top value too. */
            uint32_t span = (step / 2000) % 2 ? 400 : 6;
            uint32_t r = rnd();
            uint32_t key = ((r >> 8) % span) * 8;
            if ((r & 0xFF) == 0) key = 0xFFFFFFFFu;
            switch ((r >> 4) % 3) {
            case 0:
                vetu_u32_dict_set(&dict, key, r);
                model[key] = r;
                break;
            case 1: {
                bool erased = vetu_u32_dict_erase(&dict, key);
                if (erased != (model.erase(key) == 1)) note("erase " + std::to_string(key));
                break;
            }
            default: {
                uint32_t v = 0;
                bool got = vetu_u32_dict_get(&dict, key, &v);
                auto it = model.find(key);
                if (got != (it != model.end()) || (got && v != it->second)) note("get " + std::to_string(key));
            }
            }
            if (vetu_u32_dict_size(&dict) != model.size()) note("size at step " + std::to_string(step));
        }

        std::map<uint32_t, uint32_t> seen;
        size_t cursor = 0;
        uint32_t k, v;
        while (vetu_u32_dict_next(&dict, &cursor, &k, &v)) {
            if (!seen.emplace(k, v).second) note("key twice " + std::to_string(k));
        }
        if (seen != model) note("iteration differs");
        vetu_u32_dict_clear(&dict);
        leaked = base - memmgr_get_free_heap();
    });

    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
    EXPECT_EQ(leaked, 0u);
}
