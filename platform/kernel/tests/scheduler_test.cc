/* The scheduler on the virtual core: tests that a wrong scheduler fails. */
#include <gtest/gtest.h>

#include <string>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

// The lower task is spawned first, so creation order alone would give the wrong trace; priority 5
// has to win over priority 1. The low task starts within tick 0, so its delay of 1000 must end at
// tick 1000 exactly.
TEST(Scheduler, TasksStartByPriorityAndDelaysEndOnTheirTick)
{
    boot([] {
        spawn("low", 1, [] {
            note("low runs");
            vTaskDelay(1000);
            note("low wakes tick=%u", (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("high", 5, [] {
            note("high runs");
            park();
        });
    });
    // Both tasks are parked by tick 1000, so the run has to end by using up its 2000 ms and not
    // for some other reason.
    EXPECT_EQ(run_ms(2000), vchip::Stop::Deadline);
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_LT(at("high runs"), at("low runs"));
    EXPECT_TRUE(has("low wakes tick=1000"));
}

TEST(Scheduler, TaskWokenFromInterruptRunsBeforeTheInterruptedTaskGoesOn)
{
    // Static, so that the task and interrupt lambdas can use the handle without capturing it.
    static TaskHandle_t waiter;
    boot([] {
        waiter = spawn("waiter", 6, [] {
            uint32_t v = 0;
            // Waits on notification index 1, clearing nothing on entry and all 32 bits on exit.
            // The handler must notify the same index, or this wait never ends.
            xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, &v, portMAX_DELAY);
            note("waiter woke value=%u", (unsigned)v);
            park();
        });
        spawn("worker", 2, [] {
            vTaskDelay(3);
            note("worker raises");
            NVIC_SetPendingIRQ((IRQn_Type)0); /* taken at this store */
            note("worker goes on");
            park();
        });
        set_irq(0, 10, [] {
            BaseType_t woken = pdFALSE;
            // Setting bits 42 in a value of 0 gives 42. The waiter's priority 6 is above the
            // interrupted worker's 2, so woken becomes pdTRUE.
            xTaskNotifyIndexedFromISR(waiter, 1, 42, eSetBits, &woken);
            note("isr woken=%d", (int)woken);
            // Asks for the switch on leaving the handler. Without the request the worker could
            // reach its next note before the waiter does.
            portYIELD_FROM_ISR(woken);
        });
    });
    run_ms(10);
    // An assertion and not an expectation, because the lines below index the trace directly.
    ASSERT_EQ(trace().size(), 4u) << trace_text();
    EXPECT_NE(trace()[0].find("worker raises"), std::string::npos);
    EXPECT_NE(trace()[1].find("isr woken=1"), std::string::npos);
    EXPECT_NE(trace()[2].find("waiter woke value=42"), std::string::npos);
    EXPECT_NE(trace()[3].find("worker goes on"), std::string::npos);
}

// The first wait starts at tick 10 and nobody notifies index 2, so it must end at tick 35: 35 - 10
// = 25, with a result of 0.
TEST(Scheduler, NotifyWaitTimesOutOnTheExactTick)
{
    boot([] {
        spawn("t", 3, [] {
            // Blocking first lines the task up with a tick, so the measured wait starts right
            // after a tick edge.
            vTaskDelay(10);
            TickType_t start = xTaskGetTickCount();
            uint32_t v = 7;
            BaseType_t r = xTaskNotifyWaitIndexed(2, 0, 0, &v, 25);
            note("r=%d waited=%u", (int)r, (unsigned)(xTaskGetTickCount() - start));
            /* A zero time-out never blocks. */
            start = xTaskGetTickCount();
            r = xTaskNotifyWaitIndexed(2, 0, 0, &v, 0);
            note("r0=%d waited=%u", (int)r, (unsigned)(xTaskGetTickCount() - start));
            park();
        });
    });
    run_ms(100);
    EXPECT_TRUE(has("r=0 waited=25")) << trace_text();
    EXPECT_TRUE(has("r0=0 waited=0")) << trace_text();
}

// A task notifies itself twice before waiting. The bits add up, 0x5 | 0x8 = 0xd, and the wait must
// return them without blocking although it allows 100 ticks.
TEST(Scheduler, PendingNotificationEndsTheWaitAtOnce)
{
    boot([] {
        TaskHandle_t self = nullptr;
        self = spawn("t", 3, [] {
            TaskHandle_t me = xTaskGetCurrentTaskHandle();
            xTaskNotifyIndexed(me, 1, 0x5, eSetBits);
            xTaskNotifyIndexed(me, 1, 0x8, eSetBits);
            uint64_t before = vchip::cycles();
            uint32_t v = 0;
            // The entry mask covers all bits on purpose: it applies only when no notification is
            // pending. If it were applied here, v would be 0 instead of 0xd.
            BaseType_t r = xTaskNotifyWaitIndexed(1, 0xFFFFFFFF, 0x1, &v, 100);
            // The core runs 180000 cycles to a millisecond tick, so fewer cycles than that means
            // that the call did not sit out a tick.
            note("r=%d v=0x%x same_tick=%d", (int)r, (unsigned)v, (int)(vchip::cycles() - before < 180000));
            /* The exit clear applied only bit 0; the entry clear did not run. */
            uint32_t left = ulTaskNotifyValueClearIndexed(me, 1, 0);
            note("left=0x%x", (unsigned)left);
            park();
        });
        (void)self;
    });
    run_ms(10);
    EXPECT_TRUE(has("r=1 v=0xd same_tick=1")) << trace_text();
    EXPECT_TRUE(has("left=0xc")) << trace_text();
}

TEST(Scheduler, EqualPrioritiesShareTheCoreAtTheTick)
{
    boot([] {
        for (const char *name : {"A", "B", "C"}) {
            // The name is captured by value because the loop variable is gone by the time the task
            // runs.
            spawn(name, 4, [name] {
                TickType_t last = xTaskGetTickCount();
                for (;;) {
                    TickType_t now = xTaskGetTickCount();
                    // The tasks never block, so only the tick can take the core from them. A task
                    // notes a line once per turn, when it first sees a count other than the one it
                    // last saw.
                    if (now != last) {
                        note("%s tick=%u", name, (unsigned)now);
                        last = now;
                    }
                }
            });
        }
    });
    run_ms(10);
    /* Each tick hands the core to the next task in turn, so a task sees the
     * tick count move only when its turn comes round again: A at 3, B at 4,
     * C at 5 (each started at the tick after the previous one). */
    std::string order;
    // Takes the single character after the first space of each trace line, which is the task's
    // name.
    for (auto &l : trace()) order += l.substr(l.find(' ') + 1, 1);
    // Seven lines cover ticks 3 to 9, one for each tick: A at 3, 6 and 9, B at 4 and 7, C at 5 and
    // 8.
    EXPECT_EQ(order, "ABCABCA") << trace_text();
    EXPECT_NE(trace().front().find("tick=3"), std::string::npos) << trace_text();
    EXPECT_NE(trace().back().find("tick=9"), std::string::npos) << trace_text();
}

TEST(Scheduler, SuspendedSchedulerDefersSwitchesUntilResume)
{
    static TaskHandle_t high;
    boot([] {
        high = spawn("high", 8, [] {
            for (;;) {
                // The notified value is not needed, so no place to store it is given.
                xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, nullptr, portMAX_DELAY);
                note("high runs");
            }
        });
        spawn("low", 2, [] {
            vTaskSuspendAll();
            // This makes the higher task ready, but the switch stays pending while the scheduler
            // is suspended. The next note must therefore come before "high runs".
            xTaskNotifyIndexed(high, 1, 1, eSetBits);
            note("low still runs, state=%d", (int)xTaskGetSchedulerState());
            // The pending switch happens inside this call: the high task runs and blocks again
            // before the low task gets its result, pdTRUE.
            BaseType_t switched = xTaskResumeAll();
            note("low resumed switched=%d", (int)switched);
            /* Nothing to switch to: resume reports no switch. */
            vTaskSuspendAll();
            switched = xTaskResumeAll();
            note("second resume switched=%d", (int)switched);
            park();
        });
    });
    run_ms(5);
    ASSERT_EQ(trace().size(), 4u) << trace_text();
    // State 0 is taskSCHEDULER_SUSPENDED.
    EXPECT_NE(trace()[0].find("low still runs, state=0"), std::string::npos);
    EXPECT_NE(trace()[1].find("high runs"), std::string::npos);
    EXPECT_NE(trace()[2].find("low resumed switched=1"), std::string::npos);
    EXPECT_NE(trace()[3].find("second resume switched=0"), std::string::npos);
}

TEST(Scheduler, TicksHeldWhileSuspendedAreReplayedOnResume)
{
    boot([] {
        spawn("sleeper", 9, [] {
            // Due at tick 2, but the tick count stands still while the holder has the scheduler
            // suspended.
            vTaskDelay(2);
            note("sleeper wakes tick=%u", (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("holder", 3, [] {
            vTaskSuspendAll();
            uint32_t start = DWT->CYCCNT;
            // Unsigned subtraction keeps the elapsed count right even if the cycle counter wraps.
            while (DWT->CYCCNT - start < 180000u * 5) { } /* 5 ms with the scheduler held */
            note("holder resumes tick=%u", (unsigned)xTaskGetTickCount());
            // The five held ticks are counted here before the sleeper is switched in. It therefore
            // reads tick 5, not the tick 2 it asked for, and runs before the holder's last note.
            xTaskResumeAll();
            note("holder after tick=%u", (unsigned)xTaskGetTickCount());
            park();
        });
    });
    run_ms(20);
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_NE(trace()[0].find("holder resumes tick=0"), std::string::npos);
    EXPECT_NE(trace()[1].find("sleeper wakes tick=5"), std::string::npos);
    EXPECT_NE(trace()[2].find("holder after tick=5"), std::string::npos);
}

TEST(Scheduler, BusyWaitOnTheCycleCounterLetsInterruptsIn)
{
    static int irqs;
    // Reset by hand, since a static keeps its value if the test is repeated in one process.
    irqs = 0;
    boot([] {
        set_irq(0, 10, [] { irqs++; });
        spawn("spinner", 3, [] {
            // The interrupt comes from a timed event 1 ms ahead, so it falls inside the 3 ms spin.
            vchip::schedule_in(vchip::ms_to_cycles(1), [] { raise_irq(0); });
            TickType_t t0 = xTaskGetTickCount();
            uint32_t start = DWT->CYCCNT;
            // The loop only reads the counter. It can end only if those reads let virtual time
            // move on, and the ticks and the interrupt must get in during them.
            while (DWT->CYCCNT - start < 180000u * 3) { }
            note("spun ticks=%u irqs=%d", (unsigned)(xTaskGetTickCount() - t0), irqs);
            park();
        });
    });
    run_ms(10);
    EXPECT_TRUE(has("spun ticks=3 irqs=1")) << trace_text();
}

TEST(Scheduler, SleepingSystemAdvancesWithoutSteppingTime)
{
    boot([] {
        spawn("slow", 3, [] {
            for (;;) {
                vTaskDelay(10000);
                note("tick");
            }
        });
    });
    uint64_t points = vchip::instrumented_points();
    /* SysTick starts a few cycles after power-on, so tick 60000 falls just
     * after the 60 s mark. */
    EXPECT_EQ(run_ms(60001), vchip::Stop::Deadline);
    // One line for each 10000 ticks, from 10000 to 60000.
    EXPECT_EQ(trace().size(), 6u);
    // Read from the test body and not from a task, hence the interrupt form of the call.
    EXPECT_EQ(xTaskGetTickCountFromISR(), 60000u);
    /* A few dozen points per tick at most: the idle core jumps between ticks. */
    EXPECT_LT(vchip::instrumented_points() - points, 60000u * 40);
}

TEST(Scheduler, SuspendResumeDeleteAndPriorityChange)
{
    static TaskHandle_t victim;
    boot([] {
        victim = spawn("victim", 5, [] {
            for (;;) {
                note("victim runs");
                vTaskDelay(1);
            }
        });
        spawn("ctl", 7, [] {
            vTaskDelay(2);
            vTaskSuspend(victim);
            // State 3 is eSuspended.
            note("suspended state=%d", (int)eTaskGetState(victim));
            vTaskDelay(5);
            // The victim becomes ready here but has the lower priority, so it runs only when ctl
            // blocks in the next delay.
            vTaskResume(victim);
            vTaskDelay(2);
            vTaskPrioritySet(victim, 9); /* now above ctl: runs at once */
            note("after raise");
            vTaskDelete(victim);
            note("deleted tasks=%u", (unsigned)uxTaskGetNumberOfTasks());
            park();
        });
    });
    run_ms(20);
    int runs = 0;
    for (auto &l : trace())
        if (l.find("victim runs") != std::string::npos) runs++;
    /* Runs at ticks 0 and 1; suspended at 2 before its turn; resumed at 7,
     * runs at 7 and 8; raised above ctl at 9 and runs before ctl goes on. */
    EXPECT_TRUE(has("suspended state=3")) << trace_text();
    EXPECT_LT(at("victim runs"), at("suspended"));
    EXPECT_EQ(runs, 5) << trace_text();
    // Makes sure that there is a line before this one, as the next check looks at index - 1.
    ASSERT_GT(at("after raise"), 0);
    EXPECT_NE(trace()[at("after raise") - 1].find("victim runs"), std::string::npos) << trace_text();
    EXPECT_TRUE(has("deleted tasks=3")) << trace_text(); /* ctl, idle, timers */
}

TEST(Scheduler, ManyTasksCreatedAndDeletedLeaveNoHostThreadsBehind)
{
    static StaticTask_t blocks[4];
    static StackType_t stacks[4][64];
    boot([] {
        spawn("maker", 5, [] {
            int done = 0;
            for (int i = 0; i < 3000; i++) {
                // The new task has priority 6 against the maker's 5, so it runs inside this call:
                // it adds one to done and blocks before the call returns.
                TaskHandle_t t = xTaskCreateStatic(
                    [](void *p) {
                        ++*(int *)p;
                        for (;;) vTaskDelay(portMAX_DELAY);
                    },
                    "w", 64, &done, 6, stacks[i % 4], &blocks[i % 4]);
                vTaskDelete(t);
            }
            note("made done=%d", done);
            park();
        });
    });
    run_ms(100);
    EXPECT_TRUE(has("made done=3000")) << trace_text();
}

TEST(Scheduler, SystemStateReportsTasksAndRunTime)
{
    static TaskStatus_t st[8];
    static UBaseType_t n;
    static uint32_t total;
    boot([] {
        spawn("busy", 2, [] {
            for (;;) {
                uint32_t s = DWT->CYCCNT;
                // Spins for half a millisecond, then sleeps to the next tick, which gives a load
                // of one half.
                while (DWT->CYCCNT - s < 180000u / 2) { }
                vTaskDelay(1);
            }
        });
        spawn("probe", 6, [] {
            vTaskDelay(100);
            n = uxTaskGetSystemState(st, 8, &total);
            park();
        });
    });
    run_ms(200);
    // The two tasks spawned here plus the idle and timer tasks.
    ASSERT_EQ(n, 4u);
    uint32_t sum = 0;
    bool idle = false, timers = false;
    for (UBaseType_t i = 0; i < n; i++) {
        sum += st[i].ulRunTimeCounter;
        if (std::string(st[i].pcTaskName) == "(-_-)") idle = st[i].uxCurrentPriority == 0;
        if (std::string(st[i].pcTaskName) == "TimersSrv") timers = st[i].uxCurrentPriority == 30;
        if (std::string(st[i].pcTaskName) == "probe") {
            EXPECT_EQ(st[i].eCurrentState, eRunning);
        }
        if (std::string(st[i].pcTaskName) == "busy") {
            /* Half of each of about 100 ms: within a few percent. */
            EXPECT_NEAR((double)st[i].ulRunTimeCounter / total, 0.5, 0.05);
        }
        // The two kernel tasks are told apart by the first letter of their names; "busy" and
        // "probe" start with neither. The end pointer addresses the last stack word itself, hence
        // the + 1.
        bool kernel_task = st[i].pcTaskName[0] == '(' || st[i].pcTaskName[0] == 'T';
        EXPECT_EQ(st[i].pxEndOfStack - st[i].pxStackBase + 1, kernel_task ? 512 : 256);
    }
    EXPECT_TRUE(idle);
    EXPECT_TRUE(timers);
    EXPECT_LE(sum, total);
}

TEST(Scheduler, TimeOutStateAcrossChecks)
{
    boot([] {
        spawn("t", 3, [] {
            TimeOut_t to;
            TickType_t left = 10;
            vTaskSetTimeOutState(&to);
            vTaskDelay(4);
            // Four of ten ticks are gone: the check reports no time-out, cuts left to 6 and
            // restarts the measurement from now. The later delay of 6 then uses up the rest
            // exactly, which counts as timed out.
            BaseType_t r1 = xTaskCheckForTimeOut(&to, &left);
            note("r1=%d left=%u", (int)r1, (unsigned)left);
            vTaskDelay(6);
            BaseType_t r2 = xTaskCheckForTimeOut(&to, &left);
            note("r2=%d left=%u", (int)r2, (unsigned)left);
            // portMAX_DELAY means no limit, so the check never reports a time-out for it.
            TickType_t forever = portMAX_DELAY;
            note("forever=%d", (int)xTaskCheckForTimeOut(&to, &forever));
            park();
        });
    });
    run_ms(50);
    EXPECT_TRUE(has("r1=0 left=6")) << trace_text();
    EXPECT_TRUE(has("r2=1 left=0")) << trace_text();
    EXPECT_TRUE(has("forever=0")) << trace_text();
}

namespace {

/* Several tasks, interrupts from a model event and SysTick, notifications
 * and delays: the trace of one run. */
std::string scenario()
{
    static TaskHandle_t consumer;
    boot([] {
        consumer = spawn("consumer", 6, [] {
            for (;;) {
                uint32_t v = 0;
                // The wait gives up after 7 ticks, so both branches are open to the scenario.
                if (xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, &v, 7)) {
                    note("consumer got %u", (unsigned)v);
                } else {
                    note("consumer timeout");
                }
            }
        });
        for (int i = 0; i < 3; i++) {
            // Priorities come out as 3, 4 and 3, the delays as 2, 3 and 4 ticks and the notified
            // bits as 1, 2 and 4, so wake-ups coincide in changing combinations.
            spawn("producer", 3 + (i % 2), [i] {
                for (int k = 0;; k++) {
                    vTaskDelay(2 + i);
                    xTaskNotifyIndexed(consumer, 1, 1u << i, eSetBits);
                    if (k % 3 == 0) taskYIELD();
                }
            });
        }
        set_irq(0, 10, [] {
            BaseType_t w = pdFALSE;
            xTaskNotifyIndexedFromISR(consumer, 1, 0x100, eSetBits, &w);
            portYIELD_FROM_ISR(w);
        });
        // Static, because the event refers to this object by name to schedule itself again, long
        // after the boot function has returned.
        static std::function<void()> pulse;
        pulse = [] {
            raise_irq(0);
            // 1234567 cycles are about 6.86 ticks, so the interrupt lands at a different point
            // within the tick each time.
            vchip::schedule_in(1234567, pulse);
        };
        vchip::schedule_in(1000000, pulse);
    });
    run_ms(300);
    return trace_text();
}

} // namespace

TEST(Scheduler, SameScenarioGivesTheSameTraceTwice)
{
    std::string a = scenario();
    std::string b = scenario();
    // Keeps two empty or very short traces from passing as equal.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);
}

TEST(SchedulerDeathTest, BlockingWithTheSchedulerSuspendedIsAnAssertion)
{
    // In this style the child process starts the test binary afresh and runs only this test,
    // instead of going on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            boot([] {
                spawn("t", 3, [] {
                    vTaskSuspendAll();
                    // With the scheduler suspended no other task could be switched in, so a call
                    // that blocks breaks the kernel's contract.
                    vTaskDelay(5);
                });
            });
            run_ms(10);
        },
        "FreeRTOS Assert");
}
