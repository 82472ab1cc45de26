/* The board's small services: random source, tick forwarding, cycle
 * counter, system reset, memory region and the stubs of the crash path. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_interrupt.h"
#include "vetu_hal_memory.h"
#include "vetu_hal_misc.h"
#include "vetu_hal_random.h"
#include "vchip_hwrng.h"

using fwtest::log;

namespace {

/* Runs `entry` on a fresh chip's entry context, before any core set-up,
 * until it returns. */
void run_entry(std::function<void()> entry) { fwtest::run_body(fwtest::boot, std::move(entry), 100); }

/* The bytes a fill takes from `words`: each word least significant byte
 * first, the last one cut to what remains. */
std::vector<uint8_t> bytes_of(const std::vector<uint32_t> &words, size_t first_word, size_t len)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < len; i++) out.push_back((uint8_t)(words[first_word + i / 4] >> (8 * (i % 4))));
    return out;
}

} // namespace

/* ---- random source ---- */

TEST(BoardRandom, FillReadsOneWordPerFourBytesBetweenStartAndStop)
{
    struct Case {
        size_t len;
        uint32_t words;
    };
    /* 16 is the BLE identity key. */
    static const Case cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {16, 4}, {17, 5}};
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    struct Seen {
        uint32_t reads, starts;
        bool running_after;
        uint8_t buf[24];
    };
    static Seen seen[n];
    static uint32_t stale;
    static uint8_t seeded[8];
    static uint32_t seeded_reads;

    fwtest::run_body(
        [] {
            vetu_hal_random_init();
            for (int i = 0; i < n; i++) {
                memset(seen[i].buf, 0xA5, sizeof(seen[i].buf));
                uint32_t reads = vchip::hwrng_read_count(), starts = vchip::hwrng_start_count();
                vetu_hal_random_fill_buf(seen[i].buf, cases[i].len);
                seen[i].reads = vchip::hwrng_read_count() - reads;
                seen[i].starts = vchip::hwrng_start_count() - starts;
                seen[i].running_after = vchip::hwrng_is_running();
            }
            /* A device with another seed gets another stream, just as
         * reproducible. */
            vchip::hwrng_set_seed(42);
            uint32_t reads = vchip::hwrng_read_count();
            vetu_hal_random_fill_buf(seeded, sizeof(seeded));
            seeded_reads = vchip::hwrng_read_count() - reads;
            stale = vchip::hwrng_stale_read_count();
        },
        1000);

    EXPECT_NE(log().find("\033[0;34m[D][RNG] \033[0mInitializing RNG\r\n"), std::string::npos) << log();

    std::vector<uint32_t> stream = vchip::hwrng_stream(vchip::hwrng_default_seed(), 64);
    size_t word = 0;
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("len " + std::to_string(cases[i].len));
        EXPECT_EQ(seen[i].reads, cases[i].words);
        EXPECT_EQ(seen[i].starts, 1u);
        EXPECT_FALSE(seen[i].running_after);
        std::vector<uint8_t> got(seen[i].buf, seen[i].buf + cases[i].len);
        EXPECT_EQ(got, bytes_of(stream, word, cases[i].len));
        /* Not a byte past the end. */
        for (size_t k = cases[i].len; k < sizeof(seen[i].buf); k++) EXPECT_EQ(seen[i].buf[k], 0xA5) << k;
        word += cases[i].words;
    }
    EXPECT_EQ(stale, 0u);

    EXPECT_EQ(seeded_reads, 2u);
    std::vector<uint8_t> got(seeded, seeded + sizeof(seeded));
    EXPECT_EQ(got, bytes_of(vchip::hwrng_stream(42, 2), 0, 8));
    EXPECT_NE(got, bytes_of(stream, 0, 8));
}

TEST(BoardRandom, FillsFromTwoThreadsTakeTurns)
{
    /* A long fill on a low thread; a high thread wakes at the next tick,
     * in the middle of it, and fills too. Without the lock the high
     * thread's stop would leave the low one reading a stopped generator. */
    static std::vector<uint8_t> big(1u << 20);
    static uint8_t small[16];
    static uint64_t big_start, big_end, small_call, small_return;
    static bool big_done, small_done;

    fwtest::run_body(
        [] {
            vetu_hal_random_init();
            VetuThread *low = vetu_thread_alloc_ex(
                "RngLow", 2048,
                [](void *) -> int32_t {
                    big_start = vchip::cycles();
                    vetu_hal_random_fill_buf(big.data(), big.size());
                    big_end = vchip::cycles();
                    big_done = true;
                    return 0;
                },
                nullptr);
            vetu_thread_set_priority(low, VetuThreadPriorityLow);
            VetuThread *high = vetu_thread_alloc_ex(
                "RngHigh", 2048,
                [](void *) -> int32_t {
                    vetu_delay_tick(1);
                    small_call = vchip::cycles();
                    vetu_hal_random_fill_buf(small, sizeof(small));
                    small_return = vchip::cycles();
                    small_done = true;
                    return 0;
                },
                nullptr);
            vetu_thread_set_priority(high, VetuThreadPriorityHigh);
            vetu_thread_start(high);
            vetu_thread_start(low);
            while (!big_done || !small_done) vetu_delay_tick(1);
        },
        5000);

    ASSERT_TRUE(big_done && small_done);
    /* The two fills did collide... */
    EXPECT_GT(small_call, big_start);
    EXPECT_LT(small_call, big_end);
    /* ...and the second waited for the first: one start each, no read of
     * a stopped generator, the long fill's words consecutive and the short
     * fill's words the next ones. */
    EXPECT_GT(small_return, small_call);
    EXPECT_EQ(vchip::hwrng_stale_read_count(), 0u);
    EXPECT_EQ(vchip::hwrng_start_count(), 2u);

    const size_t big_words = big.size() / 4;
    std::vector<uint32_t> stream = vchip::hwrng_stream(vchip::hwrng_default_seed(), big_words + 4);
    EXPECT_TRUE(big == bytes_of(stream, 0, big.size())) << "the long fill's words are not consecutive";
    EXPECT_EQ(std::vector<uint8_t>(small, small + sizeof(small)), bytes_of(stream, big_words, sizeof(small)));
}

/* ---- tick forwarding ---- */

TEST(BoardOs, TicksReachTheKernelOnlyOnceTheSchedulerStarted)
{
    static uint32_t ticks_before_start, isr_cycles_before_start;
    static uint32_t t_delay_start, t_delay_end, t_locked, t_resumed;
    static bool done;

    fwtest::boot([] {
        vetu_hal_cortex_init_early();
        SysTick_Config(SystemCoreClock / 1000u);
        uint32_t isr0 = vetu_hal_interrupt_get_time_in_isr_total();
        /* Five tick periods pass before the scheduler starts. */
        uint32_t start = DWT->CYCCNT;
        while (DWT->CYCCNT - start < 5u * (SystemCoreClock / 1000u)) { }
        ticks_before_start = xTaskGetTickCount();
        isr_cycles_before_start = vetu_hal_interrupt_get_time_in_isr_total() - isr0;

        vetu_init();
        VetuThread *t = vetu_thread_alloc_ex(
            "Ticker", 2048,
            [](void *) -> int32_t {
                t_delay_start = xTaskGetTickCount();
                vetu_delay_tick(5);
                t_delay_end = xTaskGetTickCount();

                /* A suspended scheduler still gets its ticks; the kernel
                 * holds them until it resumes. */
                int32_t lock = vetu_kernel_lock();
                t_locked = xTaskGetTickCount();
                vetu_delay_us(3000);
                vetu_kernel_restore_lock(lock);
                t_resumed = xTaskGetTickCount();
                done = true;
                for (;;) vetu_delay_tick(1000);
                return 0;
            },
            nullptr);
        vetu_thread_start(t);
        vetu_run();
    });
    fwtest::run_ms(1000, [] { return done; });
    ASSERT_TRUE(done);

    EXPECT_EQ(ticks_before_start, 0u);
    /* The tick handler did run, and was counted, all along. */
    EXPECT_GT(isr_cycles_before_start, 0u);
    EXPECT_GE(t_delay_end - t_delay_start, 5u);
    EXPECT_GE(t_resumed - t_locked, 3u);
}

/* ---- cycle counter and reset ---- */

TEST(BoardCortex, InitEnablesAndClearsTheCycleCounter)
{
    static uint32_t idle_a, idle_b, demcr, ctrl, first, elapsed_counter;
    static uint64_t elapsed_core;
    run_entry([] {
        DWT->CYCCNT = 0x12345678;
        idle_a = vetu_hal_cpu_get_cycle_count();
        idle_b = vetu_hal_cpu_get_cycle_count();

        vetu_hal_cortex_init_early();
        first = vetu_hal_cpu_get_cycle_count();
        demcr = CoreDebug->DEMCR;
        ctrl = DWT->CTRL;

        uint64_t c0 = vchip::cycles();
        uint32_t a = vetu_hal_cpu_get_cycle_count();
        uint32_t sum = 0;
        for (int i = 0; i < 100; i++) sum += SCB->CPUID; /* each read costs core cycles */
        (void)sum;
        uint32_t b = vetu_hal_cpu_get_cycle_count();
        elapsed_core = vchip::cycles() - c0;
        elapsed_counter = b - a;
    });
    /* Off after power-on: it holds its value. */
    EXPECT_EQ(idle_a, 0x12345678u);
    EXPECT_EQ(idle_b, 0x12345678u);
    /* Trace enable and debug monitor enable; the counter enabled. */
    EXPECT_EQ(demcr & ((1u << 24) | (1u << 16)), (1u << 24) | (1u << 16));
    EXPECT_EQ(ctrl & 1u, 1u);
    EXPECT_LT(first, 64u);
    /* It counts core cycles. */
    EXPECT_GT(elapsed_counter, 100u);
    EXPECT_LE(elapsed_counter, elapsed_core);
    EXPECT_GE(elapsed_counter + 16u, elapsed_core);
}

TEST(BoardCortex, CyclesPerMicrosecondTruncates)
{
    struct Case {
        uint32_t clock, per_us;
    };
    static const Case cases[] = {{180000000, 180}, {179999999, 179}, {40000000, 40},
                                 {32768, 0},       {1000000, 1},     {999999, 0}};
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    static uint32_t got[n];
    run_entry([] {
        uint32_t saved = SystemCoreClock;
        for (int i = 0; i < n; i++) {
            SystemCoreClock = cases[i].clock;
            got[i] = vetu_hal_cpu_get_cycles_per_us();
        }
        SystemCoreClock = saved;
    });
    for (int i = 0; i < n; i++) EXPECT_EQ(got[i], cases[i].per_us) << cases[i].clock;
}

TEST(BoardCortex, SystemResetRequestsAResetAndDoesNotReturn)
{
    static bool returned;
    fwtest::boot([] {
        vetu_hal_cortex_system_reset();
        returned = true;
    });
    vchip::Stop stop = fwtest::run_ms(100);
    EXPECT_EQ(stop, vchip::Stop::Reset) << vchip::stop_name(stop);
    EXPECT_FALSE(returned);
}

/* ---- memory region and stubs ---- */

TEST(BoardMemory, HeapRegionAndStubs)
{
    static const VetuHalMemoryRegion *region;
    static void *pool_block;
    static size_t pool_free, pool_max;
    static VetuHalMemoryHeapTrackMode track;
    static VetuHalNvmBootMode boot_mode;
    static uint32_t flash_base, flash_end;
    static const char *image_text;
    run_entry([] {
        vetu_hal_memory_init();
        region = vetu_hal_memory_get_region(VetuHalMemoryRegionIdHeap);
        /* The whole region is the board's to use. */
        uint8_t *p = (uint8_t *)region->start;
        p[0] = 1;
        p[region->size_bytes - 1] = 2;
        pool_block = vetu_hal_memory_alloc(64);
        pool_free = vetu_hal_memory_get_free();
        pool_max = vetu_hal_memory_max_pool_block();
        track = vetu_hal_memory_get_heap_track_mode();
        boot_mode = vetu_hal_nvm_get_boot_mode();
        vetu_hal_nvm_set_fault_data("kept nowhere");
        vetu_hal_debug_enable();
        flash_base = vetu_hal_flash_get_base();
        flash_end = vetu_hal_flash_get_free_end_address();
        image_text = vetu_hal_interrupt_get_name(15);
    });
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->size_bytes, 204888u);
    EXPECT_EQ((uintptr_t)region->start % 8, 0u);
    EXPECT_EQ(pool_block, nullptr);
    EXPECT_EQ(pool_free, 0u);
    EXPECT_EQ(pool_max, 0u);
    EXPECT_EQ(track, VetuHalMemoryHeapTrackModeNone);
    EXPECT_EQ(boot_mode, VetuHalRtcBootModeDummy);

    /* The crash path keeps a message across a reset only when it lies in
     * the image: a literal does, the heap does not. */
    EXPECT_LT(flash_base, flash_end);
    uint32_t lit = (uint32_t)(uintptr_t)image_text;
    EXPECT_GE(lit, flash_base);
    EXPECT_LE(lit, flash_end);
    uint32_t heap = (uint32_t)(uintptr_t)region->start;
    EXPECT_TRUE(heap < flash_base || heap > flash_end);
}

TEST(BoardMemory, RegionOtherThanTheHeapIsCheckFailure)
{
    fwtest::boot_core([] { (void)vetu_hal_memory_get_region(1); });
    ASSERT_NO_FATAL_FAILURE(fwtest::expect_crash("vetu_check failed", 1000, fwtest::CrashReport::NotChecked));
    EXPECT_NE(log().find("\r\n\033[0;31m[CRASH][Init] vetu_check failed\r\n"), std::string::npos) << log();
}
