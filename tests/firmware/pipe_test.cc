/* The two-sided pipe: counts and both directions, blocking transfers and
 * their end when the other side is freed (in virtual time), draining a
 * broken pipe, the release of everything by the last free, event-loop
 * callbacks, standard I/O over a pipe, and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/kernel.h"
#include "core/memmgr.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "pipe.h"

// These follow the naming of the linker's wrap option. Calling them by these names reaches the
// firmware's versions, which use the calling thread's standard I/O, and not those of the host's C
// library.
extern "C" int __wrap_getchar(void);
extern "C" int __wrap_printf(const char *format, ...);

using fwtest::align_tick;
using fwtest::log;

namespace {

/* The stack of the threads these tests start. */
constexpr size_t kStack = 4096;

// The flag is taken by reference, so each round sees what another thread has stored. The one-tick
// sleep lets that thread run and time move on; there is no time-out here, so a flag that is never
// set keeps the caller waiting.
void wait_for(const bool &flag)
{
    while (!flag) vetu_delay_tick(1);
}

// The length is passed in because received bytes carry no terminator.
std::string text(const std::vector<char> &v, size_t n) { return std::string(v.data(), n); }

} // namespace

/* Counts on both sides, both directions independent, each side's settings
 * governing what it receives; the two frees give back every byte. */
TEST(Pipe, CountsAndDirections)
{
    // Results are kept in statics because the body is a lambda without captures; they are checked
    // once the body has ended.
    static size_t bob_available, alice_spaces, alice_available, bob_spaces, alice_after_reply;
    static std::string bob_got, alice_got;
    static PipeState alice_state, bob_state;
    static size_t ex_alice_spaces, ex_bob_spaces;
    static size_t heap_before, heap_after;

    fwtest::run_body(
        [] {
            // Read before the first pipe exists and again after both pipes are freed, so a leak
            // from either one shows in the difference.
            heap_before = memmgr_get_free_heap();
            PipeSideBundle p = pipe_alloc(16, 1);
            EXPECT_EQ(pipe_send(p.alices_side, "hello", 5), 5u);
            bob_available = pipe_bytes_available(p.bobs_side);
            // Room is counted in the buffer the other side reads from. After "hello", Alice has 16
            // - 5 = 11 left towards Bob, while Bob still has 16 towards Alice, as nothing has been
            // sent that way.
            alice_spaces = pipe_spaces_available(p.alices_side);
            alice_available = pipe_bytes_available(p.alices_side);
            bob_spaces = pipe_spaces_available(p.bobs_side);
            std::vector<char> buf(16);
            // text takes buf by reference and copies only in its body, after the receive in its
            // argument list has filled the buffer.
            bob_got = text(buf, pipe_receive(p.bobs_side, buf.data(), 5));
            EXPECT_EQ(pipe_send(p.bobs_side, "abc", 3), 3u);
            alice_after_reply = pipe_bytes_available(p.alices_side);
            alice_got = text(buf, pipe_receive(p.alices_side, buf.data(), 3));
            alice_state = pipe_state(p.alices_side);
            bob_state = pipe_state(p.bobs_side);
            pipe_free(p.alices_side);
            pipe_free(p.bobs_side);

            // The unequal sizes show which buffer is being counted; with two equal ones a swap of
            // the settings would go unnoticed. This pair is also freed in the opposite order from
            // the first.
            PipeSideBundle q = pipe_alloc_ex({8, 1}, {32, 4});
            ex_alice_spaces = pipe_spaces_available(q.alices_side); /* into Bob's 32 */
            ex_bob_spaces = pipe_spaces_available(q.bobs_side);     /* into Alice's 8 */
            pipe_free(q.bobs_side);
            pipe_free(q.alices_side);
            heap_after = memmgr_get_free_heap();
        },
        20000);

    EXPECT_EQ(bob_available, 5u);
    EXPECT_EQ(alice_spaces, 11u);
    EXPECT_EQ(alice_available, 0u);
    EXPECT_EQ(bob_spaces, 16u);
    EXPECT_EQ(bob_got, "hello");
    EXPECT_EQ(alice_after_reply, 3u);
    EXPECT_EQ(alice_got, "abc");
    EXPECT_EQ(alice_state, PipeStateOpen);
    EXPECT_EQ(bob_state, PipeStateOpen);
    EXPECT_EQ(ex_alice_spaces, 32u);
    EXPECT_EQ(ex_bob_spaces, 8u);
    EXPECT_EQ(heap_after, heap_before);
}

/* A send far larger than the pipe goes through whole and in order while the
 * other side reads, and waits only while the pipe is full: 1000 bytes
 * through 16 bytes of room take no time beyond the reader's pace. */
TEST(Pipe, LargeTransferFlowsWithoutStalls)
{
    static std::string sent_text, received;
    static size_t sent;
    static uint32_t send_ticks;
    static bool reader_done;

    fwtest::run_body(
        [] {
            // Steps of 7 visit all 26 letters before repeating (a, h, o, v, c, ...). The pattern's
            // length divides neither by the reader's 7 bytes nor by the pipe's 16, so a lost or
            // swapped chunk breaks the comparison.
            for (int i = 0; i < 1000; i++) sent_text.push_back((char)('a' + (i * 7) % 26));
            PipeSideBundle p = pipe_alloc(16, 1);
            // The thread body captures nothing, so the side is handed over through a static that
            // is set before the thread starts.
            static PipeSide *bob;
            bob = p.bobs_side;
            fwtest::spawn(
                "Reader", VetuThreadPriorityNormal,
                [] {
                    std::vector<char> buf(7);
                    while (received.size() < 1000) {
                        // A receive waits for the full count it asks for, so the last request must
                        // be cut down: 142 * 7 = 994 leaves 6. Asking for 7 would wait for a byte
                        // that never comes, while Alice is freed only after the reader is done.
                        size_t n = pipe_receive(bob, buf.data(), std::min<size_t>(7, 1000 - received.size()));
                        received.append(buf.data(), n);
                    }
                    reader_done = true;
                },
                kStack);
            uint32_t start = align_tick();
            sent = pipe_send(p.alices_side, sent_text.data(), sent_text.size());
            send_ticks = vetu_get_tick() - start;
            // The send returns as soon as its last bytes are in the pipe, when up to 16 may still
            // be unread. Freeing before the reader has finished would take Bob's side away from
            // under it.
            wait_for(reader_done);
            pipe_free(p.alices_side);
            pipe_free(p.bobs_side);
        },
        20000);

    EXPECT_EQ(sent, 1000u);
    EXPECT_EQ(received, sent_text);
    // One tick is allowed for the hand-over between the threads. A sender that slept out a waiting
    // period each time the pipe filled up would take far longer.
    EXPECT_LE(send_ticks, 1u);
}

/* A receive blocked on an empty pipe returns what it got so far once the
 * other side is freed: at the end of the 100-tick period in which the free
 * happened. The same for a send blocked on a full pipe. */
TEST(Pipe, BlockedTransfersEndWithinAPeriodOfTheFree)
{
    static size_t received, sent;
    static uint32_t receive_start, receive_end, receive_free;
    static uint32_t send_start, send_end, send_free;
    static bool receiver_done, sender_done;

    fwtest::run_body(
        [] {
            /* Receive: 4 of 10 bytes arrive, then Bob goes 250 ticks later. */
            PipeSideBundle p = pipe_alloc(16, 1);
            static PipeSide *alice;
            alice = p.alices_side;
            // Taken right before the receiver starts, so that the receiver's waiting periods can
            // be counted from this tick.
            receive_start = align_tick();
            pipe_send(p.bobs_side, "abcd", 4);
            fwtest::spawn(
                "Receiver", VetuThreadPriorityNormal,
                [] {
                    char buf[10];
                    // Four bytes are already there, and the call then blocks for the other six,
                    // which are never sent.
                    received = pipe_receive(alice, buf, sizeof buf);
                    receive_end = vetu_get_tick();
                    receiver_done = true;
                },
                kStack);
            vetu_delay_tick(250);
            receive_free = vetu_get_tick();
            // Only the opposite side may go while the receiver is blocked. Alice is in use by that
            // thread, so she is freed after the wait below.
            pipe_free(p.bobs_side);
            wait_for(receiver_done);
            pipe_free(p.alices_side);

            /* Send: the pipe is full, 5 more bytes wait, Bob goes 130 ticks later. */
            PipeSideBundle q = pipe_alloc(16, 1);
            static PipeSide *alice2;
            alice2 = q.alices_side;
            send_start = align_tick();
            fwtest::spawn(
                "Sender", VetuThreadPriorityNormal,
                [] {
                    // The 20 characters and the terminator make 21 bytes: 16 fill the pipe and 5
                    // are left waiting.
                    static const char full[21] = "0123456789abcdefghij";
                    sent = pipe_send(alice2, full, 21);
                    send_end = vetu_get_tick();
                    sender_done = true;
                },
                kStack);
            vetu_delay_tick(130);
            send_free = vetu_get_tick();
            pipe_free(q.bobs_side);
            wait_for(sender_done);
            pipe_free(q.alices_side);
        },
        20000);

    EXPECT_EQ(received, 4u);
    EXPECT_EQ(receive_free - receive_start, 250u);
    // Worked through: the free comes at tick 250, the periods end at 100, 200, 300, and the one
    // end that meets all three checks is 300, 50 ticks after the free.
    EXPECT_GE(receive_end, receive_free);
    EXPECT_LE(receive_end - receive_free, 100u);
    EXPECT_EQ((receive_end - receive_start) % 100, 0u); /* ends with a period */

    // Bytes that reached the buffer count as sent even though nobody read them; the 5 that were
    // waiting do not. With the free at tick 130, the send ends at 200.
    EXPECT_EQ(sent, 16u);
    EXPECT_GE(send_end, send_free);
    EXPECT_LE(send_end - send_free, 100u);
    EXPECT_EQ((send_end - send_start) % 100, 0u);
}

/* After the other side is gone, what it sent is still received; a receive
 * returns short only once the buffer is empty, after one period. Sending
 * still fills the buffer and returns short once it stays full for a
 * period. The survivor reads Broken either way round. */
TEST(Pipe, BrokenPipeDrainsThenReturnsShort)
{
    // One timed transfer: a label for failure messages, the count the call returned and the ticks
    // it took.
    struct Step {
        std::string what;
        size_t n;
        uint32_t ticks;
    };
    static std::vector<Step> steps;
    static PipeState alice_state, bob_state;

    fwtest::run_body(
        [] {
            PipeSideBundle p = pipe_alloc(16, 1);
            // Sent before Bob goes, so that there is something left to drain from the broken pipe.
            pipe_send(p.bobs_side, "123456", 6);
            pipe_free(p.bobs_side);
            alice_state = pipe_state(p.alices_side);
            char buf[16];
            // Runs one transfer from a fresh start tick and records its result. The steps share
            // one pipe, and each depends on what the previous ones left in it, so their order
            // cannot be changed.
            auto step = [&](const char *what, std::function<size_t()> op) {
                uint32_t start = align_tick();
                size_t n = op();
                steps.push_back({what, n, vetu_get_tick() - start});
            };
            step("receive 4 of 6 waiting", [&] { return pipe_receive(p.alices_side, buf, 4); });
            // The first step took 4 of the 6 bytes. This one gets the remaining 2 and waits one
            // period of 100 ticks for more before it returns short.
            step("receive 4 of 2 waiting", [&] { return pipe_receive(p.alices_side, buf, 4); });
            step("receive 1 of none", [&] { return pipe_receive(p.alices_side, buf, 1); });
            step("send 10 into 16 free", [&] { return pipe_send(p.alices_side, "0123456789", 10); });
            // Nobody reads any more, so the buffer only fills: 10 bytes went in at once, 6 more
            // fit now, and the missing 4 cost one period.
            step("send 10 into 6 free", [&] { return pipe_send(p.alices_side, "0123456789", 10); });
            step("send 1 into a full buffer", [&] { return pipe_send(p.alices_side, "x", 1); });
            pipe_free(p.alices_side);

            /* The other way round: Alice goes first. */
            PipeSideBundle q = pipe_alloc(16, 1);
            pipe_free(q.alices_side);
            bob_state = pipe_state(q.bobs_side);
            pipe_free(q.bobs_side);
        },
        20000);

    EXPECT_EQ(alice_state, PipeStateBroken);
    EXPECT_EQ(bob_state, PipeStateBroken);
    // Fatal, because the loop below indexes six entries.
    ASSERT_EQ(steps.size(), 6u);
    // Both tables run parallel to the steps above, so a step added there needs an entry in each.
    // In every row a full count goes with 0 ticks and a short one with 100.
    const size_t n[] = {4, 2, 0, 10, 6, 0};
    const uint32_t ticks[] = {0, 100, 100, 0, 100, 100};
    for (size_t i = 0; i < 6; i++) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(steps[i].n, n[i]);
        EXPECT_EQ(steps[i].ticks, ticks[i]);
    }
}

/* Whichever side goes first, the last free gives back every byte the pipe
 * took, also with data still in both buffers and after a blocked peer. */
TEST(Pipe, LastFreeReleasesEverything)
{
    static size_t before[2], after[2];
    fwtest::run_body(
        [] {
            // Round 0 frees Alice first and round 1 Bob; each round compares the heap with its own
            // reading, so a leak points to the order that caused it.
            for (int order = 0; order < 2; order++) {
                before[order] = memmgr_get_free_heap();
                PipeSideBundle p = pipe_alloc(64, 8);
                // Both buffers are left with unread data, which the frees have to discard.
                pipe_send(p.alices_side, "to bob", 6);
                pipe_send(p.bobs_side, "to alice", 8);
                PipeSide *first = order == 0 ? p.alices_side : p.bobs_side;
                PipeSide *second = order == 0 ? p.bobs_side : p.alices_side;
                pipe_free(first);
                // Between the two frees the survivor must still be usable, so the shared part of
                // the pipe may not go with the first one.
                EXPECT_EQ(pipe_state(second), PipeStateBroken);
                pipe_free(second);
                after[order] = memmgr_get_free_heap();
            }
        },
        20000);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

/* A side on an event loop: data arrived, space freed and broken are called
 * on the loop's thread with the side and its context, each when its event
 * happens (edge-triggered). */
TEST(Pipe, EventLoopCallbacks)
{
    // The three flags are worked out inside the callback, while its arguments and thread are
    // known, and checked after the body has ended.
    struct Event {
        std::string what;
        uint32_t tick;
        bool side_ok, context_ok, on_loop_thread;
    };
    static std::vector<Event> events;
    static PipeSide *alice, *bob;
    static VetuThreadId loop_thread;
    static uint32_t t0;
    static int context;
    static bool loop_done;
    static PipeState state_in_broken;

    fwtest::run_body(
        [] {
            PipeSideBundle p = pipe_alloc(16, 1);
            alice = p.alices_side;
            bob = p.bobs_side;
            t0 = align_tick();
            // The id is stored only when spawn returns, possibly after the new thread has begun to
            // run. That is early enough, as the first callback comes 10 ticks later.
            loop_thread = vetu_thread_get_id(fwtest::spawn(
                "Loop", VetuThreadPriorityNormal,
                [] {
                    VetuEventLoop *loop = vetu_event_loop_alloc();
                    // The callbacks are plain functions without captures, so the one that stops
                    // the loop needs it in a static.
                    static VetuEventLoop *the_loop;
                    the_loop = loop;
                    pipe_attach_to_event_loop(alice, loop);
                    pipe_set_callback_context(alice, &context);
                    auto log_event_impl = [](const std::string &what, PipeSide *side, void *ctx) {
                        events.push_back({what, vetu_get_tick() - t0, side == alice, ctx == &context,
                                          vetu_thread_get_current_id() == loop_thread});
                    };
                    // A static copy of the lambda, for the same reason: the callbacks could not
                    // name a local variable without capturing it.
                    static decltype(log_event_impl) log_event = log_event_impl;
                    pipe_set_data_arrived_callback(
                        alice,
                        [](PipeSide *side, void *ctx) {
                            char buf[16];
                            // Asking for exactly what is available keeps the receive from blocking
                            // the loop's thread, and buf is as large as the pipe, so it cannot
                            // overflow.
                            size_t n = pipe_receive(side, buf, pipe_bytes_available(side));
                            log_event("data " + std::string(buf, n), side, ctx);
                        },
                        VetuEventLoopEventFlagEdge);
                    pipe_set_space_freed_callback(
                        alice, [](PipeSide *side, void *ctx) { log_event("space", side, ctx); },
                        VetuEventLoopEventFlagEdge);
                    pipe_set_broken_callback(
                        alice,
                        [](PipeSide *side, void *ctx) {
                            state_in_broken = pipe_state(side);
                            log_event("broken", side, ctx);
                            // A side must be detached before it is freed, or the free crashes, as
                            // the FreeAttached case shows. Stopping the loop then lets the thread
                            // go on to free both.
                            pipe_detach_from_event_loop(side);
                            vetu_event_loop_stop(the_loop);
                        },
                        VetuEventLoopEventFlagEdge);
                    // Filling Bob's buffer before the loop runs makes his read at tick 20 the
                    // moment at which room appears again.
                    pipe_send(alice, "0123456789abcdef", 16); /* full */
                    vetu_event_loop_run(loop);
                    vetu_event_loop_free(loop);
                    pipe_free(alice);
                    loop_done = true;
                },
                kStack));
            // Each 10-tick pause gives the next event a tick of its own: data at 10, space at 20,
            // broken at 30. The pauses also let the loop deal with one event before the next is
            // caused.
            vetu_delay_tick(10);
            pipe_send(bob, "hi", 2);
            vetu_delay_tick(10);
            char buf[16];
            // All 16 bytes are waiting, so the full count is met and the call returns at once.
            pipe_receive(bob, buf, 16);
            vetu_delay_tick(10);
            pipe_free(bob);
            wait_for(loop_done);
        },
        20000);

    // Exactly three: an additional event, such as a "space" at the time of subscribing, would fail
    // here. The log is printed to help find it.
    ASSERT_EQ(events.size(), 3u) << log();
    const char *what[] = {"data hi", "space", "broken"};
    const uint32_t ticks[] = {10, 20, 30};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(what[i]);
        EXPECT_EQ(events[i].what, what[i]);
        EXPECT_EQ(events[i].tick, ticks[i]);
        EXPECT_TRUE(events[i].side_ok);
        EXPECT_TRUE(events[i].context_ok);
        EXPECT_TRUE(events[i].on_loop_thread);
    }
    EXPECT_EQ(state_in_broken, PipeStateBroken);
}

/* Flags 0 subscribe at the level: data arrived runs while data is waiting
 * (once per byte taken here), and a NULL callback unsubscribes. */
TEST(Pipe, LevelCallbacksAndUnsubscribe)
{
    static std::string taken;
    static int calls, calls_after_unsubscribe;
    static bool loop_done;
    static VetuEventLoop *loop;

    fwtest::run_body(
        [] {
            PipeSideBundle p = pipe_alloc(16, 1);
            static PipeSide *alice;
            alice = p.alices_side;
            // Sent before the subscription exists, so the first call comes from the level, data
            // being there, and not from an arrival.
            pipe_send(p.bobs_side, "abc", 3);
            fwtest::spawn(
                "Loop", VetuThreadPriorityNormal,
                [] {
                    loop = vetu_event_loop_alloc();
                    pipe_attach_to_event_loop(alice, loop);
                    pipe_set_data_arrived_callback(
                        alice,
                        [](PipeSide *side, void *) {
                            calls++;
                            char c;
                            // Taking one byte per call leaves the level set, so the callback runs
                            // again: "abc" needs three calls.
                            if (pipe_receive(side, &c, 1) == 1) taken.push_back(c);
                            if (taken == "abc") {
                                // On the third call the callback removes itself and then stops the
                                // loop, so that the second run starts with no subscriber.
                                pipe_set_data_arrived_callback(side, nullptr, (VetuEventLoopEvent)0);
                                vetu_event_loop_stop(loop);
                            }
                        },
                        (VetuEventLoopEvent)0);
                    vetu_event_loop_run(loop);
                    /* More data with nobody subscribed: the loop stays quiet. */
                    calls_after_unsubscribe = calls;
                    // The variable first holds the count before this run and then the difference:
                    // 3 calls before and 3 after give 0.
                    vetu_event_loop_run(loop); /* until the test's thread stops it */
                    calls_after_unsubscribe = calls - calls_after_unsubscribe;
                    pipe_detach_from_event_loop(alice);
                    vetu_event_loop_free(loop);
                    loop_done = true;
                },
                kStack);
            // The pause lets the loop thread store the loop, take "abc" and enter its second run.
            // Only then is "d" sent, so it meets the loop with nobody subscribed.
            vetu_delay_tick(5);
            pipe_send(p.bobs_side, "d", 1);
            vetu_delay_tick(5);
            // Nothing inside the second run stops it any more, so this has to come from outside,
            // after 5 ticks in which a stray callback could have shown itself.
            vetu_event_loop_stop(loop);
            wait_for(loop_done);
            pipe_free(p.alices_side);
            pipe_free(p.bobs_side);
        },
        20000);

    EXPECT_EQ(taken, "abc");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(calls_after_unsubscribe, 0);
}

/* A thread whose standard I/O is a pipe side: its getchar blocks until a
 * byte arrives, its input read ignores the time-out it asks for, its
 * printf output arrives on the other side, and getchar returns -1 once the
 * other side is gone and nothing is left. */
TEST(Pipe, StandardInputAndOutput)
{
    // What one getchar returned and the tick, counted from t0, at which it came back.
    struct Read {
        int c;
        uint32_t tick;
    };
    static std::vector<Read> reads;
    static size_t timed_read;
    static uint32_t timed_read_tick;
    static std::string output;
    static uint32_t t0, alice_freed;
    static bool shell_done;

    fwtest::run_body(
        [] {
            PipeSideBundle p = pipe_alloc(64, 1);
            static PipeSide *bob;
            bob = p.bobs_side;
            t0 = align_tick();
            fwtest::spawn(
                "Shell", VetuThreadPriorityNormal,
                [] {
                    // Affects the calling thread, so it has to run inside the shell thread: from
                    // here its getchar and printf go through Bob.
                    pipe_install_as_stdio(bob);
                    for (int i = 0; i < 3; i++) {
                        // "a" and "b" are taken at tick 0; the third round then blocks until "c"
                        // arrives at tick 300.
                        int c = __wrap_getchar();
                        reads.push_back({c, vetu_get_tick() - t0});
                        __wrap_printf("<%c>\n", c);
                    }
                    char c;
                    // Asks for a time-out of 10 but is still waiting when "d" arrives at tick 500,
                    // some 200 ticks after the call.
                    timed_read = vetu_thread_stdin_read(&c, 1, 10);
                    timed_read_tick = vetu_get_tick() - t0;
                    // Blocks on an empty pipe until Alice is freed at tick 700, and gives up at
                    // the latest one 100-tick period later.
                    int end = __wrap_getchar();
                    reads.push_back({end, vetu_get_tick() - t0});
                    // The thread's standard I/O is taken off Bob before he is freed, so that no
                    // later input or output of this thread goes to a freed side.
                    vetu_thread_set_stdout_callback(nullptr, nullptr);
                    vetu_thread_set_stdin_callback(nullptr, nullptr);
                    pipe_free(bob);
                    shell_done = true;
                },
                kStack);
            pipe_send(p.alices_side, "ab", 2);
            vetu_delay_tick(300);
            pipe_send(p.alices_side, "c", 1);
            vetu_delay_tick(100);
            char buf[64];
            // Bob is still open, so asking for all 64 bytes would block; the request is limited to
            // the 12 bytes the three printf calls produced.
            output = std::string(buf, pipe_receive(p.alices_side, buf, pipe_bytes_available(p.alices_side)));
            vetu_delay_tick(100);
            pipe_send(p.alices_side, "d", 1);
            vetu_delay_tick(200);
            // The pauses add up to 300 + 100 + 100 + 200 = 700.
            alice_freed = vetu_get_tick() - t0;
            pipe_free(p.alices_side);
            wait_for(shell_done);
        },
        20000);

    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].c, 'a');
    EXPECT_EQ(reads[0].tick, 0u);
    EXPECT_EQ(reads[1].c, 'b');
    EXPECT_EQ(reads[2].c, 'c');
    EXPECT_EQ(reads[2].tick, 300u);
    // The newlines arrive as written: no carriage return is added on the way through the pipe.
    EXPECT_EQ(output, "<a>\n<b>\n<c>\n");
    EXPECT_EQ(timed_read, 1u);
    EXPECT_EQ(timed_read_tick, 500u);
    EXPECT_EQ(alice_freed, 700u);
    EXPECT_EQ(reads[3].c, -1);
    EXPECT_GE(reads[3].tick, alice_freed);
    EXPECT_LE(reads[3].tick, alice_freed + 100);
}

/* ---- misuse ---- */

class PipeMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(PipeMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam(), 2000, fwtest::CrashReport::NotChecked); }

// A valid callback that does nothing, so that the misuse cases using it fail for their event flags
// or missing loop and not for a null callback.
void nop_side(PipeSide *, void *) { }

// Where a case needs a set-up, it is done correctly and the last call alone breaks a rule, so the
// crash can be put down to that call.
const fwtest::MisuseCase kMisuse[] = {
    {"DirectionBitInEvent",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         pipe_attach_to_event_loop(p.alices_side, vetu_event_loop_alloc());
         // The event argument takes flags such as edge, or 0. The direction follows from which
         // callback is set, so passing it is refused even where it would agree, as In does here.
         pipe_set_data_arrived_callback(p.alices_side, nop_side, VetuEventLoopEventIn);
     },
     "vetu_check failed"},
    {"OutBitInBrokenEvent",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         pipe_attach_to_event_loop(p.alices_side, vetu_event_loop_alloc());
         // The edge flag alone is accepted elsewhere, so it is the added Out bit that is refused.
         pipe_set_broken_callback(p.alices_side, nop_side,
                                  (VetuEventLoopEvent)(VetuEventLoopEventOut | VetuEventLoopEventFlagEdge));
     },
     "vetu_check failed"},
    {"CallbackWithoutLoop",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         // A callback can be set only on a side that is attached to a loop; here the attach is
         // left out.
         pipe_set_space_freed_callback(p.alices_side, nop_side, VetuEventLoopEventFlagEdge);
     },
     "vetu_check failed"},
    {"FreeAttached",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         pipe_attach_to_event_loop(p.bobs_side, vetu_event_loop_alloc());
         // The other side and the loop are intact: being attached is reason enough for the free to
         // crash.
         pipe_free(p.bobs_side);
     },
     "vetu_check failed"},
    {"AttachTwice",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         VetuEventLoop *loop = vetu_event_loop_alloc();
         pipe_attach_to_event_loop(p.alices_side, loop);
         // Attaching again is refused even with the same loop; it is not treated as a harmless
         // repeat.
         pipe_attach_to_event_loop(p.alices_side, loop);
     },
     "vetu_check failed"},
    {"AttachNullLoop",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         pipe_attach_to_event_loop(p.alices_side, nullptr);
     },
     "vetu_check failed"},
    {"DetachNotAttached",
     [] {
         PipeSideBundle p = pipe_alloc(16, 1);
         pipe_detach_from_event_loop(p.alices_side);
     },
     "vetu_check failed"},
    {"SendNullSide", [] { (void)pipe_send(nullptr, "a", 1); }, "vetu_check failed"},
    {"StateNullSide", [] { (void)pipe_state(nullptr); }, "vetu_check failed"},
    {"FreeNullSide", [] { pipe_free(nullptr); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PipeMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
