/* Mutexes and semaphores: wait statuses in threads and handlers, ownership,
 * counts, the link notifications and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"

using fwtest::align_tick;
using fwtest::Ctx;
using fwtest::log;
using fwtest::spawn;

namespace {

// Checks mutexes and semaphores on a booted kernel from three sides: scripted tables of calls, a
// log of event loop notifications, and single calls that must crash. The first three tests hand
// boot_core a body that allocates the objects, does the work, frees them and sets g_done last;
// run_to_done(g_done) drives it, and only then are the results compared. Objects and results live
// in statics, because bodies, steps and handler lambdas mostly capture nothing. The misuse cases
// have no final state to compare, only an expected crash message.
bool g_done;

/* A scripted table: each step's status, its duration in ticks and a probe
 * read afterwards (a count, or whether the caller owns a mutex). */
using Step = fwtest::StatusStep;

// Filled by run_steps inside the booted body and compared with the table by check_steps after the
// run, so both table tests share it.
std::vector<fwtest::StatusOutcome> g_outcomes;

} // namespace

/* The probe is who holds the mutexes: 0 nobody, 1 the caller, 2 the other
 * thread, per mutex in decimal digits (plain, recursive). */
TEST(Mutex, StatusesAgainstAnotherHolderAndInHandlers)
{
    static VetuMutex *plain, *recursive;
    // Lets the probe tell the expected second thread from an unexpected owner.
    static VetuThreadId other;
    static bool other_release;
    static std::vector<Step> steps;
    // The null test comes first so that a free mutex reads 0. An owner that is neither the caller
    // nor Holder gives 9, a digit no step expects.
    auto holder = [](VetuMutex *m) -> int64_t {
        VetuThreadId owner = vetu_mutex_get_owner(m);
        return owner == nullptr ? 0 : owner == vetu_thread_get_current_id() ? 1 : owner == other ? 2 : 9;
    };
    static std::function<int64_t()> probe;
    // Plain is the tens digit and recursive the units: both with Holder is 2 * 10 + 2 = 22, only
    // plain with the caller is 10, only recursive with the caller is 1. The local lambda is
    // captured by copy because the static function outlives it.
    probe = [holder] { return holder(plain) * 10 + holder(recursive); };
    // Order matters, since each step starts from the ownership the previous one left. The first
    // eight fail and must leave 22 unchanged. A failed acquire reports ErrorResource with timeout
    // 0, but ErrorTimeout after the full wait otherwise. The recursive mutex needs one release per
    // acquire: after two acquires the first release still reads 1 and the second reads 0.
    steps = {
        {"acquire plain held elsewhere, timeout 0", Ctx::Thread, [] { return vetu_mutex_acquire(plain, 0); },
         VetuStatusErrorResource, 0, 22},
        {"acquire plain held elsewhere, timeout 20", Ctx::Thread, [] { return vetu_mutex_acquire(plain, 20); },
         VetuStatusErrorTimeout, 20, 22},
        {"acquire recursive held elsewhere, timeout 0", Ctx::Thread, [] { return vetu_mutex_acquire(recursive, 0); },
         VetuStatusErrorResource, 0, 22},
        {"acquire recursive held elsewhere, timeout 7", Ctx::Thread, [] { return vetu_mutex_acquire(recursive, 7); },
         VetuStatusErrorTimeout, 7, 22},
        {"release recursive held elsewhere", Ctx::Thread, [] { return vetu_mutex_release(recursive); },
         VetuStatusErrorResource, 0, 22},
        {"release plain held elsewhere", Ctx::Thread, [] { return vetu_mutex_release(plain); }, VetuStatusErrorResource,
         0, 22},
        {"acquire in handler", Ctx::Handler, [] { return vetu_mutex_acquire(plain, 0); }, VetuStatusErrorISR, 0, 22},
        {"release in handler", Ctx::Handler, [] { return vetu_mutex_release(plain); }, VetuStatusErrorISR, 0, 22},
        {"other thread lets go; waiting acquire gets it", Ctx::Thread,
         [] {
             // The flag must be set before the call blocks, or Holder would never let go and the
             // endless wait would not finish. Holder polls once per tick, hence the expected
             // duration of 1. The probe reads 10, not 12, because Holder has also released the
             // recursive mutex by then.
             other_release = true;
             return vetu_mutex_acquire(plain, VetuWaitForever);
         },
         VetuStatusOk, 1, 10},
        {"release plain", Ctx::Thread, [] { return vetu_mutex_release(plain); }, VetuStatusOk, 0, 0},
        {"release plain not taken", Ctx::Thread, [] { return vetu_mutex_release(plain); }, VetuStatusErrorResource, 0,
         0},
        {"acquire plain", Ctx::Thread, [] { return vetu_mutex_acquire(plain, 0); }, VetuStatusOk, 0, 10},
        {"acquire plain again, timeout 5: blocks on itself", Ctx::Thread, [] { return vetu_mutex_acquire(plain, 5); },
         VetuStatusErrorTimeout, 5, 10},
        {"release plain", Ctx::Thread, [] { return vetu_mutex_release(plain); }, VetuStatusOk, 0, 0},
        {"acquire recursive", Ctx::Thread, [] { return vetu_mutex_acquire(recursive, 0); }, VetuStatusOk, 0, 1},
        {"acquire recursive again", Ctx::Thread, [] { return vetu_mutex_acquire(recursive, 0); }, VetuStatusOk, 0, 1},
        {"release recursive once: still owned", Ctx::Thread, [] { return vetu_mutex_release(recursive); }, VetuStatusOk,
         0, 1},
        {"release recursive twice: free", Ctx::Thread, [] { return vetu_mutex_release(recursive); }, VetuStatusOk, 0,
         0},
        {"release recursive not held", Ctx::Thread, [] { return vetu_mutex_release(recursive); },
         VetuStatusErrorResource, 0, 0},
    };
    static VetuThreadId owner_in_handler;
    fwtest::boot_core([] {
        plain = vetu_mutex_alloc(VetuMutexTypeNormal);
        recursive = vetu_mutex_alloc(VetuMutexTypeRecursive);
        // Holder has to own both mutexes before the body goes on, as the owner read in the handler
        // and the first step's 22 depend on it; it therefore runs at high priority.
        spawn("Holder", VetuThreadPriorityHigh, [] {
            // Stored before the first acquire, so the probe can name Holder as soon as it owns
            // anything.
            other = vetu_thread_get_current_id();
            vetu_mutex_acquire(plain, 0);
            vetu_mutex_acquire(recursive, 0);
            while (!other_release) vetu_delay_tick(1);
            // Holder has to release these itself: the table shows that a release by a thread that
            // is not the owner is refused.
            vetu_mutex_release(plain);
            vetu_mutex_release(recursive);
        });
        // Taken before the steps run, while Holder still owns the mutex. Unlike acquire and
        // release, which return ErrorISR in a handler, the owner query gives its answer there.
        fwtest::in_isr([] { owner_in_handler = vetu_mutex_get_owner(plain); });
        fwtest::run_steps(steps, probe, g_outcomes);
        vetu_mutex_free(plain);
        vetu_mutex_free(recursive);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    fwtest::check_steps(steps, g_outcomes);
    // Without this check the next one would also pass if Holder had never run, with null on both
    // sides.
    EXPECT_NE(owner_in_handler, nullptr);
    EXPECT_EQ(owner_in_handler, other);
}

/* The probe is the count after the step. */
TEST(Semaphore, StatusesAndCountsInThreadsAndHandlers)
{
    static VetuSemaphore *binary, *counting;
    static std::vector<Step> steps;
    // Points at the semaphore of the latest step, so one probe can serve both semaphores.
    static VetuSemaphore **target;
    static std::function<int64_t()> probe = [] { return (int64_t)vetu_semaphore_get_count(*target); };
    // Takes the address of the semaphore variable, not its value, because the table is built
    // before boot_core's body allocates the semaphores. The target is set before the call, so the
    // probe reads the right count even when the call fails.
    auto acquire = [](VetuSemaphore **s, VetuWait t) {
        return [s, t] {
            target = s;
            return vetu_semaphore_acquire(*s, t);
        };
    };
    auto release = [](VetuSemaphore **s) {
        return [s] {
            target = s;
            return vetu_semaphore_release(*s);
        };
    };
    // Counts carry over from step to step: binary ends at 1 after the masked release, counting
    // climbs to 3 and ends at 2. A handler cannot wait, so a nonzero timeout there gives
    // ErrorParameter even when a count is available, and leaves the count alone.
    steps = {
        /* (1, 1): a binary semaphore given once at creation */
        {"binary: acquire, timeout 0", Ctx::Thread, acquire(&binary, 0), VetuStatusOk, 0, 0},
        {"binary: acquire empty, timeout 0", Ctx::Thread, acquire(&binary, 0), VetuStatusErrorResource, 0, 0},
        {"binary: acquire empty, timeout 10", Ctx::Thread, acquire(&binary, 10), VetuStatusErrorTimeout, 10, 0},
        {"binary: acquire empty in handler", Ctx::Handler, acquire(&binary, 0), VetuStatusErrorResource, 0, 0},
        {"binary: release in handler", Ctx::Handler, release(&binary), VetuStatusOk, 0, 1},
        {"binary: release full in handler", Ctx::Handler, release(&binary), VetuStatusErrorResource, 0, 1},
        {"binary: release full", Ctx::Thread, release(&binary), VetuStatusErrorResource, 0, 1},
        {"binary: acquire in handler, timeout 5", Ctx::Handler, acquire(&binary, 5), VetuStatusErrorParameter, 0, 1},
        {"binary: acquire in handler", Ctx::Handler, acquire(&binary, 0), VetuStatusOk, 0, 0},
        {"binary: release masked", Ctx::Masked, release(&binary), VetuStatusOk, 0, 1},
        /* (3, 0): counting */
        {"counting: release", Ctx::Thread, release(&counting), VetuStatusOk, 0, 1},
        {"counting: release in handler", Ctx::Handler, release(&counting), VetuStatusOk, 0, 2},
        {"counting: release", Ctx::Thread, release(&counting), VetuStatusOk, 0, 3},
        {"counting: fourth release", Ctx::Thread, release(&counting), VetuStatusErrorResource, 0, 3},
        {"counting: fourth release in handler", Ctx::Handler, release(&counting), VetuStatusErrorResource, 0, 3},
        {"counting: acquire in handler, timeout 1", Ctx::Handler, acquire(&counting, 1), VetuStatusErrorParameter, 0,
         3},
        {"counting: acquire", Ctx::Thread, acquire(&counting, VetuWaitForever), VetuStatusOk, 0, 2},
    };
    static uint32_t spaces[6];
    static uint32_t counts_in_handler;
    fwtest::boot_core([] {
        binary = vetu_semaphore_alloc(1, 1);
        counting = vetu_semaphore_alloc(3, 0);
        // Space is the maximum less the count: 3 - 0 = 3 here, and 3 - 2 = 1 after the steps.
        spaces[0] = vetu_semaphore_get_space(counting);
        fwtest::run_steps(steps, probe, g_outcomes);
        spaces[1] = vetu_semaphore_get_space(counting);
        // The same semaphore is read from a thread, a handler and with interrupts masked; all
        // three must report a space of 1.
        fwtest::in_isr([] {
            spaces[2] = vetu_semaphore_get_space(counting);
            counts_in_handler = vetu_semaphore_get_count(counting);
        });
        __disable_irq();
        spaces[3] = vetu_semaphore_get_space(counting);
        __enable_irq();
        // The last binary step left the count at 1, so there is no space; the fresh empty one
        // below has 1.
        spaces[4] = vetu_semaphore_get_space(binary);
        VetuSemaphore *empty_binary = vetu_semaphore_alloc(1, 0);
        spaces[5] = vetu_semaphore_get_space(empty_binary);
        vetu_semaphore_free(empty_binary);
        vetu_semaphore_free(binary);
        vetu_semaphore_free(counting);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    fwtest::check_steps(steps, g_outcomes);
    EXPECT_EQ(spaces[0], 3u);
    EXPECT_EQ(spaces[1], 1u);
    EXPECT_EQ(spaces[2], 1u);
    EXPECT_EQ(spaces[3], 1u);
    EXPECT_EQ(spaces[4], 0u);
    EXPECT_EQ(spaces[5], 1u);
    EXPECT_EQ(counts_in_handler, 2u);
}

/* A take makes room (Out), a give makes something to take (In), from a
 * thread and from a handler alike; a blocked acquirer wakes at the give. */
TEST(Semaphore, TakesRaiseOutAndGivesRaiseIn)
{
    static VetuSemaphore *sem;
    static VetuEventLoop *loops[2];
    static std::vector<std::string> events;
    static uint32_t t0;
    // A plain function pointer in a static, so the captureless lambdas below can call it. Entries
    // read like "in@10", with ticks counted from t0.
    static void (*record)(const char *) = [](const char *what) {
        events.push_back(std::string(what) + "@" + std::to_string(vetu_get_tick() - t0));
    };
    fwtest::boot_core([] {
        sem = vetu_semaphore_alloc(2, 0);
        t0 = align_tick();
        for (int i = 0; i < 2; i++) {
            // Each thread allocates, runs and frees its own loop. The index is captured by value
            // because the thread outlives the iteration.
            spawn(i == 0 ? "LoopIn" : "LoopOut", VetuThreadPriorityHigh, [i] {
                loops[i] = vetu_event_loop_alloc();
                // The semaphore starts with two free places, so Out already holds at subscription;
                // with the edge flag no "out@0" is logged, only later changes.
                VetuEventLoopEvent ev = (VetuEventLoopEvent)((i == 0 ? VetuEventLoopEventIn : VetuEventLoopEventOut) |
                                                             VetuEventLoopEventFlagEdge);
                vetu_event_loop_subscribe_semaphore(
                    loops[i], sem, ev, [](VetuEventLoopObject *, void *ctx) { record((const char *)ctx); },
                    (void *)(i == 0 ? "in" : "out"));
                // Returns once the body stops the loop. The subscription has to go before the loop
                // and the semaphore are freed.
                vetu_event_loop_run(loops[i]);
                vetu_event_loop_unsubscribe(loops[i], sem);
                vetu_event_loop_free(loops[i]);
            });
        }
        // Blocks at once on the empty semaphore. Its low priority puts "acquired" after "released
        // in handler", and after "out", which the high priority loop logs during the take.
        spawn("Waiter", VetuThreadPriorityLow, [] {
            VetuStatus s = vetu_semaphore_acquire(sem, VetuWaitForever);
            record(s == VetuStatusOk ? "acquired" : "failed");
        });
        vetu_delay_tick(10);
        fwtest::in_isr([] { vetu_semaphore_release(sem); });
        record("released in handler");
        vetu_delay_tick(10);
        fwtest::in_isr([] { vetu_semaphore_release(sem); });
        vetu_delay_tick(10);
        fwtest::in_isr([] { vetu_semaphore_acquire(sem, 0); });
        record("acquired in handler");
        vetu_delay_tick(10);
        vetu_event_loop_stop(loops[0]);
        vetu_event_loop_stop(loops[1]);
        // Gives both loop threads time to unsubscribe, since freeing a semaphore that is still
        // watched crashes, as SemaphoreFreeWatched shows.
        vetu_delay_tick(10);
        vetu_semaphore_free(sem);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    /* The handler's give wakes the In loop at once (it outranks everyone)
     * and the waiter, which runs once the giver sleeps; its take notifies
     * Out. The second give finds no waiter; the handler's take raises Out. */
    EXPECT_EQ(events,
              (std::vector<std::string> {"in@10", "released in handler@10", "out@10", "acquired@10", "in@20", "out@30",
                                         "acquired in handler@30"}));
}

/* ---- misuse ---- */

class MutexSemaphoreMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(MutexSemaphoreMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

// Each case holds a test name, a body and the message expected from the crash. A null mutex
// crashes even in a handler, where a valid one would only return ErrorISR.
const fwtest::MisuseCase kMisuse[] = {
    {"MutexAllocInHandler", [] { fwtest::in_isr([] { vetu_mutex_alloc(VetuMutexTypeNormal); }); }, "vetu_check failed"},
    {"MutexAllocUnknownType", [] { vetu_mutex_alloc((VetuMutexType)2); }, "Fatal Error"},
    {"MutexFreeNull", [] { vetu_mutex_free(nullptr); }, "vetu_check failed"},
    {"MutexFreeInHandler",
     [] {
         // Allocated in the thread, as allocating in a handler would crash by itself and hide the
         // free under test.
         VetuMutex *m = vetu_mutex_alloc(VetuMutexTypeRecursive);
         fwtest::in_isr([m] { vetu_mutex_free(m); });
     },
     "vetu_check failed"},
    {"MutexAcquireNull", [] { vetu_mutex_acquire(nullptr, 0); }, "vetu_check failed"},
    {"MutexReleaseNullInHandler", [] { fwtest::in_isr([] { vetu_mutex_release(nullptr); }); }, "vetu_check failed"},
    {"SemaphoreInitialAboveMax", [] { vetu_semaphore_alloc(2, 3); }, "vetu_check failed"},
    {"SemaphoreMaxZero", [] { vetu_semaphore_alloc(0, 0); }, "vetu_check failed"},
    {"SemaphoreAllocInHandler", [] { fwtest::in_isr([] { vetu_semaphore_alloc(1, 0); }); }, "vetu_check failed"},
    {"SemaphoreFreeNull", [] { vetu_semaphore_free(nullptr); }, "vetu_check failed"},
    {"SemaphoreFreeInHandler",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         fwtest::in_isr([s] { vetu_semaphore_free(s); });
     },
     "vetu_check failed"},
    {"SemaphoreFreeWatched",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         VetuEventLoop *loop = vetu_event_loop_alloc();
         // The loop never runs; the subscription alone is enough to make the free fail.
         vetu_event_loop_subscribe_semaphore(
             loop, s, VetuEventLoopEventOut, [](VetuEventLoopObject *, void *) {}, nullptr);
         vetu_semaphore_free(s);
     },
     "vetu_check failed"},
    {"SemaphoreAcquireNullInHandler", [] { fwtest::in_isr([] { vetu_semaphore_acquire(nullptr, 0); }); },
     "vetu_check failed"},
    {"SemaphoreSpaceOfNull", [] { vetu_semaphore_get_space(nullptr); }, "vetu_assert failed"},
    {"SemaphoreLevelOfNoDirection",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         // Zero names neither In nor Out, so there is no level to report.
         vetu_semaphore_event_loop_get_level(s, (VetuEventLoopEvent)0);
     },
     "Fatal Error"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MutexSemaphoreMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
