/* The event loop: a service-style loop fed from threads and a handler, the
 * ready-list rules (level, edge, once), unsubscribing from callbacks, stop,
 * pending callbacks, custom events, the loop's timers and tick, and the
 * misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_i.h"
#include "core/event_loop_tick.h"
#include "core/event_loop_timer.h"
#include "core/kernel.h"
#include "core/message_queue.h"
#include "core/semaphore.h"
#include "core/stream_buffer.h"
#include "core/thread.h"
#include "core/thread_i.h"
#include "core/timer.h"
#include "firmware_test.h"
#include "si91x_device.h"

using fwtest::align_tick;
using fwtest::log;
using fwtest::spawn;

namespace {

bool g_done;

/* What ran, and at which tick relative to g_t0. */
uint32_t g_t0;
std::vector<std::string> g_events;

void note(const std::string &what) { g_events.push_back(what + "@" + std::to_string(vetu_get_tick() - g_t0)); }

using Events = std::vector<std::string>;

/* A one-shot timer that stops `loop` after `ticks`; freed by the caller
 * after the run. */
VetuEventLoopTimer *stop_after(VetuEventLoop *loop, uint32_t ticks)
{
    VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
        loop, [](void *ctx) { vetu_event_loop_stop((VetuEventLoop *)ctx); }, VetuEventLoopTimerTypeOnce, loop);
    vetu_event_loop_timer_start(t, ticks);
    return t;
}

} // namespace

/* ---- a service-style loop ---- */

/* One loop watches a message queue, a stream buffer and a semaphore (level
 * In), runs a periodic and a one-shot timer and takes custom events; a
 * lower-priority thread and an interrupt handler feed it. */
TEST(EventLoop, ServiceLoopRunsTheRightCallbacksInOrderAndOnTime)
{
    struct Service {
        VetuEventLoop *loop;
        VetuMessageQueue *queue;
        VetuStreamBuffer *stream;
        VetuSemaphore *sem;
    };
    static Service svc;
    fwtest::boot_core([] {
        spawn("TestSrv", VetuThreadPriorityHigh, [] {
            svc.loop = vetu_event_loop_alloc();
            svc.queue = vetu_message_queue_alloc(4, sizeof(uint32_t));
            svc.stream = vetu_stream_buffer_alloc(16, 4);
            svc.sem = vetu_semaphore_alloc(3, 0);

            vetu_event_loop_subscribe_message_queue(
                svc.loop, svc.queue, VetuEventLoopEventIn,
                [](VetuEventLoopObject *object, void *) {
                    uint32_t v = 0;
                    EXPECT_EQ(vetu_message_queue_get((VetuMessageQueue *)object, &v, 0), VetuStatusOk);
                    note("queue " + std::to_string(v));
                },
                nullptr);
            vetu_event_loop_subscribe_stream_buffer(
                svc.loop, svc.stream, VetuEventLoopEventIn,
                [](VetuEventLoopObject *object, void *) {
                    char buf[16];
                    size_t n = vetu_stream_buffer_receive((VetuStreamBuffer *)object, buf, sizeof buf, 0);
                    note("stream " + std::string(buf, n));
                },
                nullptr);
            vetu_event_loop_subscribe_semaphore(
                svc.loop, svc.sem, VetuEventLoopEventIn,
                [](VetuEventLoopObject *object, void *) {
                    EXPECT_EQ(vetu_semaphore_acquire((VetuSemaphore *)object, 0), VetuStatusOk);
                    note("semaphore");
                },
                nullptr);
            vetu_event_loop_set_custom_event_callback(
                svc.loop, [](uint32_t events, void *) { note("custom " + std::to_string(events)); }, nullptr);

            g_t0 = align_tick();
            VetuEventLoopTimer *periodic = vetu_event_loop_timer_alloc(
                svc.loop, [](void *) { note("periodic"); }, VetuEventLoopTimerTypePeriodic, nullptr);
            VetuEventLoopTimer *once = vetu_event_loop_timer_alloc(
                svc.loop, [](void *) { note("once"); }, VetuEventLoopTimerTypeOnce, nullptr);
            vetu_event_loop_timer_start(periodic, 100);
            vetu_event_loop_timer_start(once, 250);

            spawn("Feeder", VetuThreadPriorityNormal, [] {
                auto until = [](uint32_t t) { vetu_delay_tick(g_t0 + t - vetu_get_tick()); };
                uint32_t v;
                until(50);
                /* The loop outranks the feeder: each put is served at once. */
                v = 1;
                vetu_message_queue_put(svc.queue, &v, 0);
                v = 2;
                vetu_message_queue_put(svc.queue, &v, 0);
                until(60);
                /* Below the stream's trigger level: no wake-up. */
                vetu_stream_buffer_send(svc.stream, "xy", 2, 0);
                until(120);
                vetu_event_loop_set_custom_event(svc.loop, 0x5);
                until(150);
                /* Inside one handler everything becomes ready at once; the
                 * loop serves one ready item per pass, and the queue, still
                 * ready after its call, goes to the back. */
                fwtest::in_isr([] {
                    uint32_t m = 3;
                    vetu_message_queue_put(svc.queue, &m, 0);
                    m = 4;
                    vetu_message_queue_put(svc.queue, &m, 0);
                    vetu_stream_buffer_send(svc.stream, "abcd", 4, 0);
                    vetu_semaphore_release(svc.sem);
                });
                until(180);
                fwtest::in_isr([] { vetu_event_loop_set_custom_event(svc.loop, 0x2); });
                until(320);
                vetu_event_loop_stop(svc.loop);
            });

            vetu_event_loop_run(svc.loop);
            note("stopped");

            vetu_event_loop_timer_free(periodic);
            vetu_event_loop_timer_free(once);
            vetu_event_loop_unsubscribe(svc.loop, svc.queue);
            vetu_event_loop_unsubscribe(svc.loop, svc.stream);
            vetu_event_loop_unsubscribe(svc.loop, svc.sem);
            vetu_event_loop_free(svc.loop);
            vetu_message_queue_free(svc.queue);
            vetu_stream_buffer_free(svc.stream);
            vetu_semaphore_free(svc.sem);
            g_done = true;
        });
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events,
              (Events {"queue 1@50", "queue 2@50", "periodic@100", "custom 5@120", "queue 3@150", "stream xyabcd@150",
                       "semaphore@150", "queue 4@150", "custom 2@180", "periodic@200", "once@250", "periodic@300",
                       "stopped@320"}));
}

/* ---- the ready list ---- */

/* Level subscriptions ready before the run are served on its first pass; a
 * queue with three messages takes three passes, taking turns with the
 * semaphore. */
TEST(EventLoop, LevelItemsTakeTurnsOnePassEach)
{
    fwtest::boot_core([] {
        VetuEventLoop *loop = vetu_event_loop_alloc();
        VetuMessageQueue *q = vetu_message_queue_alloc(4, sizeof(uint32_t));
        VetuSemaphore *sem = vetu_semaphore_alloc(1, 1);
        for (uint32_t v = 1; v <= 3; v++) vetu_message_queue_put(q, &v, 0);
        g_t0 = align_tick();
        vetu_event_loop_subscribe_message_queue(
            loop, q, VetuEventLoopEventIn,
            [](VetuEventLoopObject *object, void *) {
                uint32_t v;
                vetu_message_queue_get((VetuMessageQueue *)object, &v, 0);
                note("queue " + std::to_string(v));
            },
            nullptr);
        vetu_event_loop_subscribe_semaphore(
            loop, sem, VetuEventLoopEventIn,
            [](VetuEventLoopObject *object, void *) {
                vetu_semaphore_acquire((VetuSemaphore *)object, 0);
                note("semaphore");
            },
            nullptr);
        /* A level subscriber whose callback leaves the object ready is called
         * again, pass after pass; this one stops after two calls by
         * unsubscribing. */
        VetuSemaphore *stays = vetu_semaphore_alloc(1, 1);
        static VetuEventLoop *the_loop;
        the_loop = loop;
        vetu_event_loop_subscribe_semaphore(
            loop, stays, VetuEventLoopEventIn,
            [](VetuEventLoopObject *object, void *) {
                static int calls;
                note("stays");
                if (++calls == 2) vetu_event_loop_unsubscribe(the_loop, object);
            },
            nullptr);
        VetuEventLoopTimer *t = stop_after(loop, 10);
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_unsubscribe(loop, q);
        vetu_event_loop_unsubscribe(loop, sem);
        vetu_event_loop_free(loop);
        vetu_message_queue_free(q);
        vetu_semaphore_free(sem);
        vetu_semaphore_free(stays);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"queue 1@0", "semaphore@0", "stays@0", "queue 2@0", "stays@0", "queue 3@0"}));
}

/* An edge subscriber is called once per queueing, however many
 * notifications arrived meanwhile, whether or not it empties the object;
 * a once subscriber is called once and then is no longer subscribed. */
TEST(EventLoop, EdgeAndOnceSubscriptions)
{
    static VetuEventLoop *loop;
    static VetuMessageQueue *edge_q, *once_q;
    static bool once_subscribed_in_callback = true;
    static bool once_subscribed_after = true;
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        edge_q = vetu_message_queue_alloc(8, sizeof(uint32_t));
        once_q = vetu_message_queue_alloc(8, sizeof(uint32_t));
        uint32_t v = 0;
        /* Ready already, but edge subscriptions wait for a notification. */
        vetu_message_queue_put(edge_q, &v, 0);
        g_t0 = align_tick();
        vetu_event_loop_subscribe_message_queue(
            loop, edge_q, (VetuEventLoopEvent)(VetuEventLoopEventIn | VetuEventLoopEventFlagEdge),
            [](VetuEventLoopObject *object, void *) {
                note("edge holding " + std::to_string(vetu_message_queue_get_count((VetuMessageQueue *)object)));
            },
            nullptr);
        vetu_event_loop_subscribe_message_queue(
            loop, once_q, (VetuEventLoopEvent)(VetuEventLoopEventIn | VetuEventLoopEventFlagOnce),
            [](VetuEventLoopObject *object, void *) {
                once_subscribed_in_callback = vetu_event_loop_is_subscribed(loop, object);
                uint32_t m;
                vetu_message_queue_get((VetuMessageQueue *)object, &m, 0);
                note("once " + std::to_string(m));
            },
            nullptr);
        spawn("Feeder", VetuThreadPriorityHigh, [] {
            vetu_delay_tick(10);
            /* Three notifications from one handler: one call. */
            fwtest::in_isr([] {
                for (uint32_t m = 1; m <= 3; m++) {
                    vetu_message_queue_put(edge_q, &m, 0);
                    vetu_message_queue_put(once_q, &m, 0);
                }
            });
            vetu_delay_tick(10);
            uint32_t m = 4;
            vetu_message_queue_put(edge_q, &m, 0);
            vetu_message_queue_put(once_q, &m, 0);
        });
        VetuEventLoopTimer *t = stop_after(loop, 30);
        vetu_event_loop_run(loop);
        once_subscribed_after = vetu_event_loop_is_subscribed(loop, once_q);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_unsubscribe(loop, edge_q);
        vetu_event_loop_free(loop);
        vetu_message_queue_free(edge_q);
        vetu_message_queue_free(once_q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"edge holding 4@10", "once 1@10", "edge holding 5@20"}));
    EXPECT_FALSE(once_subscribed_in_callback);
    EXPECT_FALSE(once_subscribed_after);
}

/* Unsubscribing from the object's own callback frees the item after the
 * callback; the object can be subscribed again at once, from there. */
TEST(EventLoop, UnsubscribeAndResubscribeFromOwnCallback)
{
    static VetuEventLoop *loop;
    static VetuMessageQueue *q;
    static void (*second)(VetuEventLoopObject *, void *) = [](VetuEventLoopObject *object, void *) {
        uint32_t v;
        vetu_message_queue_get((VetuMessageQueue *)object, &v, 0);
        note("second " + std::to_string(v));
    };
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        q = vetu_message_queue_alloc(4, sizeof(uint32_t));
        g_t0 = align_tick();
        vetu_event_loop_subscribe_message_queue(
            loop, q, VetuEventLoopEventIn,
            [](VetuEventLoopObject *object, void *) {
                uint32_t v;
                vetu_message_queue_get((VetuMessageQueue *)object, &v, 0);
                note("first " + std::to_string(v));
                vetu_event_loop_unsubscribe(loop, object);
                vetu_event_loop_subscribe_message_queue(loop, (VetuMessageQueue *)object, VetuEventLoopEventIn, second,
                                                        nullptr);
            },
            nullptr);
        spawn("Feeder", VetuThreadPriorityNormal, [] {
            vetu_delay_tick(5);
            uint32_t v = 1;
            vetu_message_queue_put(q, &v, 0);
            v = 2;
            vetu_message_queue_put(q, &v, 0);
            vetu_delay_tick(5);
            v = 3;
            vetu_message_queue_put(q, &v, 0);
        });
        VetuEventLoopTimer *t = stop_after(loop, 20);
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_unsubscribe(loop, q);
        vetu_event_loop_free(loop);
        vetu_message_queue_free(q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    /* The Init thread runs the loop at Normal priority, as the feeder: the
     * two puts land before the loop's pass. */
    EXPECT_EQ(g_events, (Events {"first 1@5", "second 2@5", "second 3@10"}));
}

/* A level callback that unsubscribes and frees its own object: the loop
 * must not ask the freed object whether it is still ready (the heap wipes
 * freed blocks, and the kernel would find no queue there). */
TEST(EventLoop, LevelCallbackMayFreeItsOwnObject)
{
    static VetuEventLoop *loop;
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        VetuMessageQueue *q = vetu_message_queue_alloc(4, sizeof(uint32_t));
        uint32_t v = 1;
        /* Two messages: after its call the queue would still be ready. */
        vetu_message_queue_put(q, &v, 0);
        vetu_message_queue_put(q, &v, 0);
        g_t0 = align_tick();
        vetu_event_loop_subscribe_message_queue(
            loop, q, VetuEventLoopEventIn,
            [](VetuEventLoopObject *object, void *) {
                note("queue");
                vetu_event_loop_unsubscribe(loop, object);
                vetu_message_queue_free((VetuMessageQueue *)object);
            },
            nullptr);
        VetuEventLoopTimer *t = stop_after(loop, 5);
        vetu_event_loop_run(loop);
        note("stopped");
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"queue@0", "stopped@5"}));
}

/* ---- stop, pending callbacks, custom events, signals ---- */

/* A Stop raised together with other bits ends the run in that pass; the
 * others are not handled. Run again, the loop serves what was left once
 * something raises its bit again. Freeing a loop with bits left logs them. */
TEST(EventLoop, StopWinsItsPassAndFreeReportsUnprocessedBits)
{
    static VetuEventLoop *loop;
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        g_t0 = align_tick();
        vetu_event_loop_set_custom_event_callback(
            loop, [](uint32_t events, void *) { note("custom " + std::to_string(events)); }, nullptr);
        vetu_event_loop_pend_callback(
            loop,
            [](void *) {
                note("first");
                /* Pended meanwhile: still this pass. */
                vetu_event_loop_pend_callback(
                    loop, [](void *) { note("pended meanwhile"); }, nullptr);
                /* Raised with Stop: not delivered by this run. */
                vetu_event_loop_set_custom_event(loop, 0x8);
                vetu_event_loop_stop(loop);
            },
            nullptr);
        vetu_event_loop_run(loop);
        note("stopped");
        VetuEventLoopTimer *raise = vetu_event_loop_timer_alloc(
            loop, [](void *) { fwtest::in_isr([] { vetu_event_loop_set_custom_event(loop, 0x2); }); },
            VetuEventLoopTimerTypeOnce, nullptr);
        vetu_event_loop_timer_start(raise, 5);
        VetuEventLoopTimer *t = stop_after(loop, 10);
        vetu_event_loop_run(loop);
        note("stopped again");
        vetu_event_loop_timer_free(raise);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_set_custom_event(loop, 0x1);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    /* The bits left over (0x8) wait until the next raise delivers them. */
    EXPECT_EQ(g_events, (Events {"first@0", "pended meanwhile@0", "stopped@0", "custom 10@5", "stopped again@10"}));
    /* The timers' free raised Timer (0x4), the custom event Custom (0x10). */
    EXPECT_NE(log().find("\033[0;34m[D][VetuEventLoop] \033[0mSome events were not processed: 0x14\r\n"),
              std::string::npos)
        << log();
}

/* Pending callbacks run oldest first, including those pended meanwhile;
 * custom bits are ORed until delivered, from threads and handlers; a custom
 * callback set after bits were raised gets them. */
TEST(EventLoop, PendingCallbacksAndCustomEvents)
{
    static VetuEventLoop *loop;
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        g_t0 = align_tick();
        vetu_event_loop_set_custom_event(loop, 0x1);
        fwtest::in_isr([] { vetu_event_loop_set_custom_event(loop, 0x40); });
        vetu_event_loop_pend_callback(
            loop,
            [](void *) {
                note("a");
                vetu_event_loop_pend_callback(
                    loop, [](void *) { note("c"); }, nullptr);
            },
            nullptr);
        vetu_event_loop_pend_callback(
            loop, [](void *) { note("b"); }, nullptr);
        /* Without a callback the bits wait. */
        VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
            loop,
            [](void *) {
                note("set callback");
                vetu_event_loop_set_custom_event_callback(
                    loop, [](uint32_t events, void *) { note("custom " + std::to_string(events)); }, nullptr);
            },
            VetuEventLoopTimerTypeOnce, nullptr);
        vetu_event_loop_timer_start(t, 5);
        spawn("Raiser", VetuThreadPriorityHigh, [] {
            vetu_delay_tick(10);
            fwtest::in_isr([] {
                vetu_event_loop_set_custom_event(loop, 0x2);
                vetu_event_loop_set_custom_event(loop, 0x4);
            });
            vetu_delay_tick(5);
            vetu_event_loop_stop(loop);
        });
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"a@0", "b@0", "c@0", "set callback@5", "custom 65@5", "custom 6@10"}));
}

/* The loop puts its signal callback on the owner thread and takes it off
 * again; VetuSignalExit stops the loop. */
TEST(EventLoop, SignalCallbackStopsTheLoop)
{
    static bool installed, removed, other_signal, exit_signal;
    fwtest::boot_core([] {
        VetuThread *self = vetu_thread_get_current();
        VetuEventLoop *loop = vetu_event_loop_alloc();
        installed = vetu_thread_get_signal_callback(self) == vetu_event_loop_signal_callback;
        g_t0 = align_tick();
        vetu_event_loop_pend_callback(
            loop,
            [](void *ctx) {
                other_signal = vetu_event_loop_signal_callback(VetuSignalExit + 1, nullptr, ctx);
                exit_signal = vetu_event_loop_signal_callback(VetuSignalExit, nullptr, ctx);
                note("signalled");
            },
            loop);
        VetuEventLoopTimer *t = stop_after(loop, 50);
        vetu_event_loop_run(loop);
        note("stopped");
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(loop);
        removed = vetu_thread_get_signal_callback(self) == nullptr;
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_TRUE(installed);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(other_signal);
    EXPECT_TRUE(exit_signal);
    EXPECT_EQ(g_events, (Events {"signalled@0", "stopped@0"}));
}

/* Two loops on one thread: the second puts its callback in the slot once
 * the first's is gone from it. Both are the same function; only the context
 * tells whose it is, so freeing the first must leave the second's, and a
 * signal delivered afterwards still stops the second loop. */
TEST(EventLoop, FreeingALoopKeepsAnotherLoopsSignalCallback)
{
    static bool a_installed, b_installed, b_kept, exit_handled, removed_with_b;
    fwtest::boot_core([] {
        VetuThread *self = vetu_thread_get_current();
        VetuEventLoop *a = vetu_event_loop_alloc();
        a_installed = self->signal_callback == vetu_event_loop_signal_callback && self->signal_context == a;
        /* The thread takes the slot for itself a while, then frees it. */
        vetu_thread_set_signal_callback(self, nullptr, nullptr);
        VetuEventLoop *b = vetu_event_loop_alloc();
        b_installed = self->signal_callback == vetu_event_loop_signal_callback && self->signal_context == b;

        vetu_event_loop_free(a);
        b_kept = self->signal_callback == vetu_event_loop_signal_callback && self->signal_context == b;

        /* Delivered as the thread would: its callback with its context. */
        vetu_event_loop_pend_callback(
            b,
            [](void *ctx) {
                VetuThread *thread = (VetuThread *)ctx;
                exit_handled =
                    thread->signal_callback && thread->signal_callback(VetuSignalExit, nullptr, thread->signal_context);
                note("signalled");
            },
            self);
        VetuEventLoopTimer *t = stop_after(b, 50);
        g_t0 = align_tick();
        vetu_event_loop_run(b);
        note("stopped");
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(b);
        removed_with_b = self->signal_callback == nullptr;
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_TRUE(a_installed);
    EXPECT_TRUE(b_installed);
    EXPECT_TRUE(b_kept);
    EXPECT_TRUE(exit_handled);
    EXPECT_EQ(g_events, (Events {"signalled@0", "stopped@0"})) << "the signal did not stop the second loop";
    EXPECT_TRUE(removed_with_b);
}

/* Many subscriptions, removed in a scrambled order: the map keeps each
 * object to its own item. A subscription left at free is taken out of its
 * object's link, so the object notifies nothing stale and can be freed. */
TEST(EventLoop, ManySubscriptionsAndLeftoversAtFree)
{
    static int wrong;
    static bool queue_usable;
    fwtest::boot_core([] {
        VetuEventLoop *loop = vetu_event_loop_alloc();
        constexpr int n = 24;
        VetuSemaphore *sems[n];
        for (int i = 0; i < n; i++) {
            sems[i] = vetu_semaphore_alloc(1, 0);
            vetu_event_loop_subscribe_semaphore(
                loop, sems[i], (VetuEventLoopEvent)(VetuEventLoopEventIn | VetuEventLoopEventFlagEdge),
                [](VetuEventLoopObject *object, void *ctx) {
                    if (((VetuSemaphore **)ctx)[0] != object) wrong++;
                },
                &sems[i]);
        }
        for (int i = 0; i < n; i++) vetu_semaphore_release(sems[(i * 7) % n]);
        VetuEventLoopTimer *t = stop_after(loop, 5);
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(t);
        for (int k = 0; k < n; k++) {
            int i = (k * 11 + 5) % n;
            if (!vetu_event_loop_is_subscribed(loop, sems[i])) wrong++;
            vetu_event_loop_unsubscribe(loop, sems[i]);
            if (vetu_event_loop_is_subscribed(loop, sems[i])) wrong++;
            vetu_event_loop_maybe_unsubscribe(loop, sems[i]);
            vetu_semaphore_free(sems[i]);
        }
        VetuMessageQueue *q = vetu_message_queue_alloc(2, 4);
        vetu_event_loop_subscribe_message_queue(
            loop, q, (VetuEventLoopEvent)(VetuEventLoopEventOut | VetuEventLoopEventFlagEdge),
            [](VetuEventLoopObject *, void *) {}, nullptr);
        vetu_event_loop_free(loop);
        uint32_t v = 1;
        queue_usable =
            vetu_message_queue_put(q, &v, 0) == VetuStatusOk && vetu_message_queue_get(q, &v, 0) == VetuStatusOk;
        vetu_message_queue_free(q);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue_usable);
}

/* ---- loop timers and tick ---- */

/* A periodic timer of 100 whose loop was busy for 350 fires once, then at
 * its start + 400; missed periods are not replayed. */
TEST(EventLoopTimer, PeriodicCatchesUpWithoutReplay)
{
    fwtest::boot_core([] {
        VetuEventLoop *loop = vetu_event_loop_alloc();
        g_t0 = align_tick();
        VetuEventLoopTimer *p = vetu_event_loop_timer_alloc(
            loop, [](void *) { note("periodic"); }, VetuEventLoopTimerTypePeriodic, nullptr);
        vetu_event_loop_timer_start(p, 100);
        vetu_event_loop_pend_callback(
            loop,
            [](void *) {
                vetu_delay_tick(350);
                note("busy");
            },
            nullptr);
        VetuEventLoopTimer *t = stop_after(loop, 550);
        vetu_event_loop_run(loop);
        vetu_event_loop_timer_free(p);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"busy@350", "periodic@350", "periodic@400", "periodic@500"}));
}

/* Requests apply on the loop's next pass: is_running reads the old state
 * until then; the last of several requests wins; equal timers fire in start
 * order on consecutive passes; a due timer whose Stop is pending does not
 * fire. */
TEST(EventLoopTimer, RequestsApplyOnTheNextPass)
{
    static VetuEventLoop *loop;
    static VetuEventLoopTimer *a, *b, *c, *d, *e, *never, *probe;
    static std::vector<int> running;
    fwtest::boot_core([] {
        loop = vetu_event_loop_alloc();
        g_t0 = align_tick();
        auto once = [](VetuEventLoopTimerCallback cb, void *ctx) {
            return vetu_event_loop_timer_alloc(loop, cb, VetuEventLoopTimerTypeOnce, ctx);
        };
        a = once([](void *) { note("a"); }, nullptr);
        b = once([](void *) { note("b"); }, nullptr);
        c = once(
            [](void *) {
                note("c");
                /* d is due in this very tick (both 30): its Stop wins. */
                vetu_event_loop_timer_stop(d);
            },
            nullptr);
        d = once([](void *) { note("d"); }, nullptr);
        e = once([](void *) { note("e"); }, nullptr);
        never = once([](void *) { note("never"); }, nullptr);
        /* Fires in the pass after the one that started it, when the
         * requests of that pass have been applied. */
        probe = once(
            [](void *) {
                running.push_back(vetu_event_loop_timer_is_running(a));
                running.push_back(vetu_event_loop_timer_is_running(never));
                vetu_event_loop_timer_stop(e);
                running.push_back(vetu_event_loop_timer_is_running(e));
                /* Stop then Start: only the Start applies (b restarts from
                 * now, still due at 10, after a). */
                vetu_event_loop_timer_stop(b);
                vetu_event_loop_timer_start(b, 10);
            },
            nullptr);
        vetu_event_loop_pend_callback(
            loop,
            [](void *) {
                vetu_event_loop_timer_start(a, 10);
                running.push_back(vetu_event_loop_timer_is_running(a));
                vetu_event_loop_timer_start(b, 10);
                /* Start twice: the last interval applies. */
                vetu_event_loop_timer_start(c, 99);
                vetu_event_loop_timer_start(c, 30);
                vetu_event_loop_timer_start(d, 30);
                vetu_event_loop_timer_start(e, 50);
                /* Start then Stop: it never runs. */
                vetu_event_loop_timer_start(never, 5);
                vetu_event_loop_timer_stop(never);
                vetu_event_loop_timer_start(probe, 0);
            },
            nullptr);
        VetuEventLoopTimer *t = stop_after(loop, 60);
        vetu_event_loop_run(loop);
        running.push_back(vetu_event_loop_timer_is_running(a));
        for (VetuEventLoopTimer *x : {a, b, c, d, e, never, probe, t}) vetu_event_loop_timer_free(x);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"a@10", "b@10", "c@30"}));
    /* a right after its start; a, never and e (right after its stop) in
     * the next pass; a after it fired. */
    EXPECT_EQ(running, (std::vector<int> {0, 1, 0, 1, 0}));
}

/* The tick slot runs its callback in passes in which no timer fired. */
TEST(EventLoopTick, RunsEveryIntervalWhenNoTimerFires)
{
    fwtest::boot_core([] {
        VetuEventLoop *loop = vetu_event_loop_alloc();
        g_t0 = align_tick();
        vetu_event_loop_tick_set(
            loop, 20, [](void *) { note("tick"); }, nullptr);
        VetuEventLoopTimer *t = stop_after(loop, 70);
        vetu_event_loop_run(loop);
        vetu_event_loop_tick_set(loop, 0, nullptr, nullptr);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(loop);
        g_done = true;
    });
    fwtest::run_to_done(g_done);
    EXPECT_EQ(g_events, (Events {"tick@20", "tick@40", "tick@60"}));
}

/* ---- misuse ---- */

class EventLoopMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(EventLoopMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

VetuEventLoop *g_loop;
void nothing(VetuEventLoopObject *, void *) { }

const fwtest::MisuseCase kMisuse[] = {
    {"FreeWatchedSemaphore",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         vetu_event_loop_subscribe_semaphore(vetu_event_loop_alloc(), s, VetuEventLoopEventIn, nothing, nullptr);
         vetu_semaphore_free(s);
     },
     "vetu_check failed"},
    {"FreeWatchedQueueOut",
     [] {
         VetuMessageQueue *q = vetu_message_queue_alloc(1, 1);
         vetu_event_loop_subscribe_message_queue(vetu_event_loop_alloc(), q, VetuEventLoopEventOut, nothing, nullptr);
         vetu_message_queue_free(q);
     },
     "vetu_check failed"},
    {"SubscribeTwice",
     [] {
         VetuEventLoop *loop = vetu_event_loop_alloc();
         VetuMessageQueue *q = vetu_message_queue_alloc(1, 1);
         vetu_event_loop_subscribe_message_queue(loop, q, VetuEventLoopEventIn, nothing, nullptr);
         vetu_event_loop_subscribe_message_queue(loop, q, VetuEventLoopEventOut, nothing, nullptr);
     },
     "vetu_check failed"},
    {"SecondInSubscriberOnAnotherLoop",
     [] {
         static VetuMessageQueue *q;
         q = vetu_message_queue_alloc(1, 1);
         vetu_event_loop_subscribe_message_queue(vetu_event_loop_alloc(), q, VetuEventLoopEventIn, nothing, nullptr);
         spawn("Other", VetuThreadPriorityHigh, [] {
             vetu_event_loop_subscribe_message_queue(vetu_event_loop_alloc(), q, VetuEventLoopEventIn, nothing,
                                                     nullptr);
         });
     },
     "vetu_check failed"},
    {"NoDirection",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         vetu_event_loop_subscribe_semaphore(vetu_event_loop_alloc(), s, VetuEventLoopEventFlagEdge, nothing, nullptr);
     },
     "Fatal Error"},
    {"BothDirections",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         vetu_event_loop_subscribe_semaphore(vetu_event_loop_alloc(), s, VetuEventLoopEventMask, nothing, nullptr);
     },
     "Fatal Error"},
    {"SubscribeWithoutCallback",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         vetu_event_loop_subscribe_semaphore(vetu_event_loop_alloc(), s, VetuEventLoopEventIn, nullptr, nullptr);
     },
     "vetu_check failed"},
    {"UnsubscribeNotSubscribed",
     [] {
         VetuSemaphore *s = vetu_semaphore_alloc(1, 0);
         vetu_event_loop_unsubscribe(vetu_event_loop_alloc(), s);
     },
     "vetu_check failed"},
    {"PendFromAnotherThread",
     [] {
         g_loop = vetu_event_loop_alloc();
         spawn("Other", VetuThreadPriorityHigh, [] {
             vetu_event_loop_pend_callback(
                 g_loop, [](void *) {}, nullptr);
         });
     },
     "vetu_check failed"},
    {"PendFromHandlerOnTheOwner",
     [] {
         g_loop = vetu_event_loop_alloc();
         fwtest::in_isr([] {
             vetu_event_loop_pend_callback(
                 g_loop, [](void *) {}, nullptr);
         });
     },
     "vetu_check failed"},
    {"PendWithoutCallback", [] { vetu_event_loop_pend_callback(vetu_event_loop_alloc(), nullptr, nullptr); },
     "vetu_check failed"},
    {"AllocOnTheTimerServiceTask",
     [] {
         VetuTimer *t = vetu_timer_alloc([](void *) { vetu_event_loop_alloc(); }, VetuTimerTypeOnce, nullptr);
         vetu_timer_start(t, 1);
     },
     "vetu_check failed"},
    {"FreeRunningLoop",
     [] {
         g_loop = vetu_event_loop_alloc();
         vetu_event_loop_pend_callback(
             g_loop, [](void *) { vetu_event_loop_free(g_loop); }, nullptr);
         vetu_event_loop_run(g_loop);
     },
     "vetu_check failed"},
    {"FreeWithActiveTimer",
     [] {
         g_loop = vetu_event_loop_alloc();
         VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
             g_loop, [](void *) {}, VetuEventLoopTimerTypeOnce, nullptr);
         vetu_event_loop_timer_start(t, 100);
         vetu_event_loop_free(g_loop);
     },
     "vetu_check failed"},
    {"FreeWithReadyItem",
     [] {
         g_loop = vetu_event_loop_alloc();
         VetuSemaphore *s = vetu_semaphore_alloc(1, 1);
         vetu_event_loop_subscribe_semaphore(g_loop, s, VetuEventLoopEventIn, nothing, nullptr);
         vetu_event_loop_free(g_loop);
     },
     "vetu_check failed"},
    {"TimerRequestAfterFree",
     [] {
         g_loop = vetu_event_loop_alloc();
         VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
             g_loop, [](void *) {}, VetuEventLoopTimerTypeOnce, nullptr);
         vetu_event_loop_timer_free(t);
         vetu_event_loop_timer_start(t, 1);
     },
     "vetu_check failed"},
    {"TimerOfUnknownType",
     [] {
         vetu_event_loop_timer_alloc(
             vetu_event_loop_alloc(), [](void *) {}, (VetuEventLoopTimerType)2, nullptr);
     },
     "vetu_check failed"},
    {"TimerWithoutCallback",
     [] { vetu_event_loop_timer_alloc(vetu_event_loop_alloc(), nullptr, VetuEventLoopTimerTypeOnce, nullptr); },
     "vetu_check failed"},
    {"TimerFromAnotherThread",
     [] {
         static VetuEventLoopTimer *t;
         t = vetu_event_loop_timer_alloc(
             vetu_event_loop_alloc(), [](void *) {}, VetuEventLoopTimerTypeOnce, nullptr);
         spawn("Other", VetuThreadPriorityHigh, [] { vetu_event_loop_timer_stop(t); });
     },
     "vetu_check failed"},
    {"PeriodicTimerOfZero",
     [] {
         VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(
             vetu_event_loop_alloc(), [](void *) {}, VetuEventLoopTimerTypePeriodic, nullptr);
         vetu_event_loop_timer_start(t, 0);
     },
     "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventLoopMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
