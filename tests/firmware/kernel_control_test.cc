/* Kernel control: context queries, the scheduler lock, delays, the
 * critical section in its three contexts, and the kernel's task memory. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"

namespace {

/* Like fwtest::boot_core, with a step before the scheduler starts and the
 * log level vetu_init sets. */
void boot_with_pre(std::function<void()> pre, std::function<void()> body)
{
    // Both callables are moved on into the boot description, so whatever they capture by reference
    // has to outlive the run. The tests here call run_ms before their locals go out of scope.
    fwtest::CoreBoot how;
    how.debug_log = false;
    how.before_scheduler = std::move(pre);
    fwtest::boot_core_with(how, std::move(body));
}

// Tells RUNNING from SUSPENDED, which the lock results alone do not. The tests read it after a
// call to see what the call really did to the scheduler.
BaseType_t sched() { return xTaskGetSchedulerState(); }

/* A thread of priority High that only notes that it ran. */
bool g_high_ran;
int32_t note_ran(void *)
{
    g_high_ran = true;
    return 0;
}
// The flag is cleared before the start, so each call gives a fresh observation. With the scheduler
// running, the new thread preempts its starter and the flag is already true on return. With the
// scheduler locked the thread is only made ready and the flag stays false.
VetuThread *start_high_thread()
{
    g_high_ran = false;
    VetuThread *t = vetu_thread_alloc_ex("High", 1024, note_ran, nullptr);
    vetu_thread_set_priority(t, VetuThreadPriorityHigh);
    vetu_thread_start(t);
    return t;
}

} // namespace

// Walks the lock through its states: not started, running, suspended once, suspended twice. Lock
// returns the state it found, 0 for running and 1 for suspended. Restore returns the state it was
// asked for, and both return -1 when they cannot do their work. Results are only recorded inside
// the firmware and are compared after the run.
TEST(KernelControl, LockAndRestoreResultsInEveryState)
{
    struct {
        int32_t pre_lock, pre_restore0, pre_restore1;
        bool pre_running, pre_irq_or_masked_with_primask;
        int32_t lock_running, lock_suspended, restore1_suspended, restore0, restore_other;
        BaseType_t after_lock, after_second_lock, after_restore1, after_restore0;
        int32_t restore1_running, restore0_after_relock;
        BaseType_t after_relock, after_unlock;
        int32_t restore0_still_suspended, restore0_running;
        BaseType_t after_restore0_running;
        BaseType_t after_partial_resume;
        bool running_in_thread, running_when_suspended;
        bool done;
    } r = {};

    boot_with_pre(
        [&] {
            r.pre_lock = vetu_kernel_lock();
            r.pre_restore0 = vetu_kernel_restore_lock(0);
            r.pre_restore1 = vetu_kernel_restore_lock(1);
            r.pre_running = vetu_kernel_is_running();
            // Masking before the scheduler starts is expected not to count: the query still gives
            // false with PRIMASK set. The same mask in a running thread sends a critical section
            // down the interrupt path, as the critical section test shows.
            __disable_irq();
            r.pre_irq_or_masked_with_primask = vetu_kernel_is_irq_or_masked();
            __enable_irq();
        },
        [&] {
            r.running_in_thread = vetu_kernel_is_running();
            r.lock_running = vetu_kernel_lock();
            r.after_lock = sched();
            // Running means that threads can be switched right now, not that the scheduler was
            // once started, so this is false under the lock.
            r.running_when_suspended = vetu_kernel_is_running();
            // Neither this second lock nor the restore(1) below may add a suspension level. The
            // single restore(0) that follows proves it: had either one counted, the state after it
            // would still be SUSPENDED.
            r.lock_suspended = vetu_kernel_lock();
            r.after_second_lock = sched();
            r.restore1_suspended = vetu_kernel_restore_lock(1);
            r.after_restore1 = sched();
            // An argument that is neither 0 nor 1 is refused with -1. It is tried while locked,
            // and the restore(0) after it must still find a lock to open.
            r.restore_other = vetu_kernel_restore_lock(7);
            r.restore0 = vetu_kernel_restore_lock(0);
            r.after_restore0 = sched();

            /* Unlocked in between, restore(1) locks again. */
            r.restore1_running = vetu_kernel_restore_lock(1);
            r.after_relock = sched();
            r.restore0_after_relock = vetu_kernel_restore_lock(0);
            r.after_unlock = sched();

            /* A suspension that is not the lock's own stays. */
            vTaskSuspendAll();
            // Two levels are needed here. With one, restore(0) would bring the scheduler back and
            // return 0, and the case where it stays suspended and -1 is returned would not be
            // reached. The xTaskResumeAll below gives back the level that is left.
            vTaskSuspendAll();
            r.restore0_still_suspended = vetu_kernel_restore_lock(0);
            r.after_partial_resume = sched();
            (void)xTaskResumeAll();

            /* Nothing to resume: the scheduler runs, as asked. */
            r.restore0_running = vetu_kernel_restore_lock(0);
            r.after_restore0_running = sched();
            r.done = true;
        });
    fwtest::run_ms(100, [&] { return r.done; });
    // This has to be an ASSERT: r starts zeroed, and several expected results are 0 or false, so
    // those checks would pass for a body that never got there. done is set last for the same
    // reason.
    ASSERT_TRUE(r.done) << fwtest::log();

    EXPECT_EQ(r.pre_lock, -1);
    EXPECT_EQ(r.pre_restore0, -1);
    EXPECT_EQ(r.pre_restore1, -1);
    EXPECT_FALSE(r.pre_running);
    EXPECT_FALSE(r.pre_irq_or_masked_with_primask);

    EXPECT_TRUE(r.running_in_thread);
    EXPECT_EQ(r.lock_running, 0);
    EXPECT_EQ(r.after_lock, taskSCHEDULER_SUSPENDED);
    EXPECT_FALSE(r.running_when_suspended);
    EXPECT_EQ(r.lock_suspended, 1);
    EXPECT_EQ(r.after_second_lock, taskSCHEDULER_SUSPENDED);
    EXPECT_EQ(r.restore1_suspended, 1);
    EXPECT_EQ(r.after_restore1, taskSCHEDULER_SUSPENDED);
    EXPECT_EQ(r.restore_other, -1);
    EXPECT_EQ(r.restore0, 0);
    EXPECT_EQ(r.after_restore0, taskSCHEDULER_RUNNING);

    EXPECT_EQ(r.restore1_running, 1);
    EXPECT_EQ(r.after_relock, taskSCHEDULER_SUSPENDED);
    EXPECT_EQ(r.restore0_after_relock, 0);
    EXPECT_EQ(r.after_unlock, taskSCHEDULER_RUNNING);

    EXPECT_EQ(r.restore0_still_suspended, -1);
    EXPECT_EQ(r.after_partial_resume, taskSCHEDULER_SUSPENDED);
    EXPECT_EQ(r.restore0_running, 0);
    EXPECT_EQ(r.after_restore0_running, taskSCHEDULER_RUNNING);
}

/* The pair used by code that locks without knowing whether its caller has
 * locked already: outer lock, inner lock, inner restore, outer restore. */
TEST(KernelControl, NestedLockPairEndsWithSchedulerRunning)
{
    struct {
        int32_t outer, inner, inner_restore, outer_restore;
        bool high_ran_while_locked, high_ran_at_restore, high_ran_after;
        BaseType_t state;
        uint32_t slept_ticks;
        bool done;
    } r = {};

    fwtest::boot_core([&] {
        r.outer = vetu_kernel_lock();
        r.inner = vetu_kernel_lock();
        // Started under both lock levels, so the thread is ready but cannot run. Its switch stays
        // pending until the outer restore.
        start_high_thread();
        r.high_ran_while_locked = g_high_ran;
        // Each result goes back to its own restore, in reverse order. inner is 1, so this call
        // keeps the scheduler suspended; outer is 0, so the next one opens it. Passing 0 here
        // would end the outer caller's lock too early.
        r.inner_restore = vetu_kernel_restore_lock(r.inner);
        r.outer_restore = vetu_kernel_restore_lock(r.outer);
        // Read with no blocking call after the restore, so a true value shows that the pending
        // switch happened inside the restore itself.
        r.high_ran_at_restore = g_high_ran;
        r.state = sched();

        /* Scheduling goes on: a new urgent thread preempts at once and a
         * sleep sleeps (a sleep while suspended is a kernel assertion). */
        start_high_thread();
        r.high_ran_after = g_high_ran;
        uint32_t t0 = vetu_get_tick();
        vetu_delay_ms(3);
        r.slept_ticks = vetu_get_tick() - t0;
        r.done = true;
    });
    // Also ends when the system has halted. A scheduler left suspended would turn the sleep into a
    // kernel assertion, and the test then fails at once with the log.
    fwtest::run_ms(100, [&] { return r.done || fwtest::halted(); });
    ASSERT_TRUE(r.done) << fwtest::log();

    EXPECT_EQ(r.outer, 0);
    EXPECT_EQ(r.inner, 1);
    EXPECT_EQ(r.inner_restore, 1);
    EXPECT_EQ(r.outer_restore, 0);
    EXPECT_FALSE(r.high_ran_while_locked);
    EXPECT_TRUE(r.high_ran_at_restore);
    EXPECT_EQ(r.state, taskSCHEDULER_RUNNING);
    EXPECT_TRUE(r.high_ran_after);
    // 3 ms at one tick per ms, plus the extra tick that vetu_delay_ms adds.
    EXPECT_EQ(r.slept_ticks, 4u);
}

// The current tick is already partly over when a sleep begins, so sleeping exactly ms ticks could
// end early. One tick more guarantees the full time: 1 ms takes 2 ticks, 10 ms takes 11. Zero is a
// case of its own and takes no tick.
TEST(KernelControl, DelayMsSleepsOneTickMoreAndZeroYields)
{
    struct Case {
        uint32_t ms;
        uint32_t ticks;
    };
    static const Case cases[] = {{0, 0}, {1, 2}, {2, 3}, {10, 11}, {100, 101}};
    // Static, because the firmware lambda captures nothing and can still reach these.
    static std::vector<uint32_t> slept;
    static bool other_ran_at_yield, other_ran_before;
    static bool done;

    fwtest::boot_core([] {
        for (const Case &c : cases) {
            // After the first sleep, each pass begins just after the tick that woke the thread.
            // Reading the tick and going to sleep then fall into the same tick, which is why the
            // counts can be compared exactly.
            uint32_t t0 = vetu_get_tick();
            vetu_delay_ms(c.ms);
            slept.push_back(vetu_get_tick() - t0);
        }
        /* A yield lets a ready thread of the same priority run. */
        static bool other_ran;
        VetuThread *other = vetu_thread_alloc_ex(
            "Peer", 1024,
            [](void *) -> int32_t {
                other_ran = true;
                return 0;
            },
            nullptr);
        vetu_thread_start(other);
        // Starting a thread of equal priority does not preempt the starter. Noting the flag here
        // lets a later true be put down to the zero delay.
        other_ran_before = other_ran;
        vetu_delay_ms(0);
        other_ran_at_yield = other_ran;
        done = true;
    });
    fwtest::run_ms(1000, [] { return done; });
    ASSERT_TRUE(done) << fwtest::log();

    ASSERT_EQ(slept.size(), std::size(cases));
    for (size_t i = 0; i < slept.size(); i++) EXPECT_EQ(slept[i], cases[i].ticks) << "ms " << cases[i].ms;
    EXPECT_FALSE(other_ran_before);
    EXPECT_TRUE(other_ran_at_yield);
}

// Covers four places where blocking is impossible: before the scheduler, with interrupts masked,
// in an interrupt, and with the scheduler suspended. The time is taken from the cycle counter,
// since the tick may stand still there.
TEST(KernelControl, DelayMsBusyWaitsWhereItCannotSleep)
{
    struct Wait {
        uint32_t cycles;
        uint32_t ticks;
    };
    static Wait pre5, pre0, masked3, isr2, suspended2;
    static uint32_t per_us;
    static bool done;

    // The cycle readings sit directly around the delay, inside the tick readings, so the cost of
    // reading the tick is not measured. Unsigned subtraction keeps the difference right when the
    // counter wraps once.
    auto measure = [](uint32_t ms) {
        uint32_t t0 = vetu_get_tick();
        uint32_t c0 = vetu_hal_cpu_get_cycle_count();
        vetu_delay_ms(ms);
        uint32_t c1 = vetu_hal_cpu_get_cycle_count();
        return Wait {c1 - c0, vetu_get_tick() - t0};
    };

    boot_with_pre(
        [&] {
            per_us = vetu_hal_cpu_get_cycles_per_us();
            pre5 = measure(5);
            pre0 = measure(0);
        },
        [&] {
            __disable_irq();
            masked3 = measure(3);
            __enable_irq();
            fwtest::in_isr([&] { isr2 = measure(2); });
            vTaskSuspendAll();
            suspended2 = measure(2);
            (void)xTaskResumeAll();
            done = true;
        });
    fwtest::run_ms(1000, [] { return done; });
    ASSERT_TRUE(done) << fwtest::log();

    // The bounds below scale with this rate, so a wrong rate stops the test here.
    ASSERT_EQ(per_us, 180u);
    /* At least the time asked for, and not more than a few counter reads'
     * worth beyond it. */
    const uint32_t slack = 200;
    // 5 ms is 5000 us times 180, or 900000 cycles, and the upper bound is 900200. The slack is
    // little more than 1 us, so a wait rounded up to a whole extra tick would fail.
    EXPECT_GE(pre5.cycles, 5000u * per_us);
    EXPECT_LT(pre5.cycles, 5000u * per_us + slack);
    EXPECT_LT(pre0.cycles, slack);
    EXPECT_GE(masked3.cycles, 3000u * per_us);
    EXPECT_LT(masked3.cycles, 3000u * per_us + slack);
    EXPECT_EQ(masked3.ticks, 0u) << "no tick is taken while interrupts are masked";
    EXPECT_GE(isr2.cycles, 2000u * per_us);
    EXPECT_LT(isr2.cycles, 2000u * per_us + slack);
    EXPECT_GE(suspended2.cycles, 2000u * per_us);
    EXPECT_LT(suspended2.cycles, 2000u * per_us + slack);
}

TEST(KernelControl, TickAndRates)
{
    static uint32_t freq, ms_ticks, thread_tick, isr_tick, masked_tick;
    static bool done;
    fwtest::boot_core([] {
        freq = vetu_kernel_get_tick_frequency();
        ms_ticks = vetu_ms_to_ticks(1234);
        // Moves the tick away from zero, so that the equal readings below are not just three
        // zeros. The lower bound is 7 and not an exact value, since ticks may have passed before
        // the delay.
        vetu_delay_tick(7);
        thread_tick = vetu_get_tick();
        // The interrupt and masked readings follow the thread's at once, within the same tick, so
        // all three must agree.
        fwtest::in_isr([] { isr_tick = vetu_get_tick(); });
        __disable_irq();
        masked_tick = vetu_get_tick();
        __enable_irq();
        done = true;
    });
    fwtest::run_ms(100, [] { return done; });
    ASSERT_TRUE(done) << fwtest::log();
    EXPECT_EQ(freq, 1000u);
    EXPECT_EQ(ms_ticks, 1234u);
    EXPECT_GE(thread_tick, 7u);
    EXPECT_EQ(isr_tick, thread_tick);
    EXPECT_EQ(masked_tick, thread_tick);
}

TEST(KernelControl, CriticalSectionsInTheirThreeContexts)
{
    // PRIMASK at 1 holds off all interrupts of configurable priority. BASEPRI holds off only those
    // at its level or less urgent, and 0 there means no mask. Which of the two changes shows which
    // path a section took.
    struct State {
        uint32_t primask, basepri;
    };
    static auto now = [] { return State {__get_PRIMASK(), __get_BASEPRI()}; };
    static struct {
        __VetuCriticalInfo pre_info;
        State pre_inside, pre_after;
        State pre_nested_inner_after, pre_nested_after;
        State pre_masked_after;

        __VetuCriticalInfo th_outer, th_inner;
        State th_inside, th_nested, th_after_inner, th_after;
        bool urgent_ran_inside, masked_ran_inside, masked_ran_after;

        __VetuCriticalInfo isr_outer, isr_inner;
        State isr_inside, isr_nested, isr_after_inner, isr_after;

        __VetuCriticalInfo susp_info;
        State susp_inside, susp_after;

        __VetuCriticalInfo masked_info;
        State masked_inside, masked_after;
        bool done;
    } r;

    boot_with_pre(
        [] {
            r.pre_info = __vetu_critical_enter();
            r.pre_inside = now();
            __vetu_critical_exit(r.pre_info);
            r.pre_after = now();

            /* An inner section does not open the outer one. */
            __VetuCriticalInfo outer = __vetu_critical_enter();
            __VetuCriticalInfo inner = __vetu_critical_enter();
            __vetu_critical_exit(inner);
            r.pre_nested_inner_after = now();
            __vetu_critical_exit(outer);
            r.pre_nested_after = now();

            /* Code that masked interrupts itself (the crash path does)
             * finds them masked after a section. */
            __disable_irq();
            __VetuCriticalInfo in_masked = __vetu_critical_enter();
            __vetu_critical_exit(in_masked);
            r.pre_masked_after = now();
            __enable_irq();
        },
        [] {
            /* Scheduler running: the kernel's own nesting section. */
            r.th_outer = __vetu_critical_enter();
            r.th_inside = now();
            /* Level 4 is more urgent than the kernel's mask, level 10 not. */
            fwtest::in_isr([] { r.urgent_ran_inside = true; }, 4);
            fwtest::in_isr([] { r.masked_ran_after = true; }, 10);
            // A snapshot taken while the section is open. The level 10 interrupt stays pending
            // under BASEPRI and sets masked_ran_after only once the outer exit drops the mask, so
            // the same flag must be false here and true at the end.
            r.masked_ran_inside = r.masked_ran_after;
            r.th_inner = __vetu_critical_enter();
            r.th_nested = now();
            __vetu_critical_exit(r.th_inner);
            r.th_after_inner = now();
            __vetu_critical_exit(r.th_outer);
            r.th_after = now();

            /* Interrupt context: each level restores its own mask. */
            fwtest::in_isr([] {
                r.isr_outer = __vetu_critical_enter();
                r.isr_inside = now();
                r.isr_inner = __vetu_critical_enter();
                r.isr_nested = now();
                __vetu_critical_exit(r.isr_inner);
                r.isr_after_inner = now();
                __vetu_critical_exit(r.isr_outer);
                r.isr_after = now();
            });

            /* Scheduler suspended: everything masked. */
            vTaskSuspendAll();
            // A suspended scheduler counts as not running, so the section uses PRIMASK as it does
            // before the start. The exit comes before the resume, which keeps the two properly
            // nested.
            r.susp_info = __vetu_critical_enter();
            r.susp_inside = now();
            __vetu_critical_exit(r.susp_info);
            r.susp_after = now();
            (void)xTaskResumeAll();

            /* A thread with interrupts masked takes the interrupt path and
             * leaves PRIMASK as it found it. */
            __disable_irq();
            r.masked_info = __vetu_critical_enter();
            r.masked_inside = now();
            __vetu_critical_exit(r.masked_info);
            r.masked_after = now();
            __enable_irq();
            r.done = true;
        });
    fwtest::run_ms(100, [] { return r.done; });
    ASSERT_TRUE(r.done) << fwtest::log();

    const uint32_t kMask = 0x14;

    EXPECT_FALSE(r.pre_info.from_isr);
    EXPECT_FALSE(r.pre_info.kernel_running);
    EXPECT_EQ(r.pre_inside.primask, 1u);
    EXPECT_EQ(r.pre_after.primask, 0u);
    // Compared with the value seen inside and not with 0: the section must leave BASEPRI alone,
    // whatever it holds before the scheduler starts.
    EXPECT_EQ(r.pre_after.basepri, r.pre_inside.basepri);
    EXPECT_EQ(r.pre_nested_inner_after.primask, 1u);
    EXPECT_EQ(r.pre_nested_after.primask, 0u);
    EXPECT_EQ(r.pre_masked_after.primask, 1u);

    EXPECT_FALSE(r.th_outer.from_isr);
    EXPECT_TRUE(r.th_outer.kernel_running);
    EXPECT_EQ(r.th_inside.basepri, kMask);
    EXPECT_EQ(r.th_inside.primask, 0u);
    EXPECT_TRUE(r.urgent_ran_inside);
    EXPECT_FALSE(r.masked_ran_inside);
    EXPECT_EQ(r.th_nested.basepri, kMask);
    EXPECT_EQ(r.th_after_inner.basepri, kMask) << "the kernel counts levels";
    EXPECT_EQ(r.th_after.basepri, 0u);
    EXPECT_EQ(r.th_after.primask, 0u);
    EXPECT_TRUE(r.masked_ran_after);

    EXPECT_TRUE(r.isr_outer.from_isr);
    // Each level saves the mask it found. The outer one saves 0 and the inner one 0x14, so the
    // inner exit writes 0x14 back and only the outer exit returns BASEPRI to 0.
    EXPECT_EQ(r.isr_outer.isrm, 0u);
    EXPECT_EQ(r.isr_inside.basepri, kMask);
    EXPECT_TRUE(r.isr_inner.from_isr);
    EXPECT_EQ(r.isr_inner.isrm, kMask);
    EXPECT_EQ(r.isr_nested.basepri, kMask);
    EXPECT_EQ(r.isr_after_inner.basepri, kMask);
    EXPECT_EQ(r.isr_after.basepri, 0u);
    EXPECT_EQ(r.isr_after.primask, 0u);

    EXPECT_FALSE(r.susp_info.from_isr);
    EXPECT_FALSE(r.susp_info.kernel_running);
    EXPECT_EQ(r.susp_inside.primask, 1u);
    EXPECT_EQ(r.susp_after.primask, 0u);

    // from_isr is true although this ran in a thread: masked interrupts are treated like interrupt
    // context. BASEPRI is raised and dropped again while PRIMASK stays 1 throughout.
    EXPECT_TRUE(r.masked_info.from_isr);
    EXPECT_EQ(r.masked_inside.basepri, kMask);
    EXPECT_EQ(r.masked_after.basepri, 0u);
    EXPECT_EQ(r.masked_after.primask, 1u);
}

TEST(KernelControl, KernelTasksGetTheirMemoryFromTheHeap)
{
    static std::vector<std::pair<std::string, uint32_t>> tasks;
    static bool done;
    fwtest::boot_core([] {
        TaskStatus_t status[16];
        // FreeRTOS fills in nothing and returns 0 if the array is too small for all tasks. The
        // list then stays empty and the idle and timers checks at the end fail.
        UBaseType_t n = uxTaskGetSystemState(status, 16, nullptr);
        for (UBaseType_t i = 0; i < n; i++) {
            // The end pointer is the last word of the stack, not one past it, hence the +1. A
            // difference of 511 words gives 512 words, or 2048 bytes.
            uint32_t bytes = (uint32_t)((status[i].pxEndOfStack - status[i].pxStackBase) + 1) * 4;
            tasks.emplace_back(status[i].pcTaskName, bytes);
        }
        done = true;
    });
    fwtest::run_ms(100, [] { return done; });
    ASSERT_TRUE(done) << fwtest::log();
    bool idle = false, timers = false;
    for (auto &[name, bytes] : tasks) {
        if (name == "(-_-)") {
            idle = true;
            EXPECT_EQ(bytes, 2048u);
        }
        if (name == "TimersSrv") {
            timers = true;
            EXPECT_EQ(bytes, 2048u);
        }
    }
    // Without these two flags, a missing or renamed task would skip its size check and the test
    // would pass.
    EXPECT_TRUE(idle);
    EXPECT_TRUE(timers);
}

/* Without a scheduler there is nothing to sleep on. */
TEST(KernelControl, DelayTickBeforeTheSchedulerIsCheckFailure)
{
    // Boots by hand and never starts the scheduler, so that the delay is called after vetu_init
    // but outside any thread.
    fwtest::boot([] {
        vetu_hal_cortex_init_early();
        vetu_init();
        vetu_delay_tick(1);
    });
    fwtest::expect_crash("vetu_check failed", 100, fwtest::CrashReport::NotChecked);
}

/* ---- broken contracts: each stops the system ---- */

using Misuse = fwtest::MisuseCase;

class KernelControlMisuse : public ::testing::TestWithParam<Misuse> { };

TEST_P(KernelControlMisuse, StopsTheSystem)
{
    fwtest::expect_misuse_crash(GetParam(), 100, fwtest::CrashReport::NotChecked);
}

// Cases that mask interrupts or take the lock never undo it, since the last call is not expected
// to return. DelayUsBeyondTheCounter asks for 0xFFFFFFFF / 180 = 23860929 us; its 4294967220
// cycles still fit in 32 bits, yet the call must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelControlMisuse,
    ::testing::Values(
        Misuse {"LockInInterrupt", [] { fwtest::in_isr([] { (void)vetu_kernel_lock(); }); }, "vetu_check failed"},
        Misuse {"RestoreInInterrupt", [] { fwtest::in_isr([] { (void)vetu_kernel_restore_lock(0); }); },
                "vetu_check failed"},
        Misuse {"LockWithInterruptsMasked",
                [] {
                    __disable_irq();
                    (void)vetu_kernel_lock();
                },
                "vetu_check failed"},
        Misuse {"DelayTickInInterrupt", [] { fwtest::in_isr([] { vetu_delay_tick(1); }); }, "vetu_check failed"},
        Misuse {"DelayTickWithInterruptsMasked",
                [] {
                    __disable_irq();
                    vetu_delay_tick(1);
                },
                "vetu_check failed"},
        Misuse {"DelayTickWhileSuspended",
                [] {
                    (void)vetu_kernel_lock();
                    // The only case stopped by the kernel's own assertion: a suspended scheduler
                    // passes the check that catches interrupts and masking. vetu_delay_ms differs
                    // here, as it busy-waits while suspended.
                    vetu_delay_tick(1);
                },
                "FreeRTOS Assert"},
        Misuse {"DelayUsBeyondTheCounter", [] { vetu_delay_us(0xFFFFFFFFu / vetu_hal_cpu_get_cycles_per_us()); },
                "vetu_check failed"}),
    fwtest::CaseName());
