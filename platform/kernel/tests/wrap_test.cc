/* The tick count started just before its 32-bit wrap: the count, the
 * overflow count, time-outs, delays and timers that straddle the wrap. */
#include <gtest/gtest.h>

#include "kernel_sim.h"
#include "kernel_test_support.h"

using namespace ktest;

namespace {

// Ticks left before the 32-bit count wraps to 0. The cases below rely on it being small, so that
// their short waits begin before the wrap and end after it.
constexpr uint32_t kBefore = 5;
// Unsigned subtraction wraps, so 0 - 5 gives 4294967291, the first tick value these cases see. The
// cast keeps the result in the tick type.
constexpr TickType_t kFirst = (TickType_t)(0u - kBefore);

// Sets the starting count before the case body runs, because each case calls boot itself and the
// count must already be in place by then.
class Wrap : public testing::Test {
protected:
    void SetUp() override { kernel_sim_set_ticks_before_wrap(kBefore); }
    /* The setting outlives power-ons: later cases of this process start at 0. */
    void TearDown() override { kernel_sim_set_ticks_before_wrap(0); }
};

TEST_F(Wrap, TheCountWrapsAndTheOverflowCountFollows)
{
    boot([] {
        note("before start tick=%u", (unsigned)xTaskGetTickCount());
        spawn("t", 2, [] {
            TimeOut_t to;
            vTaskSetTimeOutState(&to);
            note("tick=%u overflow=%d", (unsigned)to.xTimeOnEntering, (int)to.xOverflowCount);
            // Each check gets its own copy, since xTaskCheckForTimeOut restarts the state it is
            // given when time remains. A shared copy would make the second check measure from the
            // first one instead of from the start.
            TimeOut_t left = to, spent = to;
            vTaskDelay(10);
            TimeOut_t after;
            vTaskSetTimeOutState(&after);
            note("tick=%u overflow=%d", (unsigned)after.xTimeOnEntering, (int)after.xOverflowCount);
            /* 10 ticks went by across the wrap: 20 leave 10, 10 are spent. */
            TickType_t twenty = 20, ten = 10;
            // Elapsed time is 5 - 4294967291 in 32 bits, which is 10. The overflow count has moved
            // on, but 5 is still below the entry tick, so this is not taken for a full lap.
            BaseType_t r20 = xTaskCheckForTimeOut(&left, &twenty);
            BaseType_t r10 = xTaskCheckForTimeOut(&spent, &ten);
            note("20: r=%d left=%u; 10: r=%d left=%u", (int)r20, (unsigned)twenty, (int)r10, (unsigned)ten);
            park();
        });
    });
    run_ms(30);
    EXPECT_TRUE(has("before start tick=4294967291")) << trace_text();
    EXPECT_TRUE(has("tick=4294967291 overflow=0")) << trace_text();
    EXPECT_TRUE(has("tick=5 overflow=1")) << trace_text();
    EXPECT_TRUE(has("20: r=0 left=10; 10: r=1 left=0")) << trace_text();
}

TEST_F(Wrap, BlockingTimeOutsAndDelaysThatStraddleTheWrap)
{
    // Static storage lets the captureless lambdas name these objects and keeps them alive for the
    // tasks, which run after the boot lambda has returned.
    static StaticQueue_t qb;
    static uint8_t storage[4];
    static QueueHandle_t q;
    static StaticEventGroup_t gb;
    static EventGroupHandle_t g;
    boot([] {
        q = xQueueCreateStatic(1, 4, storage, &qb);
        g = xEventGroupCreateStatic(&gb);
        spawn("queue", 3, [] {
            uint32_t v;
            TickType_t from = xTaskGetTickCount();
            // Nothing is ever sent, so the receive blocks for its full 8 ticks, from 4294967291 to
            // 3. The unsigned difference on the next line still yields 8.
            BaseType_t r = xQueueReceive(q, &v, 8);
            note("queue r=%d took=%u", (int)r, (unsigned)(xTaskGetTickCount() - from));
            park();
        });
        spawn("group", 3, [] {
            TickType_t from = xTaskGetTickCount();
            // No task sets bit 0, so the wait ends by time-out after 9 ticks, at tick 4, and
            // returns no bits.
            EventBits_t b = xEventGroupWaitBits(g, 1, pdTRUE, pdFALSE, 9);
            note("group bits=%u took=%u", (unsigned)b, (unsigned)(xTaskGetTickCount() - from));
            park();
        });
        spawn("until", 2, [] {
            TickType_t last = xTaskGetTickCount();
            for (int i = 0; i < 4; i++) {
                // The call advances last by 3 each round, so the wake times follow from the first
                // tick and not from when the task ran: 4294967294, then 1, 4 and 7. The second
                // round crosses the wrap.
                xTaskDelayUntil(&last, 3);
                note("until at %u", (unsigned)xTaskGetTickCount());
            }
            park();
        });
    });
    run_ms(40);
    EXPECT_TRUE(has("queue r=0 took=8")) << trace_text();
    EXPECT_TRUE(has("group bits=0 took=9")) << trace_text();
    for (unsigned t : {(unsigned)(kFirst + 3), 1u, 4u, 7u})
        EXPECT_TRUE(has("until at " + std::to_string(t))) << t << "\n" << trace_text();
}

TEST_F(Wrap, TimersStartedBeforeTheWrapFireAfterIt)
{
    static StaticTimer_t once_block, every_block;
    static TimerHandle_t once, every;
    boot([] {
        // One-shot: started at 4294967292, its expiry 7 ticks later wraps to 3.
        once = xTimerCreateStatic(
            "once", 7, pdFALSE, nullptr, [](TimerHandle_t) { note("once at %u", (unsigned)xTaskGetTickCount()); },
            &once_block);
        // Auto-reload: the first expiry, 4294967292 + 4, lands exactly on the wrap at 0, and the
        // reloads follow at 4, 8 and 12.
        every = xTimerCreateStatic(
            "every", 4, pdTRUE, nullptr, [](TimerHandle_t) { note("every at %u", (unsigned)xTaskGetTickCount()); },
            &every_block);
        spawn("t", 2, [] {
            vTaskDelay(1);
            xTimerStart(once, 0);
            xTimerStart(every, 0);
            park();
        });
    });
    run_ms(20);
    /* Started at the first tick plus one: 4294967292. */
    EXPECT_TRUE(has("once at 3")) << trace_text();
    for (unsigned t : {0u, 4u, 8u, 12u}) EXPECT_TRUE(has("every at " + std::to_string(t))) << t << "\n" << trace_text();
}

} // namespace
