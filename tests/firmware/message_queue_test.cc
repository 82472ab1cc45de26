/* Message queues: wait statuses in threads and handlers, copying, the
 * link notifications, the level contract and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"
#include "core/message_queue.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"

using fwtest::align_tick;
using fwtest::Ctx;
using fwtest::log;
using fwtest::spawn;
using fwtest::status_name;

namespace {

// Set by the queue tests' firmware side as its last act, after the queue is freed, and handed to
// fwtest::run_to_done on the host side. The misuse cases do not use it.
bool g_done;

/* One step of a script: run `op` in the given context; what came back, how
 * many ticks it took, and the queue's count afterwards (the probe). */
using Step = fwtest::StatusStep;

// Filled by run_steps while the firmware runs and compared with the script by check_steps
// afterwards.
std::vector<fwtest::StatusOutcome> g_outcomes;

} // namespace

// The steps share one queue with room for three messages and run in table order, so each expected
// count depends on the steps before it. Inserting or moving a step that succeeds shifts the counts
// of those after it.
TEST(MessageQueue, WaitStatusesInThreadsAndHandlers)
{
    // Static, so that the lambdas can use these without capturing them. The script is built while
    // q is still unset; the operations read q only when they run, after the allocation in the boot
    // body.
    static VetuMessageQueue *q;
    static uint32_t in, out;
    static std::vector<Step> steps;
    auto put = [](uint32_t v, VetuWait t) {
        // The value is stored in the shared variable when the step runs, not when the table is
        // built; otherwise all puts would send the last value written.
        return [v, t] {
            in = v;
            return vetu_message_queue_put(q, &in, t);
        };
    };
    static std::vector<uint32_t> got;
    /* A get that succeeds keeps what it took, in the order taken. */
    auto get = [](VetuWait t) {
        // Clearing out first makes zero mean that nothing was delivered, which is why the script
        // puts only nonzero values.
        return [t] {
            out = 0;
            VetuStatus status = vetu_message_queue_get(q, &out, t);
            if (status == VetuStatusOk && out != 0) got.push_back(out);
            return status;
        };
    };
    // After the name and context come the operation, the expected status, the ticks taken and the
    // count afterwards. Handlers and masked code may not wait: a nonzero timeout is a parameter
    // error even when there is room. In a thread, a full or empty queue gives ErrorResource at
    // once with timeout 0, but ErrorTimeout after 10 ticks with timeout 10. Messages 11, 12 and 13
    // fill the queue, 14 is refused three times, and 21 is dropped by the reset, so it never
    // reaches got.
    steps = {
        {"get, NULL pointer", Ctx::Thread, [] { return vetu_message_queue_get(q, nullptr, 0); },
         VetuStatusErrorParameter, 0, 0},
        {"put, NULL pointer", Ctx::Thread, [] { return vetu_message_queue_put(q, nullptr, 10); },
         VetuStatusErrorParameter, 0, 0},
        {"get empty, timeout 0", Ctx::Thread, get(0), VetuStatusErrorResource, 0, 0},
        {"get empty, timeout 10", Ctx::Thread, get(10), VetuStatusErrorTimeout, 10, 0},
        {"get empty in handler", Ctx::Handler, get(0), VetuStatusErrorResource, 0, 0},
        {"get in handler, timeout 5", Ctx::Handler, get(5), VetuStatusErrorParameter, 0, 0},
        {"put in handler, timeout 5, room", Ctx::Handler, put(1, 5), VetuStatusErrorParameter, 0, 0},
        {"put in handler, NULL pointer", Ctx::Handler, [] { return vetu_message_queue_put(q, nullptr, 0); },
         VetuStatusErrorParameter, 0, 0},
        {"put masked, timeout 5", Ctx::Masked, put(1, 5), VetuStatusErrorParameter, 0, 0},
        {"put in handler", Ctx::Handler, put(11, 0), VetuStatusOk, 0, 1},
        {"put masked", Ctx::Masked, put(12, 0), VetuStatusOk, 0, 2},
        {"put", Ctx::Thread, put(13, VetuWaitForever), VetuStatusOk, 0, 3},
        {"put full, timeout 0", Ctx::Thread, put(14, 0), VetuStatusErrorResource, 0, 3},
        {"put full, timeout 10", Ctx::Thread, put(14, 10), VetuStatusErrorTimeout, 10, 3},
        {"put full in handler", Ctx::Handler, put(14, 0), VetuStatusErrorResource, 0, 3},
        {"reset in handler", Ctx::Handler, [] { return vetu_message_queue_reset(q); }, VetuStatusErrorISR, 0, 3},
        {"reset masked", Ctx::Masked, [] { return vetu_message_queue_reset(q); }, VetuStatusErrorISR, 0, 3},
        {"get in handler", Ctx::Handler, get(0), VetuStatusOk, 0, 2},
        {"get masked", Ctx::Masked, get(0), VetuStatusOk, 0, 1},
        {"get", Ctx::Thread, get(VetuWaitForever), VetuStatusOk, 0, 0},
        {"put", Ctx::Thread, put(21, 0), VetuStatusOk, 0, 1},
        {"reset", Ctx::Thread, [] { return vetu_message_queue_reset(q); }, VetuStatusOk, 0, 0},
        {"get after reset, timeout 0", Ctx::Thread, get(0), VetuStatusErrorResource, 0, 0},
    };
    fwtest::boot_core([] {
        // The capacity of 3 is what makes the "put full" steps full after 11, 12 and 13.
        q = vetu_message_queue_alloc(3, sizeof(uint32_t));
        auto count = [] { return (int64_t)vetu_message_queue_get_count(q); };
        fwtest::run_steps(steps, count, g_outcomes);
        vetu_message_queue_free(q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    // A fatal mismatch in the steps ends the test here, before the order of the received values is
    // compared.
    ASSERT_NO_FATAL_FAILURE(fwtest::check_steps(steps, g_outcomes));
    /* First in, first out, whichever context put and got. */
    EXPECT_EQ(got, (std::vector<uint32_t> {11, 12, 13}));
}

// Two messages go into a queue of four, so count and space must both read 2. They are read from a
// thread, from a handler and with interrupts masked, and kept at indexes 0, 1 and 2.
TEST(MessageQueue, CopiesWholeMessagesAndReportsCountAndSpaceEverywhere)
{
    struct Msg {
        // Seven bytes is not a multiple of the word size, so a copy that handled whole words only
        // would lose the tail. A struct of bytes has no padding, which makes the memcmp below
        // exact.
        uint8_t bytes[7];
    };
    static bool copied_by_value;
    static uint32_t counts[3], spaces[3];
    fwtest::boot_core([] {
        VetuMessageQueue *q = vetu_message_queue_alloc(4, sizeof(Msg));
        Msg m = {{1, 2, 3, 4, 5, 6, 7}};
        EXPECT_EQ(vetu_message_queue_put(q, &m, 0), VetuStatusOk);
        m.bytes[0] = 99; /* the queue holds its own copy */
        EXPECT_EQ(vetu_message_queue_put(q, &m, 0), VetuStatusOk);
        counts[0] = vetu_message_queue_get_count(q);
        spaces[0] = vetu_message_queue_get_space(q);
        fwtest::in_isr([&] {
            counts[1] = vetu_message_queue_get_count(q);
            spaces[1] = vetu_message_queue_get_space(q);
        });
        __disable_irq();
        counts[2] = vetu_message_queue_get_count(q);
        spaces[2] = vetu_message_queue_get_space(q);
        __enable_irq();
        Msg a = {}, b = {};
        // The first get must return the message as it was before bytes[0] became 99, and the
        // second the changed one, which checks order and copying together.
        vetu_message_queue_get(q, &a, 0);
        vetu_message_queue_get(q, &b, 0);
        const Msg first = {{1, 2, 3, 4, 5, 6, 7}};
        const Msg second = {{99, 2, 3, 4, 5, 6, 7}};
        copied_by_value = memcmp(&a, &first, sizeof a) == 0 && memcmp(&b, &second, sizeof b) == 0;
        vetu_message_queue_free(q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_TRUE(copied_by_value);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts[i], 2u);
        EXPECT_EQ(spaces[i], 2u);
    }
}

/* A getter blocked without limit wakes at the put; the put tells the In
 * subscriber and the get tells the Out subscriber (two loops, since a loop
 * watches one direction of an object). */
TEST(MessageQueue, BlockedGetWakesAtPutAndBothDirectionsAreNotified)
{
    // Four threads share these: two loops at high priority, a getter at normal and a putter at
    // low. The order of the recorded events follows from those priorities, so changing one changes
    // the expected list.
    static VetuMessageQueue *q;
    static uint32_t t0;
    static std::vector<std::string> events;
    static VetuEventLoop *loops[2];
    // Events carry the ticks since t0, so "@30" is the putter's first delay and shows that nothing
    // was recorded earlier.
    auto note = [](const std::string &what) { events.push_back(what + "@" + std::to_string(vetu_get_tick() - t0)); };
    // The thread bodies reach the recorder through this static, as they cannot name the local
    // lambda without capturing it.
    static std::function<void(const std::string &)> record;
    record = note;
    fwtest::boot_core([] {
        q = vetu_message_queue_alloc(1, sizeof(uint32_t));
        t0 = align_tick();
        for (int i = 0; i < 2; i++) {
            spawn(i == 0 ? "LoopIn" : "LoopOut", VetuThreadPriorityHigh, [i] {
                VetuEventLoop *loop = vetu_event_loop_alloc();
                loops[i] = loop;
                // The queue starts empty, so Out already holds when its loop subscribes; with the
                // edge flag only a later change is reported, and the list has no "out" before tick
                // 30. The edge also delivers "in" although the getter has emptied the queue by the
                // time In is notified.
                VetuEventLoopEvent ev = (VetuEventLoopEvent)((i == 0 ? VetuEventLoopEventIn : VetuEventLoopEventOut) |
                                                             VetuEventLoopEventFlagEdge);
                vetu_event_loop_subscribe_message_queue(
                    loop, q, ev, [](VetuEventLoopObject *, void *ctx) { record((const char *)ctx); },
                    (void *)(i == 0 ? "in" : "out"));
                vetu_event_loop_run(loop);
                // Unsubscribing has to come before the queue is freed, since freeing a watched
                // queue crashes, as the FreeWatched case shows.
                vetu_event_loop_unsubscribe(loop, q);
                vetu_event_loop_free(loop);
            });
        }
        spawn("Getter", VetuThreadPriorityNormal, [] {
            uint32_t v = 0;
            VetuStatus s = vetu_message_queue_get(q, &v, VetuWaitForever);
            // Recorded only after the get returns. That get notifies Out, and the high-priority
            // loop preempts this thread, so "out" comes before "got 42".
            record("got " + std::to_string(v) + " " + status_name(s));
        });
        spawn("Putter", VetuThreadPriorityLow, [] {
            // Gives the loops time to subscribe and the getter time to block before the message is
            // put.
            vetu_delay_tick(30);
            uint32_t v = 42;
            // The status is recorded after the put has returned, by which time the getter and both
            // loops have run; hence "put Ok" is last.
            record(std::string("put ") + status_name(vetu_message_queue_put(q, &v, 0)));
            vetu_delay_tick(10);
            vetu_event_loop_stop(loops[0]);
            vetu_event_loop_stop(loops[1]);
            // Lets both loop threads leave their run, unsubscribe and free their loops before the
            // queue goes away.
            vetu_delay_tick(10);
            vetu_message_queue_free(q);
            g_done = true;
        });
    });
    fwtest::run_to_done(g_done);
    /* The getter outranks the putter: it takes the message inside the put,
     * before the put notifies In; its get notifies Out. */
    EXPECT_EQ(events, (std::vector<std::string> {"out@30", "got 42 Ok@30", "in@30", "put Ok@30"}));
}

// In holds while there is a message and Out while there is room. With a capacity of one, a single
// put turns In on and Out off, and the get turns Out on again.
TEST(MessageQueue, ResetRaisesOutEvenWhenEmptyAndLevelsFollowTheContents)
{
    static int out_calls;
    static bool levels[4];
    fwtest::boot_core([] {
        VetuMessageQueue *q = vetu_message_queue_alloc(1, sizeof(uint32_t));
        VetuEventLoop *loop = vetu_event_loop_alloc();
        levels[0] = vetu_message_queue_event_loop_get_level(q, VetuEventLoopEventIn);
        uint32_t v = 7;
        vetu_message_queue_put(q, &v, 0);
        levels[1] = vetu_message_queue_event_loop_get_level(q, VetuEventLoopEventIn);
        levels[2] = vetu_message_queue_event_loop_get_level(q, VetuEventLoopEventOut);
        vetu_message_queue_get(q, &v, 0);
        levels[3] = vetu_message_queue_event_loop_get_level(q, VetuEventLoopEventOut);

        // Subscribed only after the put and get above, so those cannot add to out_calls; the
        // single call expected must come from the reset.
        vetu_event_loop_subscribe_message_queue(
            loop, q, (VetuEventLoopEvent)(VetuEventLoopEventOut | VetuEventLoopEventFlagEdge),
            [](VetuEventLoopObject *, void *) { out_calls++; }, nullptr);
        // Queued before the loop runs, so the reset takes place inside vetu_event_loop_run with
        // the subscription in force.
        vetu_event_loop_pend_callback(
            loop,
            [](void *ctx) {
                /* The queue is empty already. */
                EXPECT_EQ(vetu_message_queue_reset((VetuMessageQueue *)ctx), VetuStatusOk);
            },
            q);
        // Ends the run after 5 ticks, which leaves the loop time to deliver the Out event that the
        // reset raises.
        VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
            loop, [](void *ctx) { vetu_event_loop_stop((VetuEventLoop *)ctx); }, VetuEventLoopTimerTypeOnce, loop);
        vetu_event_loop_timer_start(t, 5);
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_unsubscribe(loop, q);
        vetu_event_loop_free(loop);
        vetu_message_queue_free(q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_FALSE(levels[0]);
    EXPECT_TRUE(levels[1]);  /* In with one message */
    EXPECT_FALSE(levels[2]); /* Out on a full queue */
    EXPECT_TRUE(levels[3]);
    EXPECT_EQ(out_calls, 1);
}

/* ---- misuse: each case stops the system through the crash path ---- */

class MessageQueueMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

// The parameter holds the case's name, the code that misuses the queue and the text expected from
// the crash. The cases free nothing, as the system is meant to stop in the middle of them.
TEST_P(MessageQueueMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

// Most cases must fail a vetu_check, but a level query on null fails a vetu_assert and one with an
// unsuitable event ends in "Fatal Error". In AllocSizeWraps the product 0x10000 * 0x10000 is 2^32,
// which becomes 0 in 32 bits, so a test of the product alone would not notice it.
const fwtest::MisuseCase kMisuse[] = {
    {"AllocInHandler", [] { fwtest::in_isr([] { vetu_message_queue_alloc(1, 4); }); }, "vetu_check failed"},
    {"AllocMasked",
     [] {
         // Not unmasked again, since the allocation is expected to crash.
         __disable_irq();
         vetu_message_queue_alloc(1, 4);
     },
     "vetu_check failed"},
    {"AllocZeroCount", [] { vetu_message_queue_alloc(0, 4); }, "vetu_check failed"},
    {"AllocZeroSize", [] { vetu_message_queue_alloc(4, 0); }, "vetu_check failed"},
    {"AllocSizeWraps", [] { vetu_message_queue_alloc(0x10000, 0x10000); }, "vetu_check failed"},
    {"FreeInHandler",
     [] {
         // Allocated in the thread, so the free is the only call made from the handler.
         VetuMessageQueue *q = vetu_message_queue_alloc(1, 4);
         fwtest::in_isr([q] { vetu_message_queue_free(q); });
     },
     "vetu_check failed"},
    {"FreeNull", [] { vetu_message_queue_free(nullptr); }, "vetu_check failed"},
    {"PutNull",
     [] {
         // The message pointer is valid, which leaves the null queue as the only mistake. A null
         // message, by contrast, is reported by status in the script above.
         uint32_t v = 0;
         vetu_message_queue_put(nullptr, &v, 0);
     },
     "vetu_check failed"},
    {"FreeWatched",
     [] {
         VetuMessageQueue *q = vetu_message_queue_alloc(1, 4);
         VetuEventLoop *loop = vetu_event_loop_alloc();
         // The loop never runs; the subscription alone must make the free crash.
         vetu_event_loop_subscribe_message_queue(
             loop, q, VetuEventLoopEventIn, [](VetuEventLoopObject *, void *) {}, nullptr);
         vetu_message_queue_free(q);
     },
     "vetu_check failed"},
    {"LevelOfNull", [] { vetu_message_queue_event_loop_get_level(nullptr, VetuEventLoopEventIn); },
     "vetu_assert failed"},
    {"LevelOfNoDirection",
     [] {
         VetuMessageQueue *q = vetu_message_queue_alloc(1, 4);
         vetu_message_queue_event_loop_get_level(q, VetuEventLoopEventMask);
     },
     "Fatal Error"},
};

// Each table entry becomes a test of its own, so a new misuse case needs only a new entry in
// kMisuse.
INSTANTIATE_TEST_SUITE_P(Cases, MessageQueueMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
