/* Event groups: waiting for any or all bits, clear on exit, the values the
 * calls return, several waiters, time-outs, deletion and the deferred
 * interrupt-side set and clear. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

namespace {

StaticEventGroup_t g_block;
EventGroupHandle_t g_group;

} // namespace

/* One waiter, a setter that sets two values five ticks apart: when the
 * waiter returns, with what, what each set returns and what is left. */
struct WaitCase {
    const char *name;
    EventBits_t initial;
    EventBits_t wait;
    bool all;
    bool clear;
    TickType_t ticks;
    EventBits_t set1, set2; /* set at ticks 5 and 10 */
    TickType_t expect_tick;
    EventBits_t expect_value;
    EventBits_t expect_set1, expect_set2; /* what the sets return */
    EventBits_t expect_left;              /* the bits at tick 30 */
};

void PrintTo(const WaitCase &c, std::ostream *os) { *os << c.name; }

class WaitBits : public ::testing::TestWithParam<WaitCase> { };

TEST_P(WaitBits, ReturnsWhenTheConditionHoldsWithTheBitsBeforeTheClear)
{
    static WaitCase c;
    c = GetParam();
    boot([] {
        g_group = xEventGroupCreateStatic(&g_block);
        xEventGroupSetBits(g_group, c.initial);
        spawn("waiter", 5, [] {
            EventBits_t v = xEventGroupWaitBits(g_group, c.wait, c.clear, c.all, c.ticks);
            note("waiter tick=%u value=0x%x", (unsigned)xTaskGetTickCount(), (unsigned)v);
            park();
        });
        spawn("setter", 3, [] {
            vTaskDelay(5);
            EventBits_t r1 = xEventGroupSetBits(g_group, c.set1);
            vTaskDelay(5);
            EventBits_t r2 = xEventGroupSetBits(g_group, c.set2);
            vTaskDelay(20);
            note("sets 0x%x 0x%x left=0x%x", (unsigned)r1, (unsigned)r2, (unsigned)xEventGroupGetBits(g_group));
            park();
        });
    });
    run_ms(40);
    char want[96];
    snprintf(want, sizeof want, "waiter tick=%u value=0x%x", (unsigned)c.expect_tick, (unsigned)c.expect_value);
    EXPECT_TRUE(has(want)) << c.name << "\n" << trace_text();
    snprintf(want, sizeof want, "sets 0x%x 0x%x left=0x%x", (unsigned)c.expect_set1, (unsigned)c.expect_set2,
             (unsigned)c.expect_left);
    EXPECT_TRUE(has(want)) << c.name << "\n" << trace_text();
}

INSTANTIATE_TEST_SUITE_P(
    EventGroup, WaitBits,
    ::testing::Values(
        /* name, initial, wait, all, clear, ticks, set1, set2, tick, value, r1, r2, left */
        WaitCase {"any already set, cleared", 0x5, 0x3, false, true, 20, 0, 0, 0, 0x5, 0x4, 0x4, 0x4},
        WaitCase {"any already set, kept", 0x5, 0x3, false, false, 20, 0, 0, 0, 0x5, 0x5, 0x5, 0x5},
        WaitCase {"all already set, cleared", 0x7, 0x3, true, true, 20, 0, 0, 0, 0x7, 0x4, 0x4, 0x4},
        /* Only the waited-for bits are cleared; the set returns what is left. */
        WaitCase {"any on the first set", 0, 0x6, false, true, 20, 0xC, 0x1, 5, 0xC, 0x8, 0x9, 0x9},
        WaitCase {"all needs both sets, cleared", 0, 0x3, true, true, 20, 0x1, 0x2, 10, 0x3, 0x1, 0x0, 0x0},
        WaitCase {"all needs both sets, kept", 0, 0x3, true, false, 20, 0x1, 0x2, 10, 0x3, 0x1, 0x3, 0x3},
        WaitCase {"all with one bit there already", 0x2, 0x3, true, true, 20, 0x1, 0x4, 5, 0x3, 0x0, 0x4, 0x4},
        /* A time-out returns the bits as they are, and clears nothing. */
        WaitCase {"all times out", 0, 0x3, true, true, 20, 0x1, 0x4, 20, 0x5, 0x1, 0x5, 0x5},
        WaitCase {"any times out", 0x8, 0x3, false, true, 7, 0x4, 0x1, 7, 0xC, 0xC, 0xD, 0xD},
        /* No time: back at once, and no clear for a condition that fails. */
        WaitCase {"no time", 0x9, 0x3, true, true, 0, 0x4, 0, 0, 0x9, 0xD, 0xD, 0xD},
        WaitCase {"top usable bit", 0, 0x800000, false, true, 20, 0x800001, 0, 5, 0x800001, 0x1, 0x1, 0x1}),
    [](const ::testing::TestParamInfo<WaitCase> &i) {
        std::string s = i.param.name;
        for (auto &ch : s)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

/* One set wakes every waiter whose condition it meets; a waiter's clear
 * must not hide the bits from the waiters judged after it. */
TEST(EventGroup, OneSetWakesSeveralWaitersAndAppliesTheirClearsAfterwards)
{
    boot([] {
        g_group = xEventGroupCreateStatic(&g_block);
        /* Most urgent first: the wait list is judged in this order. */
        spawn("A", 8, [] {
            EventBits_t v = xEventGroupWaitBits(g_group, 0x1, pdTRUE, pdFALSE, 50);
            note("A value=0x%x tick=%u", (unsigned)v, (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("B", 7, [] {
            EventBits_t v = xEventGroupWaitBits(g_group, 0x3, pdFALSE, pdTRUE, 50);
            note("B value=0x%x tick=%u", (unsigned)v, (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("C", 6, [] {
            EventBits_t v = xEventGroupWaitBits(g_group, 0x2, pdTRUE, pdFALSE, 50);
            note("C value=0x%x tick=%u", (unsigned)v, (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("D", 5, [] { /* not met by the set: times out */
                           EventBits_t v = xEventGroupWaitBits(g_group, 0x10, pdTRUE, pdFALSE, 20);
                           note("D value=0x%x tick=%u", (unsigned)v, (unsigned)xTaskGetTickCount());
                           park();
        });
        spawn("setter", 2, [] {
            vTaskDelay(4);
            EventBits_t r = xEventGroupSetBits(g_group, 0x7);
            note("set returned 0x%x", (unsigned)r);
            park();
        });
    });
    run_ms(60);
    ASSERT_EQ(trace().size(), 5u) << trace_text();
    /* All three see the bits as set; A and C cleared 0x1 and 0x2. */
    EXPECT_NE(trace()[0].find("A value=0x7 tick=4"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[1].find("B value=0x7 tick=4"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[2].find("C value=0x7 tick=4"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[3].find("set returned 0x4"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[4].find("D value=0x4 tick=20"), std::string::npos) << trace_text();
}

TEST(EventGroup, ClearReturnsTheBitsBeforeAndGetReadsWithoutChanging)
{
    static EventBits_t before, after, got, isr_got;
    boot([] {
        g_group = xEventGroupCreateStatic(&g_block);
        spawn("t", 3, [] {
            xEventGroupSetBits(g_group, 0xF0F);
            before = xEventGroupClearBits(g_group, 0x00F);
            after = xEventGroupGetBits(g_group);
            NVIC_SetPendingIRQ((IRQn_Type)0);
            got = xEventGroupGetBits(g_group);
            park();
        });
        set_irq(0, 10, [] { isr_got = xEventGroupGetBitsFromISR(g_group); });
    });
    run_ms(2);
    EXPECT_EQ(before, 0xF0Fu);
    EXPECT_EQ(after, 0xF00u);
    EXPECT_EQ(isr_got, 0xF00u);
    EXPECT_EQ(got, 0xF00u);
}

/* The tick that ends the wait also lets a more urgent task set the bits
 * before the waiter runs again: the waiter reports a time-out's value, the
 * current bits, and still applies its clear since its condition holds. */
TEST(EventGroup, TimeOutOnTheExactTickReturnsTheCurrentBits)
{
    boot([] {
        g_group = xEventGroupCreateStatic(&g_block);
        spawn("waiter", 4, [] {
            vTaskDelay(7);
            TickType_t t0 = xTaskGetTickCount();
            EventBits_t v = xEventGroupWaitBits(g_group, 0x10, pdTRUE, pdFALSE, 25);
            note("waiter value=0x%x waited=%u left=0x%x", (unsigned)v, (unsigned)(xTaskGetTickCount() - t0),
                 (unsigned)xEventGroupGetBits(g_group));
            park();
        });
        spawn("setter", 6, [] {
            vTaskDelay(10);
            xEventGroupSetBits(g_group, 0x3); /* not what the waiter wants */
            vTaskDelay(22);                   /* to tick 32, the waiter's time-out */
            EventBits_t r = xEventGroupSetBits(g_group, 0x10);
            note("late set returned 0x%x", (unsigned)r);
            park();
        });
    });
    run_ms(50);
    /* Not woken by the late set: it had timed out on that tick already. */
    EXPECT_TRUE(has("late set returned 0x13")) << trace_text();
    EXPECT_TRUE(has("waiter value=0x13 waited=25 left=0x3")) << trace_text();
    EXPECT_LT(at("late set"), at("waiter value"));
}

TEST(EventGroup, DeleteWakesWaitersWithTheCurrentBitsAndFreesTheBlock)
{
    static EventGroupHandle_t on_stack;
    boot([] {
        spawn("owner", 6, [] {
            StaticEventGroup_t block; /* on this task's stack */
            on_stack = xEventGroupCreateStatic(&block);
            xEventGroupSetBits(on_stack, 0x40);
            for (const char *name : {"W1", "W2"}) {
                spawn(name, 3, [name] {
                    EventBits_t v = xEventGroupWaitBits(on_stack, 0x3, pdTRUE, pdTRUE, portMAX_DELAY);
                    note("%s value=0x%x tick=%u", name, (unsigned)v, (unsigned)xTaskGetTickCount());
                    park();
                });
            }
            vTaskDelay(5); /* both block meanwhile */
            vEventGroupDelete(on_stack);
            /* Reused before the less urgent waiters run: they must not look
             * at the group again. */
            memset(&block, 0xA5, sizeof block);
            note("owner deleted");
            park();
        });
    });
    run_ms(20);
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_EQ(at("owner deleted"), 0) << trace_text();
    EXPECT_TRUE(has("W1 value=0x40 tick=5")) << trace_text();
    EXPECT_TRUE(has("W2 value=0x40 tick=5")) << trace_text();
}

/* An interrupt's set and clear run later, in order, on the timer-service
 * task: the interrupt still sees the old bits after its calls, and a call
 * pended after each shows the change has happened on TimersSrv, before the
 * woken waiter and the interrupted task run on. */
TEST(EventGroup, InterruptSetAndClearAreDeferredToTheTimerTask)
{
    boot([] {
        g_group = xEventGroupCreateStatic(&g_block);
        spawn("waiter", 6, [] {
            EventBits_t v = xEventGroupWaitBits(g_group, 0x5, pdFALSE, pdTRUE, portMAX_DELAY);
            note("waiter value=0x%x", (unsigned)v);
            park();
        });
        spawn("worker", 2, [] {
            xEventGroupSetBits(g_group, 0x100);
            vTaskDelay(3);
            note("worker raises");
            NVIC_SetPendingIRQ((IRQn_Type)0); /* taken at this store */
            note("worker goes on bits=0x%x", (unsigned)xEventGroupGetBits(g_group));
            park();
        });
        set_irq(0, 10, [] {
            static PendedFunction_t probe = [](void *what, uint32_t) {
                note("%s on %s bits=0x%x", (const char *)what, pcTaskGetName(nullptr),
                     (unsigned)xEventGroupGetBitsFromISR(g_group));
            };
            /* The timer task sleeps on its queue: this pend wakes it. */
            BaseType_t woken = pdFALSE;
            BaseType_t r = xEventGroupSetBitsFromISR(g_group, 0x5, &woken);
            xTimerPendFunctionCallFromISR(probe, (void *)"after set", 0, nullptr);
            BaseType_t rc = xEventGroupClearBitsFromISR(g_group, 0x100);
            xTimerPendFunctionCallFromISR(probe, (void *)"after clear", 0, nullptr);
            note("isr r=%d rc=%d woken=%d bits=0x%x", (int)r, (int)rc, (int)woken,
                 (unsigned)xEventGroupGetBitsFromISR(g_group));
            portYIELD_FROM_ISR(woken);
        });
    });
    run_ms(10);
    std::vector<std::string> want = {"worker raises",
                                     "isr r=1 rc=1 woken=1 bits=0x100", /* nothing yet */
                                     "after set on TimersSrv bits=0x105",
                                     "after clear on TimersSrv bits=0x5",
                                     "waiter value=0x105",
                                     "worker goes on bits=0x5"};
    ASSERT_EQ(trace().size(), want.size()) << trace_text();
    for (size_t i = 0; i < want.size(); i++) EXPECT_NE(trace()[i].find(want[i]), std::string::npos) << trace_text();
}

TEST(EventGroup, InterruptSetAndClearFailWhenTheTimerQueueIsFull)
{
    static int pended;
    static BaseType_t set_r, clear_r, woken;
    static int ran;
    boot([] {
        pended = 0;
        ran = 0;
        g_group = xEventGroupCreateStatic(&g_block);
        spawn("worker", 2, [] {
            xEventGroupSetBits(g_group, 0x2);
            NVIC_SetPendingIRQ((IRQn_Type)0);
            note("worker bits=0x%x", (unsigned)xEventGroupGetBits(g_group));
            park();
        });
        set_irq(0, 10, [] {
            /* The timer task cannot run while we are in here: fill its queue. */
            while (pended < 100 &&
                   xTimerPendFunctionCallFromISR([](void *, uint32_t) { ran++; }, nullptr, 0, nullptr) == pdPASS)
                pended++;
            woken = pdFALSE;
            set_r = xEventGroupSetBitsFromISR(g_group, 0x1, &woken);
            clear_r = xEventGroupClearBitsFromISR(g_group, 0x2);
        });
    });
    run_ms(5);
    EXPECT_EQ(pended, configTIMER_QUEUE_LENGTH);
    EXPECT_EQ(ran, configTIMER_QUEUE_LENGTH); /* the queue itself works */
    EXPECT_EQ(set_r, pdFAIL);
    EXPECT_EQ(clear_r, pdFAIL);
    EXPECT_EQ(woken, pdFALSE);
    EXPECT_TRUE(has("worker bits=0x2")) << trace_text();
}

/* Broken contracts stop the firmware. */
struct DeathCase {
    const char *name;
    void (*fn)();
};

class EventGroupDeathTest : public ::testing::TestWithParam<DeathCase> { };

TEST_P(EventGroupDeathTest, IsAKernelAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static void (*fn)();
    fn = GetParam().fn;
    EXPECT_DEATH(
        {
            boot([] {
                g_group = xEventGroupCreateStatic(&g_block);
                spawn("t", 3, [] { fn(); });
            });
            run_ms(20);
        },
        "FreeRTOS Assert at .*event_groups.cc");
}

INSTANTIATE_TEST_SUITE_P(
    EventGroup, EventGroupDeathTest,
    ::testing::Values(DeathCase {"WaitForNoBits", [] { xEventGroupWaitBits(g_group, 0, pdTRUE, pdFALSE, 5); }},
                      DeathCase {"WaitForControlBits",
                                 [] { xEventGroupWaitBits(g_group, 0x01000001, pdTRUE, pdFALSE, 5); }},
                      DeathCase {"SetControlBits", [] { xEventGroupSetBits(g_group, 0x80000000); }},
                      DeathCase {"ClearControlBits", [] { xEventGroupClearBits(g_group, 0x02000000); }}),
    [](const ::testing::TestParamInfo<DeathCase> &i) { return std::string(i.param.name); });
