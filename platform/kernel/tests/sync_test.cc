/* Semaphores and mutexes on the virtual core: counting limits, priority
 * inheritance and its undoing, recursion, use before the start, the
 * interrupt side and misuse. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

namespace {

/* Busy for `ms` of virtual time without giving up the core. */
void spin_ms(uint32_t ms)
{
    // Unsigned subtraction gives the elapsed cycles even if the counter wraps during the wait. At
    // 180000 cycles per millisecond, spin_ms(20) waits for 3600000 cycles, and the product
    // overflows 32 bits for ms above 23860. This measures elapsed time, not time on the core: a
    // more urgent task that preempts the spin uses up part of it.
    uint32_t start = DWT->CYCCNT;
    while (DWT->CYCCNT - start < 180000u * ms) { }
}

// A null handle means the calling task. The value is the current priority, including any inherited
// lift, and the inheritance tests depend on that.
unsigned prio_of(TaskHandle_t t) { return (unsigned)uxTaskPriorityGet(t); }

/* ---- scripts of takes and gives, before and after the start ---- */

enum class Op { Take, Give, TakeRecursive, GiveRecursive };

// One operation and what it must leave behind. Steps build on each other, so the expected count
// depends on all steps before it in the same script.
struct Step {
    Op op;
    BaseType_t result;
    UBaseType_t count; /* uxSemaphoreGetCount after the step */
};

// The creation lambdas capture nothing, so they convert to the plain function pointer in make.
struct Script {
    const char *name;
    QueueHandle_t (*make)(StaticQueue_t *);
    // Checked against the type the kernel reports. It also tells play() whether a holder is to be
    // expected at all.
    uint8_t type;
    std::vector<Step> steps;
};

// Built once on first use and returned by reference, so the names and steps handed out by index
// stay valid for the whole run.
const std::vector<Script> &scripts()
{
    static const std::vector<Script> s = {
        {"binary semaphore starts empty",
         [](StaticQueue_t *b) { return xSemaphoreCreateBinaryStatic(b); },
         queueQUEUE_TYPE_BINARY_SEMAPHORE,
         {{Op::Take, pdFAIL, 0}, {Op::Give, pdPASS, 1}, {Op::Give, pdFAIL, 1}, {Op::Take, pdPASS, 0}}},
        {"counting semaphore stops at its maximum and at zero",
         [](StaticQueue_t *b) { return xSemaphoreCreateCountingStatic(3, 1, b); },
         queueQUEUE_TYPE_COUNTING_SEMAPHORE,
         {{Op::Take, pdPASS, 0},
          {Op::Take, pdFAIL, 0},
          {Op::Give, pdPASS, 1},
          {Op::Give, pdPASS, 2},
          {Op::Give, pdPASS, 3},
          {Op::Give, pdFAIL, 3},
          {Op::Take, pdPASS, 2}}},
        {"mutex: give needs a take",
         [](StaticQueue_t *b) { return xSemaphoreCreateMutexStatic(b); },
         queueQUEUE_TYPE_MUTEX,
         {{Op::Give, pdFAIL, 1},
          {Op::Take, pdPASS, 0},
          {Op::Take, pdFAIL, 0}, /* not recursive */
          {Op::Give, pdPASS, 1},
          {Op::Give, pdFAIL, 1}}},
        {"recursive mutex gives back on the last give",
         [](StaticQueue_t *b) { return xSemaphoreCreateRecursiveMutexStatic(b); },
         queueQUEUE_TYPE_RECURSIVE_MUTEX,
         {{Op::GiveRecursive, pdFAIL, 1},
          {Op::TakeRecursive, pdPASS, 0},
          {Op::TakeRecursive, pdPASS, 0},
          {Op::TakeRecursive, pdPASS, 0},
          {Op::GiveRecursive, pdPASS, 0},
          {Op::GiveRecursive, pdPASS, 0},
          {Op::GiveRecursive, pdPASS, 1},
          {Op::GiveRecursive, pdFAIL, 1}}},
    };
    return s;
}

/* One line per step: result, count, and whether the holder is the caller
 * (before the start the caller is no task, so the holder stays null). */
std::vector<std::string> play(const Script &s)
{
    // One block serves every script in turn. That works because each call deletes its semaphore
    // before returning, and it means two calls must not overlap.
    static StaticQueue_t block;
    QueueHandle_t q = s.make(&block);
    void *me = xTaskGetCurrentTaskHandle();
    std::vector<std::string> out;
    char line[80];
    snprintf(line, sizeof line, "type=%u", (unsigned)ucQueueGetQueueType(q));
    out.push_back(line);
    for (const Step &st : s.steps) {
        BaseType_t r = pdFAIL;
        switch (st.op) {
        // Zero ticks of waiting lets the same script run before the start, where a take that would
        // have to block is an assertion (see the last row of the death test).
        case Op::Take: r = xSemaphoreTake(q, 0); break;
        case Op::Give: r = xSemaphoreGive(q); break;
        case Op::TakeRecursive: r = xSemaphoreTakeRecursive(q, 0); break;
        case Op::GiveRecursive: r = xSemaphoreGiveRecursive(q); break;
        }
        void *holder = xSemaphoreGetMutexHolder(q);
        bool mutex = s.type == queueQUEUE_TYPE_MUTEX || s.type == queueQUEUE_TYPE_RECURSIVE_MUTEX;
        // A holder is expected only while a mutex is taken, that is at count 0; semaphores must
        // report null. For the recursive mutex the count is still 0 after two of the three gives,
        // so the caller must still be the holder there.
        bool holder_ok = holder == (mutex && uxSemaphoreGetCount(q) == 0 ? me : nullptr);
        snprintf(line, sizeof line, "r=%ld count=%lu holder_ok=%d", (long)r, (unsigned long)uxSemaphoreGetCount(q),
                 (int)holder_ok);
        out.push_back(line);
    }
    // Frees the static block for the next script and for the second pass over the same script.
    vSemaphoreDelete(q);
    return out;
}

// Builds the text play() should produce. Both use the same formats, so a change to one line layout
// has to be made in both. holder_ok is fixed at 1 because play() already compares the holder with
// the right value for its context.
std::vector<std::string> expected(const Script &s)
{
    std::vector<std::string> out;
    char line[80];
    snprintf(line, sizeof line, "type=%u", (unsigned)s.type);
    out.push_back(line);
    for (const Step &st : s.steps) {
        snprintf(line, sizeof line, "r=%ld count=%lu holder_ok=1", (long)st.result, (unsigned long)st.count);
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(Sync, TakesAndGivesActTheSameBeforeAndAfterTheStart)
{
    // The helper gets a count and three callbacks by index: the name, the actual lines and the
    // expected lines. The expected lines do not depend on when the script runs, so a single table
    // covers both contexts.
    expect_same_before_and_after_start({scripts().size(), [](size_t i) { return scripts()[i].name; },
                                        [](size_t i) { return play(scripts()[i]); },
                                        [](size_t i) { return expected(scripts()[i]); }},
                                       "line");
}

TEST(Sync, MutexTakenBeforeTheStartIsGivenByATask)
{
    // Static because the lambdas below have no captures and can name only objects with static
    // storage.
    static StaticQueue_t block;
    static QueueHandle_t m;
    boot([] {
        m = xSemaphoreCreateMutexStatic(&block);
        // No task exists to be recorded as the holder, so the count drops to 0 with a null holder.
        // The task's first take then fails, but its give is accepted although it never took the
        // mutex. Its second take succeeds and records it as the holder.
        xSemaphoreTake(m, 0);
        spawn("t", 3, [] {
            BaseType_t r1 = xSemaphoreTake(m, 0);
            BaseType_t r2 = xSemaphoreGive(m);
            BaseType_t r3 = xSemaphoreTake(m, 0);
            note("r1=%d r2=%d r3=%d mine=%d", (int)r1, (int)r2, (int)r3,
                 (int)(xSemaphoreGetMutexHolder(m) == xTaskGetCurrentTaskHandle()));
            park();
        });
    });
    run_ms(5);
    EXPECT_TRUE(has("r1=0 r2=1 r3=1 mine=1")) << trace_text();
}

TEST(Sync, HolderInheritsTheWaitersPriorityAndDropsBackOnGive)
{
    static QueueHandle_t m;
    static TaskHandle_t low;
    static StaticQueue_t block;
    boot([] {
        m = xSemaphoreCreateMutexStatic(&block);
        low = spawn("low", 2, [] {
            // Runs in tick 0, while medium and high are still in their one-tick delays, so low is
            // sure to get the mutex first.
            xSemaphoreTake(m, portMAX_DELAY);
            // Spans tick 1, when high blocks on the mutex and lifts low from 2 to 6. That puts low
            // above medium at 4, so the spin ends at tick 3 as if medium were not there.
            spin_ms(3); /* work under the mutex */
            note("low holds prio=%u", prio_of(nullptr));
            // Hands the mutex to high and drops low to 2 within the call. High and then medium run
            // before low reaches its next note.
            xSemaphoreGive(m);
            note("low gave prio=%u", prio_of(nullptr));
            park();
        });
        spawn("medium", 4, [] {
            vTaskDelay(1);
            spin_ms(20); /* would starve low for 20 ms */
            note("medium done");
            park();
        });
        spawn("high", 6, [] {
            vTaskDelay(1);
            // Raised just before the take, so the interrupt sees low as the holder while high is
            // not yet waiting.
            NVIC_SetPendingIRQ((IRQn_Type)0);
            BaseType_t r = xSemaphoreTake(m, portMAX_DELAY);
            note("high got r=%d tick=%u", (int)r, (unsigned)xTaskGetTickCount());
            xSemaphoreGive(m);
            park();
        });
        set_irq(0, 10, [] { note("isr holder is low=%d", (int)(xSemaphoreGetMutexHolderFromISR(m) == low)); });
    });
    run_ms(40);
    EXPECT_TRUE(has("isr holder is low=1")) << trace_text();
    EXPECT_TRUE(has("low holds prio=6")) << trace_text();
    /* Without the lift, low would finish only after medium, near tick 21. */
    EXPECT_TRUE(has("high got r=1 tick=3")) << trace_text();
    // at() gives a line's position in the trace, so these comparisons check order and not time.
    EXPECT_LT(at("high got"), at("medium done")) << trace_text();
    /* Back at its own priority, low waits for medium to finish. */
    EXPECT_TRUE(has("low gave prio=2")) << trace_text();
    EXPECT_LT(at("medium done"), at("low gave")) << trace_text();
}

TEST(Sync, TimedOutWaiterTakesBackOnlyItsOwnLift)
{
    static QueueHandle_t m;
    static TaskHandle_t low;
    static StaticQueue_t block;
    boot([] {
        m = xSemaphoreCreateMutexStatic(&block);
        low = spawn("low", 2, [] {
            xSemaphoreTake(m, portMAX_DELAY);
            // Holds the mutex past both timeouts, at ticks 6 and 22. A give before then would let
            // a waiter succeed and hide the step-by-step undoing of the lift.
            vTaskDelay(50);
            xSemaphoreGive(m);
            note("low gave tick=%u prio=%u", (unsigned)xTaskGetTickCount(), prio_of(nullptr));
            park();
        });
        struct Waiter {
            const char *name;
            UBaseType_t prio;
            TickType_t start, ticks;
        };
        // h7 waits from tick 1 for 5 ticks and gives up at 6; h5 waits from tick 2 for 20 ticks
        // and gives up at 22. The more urgent waiter leaves first, so low must fall to 5 and not
        // straight to 2.
        for (Waiter w : {Waiter {"h7", 7, 1, 5}, Waiter {"h5", 5, 2, 20}}) {
            // Captured by value: the loop variable is gone by the time the task runs.
            spawn(w.name, w.prio, [w] {
                vTaskDelay(w.start);
                BaseType_t r = xSemaphoreTake(m, w.ticks);
                note("%s r=%d tick=%u", w.name, (int)r, (unsigned)xTaskGetTickCount());
                park();
            });
        }
        // More urgent than both waiters and than any lift they can cause, so it reads the priority
        // on the exact tick. The ticks 3, 7 and 30 fall between the waits' starts and ends.
        spawn("observer", 9, [] {
            TickType_t last = 0;
            for (TickType_t t : {3u, 7u, 30u}) {
                // The call moves last on to the tick just reached, so the steps are 3, 4 and 23
                // ticks and the samples do not drift.
                xTaskDelayUntil(&last, t - last);
                note("at %u low prio=%u", (unsigned)t, prio_of(low));
            }
            park();
        });
    });
    run_ms(80);
    EXPECT_TRUE(has("h7 r=0 tick=6")) << trace_text();
    EXPECT_TRUE(has("h5 r=0 tick=22")) << trace_text();
    /* Both waiting; then only h5; then nobody. */
    EXPECT_TRUE(has("at 3 low prio=7")) << trace_text();
    EXPECT_TRUE(has("at 7 low prio=5")) << trace_text();
    EXPECT_TRUE(has("at 30 low prio=2")) << trace_text();
    EXPECT_TRUE(has("low gave tick=50 prio=2")) << trace_text();
}

TEST(Sync, DeletingAHeldMutexReleasesTheHoldersCount)
{
    // Two blocks, because the deleted mutex's storage is overwritten while the other mutex is in
    // use.
    static StaticQueue_t gone_block, kept_block;
    static QueueHandle_t gone, kept;
    static bool holder_deletes;
    for (bool self : {true, false}) {
        SCOPED_TRACE(self ? "the holder deletes it" : "another task deletes it");
        holder_deletes = self;
        boot([] {
            spawn("holder", 3, [] {
                gone = xSemaphoreCreateMutexStatic(&gone_block);
                // The holder now counts one held mutex. Deleting it has to take that count back,
                // whichever task makes the call.
                xSemaphoreTake(gone, 0);
                if (holder_deletes) vSemaphoreDelete(gone);
                kept = xSemaphoreCreateMutexStatic(&kept_block);
                xSemaphoreTake(kept, 0);
                vTaskDelay(3); /* the waiter arrives and lifts this task */
                note("holding prio=%u", prio_of(nullptr));
                xSemaphoreGive(kept);
                note("gave prio=%u", prio_of(nullptr));
                park();
            });
            spawn("waiter", 6, [] {
                vTaskDelay(1);
                // Here the caller is not the holder, so the count to correct belongs to the
                // sleeping holder task.
                if (!holder_deletes) vSemaphoreDelete(gone);
                // Overwrites the dead mutex so that a kernel access to it after the delete would
                // meet garbage instead of plausible old values.
                memset(&gone_block, 0xA5, sizeof gone_block);
                BaseType_t r = xSemaphoreTake(kept, portMAX_DELAY);
                note("waiter got r=%d", (int)r);
                park();
            });
        });
        run_ms(10);
        EXPECT_TRUE(has("holding prio=6")) << trace_text();
        EXPECT_TRUE(has("waiter got r=1")) << trace_text();
        /* A deleted mutex still counted as held would keep the lift. */
        EXPECT_TRUE(has("gave prio=3")) << trace_text();
    }
}

TEST(Sync, RecursiveMutexPassesOnOnlyAfterTheLastGive)
{
    static QueueHandle_t m;
    static StaticQueue_t block;
    boot([] {
        m = xSemaphoreCreateRecursiveMutexStatic(&block);
        spawn("owner", 3, [] {
            // Nests three deep; three gives are needed before the mutex is free. The delay after
            // it lets other arrive at tick 1 and block.
            for (int i = 0; i < 3; i++) xSemaphoreTakeRecursive(m, 0);
            vTaskDelay(2);
            for (int i = 1; i <= 3; i++) {
                // The third give wakes other, which preempts before this task writes its note. The
                // trace therefore reads give 2, other took, give 3.
                BaseType_t r = xSemaphoreGiveRecursive(m);
                note("owner give %d r=%d", i, (int)r);
            }
            // By now other holds the mutex and has parked without giving it, so this give comes
            // from a task that is not the holder and must fail.
            note("owner extra give r=%d", (int)xSemaphoreGiveRecursive(m));
            park();
        });
        spawn("other", 5, [] {
            vTaskDelay(1);
            // Fails without touching the owner's nesting: the owner still needs exactly three
            // gives afterwards.
            note("other give r=%d", (int)xSemaphoreGiveRecursive(m));
            BaseType_t r = xSemaphoreTakeRecursive(m, portMAX_DELAY);
            note("other took r=%d mine=%d", (int)r, (int)(xSemaphoreGetMutexHolder(m) == xTaskGetCurrentTaskHandle()));
            park();
        });
    });
    run_ms(10);
    EXPECT_TRUE(has("other give r=0")) << trace_text();
    EXPECT_TRUE(has("owner give 2 r=1")) << trace_text();
    /* other is more urgent: it runs as soon as the third give lets it in. */
    EXPECT_EQ(at("other took r=1 mine=1"), at("owner give 2") + 1) << trace_text();
    EXPECT_EQ(at("owner give 3 r=1"), at("other took") + 1) << trace_text();
    EXPECT_TRUE(has("owner extra give r=0")) << trace_text();
}

TEST(Sync, SemaphoreTakersAreServedByPriorityThenArrival)
{
    static QueueHandle_t s;
    static StaticQueue_t block;
    boot([] {
        s = xSemaphoreCreateCountingStatic(4, 0, &block);
        struct T {
            const char *name;
            UBaseType_t prio;
        };
        static const T ts[] = {{"a", 2}, {"b", 5}, {"c", 3}, {"d", 5}};
        for (int i = 0; i < 4; i++) {
            spawn(ts[i].name, ts[i].prio, [i] {
                // Staggers the arrivals: a at tick 1, b at 2, c at 3, d at 4. With priorities 2,
                // 5, 3 and 5 the order is b before d by arrival, then c, then a, although a came
                // first.
                vTaskDelay(1 + i);
                xSemaphoreTake(s, portMAX_DELAY);
                note("took %s", ts[i].name);
                park();
            });
        }
        // Less urgent than every taker, so each give switches to the woken task at once. That task
        // writes its note before the next give, and the notes show the order of service.
        spawn("giver", 1, [] {
            vTaskDelay(10);
            for (int i = 0; i < 4; i++) xSemaphoreGive(s);
            park();
        });
    });
    run_ms(20);
    std::string order;
    // Picks the letter after "took ", which relies on the takers' notes being the only lines in
    // the trace.
    for (auto &l : trace()) order += l.substr(l.find("took ") + 5, 1);
    EXPECT_EQ(order, "bdca") << trace_text();
}

TEST(Sync, InterruptGivesWakeTheHandlerTaskAndStopAtTheMaximum)
{
    static QueueHandle_t s;
    static StaticQueue_t block;
    boot([] {
        s = xSemaphoreCreateCountingStatic(2, 0, &block);
        spawn("handler", 6, [] {
            for (;;) {
                xSemaphoreTake(s, portMAX_DELAY);
                note("handler took count=%u", (unsigned)uxSemaphoreGetCount(s));
            }
        });
        spawn("worker", 2, [] {
            vTaskDelay(2);
            NVIC_SetPendingIRQ((IRQn_Type)0);
            note("worker goes on");
            park();
        });
        set_irq(0, 10, [] {
            // Must start as pdFALSE, since the kernel only ever sets it to pdTRUE.
            BaseType_t woken = pdFALSE;
            BaseType_t r[3];
            // The counts go 1, 2, and then the third give fails at the maximum. The handler is
            // made ready by the first give but cannot run until the interrupt ends, so its unit is
            // still in the count.
            for (auto &x : r) x = xSemaphoreGiveFromISR(s, &woken);
            BaseType_t unused = pdFALSE;
            // Uses its own flag so that the result noted for woken comes from the gives alone. The
            // take leaves count 1, which the handler then takes down to 0.
            BaseType_t taken = xSemaphoreTakeFromISR(s, &unused);
            note("isr gives %d%d%d take=%d count=%u woken=%d", (int)r[0], (int)r[1], (int)r[2], (int)taken,
                 (unsigned)uxSemaphoreGetCountFromISR(s), (int)woken);
            // Requests the switch to the handler on leaving the interrupt, so the handler's note
            // comes before the worker's.
            portYIELD_FROM_ISR(woken);
        });
    });
    run_ms(10);
    /* The first give woke the handler; two gives fit, the third does not,
     * and the interrupt took one back itself. */
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_NE(trace()[0].find("isr gives 110 take=1 count=1 woken=1"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[1].find("handler took count=0"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[2].find("worker goes on"), std::string::npos) << trace_text();
}

TEST(SyncDeathTest, MisuseIsAKernelAssertion)
{
    // The threadsafe style re-runs the test program for each death test, so every row starts with
    // a fresh kernel state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static StaticQueue_t block;
    static QueueHandle_t m;
    struct Row {
        const char *name;
        void (*setup)();
    };
    const Row rows[] = {
        {"give by a task that does not hold the mutex",
         [] {
             m = xSemaphoreCreateMutexStatic(&block);
             // More urgent than the thief, so it has taken the mutex and parked before the thief's
             // give.
             spawn("holder", 3, [] {
                 xSemaphoreTake(m, 0);
                 park();
             });
             spawn("thief", 2, [] {
                 xSemaphoreGive(m);
                 park();
             });
         }},
        {"counting semaphore above its maximum", [] { xSemaphoreCreateCountingStatic(2, 3, &block); }},
        {"counting semaphore of maximum zero", [] { xSemaphoreCreateCountingStatic(0, 0, &block); }},
        {"recursive take of a plain mutex", [] { xSemaphoreTakeRecursive(xSemaphoreCreateMutexStatic(&block), 0); }},
        {"mutex given from an interrupt",
         [] {
             m = xSemaphoreCreateMutexStatic(&block);
             set_irq(0, 10, [] { xSemaphoreGiveFromISR(m, nullptr); });
             spawn("t", 3, [] {
                 // The take comes first so that the mutex has a holder when the interrupt tries to
                 // give it.
                 xSemaphoreTake(m, 0);
                 NVIC_SetPendingIRQ((IRQn_Type)0);
                 park();
             });
         }},
        {"blocking take before the start", [] { xSemaphoreTake(xSemaphoreCreateBinaryStatic(&block), 5); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Some rows assert during setup inside boot(), others only once tasks run, so both calls
        // are in the statement. The pattern also requires the assertion to come from the queue
        // source and not from some other check.
        EXPECT_DEATH(
            {
                boot(row.setup);
                run_ms(10);
            },
            "FreeRTOS Assert at .*queue\\.cc");
    }
}
