/* Publish/subscribe hubs and shared state objects: who is called, in which
 * order and on which thread, serialised publications, the 5000 ms lock
 * limit of a state, and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "core/pubsub.h"
#include "core/state.h"
#include "core/thread.h"
#include "firmware_test.h"

using fwtest::log;

namespace {

/* One callback call: whose callback, the value it saw, the thread it ran on. */
struct Call {
    std::string who;
    int value;
    VetuThreadId thread;
    bool operator==(const Call &o) const { return who == o.who && value == o.value && thread == o.thread; }
};

std::ostream &operator<<(std::ostream &os, const Call &c) { return os << c.who << "(" << c.value << ")@" << c.thread; }

std::vector<Call> g_calls;

struct Subscriber {
    const char *who;
};

void record_call(const void *message, void *context)
{
    g_calls.push_back({((Subscriber *)context)->who, *(const int *)message, vetu_thread_get_current_id()});
}

} // namespace

/* ---- hubs ---- */

/* Subscribers from three threads; publications from a fourth reach them all
 * on the publisher's thread, newest subscription first; an unsubscribed one
 * is skipped, and a hub without subscribers calls nothing. */
TEST(PubSub, PublishCallsNewestFirstOnThePublishersThread)
{
    static Subscriber a {"A"}, b {"B"}, c {"C"};
    static VetuThreadId publisher;
    static std::vector<Call> first, second, empty;

    fwtest::run_body(
        [] {
            VetuPubSub *hub = vetu_pubsub_alloc();
            static VetuPubSubSubscription *sub_a, *sub_b, *sub_c;
            fwtest::spawn("SubA", VetuThreadPriorityNormal,
                          [hub] { sub_a = vetu_pubsub_subscribe(hub, record_call, &a); });
            vetu_delay_ms(1);
            fwtest::spawn("SubB", VetuThreadPriorityNormal,
                          [hub] { sub_b = vetu_pubsub_subscribe(hub, record_call, &b); });
            vetu_delay_ms(1);
            fwtest::spawn("SubC", VetuThreadPriorityNormal,
                          [hub] { sub_c = vetu_pubsub_subscribe(hub, record_call, &c); });
            vetu_delay_ms(1);
            EXPECT_EQ(sub_a->callback_context, &a);
            EXPECT_EQ(sub_b->callback, record_call);

            static bool published;
            publisher = vetu_thread_get_id(fwtest::spawn("Publisher", VetuThreadPriorityNormal, [hub] {
                int value = 7;
                vetu_pubsub_publish(hub, &value);
                first = g_calls;
                g_calls.clear();
                vetu_pubsub_unsubscribe(hub, sub_b);
                value = 8;
                vetu_pubsub_publish(hub, &value);
                second = g_calls;
                g_calls.clear();
                vetu_pubsub_unsubscribe(hub, sub_a);
                vetu_pubsub_unsubscribe(hub, sub_c);
                vetu_pubsub_publish(hub, &value);
                empty = g_calls;
                published = true;
            }));
            while (!published) vetu_delay_ms(1);
        },
        20000);

    EXPECT_EQ(first, (std::vector<Call> {{"C", 7, publisher}, {"B", 7, publisher}, {"A", 7, publisher}}));
    EXPECT_EQ(second, (std::vector<Call> {{"C", 8, publisher}, {"A", 8, publisher}}));
    EXPECT_TRUE(empty.empty());
}

/* Two publishers on one hub: a slow subscriber holds the second publication
 * back until the first has gone through every callback, even though the
 * second publisher is more urgent. */
TEST(PubSub, PublicationsNeverInterleave)
{
    static std::vector<std::string> events;
    static uint32_t t0;

    fwtest::run_body(
        [] {
            static VetuPubSub *hub = vetu_pubsub_alloc();
            auto slow = [](const void *message, void *) {
                int v = *(const int *)message;
                events.push_back("begin " + std::to_string(v) + "@" + std::to_string(vetu_get_tick() - t0));
                vetu_delay_ms(20);
                events.push_back("end " + std::to_string(v));
            };
            auto quick = [](const void *message, void *) {
                events.push_back("quick " + std::to_string(*(const int *)message));
            };
            vetu_pubsub_subscribe(hub, quick, nullptr);
            vetu_pubsub_subscribe(hub, slow, nullptr);

            t0 = vetu_get_tick();
            static int done = 0;
            fwtest::spawn("Pub1", VetuThreadPriorityNormal, [] {
                int v = 1;
                vetu_pubsub_publish(hub, &v);
                done++;
            });
            fwtest::spawn("Pub2", VetuThreadPriorityHigh, [] {
                vetu_delay_ms(5);
                int v = 2;
                vetu_pubsub_publish(hub, &v);
                done++;
            });
            while (done < 2) vetu_delay_ms(1);
        },
        20000);

    /* Pub2 asks at tick 6 but gets the hub only when Pub1's publication has
     * ended, at about tick 21. */
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "begin 1@0");
    EXPECT_EQ(events[1], "end 1");
    EXPECT_EQ(events[2], "quick 1");
    EXPECT_EQ(events[3].substr(0, 8), "begin 2@");
    EXPECT_GE(std::stoi(events[3].substr(8)), 21);
    EXPECT_EQ(events[4], "end 2");
    EXPECT_EQ(events[5], "quick 2");
}

/* A callback may leave another hub while it is being called. */
TEST(PubSub, CallbackMayUnsubscribeFromAnotherHub)
{
    static VetuPubSub *hub1, *hub2;
    static VetuPubSubSubscription *on_hub2;
    static int hub2_calls;

    fwtest::run_body(
        [] {
            hub1 = vetu_pubsub_alloc();
            hub2 = vetu_pubsub_alloc();
            on_hub2 = vetu_pubsub_subscribe(
                hub2, [](const void *, void *) { hub2_calls++; }, nullptr);
            vetu_pubsub_subscribe(
                hub1, [](const void *, void *) { vetu_pubsub_unsubscribe(hub2, on_hub2); }, nullptr);
            int v = 0;
            vetu_pubsub_publish(hub2, &v);
            vetu_pubsub_publish(hub1, &v);
            vetu_pubsub_publish(hub2, &v);
        },
        20000);

    EXPECT_EQ(hub2_calls, 1);
}

/* A callback that publishes on its own hub blocks its thread for good (the
 * hub's lock is not recursive); the rest of the system runs on. */
TEST(PubSub, ReentrantPublishBlocksOnlyThatThread)
{
    static bool returned;
    static int ticks_seen;

    fwtest::boot_core([] {
        static VetuPubSub *hub = vetu_pubsub_alloc();
        vetu_pubsub_subscribe(
            hub,
            [](const void *message, void *) {
                if (*(const int *)message == 1) {
                    int again = 2;
                    vetu_pubsub_publish(hub, &again);
                }
            },
            nullptr);
        fwtest::spawn("Reentrant", VetuThreadPriorityNormal, [] {
            int v = 1;
            vetu_pubsub_publish(hub, &v);
            returned = true;
        });
        for (;;) {
            vetu_delay_ms(100);
            ticks_seen++;
        }
    });
    fwtest::run_ms(5000);
    EXPECT_FALSE(fwtest::halted()) << log();
    EXPECT_FALSE(returned);
    EXPECT_GE(ticks_seen, 45);
}

/* ---- state objects ---- */

/* Subscribers from three threads are each called at once with the current
 * value (all zero at first), on their own thread; every release calls
 * them oldest first on the releasing thread, also without a change; an
 * unsubscribed one is no longer called; get reads the value. */
TEST(State, ReleaseNotifiesOldestFirstOnTheOwnersThread)
{
    struct Value {
        int32_t a;
        int32_t b;
    };
    struct StateCall {
        std::string who;
        Value value;
        VetuThreadId thread;
    };
    static std::vector<StateCall> calls;
    static VetuThreadId sub_threads[3], owner;
    static Value got;
    static size_t after_unsubscribe_start;

    fwtest::run_body(
        [] {
            static VetuState *state = vetu_state_alloc(sizeof(Value));
            static const char *names[] = {"A", "B", "C"};
            static VetuStateSub *subs[3];
            auto cb = [](const void *item, void *context) {
                calls.push_back({(const char *)context, *(const Value *)item, vetu_thread_get_current_id()});
            };
            for (int i = 0; i < 3; i++) {
                VetuStateCallback callback = cb;
                sub_threads[i] = vetu_thread_get_id(fwtest::spawn(names[i], VetuThreadPriorityNormal, [i, callback] {
                    subs[i] = vetu_state_subscribe(state, callback, (void *)names[i]);
                }));
                vetu_delay_ms(1);
            }

            static bool finished;
            owner = vetu_thread_get_id(fwtest::spawn("Owner", VetuThreadPriorityNormal, [] {
                Value *v = (Value *)vetu_state_acquire(state);
                v->a = 5;
                v->b = -1;
                vetu_state_release(state);
                (void)vetu_state_acquire(state); /* no change */
                vetu_state_release(state);
                vetu_state_unsubscribe(subs[1]);
                after_unsubscribe_start = calls.size();
                v = (Value *)vetu_state_acquire(state);
                v->a = 6;
                vetu_state_release(state);
                vetu_state_get(state, &got);
                finished = true;
            }));
            while (!finished) vetu_delay_ms(1);
        },
        20000);

    auto expect_call = [](size_t i, const char *who, int32_t a, int32_t b, VetuThreadId thread) {
        ASSERT_LT(i, calls.size());
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].who, who);
        EXPECT_EQ(calls[i].value.a, a);
        EXPECT_EQ(calls[i].value.b, b);
        EXPECT_EQ(calls[i].thread, thread);
    };
    ASSERT_EQ(calls.size(), 3u + 3u + 3u + 2u);
    /* Joining: each at once, zeroed, on its own thread. */
    expect_call(0, "A", 0, 0, sub_threads[0]);
    expect_call(1, "B", 0, 0, sub_threads[1]);
    expect_call(2, "C", 0, 0, sub_threads[2]);
    /* The change, then the release without one. */
    for (size_t round = 0; round < 2; round++) {
        expect_call(3 + 3 * round, "A", 5, -1, owner);
        expect_call(4 + 3 * round, "B", 5, -1, owner);
        expect_call(5 + 3 * round, "C", 5, -1, owner);
    }
    EXPECT_EQ(after_unsubscribe_start, 9u);
    expect_call(9, "A", 6, -1, owner);
    expect_call(10, "C", 6, -1, owner);
    EXPECT_EQ(got.a, 6);
    EXPECT_EQ(got.b, -1);
}

/* A reader waits while the owner holds the state, up to the limit: a hold of
 * 4900 ms is waited out, and the reader then sees the finished change. */
TEST(State, ReaderWaitsOutAHoldBelowTheLimit)
{
    static uint32_t waited;
    static int32_t seen;

    fwtest::run_body(
        [] {
            static VetuState *state = vetu_state_alloc(sizeof(int32_t));
            static bool held;
            fwtest::spawn("Owner", VetuThreadPriorityNormal, [] {
                int32_t *v = (int32_t *)vetu_state_acquire(state);
                held = true;
                vetu_delay_ms(4900);
                *v = 42;
                vetu_state_release(state);
            });
            while (!held) vetu_delay_ms(1);
            uint32_t start = vetu_get_tick();
            vetu_state_get(state, &seen);
            waited = vetu_get_tick() - start;
        },
        20000);

    EXPECT_EQ(seen, 42);
    EXPECT_GE(waited, 4899u);
    EXPECT_LT(waited, 5000u);
}

/* The holder itself reading the state (the lock is not recursive) stops the
 * system once the 5000 ms lock limit runs out. */
TEST(State, GetWhileHoldingStopsAfterFiveSeconds)
{
    static double started_ms;
    fwtest::boot_core([] {
        VetuState *state = vetu_state_alloc(4);
        (void)vetu_state_acquire(state);
        uint32_t value;
        started_ms = fwtest::now_ms();
        vetu_state_get(state, &value);
    });
    fwtest::expect_crash("vetu_check failed", 20000);
    double elapsed = fwtest::now_ms() - started_ms;
    EXPECT_GE(elapsed, 5000.0);
    EXPECT_LT(elapsed, 5002.0);
}

/* A subscriber's callback that acquires its own state blocks the releasing
 * thread, and the same limit stops the system. */
TEST(State, CallbackAcquiringItsOwnStateStopsAfterFiveSeconds)
{
    static double released_ms;
    fwtest::boot_core([] {
        static VetuState *state = vetu_state_alloc(4);
        static bool joined;
        vetu_state_subscribe(
            state,
            [](const void *, void *) {
                if (joined) (void)vetu_state_acquire(state);
            },
            nullptr);
        joined = true;
        (void)vetu_state_acquire(state);
        released_ms = fwtest::now_ms();
        vetu_state_release(state);
    });
    fwtest::expect_crash("vetu_check failed", 20000);
    double elapsed = fwtest::now_ms() - released_ms;
    EXPECT_GE(elapsed, 5000.0);
    EXPECT_LT(elapsed, 5002.0);
}

/* A release from a thread that does not hold the state stops the system
 * before any subscriber is called: subscribers never see a value while its
 * holder may still be writing it. */
TEST(State, ReleaseByAnotherThreadStopsBeforeNotifying)
{
    static int calls_after_join;
    static bool joined;
    fwtest::boot_core([] {
        static VetuState *state = vetu_state_alloc(4);
        vetu_state_subscribe(
            state,
            [](const void *, void *) {
                if (joined) calls_after_join++;
            },
            nullptr);
        joined = true;
        (void)vetu_state_acquire(state);
        fwtest::spawn("Intruder", VetuThreadPriorityNormal, [] { vetu_state_release(state); });
        vetu_delay_ms(100);
    });
    fwtest::expect_crash("vetu_check failed", 20000);
    EXPECT_NE(log().find("[CRASH][Intruder]"), std::string::npos) << log();
    EXPECT_EQ(calls_after_join, 0);
}

/* ---- misuse ---- */

class PubSubStateMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(PubSubStateMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam(), 20000); }

void nop_message(const void *, void *) { }

const fwtest::MisuseCase kMisuse[] = {
    {"PubSubUnsubscribeTwice",
     [] {
         VetuPubSub *hub = vetu_pubsub_alloc();
         VetuPubSubSubscription *sub = vetu_pubsub_subscribe(hub, nop_message, nullptr);
         vetu_pubsub_unsubscribe(hub, sub);
         vetu_pubsub_unsubscribe(hub, sub);
     },
     "vetu_check failed"},
    {"PubSubUnsubscribeFromTheWrongHub",
     [] {
         VetuPubSub *hub = vetu_pubsub_alloc();
         VetuPubSub *other = vetu_pubsub_alloc();
         VetuPubSubSubscription *sub = vetu_pubsub_subscribe(hub, nop_message, nullptr);
         vetu_pubsub_unsubscribe(other, sub);
     },
     "vetu_check failed"},
    {"PubSubUnsubscribeNull", [] { vetu_pubsub_unsubscribe(vetu_pubsub_alloc(), nullptr); }, "vetu_assert failed"},
    {"PubSubSubscribeNullCallback", [] { vetu_pubsub_subscribe(vetu_pubsub_alloc(), nullptr, nullptr); },
     "vetu_check failed"},
    {"PubSubPublishNull", [] { vetu_pubsub_publish(nullptr, nullptr); }, "vetu_check failed"},
    {"PubSubInInterrupt",
     [] {
         static VetuPubSub *hub = vetu_pubsub_alloc();
         fwtest::in_isr([] { vetu_pubsub_publish(hub, nullptr); });
     },
     "vetu_check failed"},
    {"StateSizeZero", [] { vetu_state_alloc(0); }, "vetu_check failed"},
    {"StateReleaseWithoutHolder", [] { vetu_state_release(vetu_state_alloc(4)); }, "vetu_check failed"},
    {"StateGetNullOut", [] { vetu_state_get(vetu_state_alloc(4), nullptr); }, "vetu_check failed"},
    {"StateSubscribeNullCallback", [] { vetu_state_subscribe(vetu_state_alloc(4), nullptr, nullptr); },
     "vetu_check failed"},
    {"StateUnsubscribeNull", [] { vetu_state_unsubscribe(nullptr); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PubSubStateMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
