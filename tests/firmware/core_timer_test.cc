/* Kernel timers: callbacks on the timer-service task, start, restart and
 * stop, free waiting for a running callback, the flush rule, and the
 * misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "task.h"
#include "timers.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "core/timer.h"
#include "firmware_test.h"
#include "si91x_device.h"

using fwtest::align_tick;
using fwtest::log;

extern "C" void vetu_timer_callback(TimerHandle_t hTimer);

namespace {

bool g_done;

uint32_t g_t0;
std::vector<std::string> g_events;

void note(const std::string &what) { g_events.push_back(what + "@" + std::to_string(vetu_get_tick() - g_t0)); }

/* Where a callback runs: the task's name and priority. */
std::string where() { return std::string(pcTaskGetName(nullptr)) + "/" + std::to_string(uxTaskPriorityGet(nullptr)); }

void wait_until(uint32_t t) { vetu_delay_tick(g_t0 + t - vetu_get_tick()); }

using Events = std::vector<std::string>;

} // namespace

/* A periodic timer of 1000 fires every 1000 ticks on "TimersSrv"; a start
 * with 500 restarts it with the new period; a stop ends it. A one-shot
 * fires once. */
TEST(KernelTimer, PeriodicOnceRestartAndStop)
{
    static VetuTimer *periodic, *once;
    static std::vector<std::string> places;
    fwtest::boot_core([] {
        periodic = vetu_timer_alloc(
            [](void *ctx) {
                note((const char *)ctx);
                places.push_back(where());
            },
            VetuTimerTypePeriodic, (void *)"periodic");
        once = vetu_timer_alloc([](void *) { note("once"); }, VetuTimerTypeOnce, nullptr);
        g_t0 = align_tick();
        EXPECT_EQ(vetu_timer_start(periodic, 1000), VetuStatusOk);
        EXPECT_EQ(vetu_timer_start(once, 300), VetuStatusOk);
        wait_until(2500);
        EXPECT_EQ(vetu_timer_start(periodic, 500), VetuStatusOk);
        wait_until(3700);
        EXPECT_EQ(vetu_timer_stop(periodic), VetuStatusOk);
        wait_until(5000);
        vetu_timer_free(periodic);
        vetu_timer_free(once);
        note("freed");
        g_done = true;
    });
    fwtest::run_to_done(g_done, 10000);
    EXPECT_EQ(g_events,
              (Events {"once@300", "periodic@1000", "periodic@2000", "periodic@3000", "periodic@3500", "freed@5000"}));
    for (const std::string &p : places) EXPECT_EQ(p, "TimersSrv/30");
}

/* Freeing a timer whose callback is running on the timer-service task
 * returns only after that callback has ended. */
TEST(KernelTimer, FreeWaitsForTheRunningCallback)
{
    static VetuTimer *timer;
    fwtest::boot_core([] {
        timer = vetu_timer_alloc(
            [](void *) {
                note("callback begins");
                vetu_delay_tick(50);
                note("callback ends");
            },
            VetuTimerTypeOnce, nullptr);
        g_t0 = align_tick();
        vetu_timer_start(timer, 10);
        wait_until(20);
        note("free");
        vetu_timer_free(timer);
        note("freed");
        g_done = true;
    });
    fwtest::run_to_done(g_done, 10000);
    EXPECT_EQ(g_events, (Events {"callback begins@10", "free@20", "callback ends@60", "freed@60"}));
}

/* The flush returns once the timer-service task has processed every command
 * queued before it, even while that task is held up in a callback. */
TEST(KernelTimer, FlushWaitsForEveryCommandQueuedBefore)
{
    static VetuTimer *slow, *fast;
    static int active_before, active_after;
    static std::vector<uint32_t> fast_ticks;
    fwtest::boot_core([] {
        slow = vetu_timer_alloc(
            [](void *) {
                note("slow begins");
                vetu_delay_tick(50);
                note("slow ends");
            },
            VetuTimerTypeOnce, nullptr);
        fast = vetu_timer_alloc([](void *) { fast_ticks.push_back(vetu_get_tick() - g_t0); }, VetuTimerTypePeriodic,
                                nullptr);
        g_t0 = align_tick();
        vetu_timer_start(fast, 3);
        vetu_timer_start(slow, 10);
        wait_until(20);
        /* Queued behind the slow callback. */
        vetu_timer_stop(fast);
        active_before = xTimerIsTimerActive((TimerHandle_t)(void *)fast) != pdFALSE;
        note("flush");
        vetu_timer_flush();
        note("flushed");
        active_after = xTimerIsTimerActive((TimerHandle_t)(void *)fast) != pdFALSE;
        wait_until(100);
        vetu_timer_free(fast);
        vetu_timer_free(slow);
        g_done = true;
    });
    fwtest::run_to_done(g_done, 10000);
    EXPECT_EQ(g_events, (Events {"slow begins@10", "flush@20", "slow ends@60", "flushed@60"}));
    EXPECT_EQ(active_before, 1);
    EXPECT_EQ(active_after, 0);
    ASSERT_FALSE(fast_ticks.empty());
    EXPECT_EQ(fast_ticks.front(), 3u);
    for (uint32_t t : fast_ticks) EXPECT_LE(t, 60u);
}

/* ---- misuse ---- */

class KernelTimerMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(KernelTimerMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

const fwtest::MisuseCase kMisuse[] = {
    {"AllocWithoutCallback", [] { vetu_timer_alloc(nullptr, VetuTimerTypeOnce, nullptr); }, "vetu_check failed"},
    {"AllocInHandler", [] { fwtest::in_isr([] { vetu_timer_alloc([](void *) {}, VetuTimerTypeOnce, nullptr); }); },
     "vetu_check failed"},
    {"StartWithThePlaceholderPeriod",
     [] { vetu_timer_start(vetu_timer_alloc([](void *) {}, VetuTimerTypeOnce, nullptr), 0xFFFFFFFF); },
     "vetu_check failed"},
    {"StartMasked",
     [] {
         VetuTimer *t = vetu_timer_alloc([](void *) {}, VetuTimerTypeOnce, nullptr);
         __disable_irq();
         vetu_timer_start(t, 10);
     },
     "vetu_check failed"},
    {"StopNull", [] { vetu_timer_stop(nullptr); }, "vetu_check failed"},
    {"FlushFromATimerCallback",
     [] {
         VetuTimer *t = vetu_timer_alloc([](void *) { vetu_timer_flush(); }, VetuTimerTypeOnce, nullptr);
         vetu_timer_start(t, 5);
     },
     "vetu_check failed"},
    {"KernelTimerWithoutId",
     [] {
         static StaticTimer_t block;
         TimerHandle_t h = xTimerCreateStatic(nullptr, 5, pdFALSE, nullptr, vetu_timer_callback, &block);
         xTimerChangePeriod(h, 5, portMAX_DELAY);
     },
     "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelTimerMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
