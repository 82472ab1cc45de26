/* Software timers and the timer-service task on the virtual core. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

namespace {

// Storage for timers, indexed by the slot given to make(). A slot may be reused only when its
// previous timer is no longer known to the kernel, either after a new boot or after a processed
// delete.
StaticTimer_t blocks[6];

/* The trace without its cycle stamps. */
std::vector<std::string> events()
{
    std::vector<std::string> out;
    // Cuts up to and including the first space. A line without a space is kept whole, because npos
    // + 1 wraps to 0.
    for (auto &l : trace()) out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

/* A callback that records which timer fired at which tick. */
void fired(TimerHandle_t t) { note("%s@%u", pcTimerGetName(t), (unsigned)tick()); }

// Only creates the timer; it stays dormant until a start, reset or period change. The id is null,
// and the default callback notes name and tick.
TimerHandle_t make(int slot, const char *name, TickType_t period, bool auto_reload, TimerCallbackFunction_t cb = fired)
{
    return xTimerCreateStatic(name, period, auto_reload ? pdTRUE : pdFALSE, nullptr, cb, &blocks[slot]);
}

/* Waits until every command queued so far has been processed. */
void flush()
{
    // The timer queue is first in, first out, so the pended call runs after everything queued
    // earlier. It then notifies the caller, which sleeps until that happens. Calling this on the
    // timer task would wait for itself, and a caller that already has a notification pending would
    // return early.
    TaskHandle_t self = xTaskGetCurrentTaskHandle();
    xTimerPendFunctionCall([](void *task, uint32_t) { xTaskNotifyGive((TaskHandle_t)task); }, self, 0, portMAX_DELAY);
    ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
}

void delay_until_tick(TickType_t t)
{
    // A tick that is already here or past returns at once. The plain comparison does not allow for
    // a wrap of the tick count, which these short runs do not reach.
    TickType_t now = xTaskGetTickCount();
    if (t > now) vTaskDelay(t - now);
}

} // namespace

TEST(Timer, FiresOnTheExactTicks)
{
    struct Case {
        const char *name;
        TickType_t period;
        bool auto_reload;
        // The expiry is start plus period: 3 + 7 gives 10, then 17 and 24, with 31 next. A start
        // before the scheduler counts from tick 0.
        int start; /* tick the timer is started at; -1: before the scheduler */
        std::vector<std::string> fires;
        bool active_after;
        // A one-shot keeps the expiry it fired at, while an auto-reload timer already shows the
        // next one.
        TickType_t expiry_after;
    };
    const Case cases[] = {
        {"one-shot", 5, false, 0, {"t@5"}, false, 5},
        {"one-shot of one tick", 1, false, 3, {"t@4"}, false, 4},
        {"auto-reload", 7, true, 3, {"t@10", "t@17", "t@24"}, true, 31},
        {"started before the scheduler", 4, true, -1, {"t@4", "t@8", "t@12", "t@16", "t@20", "t@24", "t@28"}, true, 32},
        /* The longest period is a placeholder: the expiry wraps round to
         * the tick before the start and nothing fires for a long while. */
        {"placeholder period", 0xFFFFFFFFu, true, 3, {}, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lambdas have no captures, so the current case and the results pass through statics.
        // They are set again for each case because statics keep the last case's values.
        static const Case *cur;
        static BaseType_t active;
        static TickType_t expiry;
        cur = &c;
        // Neither pdTRUE nor pdFALSE, so the check fails if the starter task never gets to read
        // the state.
        active = -1;
        expiry = 0;
        boot([] {
            static TimerHandle_t t;
            t = make(0, "t", cur->period, cur->auto_reload);
            if (cur->start < 0) xTimerStart(t, 0);
            spawn("starter", 5, [] {
                if (cur->start >= 0) {
                    delay_until_tick((TickType_t)cur->start);
                    xTimerStart(t, 0);
                }
                // Tick 29 is after the last expected callback, at 28, and before the next expiries
                // at 31 and 32.
                delay_until_tick(29);
                active = xTimerIsTimerActive(t);
                expiry = xTimerGetExpiryTime(t);
                park();
            });
        });
        run_ms(30);
        EXPECT_EQ(events(), c.fires);
        EXPECT_EQ(active, c.active_after ? pdTRUE : pdFALSE);
        EXPECT_EQ(expiry, c.expiry_after);
    }
}

TEST(Timer, TimersDueOnTheSameTickRunInTheOrderTheyWereStarted)
{
    boot([] {
        static TimerHandle_t c, a, b, l;
        c = make(0, "C", 3, false);
        a = make(1, "A", 3, false);
        b = make(2, "B", 3, false);
        l = make(3, "L", 2, false);
        spawn("starter", 5, [] {
            xTimerStart(c, 0);
            xTimerStart(a, 0);
            xTimerStart(b, 0);
            // One tick later with a period one tick shorter: 1 + 2 gives the same expiry as 0 + 3.
            // L must then line up behind the three already waiting.
            vTaskDelay(1);
            xTimerStart(l, 0); /* due at 3 too, started last */
            park();
        });
    });
    run_ms(10);
    EXPECT_EQ(events(), (std::vector<std::string> {"C@3", "A@3", "B@3", "L@3"}));
}

/* A start counts from the tick it was issued, however late the timer task
 * gets to it; one already overdue then fires at once. */
TEST(Timer, StartCountsFromTheTickItWasIssued)
{
    boot([] {
        static TimerHandle_t a, b, c;
        a = make(0, "A", 4, false);
        b = make(1, "B", 2, true);
        c = make(2, "C", 4, false);
        // Priority 31 is above the timer task, so the commands pile up unprocessed while this task
        // spins.
        spawn("high", 31, [] {
            vTaskDelay(2);
            xTimerStart(a, 0);
            xTimerStart(b, 0);
            /* The caller names the tick the start counts from. */
            xTimerGenericCommand(c, tmrCOMMAND_START, xTaskGetTickCount() - 1, nullptr, 0);
            // Spins instead of sleeping, since a sleep would let the timer task in before tick 5.
            while (tick() < 5) { }
            note("processed from 5");
            park();
        });
    });
    run_ms(9);
    // A is due at 2 + 4 = 6 and is still in time. B was due at 4, so it fires at once on 5 and
    // keeps its phase with 6 and 8. C counts from tick 1 and is due at 5, when its command is
    // processed. On tick 6 A comes first because it was listed before B's reload.
    EXPECT_EQ(events(), (std::vector<std::string> {"processed from 5", "B@5", "C@5", "A@6", "B@6", "B@8"}));
}

TEST(Timer, ChangePeriodStartsADormantTimerAndRestartsARunningOne)
{
    static TickType_t period_b;
    period_b = 0;
    boot([] {
        static TimerHandle_t a, b;
        a = make(0, "A", 100, false);
        b = make(1, "B", 10, true);
        xTimerStart(b, 0);
        spawn("changer", 5, [] {
            delay_until_tick(10);
            xTimerChangePeriod(a, 5, 0); /* dormant: starts, due at 15 */
            delay_until_tick(23);
            xTimerChangePeriod(b, 4, 0); /* running: counts from now, not from 20 */
            // Already reads 4: the timer task is more urgent than this task and has processed the
            // command before the call returns here.
            period_b = xTimerGetPeriod(b);
            park();
        });
    });
    run_ms(33);
    EXPECT_EQ(events(), (std::vector<std::string> {"B@10", "A@15", "B@20", "B@27", "B@31"}));
    EXPECT_EQ(period_b, 4u);
}

TEST(Timer, StopPreventsTheCallbackAndResetPushesTheExpiryBack)
{
    static TimerHandle_t s, r;
    static BaseType_t stopped_active, woken;
    // A value that is neither pdTRUE nor pdFALSE marks a result that was never written.
    stopped_active = -1;
    woken = -1;
    boot([] {
        s = make(0, "S", 5, true);
        r = make(1, "R", 10, false);
        xTimerStart(s, 0);
        xTimerStart(r, 0);
        // Sent at tick 7, between S's expiries at 5 and 10, so the callback at 10 must not happen.
        set_irq(0, 10, [] {
            BaseType_t w = pdFALSE;
            xTimerStopFromISR(s, &w);
            // Expected pdTRUE: the command wakes the timer task, which is more urgent than the
            // interrupted driver.
            woken = w;
            // Switches to the timer task on leaving the interrupt, so the stop has been carried
            // out when the driver reads the active state on its next statement.
            portYIELD_FROM_ISR(w);
        });
        spawn("driver", 5, [] {
            delay_until_tick(6);
            xTimerReset(r, 0); /* due at 16 instead of 10 */
            delay_until_tick(7);
            NVIC_SetPendingIRQ((IRQn_Type)0);
            stopped_active = xTimerIsTimerActive(s);
            delay_until_tick(20);
            // Counts from the new start, so S fires at 25 and not at a multiple of its old phase.
            xTimerStart(s, 0); /* a stopped timer starts again */
            park();
        });
    });
    run_ms(28);
    EXPECT_EQ(events(), (std::vector<std::string> {"S@5", "R@16", "S@25"}));
    EXPECT_EQ(stopped_active, pdFALSE);
    EXPECT_EQ(woken, pdTRUE);
}

/* Everything queued is processed in the order it was queued: timer
 * commands, calls pended by tasks and by interrupts, and calls pended by a
 * pended call (which go to the back). */
TEST(Timer, CommandsAndPendedCallsRunStrictlyInOrder)
{
    static TimerHandle_t t;
    // Static so that the function can pend itself again by name without a capture.
    static PendedFunction_t probe;
    probe = [](void *name, uint32_t) {
        // Reads the timer's state at the moment the call runs. Each note thereby shows which of
        // the start, stop and period commands have been processed up to that point.
        note("%s active=%d period=%u", (const char *)name, (int)xTimerIsTimerActive(t), (unsigned)xTimerGetPeriod(t));
        // Runs on the timer task, so the new call joins the queue behind p4, which was queued long
        // before.
        if (strcmp((const char *)name, "p1") == 0) xTimerPendFunctionCall(probe, (void *)"p1-child", 0, 0);
    };
    boot([] {
        t = make(0, "T", 100, false);
        set_irq(0, 10, [] {
            xTimerPendFunctionCallFromISR(probe, (void *)"isr", 0, nullptr);
            xTimerStopFromISR(t, nullptr);
        });
        /* Above the timer task: nothing is processed until it blocks. */
        spawn("high", 31, [] {
            xTimerPendFunctionCall(probe, (void *)"p1", 0, 0);
            xTimerStart(t, 0);
            xTimerPendFunctionCall(probe, (void *)"p2", 0, 0);
            // The interrupt is taken here, so its pended call and its stop land between p2 and p3.
            // That is why isr still sees the timer active and p3 does not.
            NVIC_SetPendingIRQ((IRQn_Type)0);
            xTimerPendFunctionCall(probe, (void *)"p3", 0, 0);
            // Restarts the stopped timer as well as changing its period. Everything happens in
            // tick 0, so T fires at 3.
            xTimerChangePeriod(t, 3, 0);
            xTimerPendFunctionCall(probe, (void *)"p4", 0, 0);
            note("high done");
            park();
        });
    });
    run_ms(10);
    EXPECT_EQ(events(),
              (std::vector<std::string> {
                  "high done",
                  "p1 active=0 period=100",
                  "p2 active=1 period=100",
                  "isr active=1 period=100",
                  "p3 active=0 period=100",
                  "p4 active=1 period=3",
                  "p1-child active=1 period=3",
                  "T@3",
              }));
}

TEST(Timer, FullQueueFailsFromInterruptsAndMakesTasksWaitUpToTheirTicks)
{
    static TimerHandle_t busy, other;
    boot([] {
        /* Keeps the timer task inside a callback from tick 1 to tick 20. */
        busy = make(0, "busy", 1, false, [](TimerHandle_t) {
            while (tick() < 20) { }
            note("busy ends");
        });
        other = make(1, "other", 1, false);
        xTimerStart(busy, 0);
        set_irq(0, 10, [] {
            BaseType_t w = pdFALSE;
            // An interrupt cannot wait, so both calls must fail at once on the full queue and
            // leave w at pdFALSE.
            BaseType_t r1 =
                xTimerPendFunctionCallFromISR([](void *, uint32_t) { note("isr call ran"); }, nullptr, 0, &w);
            BaseType_t r2 = xTimerStartFromISR(other, &w);
            note("isr r1=%d r2=%d woken=%d", (int)r1, (int)r2, (int)w);
        });
        spawn("high", 31, [] {
            // By tick 2 the timer task is inside the busy callback, so nothing leaves the queue
            // while it is being filled.
            vTaskDelay(2);
            PendedFunction_t fill = [](void *, uint32_t i) { note("fill %u", (unsigned)i); };
            int queued = 0;
            for (uint32_t i = 0; i < configTIMER_QUEUE_LENGTH; i++)
                queued += xTimerPendFunctionCall(fill, nullptr, i, 0) == pdPASS;
            note("queued %d", queued);
            note("eleventh r=%d", (int)xTimerPendFunctionCall(fill, nullptr, 99, 0));
            NVIC_SetPendingIRQ((IRQn_Type)0);
            TickType_t t0 = xTaskGetTickCount();
            // Waits from tick 2 to tick 6 and gives up, as the callback runs until tick 20. The
            // start is dropped, so "other" must not appear in the trace.
            BaseType_t r = xTimerStart(other, 4);
            note("timed r=%d waited=%u", (int)r, (unsigned)(xTaskGetTickCount() - t0));
            // Waits until the timer task takes fill 0 off the queue at tick 20. This task is more
            // urgent and resumes before fill 0 has run, so its note comes ahead of all the fills.
            r = xTimerPendFunctionCall([](void *, uint32_t) { note("late ran"); }, nullptr, 0, portMAX_DELAY);
            note("late queued r=%d tick=%u", (int)r, (unsigned)xTaskGetTickCount());
            park();
        });
    });
    run_ms(30);
    std::vector<std::string> want = {"queued 10", "eleventh r=0", "isr r1=0 r2=0 woken=0", "timed r=0 waited=4",
                                     "busy ends",
                                     /* the first command taken makes room */
                                     "late queued r=1 tick=20"};
    for (int i = 0; i < 10; i++) want.push_back("fill " + std::to_string(i));
    want.push_back("late ran");
    EXPECT_EQ(events(), want);
}

/* Where a wait for room could never end, a task-form command fails at once
 * instead: with the scheduler suspended (nothing can drain the queue), and
 * on the timer task itself (it is the one that drains it). */
TEST(Timer, CommandsDoNotWaitWhereNoRoomCouldEverBeMade)
{
    // Static so that both the task and the call it pends can reach it.
    static PendedFunction_t fill;
    fill = [](void *, uint32_t i) { note("fill %u", (unsigned)i); };
    boot([] {
        spawn("t", 5, [] {
            // The timer task is ready from the first command on, but cannot run until the
            // scheduler is resumed.
            vTaskSuspendAll();
            int queued = 0;
            for (uint32_t i = 0; i < configTIMER_QUEUE_LENGTH; i++)
                queued += xTimerPendFunctionCall(fill, nullptr, i, 0) == pdPASS;
            // Asks for 100 ticks on a full queue and must still return at once. Its argument 99
            // marks it: a "fill 99" in the trace would mean the call had been queued after all.
            BaseType_t r = xTimerPendFunctionCall(fill, nullptr, 99, 100);
            note("suspended: queued %d, r=%d tick=%u", queued, (int)r, (unsigned)xTaskGetTickCount());
            // The timer task runs now and empties the queue, so fills 0 to 9 come before the next
            // call.
            xTaskResumeAll();
            xTimerPendFunctionCall(
                [](void *, uint32_t) {
                    int queued = 0;
                    // This call has already been taken off the queue, so all ten places are free
                    // again. The arguments 10 to 19 keep this batch apart from the first.
                    for (uint32_t i = 0; i < configTIMER_QUEUE_LENGTH; i++)
                        queued += xTimerPendFunctionCall(fill, nullptr, 10 + i, portMAX_DELAY) == pdPASS;
                    // An endless wait here would block the only task that can make room.
                    BaseType_t r = xTimerPendFunctionCall(fill, nullptr, 99, portMAX_DELAY);
                    note("timer task: queued %d, r=%d", queued, (int)r);
                },
                nullptr, 0, portMAX_DELAY);
            park();
        });
    });
    run_ms(5);
    std::vector<std::string> want = {"suspended: queued 10, r=0 tick=0"};
    for (int i = 0; i < 10; i++) want.push_back("fill " + std::to_string(i));
    want.push_back("timer task: queued 10, r=0");
    for (int i = 10; i < 20; i++) want.push_back("fill " + std::to_string(i));
    EXPECT_EQ(events(), want);
}

TEST(Timer, AutoReloadCatchesUpOnePeriodAtATimeAfterTheTimerTaskWasHeldUp)
{
    boot([] {
        xTimerStart(make(0, "P", 2, true), 0);
        // Started after P with its single expiry at 5, which falls between P's missed expiries at
        // 4 and 6.
        xTimerStart(make(1, "O", 5, false), 0);
        /* Busy above the timer task from tick 3 to 11: P misses 4, 6, 8 and
         * 10, O misses 5. */
        spawn("hog", 31, [] {
            vTaskDelay(3);
            uint32_t start = DWT->CYCCNT;
            // Timed by cycles: 8 ms is 1440000 cycles, which takes the hog from tick 3 to tick 11.
            while (DWT->CYCCNT - start < 180000u * 8) { }
            note("hog done tick=%u", (unsigned)tick());
            park();
        });
    });
    run_ms(15);
    /* Late callbacks run in the order they fell due, and P keeps its
     * phase: the next ones are on 12 and 14, not 13 and 15. */
    EXPECT_EQ(
        events(),
        (std::vector<std::string> {"P@2", "hog done tick=11", "P@11", "O@11", "P@11", "P@11", "P@11", "P@12", "P@14"}));
}

TEST(Timer, FromIsrCallReportsTheWokenTimerTask)
{
    struct Case {
        const char *name;
        // One case on each side of the timer task's priority of 30. Woken must be 1 only when the
        // timer task is more urgent than the interrupted one.
        UBaseType_t interrupted_priority;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"below the timer task", 1, {"raise", "isr r=1 woken=1", "pended", "goes on"}},
        {"above the timer task", 31, {"raise", "isr r=1 woken=0", "goes on", "pended"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        static UBaseType_t prio;
        prio = c.interrupted_priority;
        boot([] {
            set_irq(0, 10, [] {
                BaseType_t w = pdFALSE;
                // The call succeeds in both cases; the woken flag says only whether a switch is
                // due, not whether the call was queued.
                BaseType_t r = xTimerPendFunctionCallFromISR([](void *, uint32_t) { note("pended"); }, nullptr, 0, &w);
                note("isr r=%d woken=%d", (int)r, (int)w);
                portYIELD_FROM_ISR(w);
            });
            spawn("worker", prio, [] {
                // Gives the timer task time to reach its wait on the empty queue before the
                // interrupt.
                vTaskDelay(2);
                note("raise");
                NVIC_SetPendingIRQ((IRQn_Type)0);
                // At priority 1 the pended call has run before this note. At 31 it has to wait
                // until this task parks.
                note("goes on");
                park();
            });
        });
        run_ms(5);
        EXPECT_EQ(events(), c.order);
    }
}

TEST(Timer, CallbackCountsInItsIdAndStopsItself)
{
    static bool names_ok, daemon_ok;
    names_ok = daemon_ok = false;
    boot([] {
        static TimerHandle_t counter, anon;
        counter = xTimerCreateStatic(
            "counter", 3, pdTRUE, (void *)0,
            [](TimerHandle_t t) {
                // The id serves as a counter kept in the timer itself: it starts at 0 and reads 1,
                // 2, 3 and 4 at ticks 3, 6, 9 and 12.
                uintptr_t n = (uintptr_t)pvTimerGetTimerID(t) + 1;
                vTimerSetTimerID(t, (void *)n);
                note("n=%u@%u", (unsigned)n, (unsigned)tick());
                // Only queues the stop, with no wait because this is the timer task. The command
                // is processed after the callback returns, well before the next expiry at 15.
                if (n == 4) xTimerStop(t, 0);
            },
            &blocks[0]);
        // Left dormant on purpose to check that a null name, the id and the period read back
        // unchanged and that creating a timer does not start it.
        anon = xTimerCreateStatic(nullptr, 9, pdFALSE, (void *)0x1234, fired, &blocks[1]);
        xTimerStart(counter, 0);
        spawn("checker", 5, [] {
            names_ok = strcmp(pcTimerGetName(counter), "counter") == 0 && pcTimerGetName(anon) == nullptr &&
                pvTimerGetTimerID(anon) == (void *)0x1234 && xTimerGetPeriod(anon) == 9 &&
                xTimerIsTimerActive(anon) == pdFALSE;
            TaskHandle_t d = xTimerGetTimerDaemonTaskHandle();
            // Tests in this file that hold the timer task up rely on this priority: their tasks
            // run at 31.
            daemon_ok = strcmp(pcTaskGetName(d), "TimersSrv") == 0 && uxTaskPriorityGet(d) == 30;
            // Past tick 15, where a fifth callback would have shown up if the stop had failed.
            delay_until_tick(18);
            note("id=%u active=%d", (unsigned)(uintptr_t)pvTimerGetTimerID(counter), (int)xTimerIsTimerActive(counter));
            park();
        });
    });
    run_ms(20);
    EXPECT_EQ(events(), (std::vector<std::string> {"n=1@3", "n=2@6", "n=3@9", "n=4@12", "id=4 active=0"}));
    EXPECT_TRUE(names_ok);
    EXPECT_TRUE(daemon_ok);
}

TEST(Timer, DeletedTimerNeverFiresAndItsBlockCanBeReused)
{
    boot([] {
        static TimerHandle_t d;
        d = make(0, "D", 2, true);
        xTimerStart(d, 0);
        spawn("owner", 5, [] {
            delay_until_tick(5);
            xTimerDelete(d, 0);
            // The delete is only a queued command. The block may be reused once the timer task has
            // processed it, and this wait holds whatever the priorities of the two tasks are.
            flush();
            TimerHandle_t n = make(0, "N", 3, false);
            // 5 + 3 gives the callback at 8. D, next due at 6, must stay silent.
            xTimerStart(n, 0);
            park();
        });
    });
    run_ms(12);
    EXPECT_EQ(events(), (std::vector<std::string> {"D@2", "D@4", "N@8"}));
}

/* The timer task sleeps until the next expiry: with only a slow timer and
 * a placeholder-period one running, the core hardly ever switches. */
TEST(Timer, TimerTaskSleepsUntilTheNextExpiry)
{
    boot([] {
        xTimerStart(make(0, "slow", 500, true), 0);
        // Started from tick 0, it is due at tick 4294967295, far beyond this run.
        xTimerStart(make(1, "never", 0xFFFFFFFFu, true), 0);
    });
    // Read after boot(), so only the switches made during the run are counted.
    uint64_t before = vchip::context_switches();
    run_ms(1900);
    EXPECT_EQ(events(), (std::vector<std::string> {"slow@500", "slow@1000", "slow@1500"}));
    // Three expiries need only a few switches. A timer task that woke on every tick would cause at
    // least 1900.
    EXPECT_LT(vchip::context_switches() - before, 20u);
}

TEST(TimerDeathTest, MisuseIsAKernelAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char *name;
        // Runs inside a task, because flush() in the last of the rows needs a caller that can
        // block.
        void (*in_task)();
    };
    const Row rows[] = {
        {"null handle", [] { xTimerStart(nullptr, 0); }},
        {"zero period", [] { make(0, "z", 0, false); }},
        {"change to a zero period", [] { xTimerChangePeriod(make(0, "z", 5, false), 0, 0); }},
        {"null pended function", [] { xTimerPendFunctionCall(nullptr, nullptr, 0, 0); }},
        {"use after delete",
         [] {
             TimerHandle_t t = make(0, "z", 5, false);
             xTimerDelete(t, 0);
             // Makes sure the delete has been processed, so the start below meets a deleted timer
             // and not one merely waiting to be deleted.
             flush();
             xTimerStart(t, 0);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(
            {
                boot([&row] {
                    // The reference stays valid: row lives in the loop, and the whole run happens
                    // inside the death-test statement. The misuse must assert before the task gets
                    // to park().
                    spawn("t", 3, [&row] {
                        row.in_task();
                        park();
                    });
                });
                run_ms(10);
            },
            "FreeRTOS Assert at .*timers\\.cc");
    }
}
