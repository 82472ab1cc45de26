/* Stream buffers: byte counts in threads and handlers, the trigger level for
 * readers and for the In notification, reset, and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"
#include "core/stream_buffer.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"

using fwtest::align_tick;
using fwtest::Ctx;
using fwtest::log;
using fwtest::spawn;

namespace {

bool g_done;

/* Two loops on high-priority threads, one watching In and one Out (edge),
 * counting their calls; they run as soon as a notification reaches them. */
VetuEventLoop *g_loops[2];
int g_calls[2];

void start_watchers(VetuStreamBuffer *sb)
{
    for (int i = 0; i < 2; i++) {
        spawn(i == 0 ? "WatchIn" : "WatchOut", VetuThreadPriorityHigh, [i, sb] {
            g_loops[i] = vetu_event_loop_alloc();
            VetuEventLoopEvent ev = (VetuEventLoopEvent)((i == 0 ? VetuEventLoopEventIn : VetuEventLoopEventOut) |
                                                         VetuEventLoopEventFlagEdge);
            vetu_event_loop_subscribe_stream_buffer(
                g_loops[i], sb, ev, [](VetuEventLoopObject *, void *ctx) { g_calls[(intptr_t)ctx]++; },
                (void *)(intptr_t)i);
            vetu_event_loop_run(g_loops[i]);
            vetu_event_loop_unsubscribe(g_loops[i], sb);
            vetu_event_loop_free(g_loops[i]);
        });
    }
}

void stop_watchers()
{
    vetu_event_loop_stop(g_loops[0]);
    vetu_event_loop_stop(g_loops[1]);
    vetu_delay_tick(2);
}

struct Step {
    const char *what;
    Ctx ctx;
    std::function<size_t()> op;
    size_t expected;
    uint32_t ticks;
    size_t stored_after;
    int in_calls, out_calls; /* totals after the step */
};

struct Outcome {
    size_t result;
    uint32_t ticks;
    size_t stored_after;
    int in_calls, out_calls;
};

std::vector<Outcome> g_outcomes;

} // namespace

TEST(StreamBuffer, CountsTriggerLevelAndNotifications)
{
    static VetuStreamBuffer *sb;
    static char rx[32];
    static std::string received;
    auto send = [](const char *text, VetuWait t) {
        return [text, t] { return vetu_stream_buffer_send(sb, text, strlen(text), t); };
    };
    auto receive = [](size_t n, VetuWait t) {
        return [n, t] {
            size_t got = vetu_stream_buffer_receive(sb, rx, n, t);
            received.append(rx, got);
            return got;
        };
    };
    static std::vector<Step> steps;
    steps = {
        {"receive empty, timeout 0", Ctx::Thread, receive(4, 0), 0, 0, 0, 0, 0},
        {"receive empty in handler", Ctx::Handler, receive(4, 0), 0, 0, 0, 0, 0},
        {"send 3, below the trigger level", Ctx::Thread, send("abc", 0), 3, 0, 3, 0, 0},
        {"send 1, reaching it", Ctx::Thread, send("d", 0), 1, 0, 4, 1, 0},
        {"send 5 with room for 4", Ctx::Thread, send("efghi", 0), 4, 0, 8, 2, 0},
        {"send to full, timeout 0", Ctx::Thread, send("j", 0), 0, 0, 8, 2, 0},
        {"send to full, timeout 10", Ctx::Thread, send("j", 10), 0, 10, 8, 2, 0},
        {"send to full in handler", Ctx::Handler, send("j", 0), 0, 0, 8, 2, 0},
        {"receive 3 in handler", Ctx::Handler, receive(3, 0), 3, 0, 5, 2, 1},
        {"send 3 in handler", Ctx::Handler, send("xyz", 0), 3, 0, 8, 3, 1},
        {"receive all", Ctx::Thread, receive(32, 0), 8, 0, 0, 3, 2},
        {"send 10 into 8, timeout 10: waits, then what fits", Ctx::Thread, send("0123456789", 10), 8, 10, 8, 4, 2},
        {"reset an idle buffer", Ctx::Thread, [] { return (size_t)vetu_stream_buffer_reset(sb); }, (size_t)VetuStatusOk,
         0, 0, 4, 3},
        {"send 1 after reset, below the trigger level", Ctx::Thread, send("k", 0), 1, 0, 1, 4, 3},
    };
    static bool level_below_trigger;
    static size_t spaces;
    fwtest::boot_core([] {
        sb = vetu_stream_buffer_alloc(8, 4);
        start_watchers(sb);
        for (const Step &s : steps) {
            uint32_t start = align_tick();
            size_t result = fwtest::run_in(s.ctx, s.op, (size_t)0);
            uint32_t ticks = vetu_get_tick() - start;
            g_outcomes.push_back({result, ticks, vetu_stream_buffer_bytes_available(sb), g_calls[0], g_calls[1]});
        }
        /* One byte stored, trigger level 4: the level query answers In. */
        level_below_trigger = vetu_stream_buffer_event_loop_get_level(sb, VetuEventLoopEventIn);
        spaces = vetu_stream_buffer_spaces_available(sb);
        stop_watchers();
        vetu_stream_buffer_free(sb);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    ASSERT_EQ(g_outcomes.size(), steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        SCOPED_TRACE(s.what);
        EXPECT_EQ(g_outcomes[i].result, s.expected);
        EXPECT_EQ(g_outcomes[i].ticks, s.ticks);
        EXPECT_EQ(g_outcomes[i].stored_after, s.stored_after);
        EXPECT_EQ(g_outcomes[i].in_calls, s.in_calls);
        EXPECT_EQ(g_outcomes[i].out_calls, s.out_calls);
    }
    EXPECT_EQ(received, "abcdefghxyz");
    EXPECT_TRUE(level_below_trigger);
    EXPECT_EQ(spaces, 7u);
}

/* A blocked reader wakes only once the trigger level is stored, or at its
 * time-out with what came in below it; a reset is refused while it waits. */
TEST(StreamBuffer, BlockedReaderWaitsForTriggerLevelAndResetIsRefusedMeanwhile)
{
    static VetuStreamBuffer *sb;
    static std::vector<std::string> events;
    static uint32_t t0;
    static VetuStatus reset_while_blocked, reset_idle;
    static size_t stored_after_refused_reset;
    fwtest::boot_core([] {
        sb = vetu_stream_buffer_alloc(16, 4);
        t0 = align_tick();
        spawn("Reader", VetuThreadPriorityHigh, [] {
            for (int round = 0; round < 2; round++) {
                char buf[16];
                size_t n = vetu_stream_buffer_receive(sb, buf, sizeof buf, 50);
                events.push_back("read " + std::string(buf, n) + "@" + std::to_string(vetu_get_tick() - t0));
            }
        });
        /* Round 1: two bytes, then two more reach the trigger level. */
        vetu_delay_tick(10);
        vetu_stream_buffer_send(sb, "ab", 2, 0);
        vetu_delay_tick(10);
        vetu_stream_buffer_send(sb, "cd", 2, 0);
        /* Round 2: the reader waits again at tick 20; two bytes stay below
         * the trigger level until its time-out at 70. */
        vetu_delay_tick(10);
        vetu_stream_buffer_send(sb, "ef", 2, 0);
        reset_while_blocked = vetu_stream_buffer_reset(sb);
        stored_after_refused_reset = vetu_stream_buffer_bytes_available(sb);
        vetu_delay_tick(50);
        vetu_stream_buffer_send(sb, "gh", 2, 0);
        reset_idle = vetu_stream_buffer_reset(sb);
        events.push_back("stored after reset " + std::to_string(vetu_stream_buffer_bytes_available(sb)));
        vetu_stream_buffer_free(sb);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(events, (std::vector<std::string> {"read abcd@20", "read ef@70", "stored after reset 0"}));
    EXPECT_EQ(reset_while_blocked, VetuStatusError);
    EXPECT_EQ(stored_after_refused_reset, 2u);
    EXPECT_EQ(reset_idle, VetuStatusOk);
}

/* ---- misuse ---- */

class StreamBufferMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(StreamBufferMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

const fwtest::MisuseCase kMisuse[] = {
    {"SizeZero", [] { vetu_stream_buffer_alloc(0, 1); }, "vetu_check failed"},
    {"TriggerAboveSize", [] { vetu_stream_buffer_alloc(4, 5); }, "FreeRTOS Assert"},
    {"FreeNull", [] { vetu_stream_buffer_free(nullptr); }, "vetu_check failed"},
    {"SendNull", [] { vetu_stream_buffer_send(nullptr, "a", 1, 0); }, "vetu_check failed"},
    {"ReceiveNullInHandler",
     [] {
         fwtest::in_isr([] {
             char c;
             vetu_stream_buffer_receive(nullptr, &c, 1, 0);
         });
     },
     "vetu_check failed"},
    {"FreeWatched",
     [] {
         VetuStreamBuffer *sb = vetu_stream_buffer_alloc(4, 1);
         VetuEventLoop *loop = vetu_event_loop_alloc();
         vetu_event_loop_subscribe_stream_buffer(
             loop, sb, VetuEventLoopEventIn, [](VetuEventLoopObject *, void *) {}, nullptr);
         vetu_stream_buffer_free(sb);
     },
     "vetu_check failed"},
    {"LevelOfNull", [] { vetu_stream_buffer_event_loop_get_level(nullptr, VetuEventLoopEventOut); },
     "vetu_assert failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamBufferMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
