/* Event flags: results in threads and handlers (bit 31 marks an error), the
 * deferred handler-side set and clear, waiters clearing on exit, and the
 * misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_flag.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"

using fwtest::align_tick;
using fwtest::Ctx;
using fwtest::log;
using fwtest::spawn;

namespace {

// Each boot body sets this last, after storing its results, so the expectations that follow
// run_to_done(g_done) read finished data.
bool g_done;

// Both values have bit 31 set, while the highest flag bit accepted is 23, so neither can be
// mistaken for a set of flags. A wait with timeout 0 that finds its bits missing gives the first;
// a wait whose nonzero timeout runs out gives the second.
constexpr uint32_t kErrorResource = 0xFFFFFFFDU;
constexpr uint32_t kErrorTimeout = 0xFFFFFFFEU;

/* A step's result, its duration, and the bits read in a thread after it. */
struct Step {
    const char *what;
    bool in_handler;
    std::function<uint32_t()> op;
    uint32_t expected;
    uint32_t ticks;
    // Read from a thread even for handler steps, so it shows the state after a deferred set or
    // clear has been applied.
    uint32_t bits_after;
};

struct Outcome {
    uint32_t result, ticks, bits_after;
};

// Filled in step order on the booted side and matched to the steps by index afterwards.
std::vector<Outcome> g_outcomes;

} // namespace

TEST(EventFlag, ResultsInThreadsAndHandlers)
{
    // Static, because the step lambdas capture nothing. They read the pointer when called, so the
    // table can be built before the flag is allocated.
    static VetuEventFlag *flag;
    static uint32_t seen_in_handler;
    static std::vector<Step> steps;
    // The steps share one flag and build on each other's bits, so moving or inserting one changes
    // the expectations after it. For example, 0x5 is set when the wait for any of 0x3 succeeds: it
    // returns 0x5 and clears only the bits it asked for, leaving 0x4 for the next step, whose set
    // of 0x8 then gives 0xC.
    steps = {
        {"wait any of 0 and 1, timeout 0, none set", false,
         [] { return vetu_event_flag_wait(flag, 0x3, VetuFlagWaitAny, 0); }, kErrorResource, 0, 0},
        {"wait any, timeout 10, none set", false, [] { return vetu_event_flag_wait(flag, 0x3, VetuFlagWaitAny, 10); },
         kErrorTimeout, 10, 0},
        {"set 0 and 2", false, [] { return vetu_event_flag_set(flag, 0x5); }, 0x5, 0, 0x5},
        {"wait all of 0 and 1, timeout 0", false, [] { return vetu_event_flag_wait(flag, 0x3, VetuFlagWaitAll, 0); },
         kErrorResource, 0, 0x5},
        {"wait all of 0 and 1, timeout 7", false, [] { return vetu_event_flag_wait(flag, 0x3, VetuFlagWaitAll, 7); },
         kErrorTimeout, 7, 0x5},
        {"wait any of 0 and 1: bits before the clear", false,
         [] { return vetu_event_flag_wait(flag, 0x3, VetuFlagWaitAny, 0); }, 0x5, 0, 0x4},
        {"set 3", false, [] { return vetu_event_flag_set(flag, 0x8); }, 0xC, 0, 0xC},
        {"wait all of 2 and 3, no clear", false,
         [] { return vetu_event_flag_wait(flag, 0xC, VetuFlagWaitAll | VetuFlagNoClear, VetuWaitForever); }, 0xC, 0,
         0xC},
        {"clear 2: bits before", false, [] { return vetu_event_flag_clear(flag, 0x4); }, 0xC, 0, 0x8},
        {"get", false, [] { return vetu_event_flag_get(flag); }, 0x8, 0, 0x8},
        {"get in handler", true, [] { return vetu_event_flag_get(flag); }, 0x8, 0, 0x8},
        /* The handler's set and clear run later on the timer-service task:
         * inside the handler the bits are unchanged. */
        {"set 4 in handler: exactly the bits asked for", true,
         [] {
             uint32_t r = vetu_event_flag_set(flag, 0x10);
             // Still 0x08 here, as the set of 0x10 has not been applied yet.
             seen_in_handler = vetu_event_flag_get(flag);
             return r;
         },
         0x10, 0, 0x18},
        {"clear 3 in handler: bits before", true,
         [] {
             uint32_t r = vetu_event_flag_clear(flag, 0x8);
             // Goes into the second byte to keep the previous step's reading: 0x18 << 8 is 0x1800,
             // ORed onto 0x08.
             seen_in_handler |= vetu_event_flag_get(flag) << 8;
             return r;
         },
         0x18, 0, 0x10},
        {"clear the top usable bit", false, [] { return vetu_event_flag_clear(flag, 0x800000); }, 0x10, 0, 0x10},
        {"set the top usable bit", false, [] { return vetu_event_flag_set(flag, 0x800000); }, 0x800010, 0, 0x800010},
    };
    fwtest::boot_core([] {
        flag = vetu_event_flag_alloc();
        for (const Step &s : steps) {
            uint32_t start = align_tick();
            uint32_t result = fwtest::run_in(s.in_handler ? Ctx::Handler : Ctx::Thread, s.op, 0u);
            // Taken before the flag is read back, so only the operation is timed. The unsigned
            // difference stays right if the tick counter wraps.
            uint32_t ticks = vetu_get_tick() - start;
            // After a handler step this read relies on the timer-service task having run already:
            // 0x18 after the set of bit 4, 0x10 after the clear of bit 3.
            g_outcomes.push_back({result, ticks, vetu_event_flag_get(flag)});
        }
        vetu_event_flag_free(flag);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    // An assert, since the loop below indexes g_outcomes by step and would run past its end if
    // some were missing.
    ASSERT_EQ(g_outcomes.size(), steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        SCOPED_TRACE(s.what);
        EXPECT_EQ(g_outcomes[i].result, s.expected);
        EXPECT_EQ((g_outcomes[i].result & 0x80000000U) != 0, (s.expected & 0x80000000U) != 0);
        EXPECT_EQ(g_outcomes[i].ticks, s.ticks);
        EXPECT_EQ(g_outcomes[i].bits_after, s.bits_after);
    }
    // Low byte 0x08 from the set step, next byte 0x18 from the clear step: both handlers saw the
    // bits as they were before their own request.
    EXPECT_EQ(seen_in_handler, 0x1808u);
}

/* A handler's sets queue up on the timer-service task; once its queue is
 * full a set is refused with VetuFlagErrorResource and never applied. */
TEST(EventFlag, HandlerSetRefusedWhenTheTimerServiceQueueIsFull)
{
    static std::vector<uint32_t> results;
    static uint32_t bits_after;
    fwtest::boot_core([] {
        VetuEventFlag *flag = vetu_event_flag_alloc();
        fwtest::in_isr([flag] {
            // All the sets come from one handler, so the task cannot drain its queue between them.
            // Each uses its own bit, which lets the final bits show exactly which sets were
            // applied.
            for (uint32_t i = 0; i < 16; i++) results.push_back(vetu_event_flag_set(flag, 1U << i));
        });
        bits_after = vetu_event_flag_get(flag);
        vetu_event_flag_free(flag);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    ASSERT_EQ(results.size(), 16u);
    uint32_t accepted = 0;
    // The size stands for "none refused yet", as no valid index equals it.
    size_t first_refused = results.size();
    for (size_t i = 0; i < results.size(); i++) {
        if (results[i] == kErrorResource) {
            if (first_refused == results.size()) first_refused = i;
        } else {
            // Refusals must form an unbroken tail: nothing empties the queue during the handler,
            // so no set may succeed after the first refusal.
            EXPECT_EQ(first_refused, results.size()) << "accepted after a refusal at " << i;
            EXPECT_EQ(results[i], 1U << i);
            accepted |= results[i];
        }
    }
    // Together with the next check this demands at least one accepted and one refused set, without
    // tying the test to a queue length.
    EXPECT_GT(first_refused, 0u);
    EXPECT_LT(first_refused, results.size());
    // Had the first ten been accepted, both sides would be 0x3FF; a refused set that was applied
    // anyway would add a higher bit.
    EXPECT_EQ(bits_after, accepted);
}

/* Setting a bit a thread waits for with clear-on-exit: the waiter gets it,
 * and the setter's result no longer shows it. A wait for all bits ends when
 * the last one arrives. */
TEST(EventFlag, WaitersClearOnExit)
{
    static VetuEventFlag *flag;
    static std::vector<std::string> events;
    static uint32_t t0;
    // A static function pointer, so that the captureless thread bodies can call it.
    static void (*record)(const std::string &) = [](const std::string &what) {
        events.push_back(what + "@" + std::to_string(vetu_get_tick() - t0));
    };
    fwtest::boot_core([] {
        flag = vetu_event_flag_alloc();
        t0 = align_tick();
        // The waiter must outrank the thread that sets the bits: it then wakes, clears and records
        // before the set call returns, which is why "any got" precedes "set 1 gave".
        spawn("Waiter", VetuThreadPriorityHigh, [] {
            uint32_t r = vetu_event_flag_wait(flag, 0x1, VetuFlagWaitAny, VetuWaitForever);
            record("any got " + std::to_string(r));
            // Starts at tick 10, so its timeout would end at 60, well after the last bit arrives
            // at 30.
            r = vetu_event_flag_wait(flag, 0x6, VetuFlagWaitAll, 50);
            record("all got " + std::to_string(r));
        });
        vetu_delay_tick(10);
        // The set runs while the argument is being built, before record is entered, so the
        // waiter's entry lands first.
        record("set 1 gave " + std::to_string(vetu_event_flag_set(flag, 0x1)));
        vetu_delay_tick(10);
        // Only half of 0x6 is present, so the waiter sleeps on and the bit stays set, giving 2.
        record("set 2 gave " + std::to_string(vetu_event_flag_set(flag, 0x2)));
        vetu_delay_tick(10);
        // With 2 still set the flag reaches 0xE, so the waiter gets 14. It clears only 0x6,
        // leaving 8 for the setter, which also shows that a bit nobody waited for survives.
        record("set 4 gave " + std::to_string(vetu_event_flag_set(flag, 0x4 | 0x8)));
        record("left " + std::to_string(vetu_event_flag_get(flag)));
        vetu_event_flag_free(flag);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(events,
              (std::vector<std::string> {"any got 1@10", "set 1 gave 0@10", "set 2 gave 2@20", "all got 14@30",
                                         "set 4 gave 8@30", "left 8@30"}));
}

/* ---- misuse ---- */

class EventFlagMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(EventFlagMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

// 0x1000000 is bit 24, one above the top usable bit. The wait case mixes it with valid bit 0, so
// one bad bit must be enough to reject the mask.
const fwtest::MisuseCase kMisuse[] = {
    {"SetBit24", [] { vetu_event_flag_set(vetu_event_flag_alloc(), 0x1000000); }, "vetu_check failed"},
    {"ClearBit31", [] { vetu_event_flag_clear(vetu_event_flag_alloc(), 0x80000000); }, "vetu_check failed"},
    {"WaitBit24", [] { vetu_event_flag_wait(vetu_event_flag_alloc(), 0x1000001, VetuFlagWaitAny, 0); },
     "vetu_check failed"},
    {"SetBit24InHandler",
     [] {
         // Allocated in the thread, because allocating in a handler is itself a crash and would
         // hide the one being tested.
         VetuEventFlag *f = vetu_event_flag_alloc();
         fwtest::in_isr([f] { vetu_event_flag_set(f, 0x1000000); });
     },
     "vetu_check failed"},
    {"WaitInHandler",
     [] {
         VetuEventFlag *f = vetu_event_flag_alloc();
         fwtest::in_isr([f] { vetu_event_flag_wait(f, 1, VetuFlagWaitAny, 0); });
     },
     "vetu_check failed"},
    {"AllocInHandler", [] { fwtest::in_isr([] { vetu_event_flag_alloc(); }); }, "vetu_check failed"},
    {"FreeInHandler",
     [] {
         VetuEventFlag *f = vetu_event_flag_alloc();
         fwtest::in_isr([f] { vetu_event_flag_free(f); });
     },
     "vetu_check failed"},
    {"FreeNull", [] { vetu_event_flag_free(nullptr); }, "vetu_check failed"},
    {"GetNull", [] { vetu_event_flag_get(nullptr); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventFlagMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
