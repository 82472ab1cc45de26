/* Threads: life cycle and state callbacks, the reaper, join, flags,
 * standard output and input, application ids, and broken contracts. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr_heap.h"
#include "core/string.h"
#include "core/thread.h"
#include "core/thread_i.h"
#include "firmware_test.h"
#include "task.h"
#include "vetu.h"

using fwtest::log;

namespace {

/* Runs `fn` in a kernel task that has no VetuThread. */
StaticTask_t g_raw_tcb;
// The depth given to xTaskCreateStatic counts StackType_t elements, not bytes, so the 256 passed
// there has to stay equal to the length of this array.
StackType_t g_raw_stack[256];
// Handed over through a global because the task entry is a lambda without captures, which is what
// lets it convert to the plain function pointer the kernel takes.
void (*g_raw_fn)();
// The control block and the stack are static and the task is parked rather than deleted, so one
// boot has room for a single raw task. A second call would overwrite the memory of a task the
// kernel still knows.
void start_raw_task(void (*fn)(), UBaseType_t priority = 16)
{
    // Stored before the task is created: a task more urgent than the caller can run before
    // xTaskCreateStatic returns, and it reads this pointer first.
    g_raw_fn = fn;
    xTaskCreateStatic(
        [](void *) {
            g_raw_fn();
            // A kernel task function must not return, so the task suspends itself when `fn` is
            // done. The KernelTaskFunctionReturns case below shows the crash that a return leads
            // to.
            vTaskSuspend(NULL);
        },
        "Raw", 256, nullptr, priority, g_raw_stack, &g_raw_tcb);
}

// Allocates a thread with a 1024-byte stack, sets its priority while it is still stopped, and
// starts it. The record is the caller's to join and free. A thread more urgent than the caller may
// already have run when this returns.
VetuThread *start(const char *name, VetuThreadCallback cb, void *ctx = nullptr,
                  VetuThreadPriority prio = VetuThreadPriorityNormal)
{
    VetuThread *t = vetu_thread_alloc_ex(name, 1024, cb, ctx);
    vetu_thread_set_priority(t, prio);
    vetu_thread_start(t);
    return t;
}

} // namespace

/* ---- life cycle ---- */

TEST(Thread, StateCallbacksComeInOrderOnTheirThreads)
{
    // The task name is copied into a string at the moment of the callback, so the later rename to
    // "Worker2" does not change events already recorded.
    struct Event {
        VetuThreadState state;
        std::string on;
    };
    // These are static because the lambdas below have no captures: the firmware threads write them
    // and the test body reads them after the run.
    static std::vector<Event> events;
    static VetuThread *worker;
    static int32_t ret_first, ret_second;
    static VetuThreadState state_while_running;
    static bool done;

    fwtest::boot_core([] {
        // Joining depends on the reaper, which runs on "Init" once the boot function has returned.
        // The steps therefore run on a thread of their own; a join made directly in the boot
        // function would hold up the very thread it waits for.
        start("Driver", [](void *) -> int32_t {
            worker = vetu_thread_alloc_ex(
                "Worker", 1024,
                [](void *ctx) -> int32_t {
                    state_while_running = vetu_thread_get_state(worker);
                    return *(int32_t *)ctx;
                },
                nullptr);
            // Static, because the worker gets its address as context and reads it in both runs.
            // The pointer stays set across the restart, so changing the value to 42 is enough to
            // give the second run another result.
            static int32_t value = 41;
            vetu_thread_set_context(worker, &value);
            // The state callback has a context separate from the thread's own. That one is &value
            // here, while none was set for the callback, so it must be handed null.
            vetu_thread_set_state_callback(worker, [](VetuThread *t, VetuThreadState s, void *context) {
                EXPECT_EQ(t, worker);
                EXPECT_EQ(context, nullptr);
                // A null handle makes pcTaskGetName name the calling task, which records the
                // thread the callback ran on rather than the thread it reports about.
                events.push_back({s, pcTaskGetName(NULL)});
            });
            vetu_thread_start(worker);
            vetu_thread_join(worker);
            // Read between the join and the restart: the second run leaves its own result, 42, in
            // the same field.
            ret_first = worker->ret;

            /* A Stopped thread can be configured and started again. */
            value = 42;
            vetu_thread_set_name(worker, "Worker2");
            vetu_thread_start(worker);
            vetu_thread_join(worker);
            ret_second = worker->ret;
            vetu_thread_free(worker);
            done = true;
            return 0;
        });
    });
    fwtest::run_ms(1000, [] { return done; });
    ASSERT_TRUE(done) << log();

    // One run gives four events. Starting is reported on the thread that calls start, Running and
    // Stopping on the worker itself, and Stopped on "Init", where the reaper runs. Two runs make
    // eight, with the new name showing in the second four.
    const std::vector<std::pair<VetuThreadState, std::string>> want = {
        {VetuThreadStateStarting, "Driver"},  {VetuThreadStateRunning, "Worker"},  {VetuThreadStateStopping, "Worker"},
        {VetuThreadStateStopped, "Init"},     {VetuThreadStateStarting, "Driver"}, {VetuThreadStateRunning, "Worker2"},
        {VetuThreadStateStopping, "Worker2"}, {VetuThreadStateStopped, "Init"},
    };
    // This has to be an ASSERT: the loop below indexes `events` by the length of `want` and would
    // read past the end if fewer had come.
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(events[i].state, want[i].first) << i;
        EXPECT_EQ(events[i].on, want[i].second) << i;
    }
    EXPECT_EQ(state_while_running, VetuThreadStateRunning);
    EXPECT_EQ(ret_first, 41);
    EXPECT_EQ(ret_second, 42);
}

TEST(Thread, JoinReturnsAtOnceForANeverStartedThreadAndWaitsForARunningOne)
{
    static uint32_t never_started_ticks, joined_ticks;
    static bool never_started_result, joined_result;
    static bool done;
    fwtest::boot_core([] {
        start("Driver", [](void *) -> int32_t {
            // Allocated but not started, so there is no end to wait for: the join must return true
            // within the same tick, and the record can be freed straight away.
            VetuThread *idle = vetu_thread_alloc_ex(
                "Never", 512, [](void *) -> int32_t { return 0; }, nullptr);
            uint32_t t0 = vetu_get_tick();
            never_started_result = vetu_thread_join(idle);
            never_started_ticks = vetu_get_tick() - t0;
            vetu_thread_free(idle);

            VetuThread *sleeper = start("Sleeper", [](void *) -> int32_t {
                vetu_delay_ms(20);
                return 0;
            });
            t0 = vetu_get_tick();
            joined_result = vetu_thread_join(sleeper);
            joined_ticks = vetu_get_tick() - t0;
            vetu_thread_free(sleeper);
            done = true;
            return 0;
        });
    });
    fwtest::run_ms(1000, [] { return done; });
    ASSERT_TRUE(done) << log();
    EXPECT_TRUE(never_started_result);
    EXPECT_EQ(never_started_ticks, 0u);
    EXPECT_TRUE(joined_result);
    /* 21 ticks of sleep, seen at the next 2-tick poll. */
    EXPECT_GE(joined_ticks, 21u);
    EXPECT_LE(joined_ticks, 23u);
}

/* Start-up hook threads free themselves when the reaper reports Stopped:
 * nothing may touch the record after that. */
TEST(Thread, SelfFreeingThreadLeavesNothingBehind)
{
    static size_t heap_before, heap_after;
    static int finished;
    static bool done;
    fwtest::boot_core([] {
        start("Driver", [](void *) -> int32_t {
            /* Let the first round's lazy allocations happen before measuring. */
            for (int round = 0; round < 2; round++) {
                if (round == 1) heap_before = xPortGetFreeHeapSize();
                finished = 0;
                for (int i = 0; i < 10; i++) {
                    // The callback below frees this record from another thread, so `t` may not be
                    // used once vetu_thread_start has been called on it.
                    VetuThread *t = vetu_thread_alloc_ex(
                        "Hook thread", 1024, [](void *) -> int32_t { return 0; }, nullptr);
                    vetu_thread_set_state_callback(t, [](VetuThread *thread, VetuThreadState s, void *) {
                        // Freeing is accepted from the Stopped report on; while the thread still
                        // runs, vetu_thread_free stops the system, as the FreeWhileRunning case
                        // shows.
                        if (s == VetuThreadStateStopped) {
                            vetu_thread_free(thread);
                            // Counted after the free, so when the driver sees 10 the ten records
                            // have been given back and the heap figure can be taken.
                            finished++;
                        }
                    });
                    vetu_thread_start(t);
                }
                while (finished < 10) vetu_delay_ms(1);
            }
            heap_after = xPortGetFreeHeapSize();
            done = true;
            return 0;
        });
    });
    // A halt ends the wait too, so a crash in the reaper shows up at once through the ASSERT and
    // its log instead of after the full time.
    fwtest::run_ms(1000, [] { return done || fwtest::halted(); });
    ASSERT_TRUE(done) << log();
    // Compared exactly, so even one small block left behind by one of the ten threads makes the
    // test fail.
    EXPECT_EQ(heap_after, heap_before);
}

/* The reaper's queue holds 8; threads that end while it is full wait in
 * their own body until there is room. */
TEST(Thread, ReaperTakesMoreThreadsThanItsQueueHolds)
{
    static int stopped;
    // Twelve against a queue of eight: with the reaper not yet running, eight ended threads fill
    // the queue and the other four have to wait for room.
    static VetuThread *threads[12];
    fwtest::boot_core([] {
        // This runs on "Init" itself, which turns into the reaper after the function returns.
        // Nothing is taken from the queue while the threads are being started, so it is certain to
        // fill up.
        for (auto &t : threads) {
            t = vetu_thread_alloc_ex(
                "Burst", 512, [](void *) -> int32_t { return 0; }, nullptr);
            vetu_thread_set_priority(t, VetuThreadPriorityHigh);
            vetu_thread_set_state_callback(t, [](VetuThread *, VetuThreadState s, void *) {
                if (s == VetuThreadStateStopped) stopped++;
            });
        }
        /* More urgent than the reaper: all of them end before it runs. */
        for (auto &t : threads) vetu_thread_start(t);
    });
    fwtest::run_ms(100, [] { return stopped == 12; });
    EXPECT_EQ(stopped, 12) << log();
    // The callback counts without freeing, so the records are still there to be read from the test
    // body.
    for (auto &t : threads) EXPECT_EQ(t->state, VetuThreadStateStopped);
}

/* ---- queries ---- */

TEST(Thread, QueriesAndApplicationIds)
{
    // The ids are kept as string copies, since several of them come from records that are freed
    // before the test body compares them.
    static struct {
        std::string init_appid, child_appid, grandchild_appid, own_appid, raw_child_appid;
        std::string isr_appid, null_appid, raw_appid, timer_appid;
        bool id_is_record, current_is_self, current_id_is_self;
        bool raw_current_is_null, raw_current_id_set;
        uint32_t stack_space, isr_stack_space, null_stack_space;
        VetuThreadPriority default_priority;
        bool done;
    } r;

    fwtest::boot_core([] {
        VetuThread *self = vetu_thread_get_current();
        r.init_appid = vetu_thread_get_appid(vetu_thread_get_id(self));
        r.id_is_record = vetu_thread_get_id(self) == (VetuThreadId)self;
        r.current_id_is_self = vetu_thread_get_current_id() == (VetuThreadId)self;
        r.stack_space = vetu_thread_get_stack_space(vetu_thread_get_current_id());
        // Inside a handler the current id does not lead to the interrupted thread's figures: the
        // application id is "system" and the stack space 0, the same answers a null id gets.
        fwtest::in_isr([] {
            r.isr_appid = vetu_thread_get_appid(vetu_thread_get_current_id());
            r.isr_stack_space = vetu_thread_get_stack_space(vetu_thread_get_current_id());
        });
        r.null_appid = vetu_thread_get_appid(nullptr);
        r.null_stack_space = vetu_thread_get_stack_space(nullptr);

        TaskStatus_t status[16];
        // uxTaskGetSystemState fills in nothing and returns 0 if the array is too small for the
        // tasks that exist. With more than 16 tasks, timer_appid would stay empty and its check
        // would fail.
        UBaseType_t n = uxTaskGetSystemState(status, 16, nullptr);
        for (UBaseType_t i = 0; i < n; i++)
            if (std::string(status[i].pcTaskName) == "TimersSrv")
                r.timer_appid = vetu_thread_get_appid(status[i].xHandle);

        /* Joining needs the reaper, which "Init" becomes after this. */
        start("Driver", [](void *) -> int32_t {
            /* Inherited from the creator unless given another. */
            VetuThread *child = vetu_thread_alloc_ex(
                "Child", 1024,
                [](void *) -> int32_t {
                    r.current_is_self = vetu_thread_get_current() != nullptr &&
                        vetu_thread_get_current_id() == (VetuThreadId)vetu_thread_get_current();
                    // Allocated by "Child" while it runs, so it inherits the id "Child" has by
                    // then. That is "wifi", set before the start, and not the "driver" that
                    // "Child" itself inherited.
                    VetuThread *grandchild = vetu_thread_alloc();
                    r.grandchild_appid = grandchild->appid;
                    r.default_priority = grandchild->priority;
                    vetu_thread_free(grandchild);
                    VetuThread *own = vetu_thread_alloc();
                    vetu_thread_set_appid(own, "wifi");
                    r.own_appid = own->appid;
                    vetu_thread_free(own);
                    return 0;
                },
                nullptr);
            r.child_appid = child->appid;
            // Changed after the inherited id was noted and before the start, as a thread is
            // configured while it is stopped.
            vetu_thread_set_appid(child, "wifi");
            vetu_thread_start(child);
            vetu_thread_join(child);

            /* A kernel task without a VetuThread. */
            start_raw_task(
                [] {
                    // A thread id need not point to a VetuThread. For a plain kernel task it is
                    // the address of the kernel's control block, while the current thread is null,
                    // so code must not cast an id to a record without knowing which it has.
                    r.raw_current_is_null = vetu_thread_get_current() == nullptr;
                    r.raw_current_id_set = vetu_thread_get_current_id() == (VetuThreadId)&g_raw_tcb;
                    r.raw_appid = vetu_thread_get_appid(vetu_thread_get_current_id());
                    // The creator has no record to inherit from, so the new thread is given
                    // "unknown". The raw task's own id still reads as "system".
                    VetuThread *t = vetu_thread_alloc();
                    r.raw_child_appid = t->appid;
                    vetu_thread_free(t);
                    r.done = true;
                },
                VetuThreadPriorityHigh);
            return 0;
        });
    });
    vchip::Stop stop = fwtest::run_ms(1000, [] { return r.done; });
    ASSERT_TRUE(r.done) << vchip::stop_name(stop) << log();

    EXPECT_EQ(r.init_appid, "driver") << "allocated before the scheduler started";
    EXPECT_EQ(r.child_appid, "driver");
    EXPECT_EQ(r.grandchild_appid, "wifi");
    EXPECT_EQ(r.own_appid, "wifi");
    EXPECT_EQ(r.raw_child_appid, "unknown");
    EXPECT_EQ(r.isr_appid, "system");
    EXPECT_EQ(r.null_appid, "system");
    EXPECT_EQ(r.raw_appid, "system");
    EXPECT_EQ(r.timer_appid, "system");
    EXPECT_TRUE(r.id_is_record);
    EXPECT_TRUE(r.current_id_is_self);
    EXPECT_TRUE(r.current_is_self);
    EXPECT_TRUE(r.raw_current_is_null);
    EXPECT_TRUE(r.raw_current_id_set);
    EXPECT_GT(r.stack_space, 0u);
    EXPECT_LE(r.stack_space, 4096u);
    // Stack space is reported in bytes but measured in whole 4-byte words, so it is a multiple of
    // 4.
    EXPECT_EQ(r.stack_space % 4, 0u);
    EXPECT_EQ(r.isr_stack_space, 0u);
    EXPECT_EQ(r.null_stack_space, 0u);
    EXPECT_EQ(r.default_priority, VetuThreadPriorityNormal);
}

/* ---- thread flags ---- */

TEST(ThreadFlags, SetAndWaitResults)
{
    static struct {
        uint32_t set_null, set_bit31, set_first, set_second, read_back;
        uint32_t wait_bit31, wait_isr, wait_empty_now, wait_empty_5;
        uint32_t empty_5_ticks;
        uint32_t any, after_any, no_clear, after_no_clear, outside, after_outside;
        uint32_t not_all_now;
        uint32_t from_isr_woke;
        bool done;
    } r;
    static VetuThreadId target;

    fwtest::boot_core([] {
        start("Driver", [](void *) -> int32_t {
            VetuThreadId me = vetu_thread_get_current_id();
            r.set_null = vetu_thread_flags_set(nullptr, 1);
            // Bit 31 is not a usable flag: even together with the valid bit 0 it makes the call
            // answer with the parameter error, and the wait below refuses it in the same way.
            r.set_bit31 = vetu_thread_flags_set(me, 0x80000001u);
            // The result is what is pending after the call, not just the bits passed in: 0x1 here,
            // then 0x1 | 0x4 = 0x5 from the next call.
            r.set_first = vetu_thread_flags_set(me, 0x1);
            r.set_second = vetu_thread_flags_set(me, 0x4);
            // Setting 0 changes nothing and returns the pending bits. The tests use it throughout
            // as a way to look into the slot without waiting.
            r.read_back = vetu_thread_flags_set(me, 0);

            r.wait_bit31 = vetu_thread_flags_wait(0x80000000u, VetuFlagWaitAny, 0);
            // Refused although 0x1 is pending and no waiting would be needed. The flag must
            // survive the refusal, as the next wait still finds 0x5.
            fwtest::in_isr([] { r.wait_isr = vetu_thread_flags_wait(0x1, VetuFlagWaitAny, 0); });

            /* 0x5 pending: any of 0x1 takes it and clears only 0x1. */
            r.any = vetu_thread_flags_wait(0x1, VetuFlagWaitAny, 0);
            r.after_any = vetu_thread_flags_set(me, 0);
            /* 0x4 pending: NoClear leaves it. */
            r.no_clear = vetu_thread_flags_wait(0x4, VetuFlagWaitAny | VetuFlagNoClear, 0);
            r.after_no_clear = vetu_thread_flags_set(me, 0);
            /* The result may carry pending bits outside the wanted ones. */
            vetu_thread_flags_set(me, 0x10);
            // The slot holds 0x4 from before and the new 0x10, so the result is 0x14. Just the
            // wanted 0x10 is cleared, and 0x4 stays pending.
            r.outside = vetu_thread_flags_wait(0x10, VetuFlagWaitAny, 0);
            r.after_outside = vetu_thread_flags_set(me, 0);
            (void)vetu_thread_flags_wait(0x4, VetuFlagWaitAny, 0);

            // The slot is empty here. With a time-out of 0 the error is Resource; the same wait
            // with 5 ticks to spend gives Timeout, so callers can tell a poll from an expired
            // wait.
            r.wait_empty_now = vetu_thread_flags_wait(0x1, VetuFlagWaitAny, 0);
            uint32_t t0 = vetu_get_tick();
            r.wait_empty_5 = vetu_thread_flags_wait(0x1, VetuFlagWaitAny, 5);
            r.empty_5_ticks = vetu_get_tick() - t0;

            /* Not all of them there, and no time to wait. */
            vetu_thread_flags_set(me, 0x1);
            r.not_all_now = vetu_thread_flags_wait(0x3, VetuFlagWaitAll, 0);
            (void)vetu_thread_flags_wait(0x1, VetuFlagWaitAny, 0);

            /* An interrupt handler wakes a waiting thread. */
            target = me;
            start("Kicker", [](void *) -> int32_t {
                // The pause lets the driver get into its wait first, so the flag meets a sleeping
                // thread and not one that would find it already pending.
                vetu_delay_ms(2);
                fwtest::in_isr([] { vetu_thread_flags_set(target, 0x100); });
                return 0;
            });
            // The result is compared with 0x100 exactly, and a wait also returns other pending
            // bits. The slot must therefore be empty by now: a leftover 0x1 would give 0x101.
            r.from_isr_woke = vetu_thread_flags_wait(0x100, VetuFlagWaitAny, 50);
            r.done = true;
            return 0;
        });
    });
    fwtest::run_ms(1000, [] { return r.done; });
    ASSERT_TRUE(r.done) << log();

    EXPECT_EQ(r.set_null, (uint32_t)VetuFlagErrorParameter);
    EXPECT_EQ(r.set_bit31, (uint32_t)VetuFlagErrorParameter);
    EXPECT_EQ(r.set_first, 0x1u);
    EXPECT_EQ(r.set_second, 0x5u);
    EXPECT_EQ(r.read_back, 0x5u);
    EXPECT_EQ(r.wait_bit31, (uint32_t)VetuFlagErrorParameter);
    EXPECT_EQ(r.wait_isr, (uint32_t)VetuFlagErrorISR);
    EXPECT_EQ(r.any, 0x5u);
    EXPECT_EQ(r.after_any, 0x4u);
    EXPECT_EQ(r.no_clear, 0x4u);
    EXPECT_EQ(r.after_no_clear, 0x4u);
    EXPECT_EQ(r.outside, 0x14u);
    EXPECT_EQ(r.after_outside, 0x4u);
    EXPECT_EQ(r.wait_empty_now, (uint32_t)VetuFlagErrorResource);
    EXPECT_EQ(r.wait_empty_5, (uint32_t)VetuFlagErrorTimeout);
    EXPECT_EQ(r.empty_5_ticks, 5u);
    EXPECT_EQ(r.not_all_now, (uint32_t)VetuFlagErrorResource);
    EXPECT_EQ(r.from_isr_woke, 0x100u);
}

/* Waiting for all of 0x1 and 0x2 while 0x1 comes first: it is cleared from
 * the slot and held in the result until 0x2 comes, or lost at the time-out. */
TEST(ThreadFlags, WaitAllHoldsEarlyBitsAcrossWakeUps)
{
    static struct {
        uint32_t result, ticks, slot_between, slot_after;
        uint32_t timeout_result, timeout_ticks, slot_after_timeout;
        bool done;
    } r;
    static VetuThreadId waiter;

    fwtest::boot_core([] {
        start(
            "Setter",
            [](void *) -> int32_t {
                // Besides setting the pace, this delay gives `waiter` time to be assigned, since
                // this thread is started before the waiting one exists.
                vetu_delay_tick(10);
                vetu_thread_flags_set(waiter, 0x1);
                // This relies on the low priority of this thread. Setting 0x1 wakes the more
                // urgent waiter, which takes the bit and goes back to sleep before this line runs.
                // At equal or higher priority the slot could still read 0x1.
                r.slot_between = vetu_thread_flags_set(waiter, 0);
                vetu_delay_tick(10);
                vetu_thread_flags_set(waiter, 0x2);
                vetu_delay_tick(30);
                // Comes at about tick 50. The second wait began at about tick 20, so 0x1 arrives
                // 30 ticks into its 40, and no 0x2 follows.
                vetu_thread_flags_set(waiter, 0x1);
                return 0;
            },
            nullptr, VetuThreadPriorityLow);
        waiter = vetu_thread_get_id(start("Waiter", [](void *) -> int32_t {
            uint32_t t0 = vetu_get_tick();
            // The bits come at ticks 10 and 20, so the wait ends with 0x3 after 20 ticks, well
            // within its 100.
            r.result = vetu_thread_flags_wait(0x3, VetuFlagWaitAll, 100);
            r.ticks = vetu_get_tick() - t0;
            r.slot_after = vetu_thread_flags_set(vetu_thread_get_current_id(), 0);

            t0 = vetu_get_tick();
            r.timeout_result = vetu_thread_flags_wait(0x3, VetuFlagWaitAll, 40);
            // The time-out covers the whole wait and does not start again at a wake-up. If it did,
            // the 0x1 that comes after 30 ticks would stretch this to about 70 instead of 40.
            r.timeout_ticks = vetu_get_tick() - t0;
            r.slot_after_timeout = vetu_thread_flags_set(vetu_thread_get_current_id(), 0);
            r.done = true;
            return 0;
        }));
    });
    fwtest::run_ms(1000, [] { return r.done; });
    ASSERT_TRUE(r.done) << log();

    EXPECT_EQ(r.slot_between, 0u) << "the early bit left the slot";
    EXPECT_EQ(r.result, 0x3u);
    EXPECT_EQ(r.ticks, 20u);
    EXPECT_EQ(r.slot_after, 0u);
    EXPECT_EQ(r.timeout_result, (uint32_t)VetuFlagErrorTimeout);
    EXPECT_EQ(r.timeout_ticks, 40u);
    EXPECT_EQ(r.slot_after_timeout, 0u) << "a partial result is lost at the time-out";
}

/* ---- standard output and input ---- */

TEST(ThreadStdio, OutputIsLineBuffered)
{
    static std::vector<std::string> chunks;
    static struct {
        size_t two, line, mixed, empty_ret, null_ret;
        std::vector<std::string> after_two, after_line, after_mixed, after_flush;
        int32_t flush_ret;
        bool done;
    } r;

    fwtest::boot_core([] {
        start("Writer", [](void *) -> int32_t {
            /* Output without a callback reaches the log sinks raw. */
            vetu_thread_stdout_write("to the log", 10);
            static int ctx;
            // Installing a callback first flushes what is buffered to the old destination. "to the
            // log" therefore goes to the log and never shows up in `chunks`.
            vetu_thread_set_stdout_callback(
                [](const char *data, size_t size, void *context) {
                    EXPECT_EQ(context, &ctx);
                    // Built from pointer and length: the callback is told how many bytes it gets,
                    // and the text need not end in a zero.
                    chunks.emplace_back(data, size);
                },
                &ctx);
            // Without a newline the text stays in the buffer, so the callback has not been called
            // yet when `chunks` is copied.
            r.two = vetu_thread_stdout_write("ab", 2);
            r.after_two = chunks;
            // The newline sends out the buffered "ab" first and then this piece as a chunk of its
            // own; the two are not joined into "abc\n".
            r.line = vetu_thread_stdout_write("c\n", 2);
            r.after_line = chunks;
            chunks.clear();
            // The text is split at the newline: "x\n" goes out now, while "y" stays in the buffer
            // until the flush.
            r.mixed = vetu_thread_stdout_write("x\ny", 3);
            r.after_mixed = chunks;
            r.flush_ret = vetu_thread_stdout_flush();
            r.after_flush = chunks;
            chunks.clear();
            // Neither a size of 0 nor a null pointer writes anything, and both return 0, the null
            // one in spite of its size of 5.
            r.empty_ret = vetu_thread_stdout_write("z", 0);
            r.null_ret = vetu_thread_stdout_write(nullptr, 5);
            /* What is left is written out when the thread ends. */
            vetu_thread_stdout_write("tail", 4);
            r.done = true;
            return 0;
        });
    });
    // `done` is set while the thread is still running, and "tail" is written as it ends. The wait
    // must also cover that one chunk, or the last check could come too early.
    fwtest::run_ms(1000, [] { return r.done && chunks.size() == 1; });
    ASSERT_TRUE(r.done) << log();

    EXPECT_NE(log().find("to the log"), std::string::npos) << "flushed when the callback was installed";
    EXPECT_EQ(r.two, 2u);
    EXPECT_TRUE(r.after_two.empty());
    EXPECT_EQ(r.line, 2u);
    EXPECT_EQ(r.after_line, (std::vector<std::string> {"ab", "c\n"}));
    EXPECT_EQ(r.mixed, 3u);
    EXPECT_EQ(r.after_mixed, (std::vector<std::string> {"x\n"}));
    EXPECT_EQ(r.flush_ret, 0);
    EXPECT_EQ(r.after_flush, (std::vector<std::string> {"x\n", "y"}));
    EXPECT_EQ(r.empty_ret, 0u);
    EXPECT_EQ(r.null_ret, 0u);
    EXPECT_EQ(chunks, (std::vector<std::string> {"tail"}));
}

TEST(ThreadStdio, InputTakesPushedBackBytesFirst)
{
    static struct {
        size_t no_callback, mixed, only_unread;
        std::string mixed_text, only_unread_text;
        std::vector<size_t> asked;
        std::vector<VetuWait> timeouts;
        std::string unread_left;
        bool done;
    } r;

    fwtest::boot_core([] {
        start("Reader", [](void *) -> int32_t {
            char buf[8] = {};
            r.no_callback = vetu_thread_stdin_read(buf, sizeof buf, 0);

            vetu_thread_set_stdin_callback(
                [](char *buffer, size_t size, VetuWait timeout, void *) -> size_t {
                    r.asked.push_back(size);
                    r.timeouts.push_back(timeout);
                    // Gives at most two bytes and never more than asked for, since `buffer` has
                    // just `size` bytes left.
                    size_t n = size < 2 ? size : 2;
                    memcpy(buffer, "XY", n);
                    return n;
                },
                nullptr);
            VetuThread *self = vetu_thread_get_current();
            vetu_string_set_str(self->input.unread_buffer, "abc");
            // Three of the four bytes come from the pushed-back "abc", so the callback is asked
            // for one and gives "X". The time-out of 7 is passed on to it unchanged.
            r.mixed = vetu_thread_stdin_read(buf, 4, 7);
            r.mixed_text.assign(buf, r.mixed);
            r.unread_left = vetu_string_get_cstr(self->input.unread_buffer);

            vetu_string_set_str(self->input.unread_buffer, "pqrs");
            // The pushed-back bytes already satisfy this read, yet the callback is still called,
            // with size 0 and the endless time-out. A callback that blocks must return at once for
            // size 0, or a read like this would hang.
            r.only_unread = vetu_thread_stdin_read(buf, 2, VetuWaitForever);
            // The length matters here: `buf` still holds "cX" from the first read behind the new
            // "pq".
            r.only_unread_text.assign(buf, r.only_unread);
            r.unread_left += "|" + std::string(vetu_string_get_cstr(self->input.unread_buffer));
            r.done = true;
            return 0;
        });
    });
    fwtest::run_ms(1000, [] { return r.done; });
    ASSERT_TRUE(r.done) << log();

    EXPECT_EQ(r.no_callback, 0u);
    EXPECT_EQ(r.mixed, 4u);
    EXPECT_EQ(r.mixed_text, "abcX");
    EXPECT_EQ(r.only_unread, 2u);
    EXPECT_EQ(r.only_unread_text, "pq");
    /* The callback is asked for what the unread bytes left, also for 0. */
    EXPECT_EQ(r.asked, (std::vector<size_t> {1, 0}));
    EXPECT_EQ(r.timeouts, (std::vector<VetuWait> {7, VetuWaitForever}));
    EXPECT_EQ(r.unread_left, "|rs");
}

/* ---- broken contracts: each stops the system ---- */

using Misuse = fwtest::MisuseCase;

// One test for each case, because a case ends with the system stopped and nothing can run after it
// in the same boot.
class ThreadMisuse : public ::testing::TestWithParam<Misuse> { };

TEST_P(ThreadMisuse, StopsTheSystem) { fwtest::expect_misuse_crash(GetParam(), 100, fwtest::CrashReport::NotChecked); }

namespace {

int32_t returns_at_once(void *) { return 0; }
// Sleeps far longer than the 100 ms a case is given, so the thread is still running whenever the
// misuse takes place.
int32_t sleeps_long(void *)
{
    vetu_delay_ms(100000);
    return 0;
}

// Never started, so the setters accept its state and a crash comes from the bad argument alone.
VetuThread *stopped_thread() { return vetu_thread_alloc_ex("T", 512, returns_at_once, nullptr); }
VetuThread *running_thread()
{
    VetuThread *t = vetu_thread_alloc_ex("Sleepy", 512, sleeps_long, nullptr);
    // At high priority the thread gets to its sleep before a less urgent caller goes on, so the
    // caller finds it started.
    vetu_thread_set_priority(t, VetuThreadPriorityHigh);
    vetu_thread_start(t);
    return t;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadMisuse,
    ::testing::Values(
        Misuse {"ServiceThreadReturns",
                [] {
                    VetuThread *t = vetu_thread_alloc_service("Svc", 1024, returns_at_once, nullptr);
                    vetu_thread_start(t);
                },
                "Service threads MUST NOT return"},
        Misuse {"KernelTaskFunctionReturns",
                [] {
                    g_raw_fn = nullptr;
                    // Created directly and not through start_raw_task, which suspends its task
                    // before the function can return. The empty body here returns at once, which
                    // is the misuse under test.
                    xTaskCreateStatic([](void *) {}, "Raw", 256, nullptr, 20, g_raw_stack, &g_raw_tcb);
                },
                "You are doing it wrong"},
        Misuse {"SetterWhileRunning", [] { vetu_thread_set_name(running_thread(), "x"); }, "vetu_check failed"},
        Misuse {"StartWhileRunning", [] { vetu_thread_start(running_thread()); }, "vetu_check failed"},
        Misuse {"FreeWhileRunning", [] { vetu_thread_free(running_thread()); }, "vetu_check failed"},
        Misuse {"FreeService",
                [] { vetu_thread_free(vetu_thread_alloc_service("Svc", 1024, returns_at_once, nullptr)); },
                "vetu_check failed"},
        Misuse {"JoinService",
                [] { vetu_thread_join(vetu_thread_alloc_service("Svc", 1024, returns_at_once, nullptr)); },
                "vetu_check failed"},
        Misuse {"JoinSelf", [] { vetu_thread_join(vetu_thread_get_current()); }, "vetu_check failed"},
        Misuse {"StackSizeZero", [] { vetu_thread_set_stack_size(stopped_thread(), 0); }, "vetu_check failed"},
        Misuse {"StackSizeNotWords", [] { vetu_thread_set_stack_size(stopped_thread(), 1026); }, "vetu_check failed"},
        Misuse {"StackSizeTooLarge", [] { vetu_thread_set_stack_size(stopped_thread(), 0x40000); },
                "vetu_check failed"},
        Misuse {
            "StackSizeOfService",
            [] { vetu_thread_set_stack_size(vetu_thread_alloc_service("Svc", 1024, returns_at_once, nullptr), 512); },
            "vetu_check failed"},
        Misuse {"PriorityAbove31", [] { vetu_thread_set_priority(stopped_thread(), (VetuThreadPriority)32); },
                "vetu_check failed"},
        Misuse {"StartWithoutCallback",
                [] {
                    // Has a stack but no callback. The next case has a callback but no stack, so
                    // the two starts fail for different reasons even though the message is the
                    // same.
                    VetuThread *t = vetu_thread_alloc();
                    vetu_thread_set_stack_size(t, 512);
                    vetu_thread_start(t);
                },
                "vetu_check failed"},
        Misuse {"StartWithoutStack",
                [] {
                    VetuThread *t = vetu_thread_alloc();
                    vetu_thread_set_callback(t, returns_at_once);
                    vetu_thread_start(t);
                },
                "vetu_check failed"},
        Misuse {"NullThread", [] { (void)vetu_thread_get_state(nullptr); }, "vetu_check failed"},
        Misuse {"StdoutWithoutThread", [] { start_raw_task([] { vetu_thread_stdout_write("x\n", 2); }, 20); },
                "vetu_check failed"},
        Misuse {"SignalCallbackFromAnotherThread",
                [] { vetu_thread_set_signal_callback(running_thread(), nullptr, nullptr); }, "vetu_check failed"}),
    fwtest::CaseName());

TEST(Thread, SignalCallbackSlotFromStoppedOrOwnThread)
{
    static VetuThreadSignalCallback seen_stopped, seen_own;
    static bool done;
    // Held as a function pointer so that the value read back can be compared with it. No signal is
    // sent, so the test covers the storing of the callback and not its call.
    static VetuThreadSignalCallback cb = [](uint32_t, void *, void *) { return true; };
    fwtest::boot_core([] {
        VetuThread *t = vetu_thread_alloc_ex(
            "Sig", 1024,
            [](void *) -> int32_t {
                VetuThread *self = vetu_thread_get_current();
                // A running thread may change its own slot, and null clears it; the same call for
                // another running thread stops the system, as the last misuse case shows.
                vetu_thread_set_signal_callback(self, nullptr, nullptr);
                seen_own = vetu_thread_get_signal_callback(self);
                done = true;
                return 0;
            },
            nullptr);
        vetu_thread_set_signal_callback(t, cb, nullptr);
        // Read before the start, because the thread clears the slot as soon as it runs.
        seen_stopped = vetu_thread_get_signal_callback(t);
        vetu_thread_start(t);
    });
    fwtest::run_ms(100, [] { return done; });
    ASSERT_TRUE(done) << log();
    EXPECT_EQ(seen_stopped, cb);
    EXPECT_EQ(seen_own, nullptr);
}
