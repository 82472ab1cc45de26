/* The IP stack's operating-system port: mailboxes with and without a
 * time-out and when full, mutexes, the protection lock, threads, and the
 * stack's own thread running callbacks; every misuse ends in the crash
 * path. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "lwip/err.h"
#include "lwip/memp.h"
#include "lwip/pbuf.h"
#include "lwip/stats.h"
#include "lwip/sys.h"
#include "lwip/tcpip.h"
#include "lwip_glue.h"
#include "vetu_hal_random.h"

using fwtest::log;

namespace {

VetuThread *spawn(const char *name, std::function<void()> fn, uint8_t priority = VetuThreadPriorityNormal)
{
    return fwtest::spawn(name, priority, std::move(fn));
}

using TaskInfo = fwtest::ThreadInfo;

TaskInfo find_task(const char *name) { return fwtest::find_thread(name); }

void run_body(std::function<void()> body, uint64_t ms = 20000) { fwtest::run_body(std::move(body), ms); }

void expect_crash(std::function<void()> body, const char *message)
{
    fwtest::boot_core(std::move(body));
    fwtest::expect_crash(message, 10000);
}

void *msg_of(uintptr_t n) { return (void *)n; }

} // namespace

/* A 6-entry mailbox, as the stack's input mailbox: pointers come out in
 * the order they went in, the seventh non-blocking post is refused with
 * ERR_MEM and counted, and the statistics count the mailbox. */
TEST(LwipPort, MailboxPostTrypostFullAndOrder)
{
    u16_t used_before = 0, max_before = 0, err_before = 0, err_after = 0, used_after = 0, max_after = 0;
    std::vector<err_t> posts;
    std::vector<uintptr_t> fetched;
    std::vector<u32_t> results;
    run_body([&] {
        used_before = lwip_stats.sys.mbox.used;
        max_before = lwip_stats.sys.mbox.max;
        err_before = lwip_stats.sys.mbox.err;
        sys_mbox_t mbox = {};
        ASSERT_EQ(sys_mbox_new(&mbox, 6), ERR_OK);
        EXPECT_TRUE(sys_mbox_valid(&mbox));
        used_after = lwip_stats.sys.mbox.used;
        max_after = lwip_stats.sys.mbox.max;
        sys_mbox_post(&mbox, msg_of(1));
        for (uintptr_t i = 2; i <= 7; i++) posts.push_back(sys_mbox_trypost(&mbox, msg_of(i)));
        err_after = lwip_stats.sys.mbox.err;
        for (int i = 0; i < 6; i++) {
            void *msg = nullptr;
            results.push_back(sys_arch_mbox_fetch(&mbox, &msg, 0));
            fetched.push_back((uintptr_t)msg);
        }
        void *msg = msg_of(99);
        EXPECT_EQ(sys_arch_mbox_tryfetch(&mbox, &msg), (u32_t)SYS_MBOX_EMPTY);
        EXPECT_EQ(msg, nullptr);
        sys_mbox_free(&mbox);
        EXPECT_FALSE(sys_mbox_valid(&mbox));
        EXPECT_EQ(lwip_stats.sys.mbox.used, used_before);
    });
    EXPECT_EQ(used_after, used_before + 1);
    EXPECT_EQ(max_after, std::max<u16_t>(max_before, used_before + 1));
    EXPECT_EQ(posts, (std::vector<err_t> {ERR_OK, ERR_OK, ERR_OK, ERR_OK, ERR_OK, ERR_MEM}));
    EXPECT_EQ(err_after, err_before + 1);
    EXPECT_EQ(fetched, (std::vector<uintptr_t> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(results, (std::vector<u32_t>(6, 1)));
}

/* Fetching: a time-out on an empty mailbox gives the stack's marker after
 * the time-out, with the message cleared; time-out 0 waits as long as it
 * takes; a NULL message slot takes the message and drops it. */
TEST(LwipPort, MailboxFetchTimeouts)
{
    struct Case {
        u32_t timeout;
        uint32_t post_after; /* ticks until another thread posts; 0: never */
        u32_t expect_result;
        uintptr_t expect_msg;
        uint32_t min_ticks, max_ticks;
    };
    const std::vector<Case> cases = {
        {5, 0, SYS_ARCH_TIMEOUT, 0, 5, 6},
        {50, 0, SYS_ARCH_TIMEOUT, 0, 50, 51},
        {0, 30, 1, 0xA1, 30, 31},
        {100, 20, 1, 0xA1, 20, 21},
    };
    std::vector<u32_t> result(cases.size());
    std::vector<uintptr_t> msg_seen(cases.size());
    std::vector<uint32_t> waited(cases.size());
    bool null_slot_consumed = false;
    run_body([&] {
        sys_mbox_t mbox = {};
        ASSERT_EQ(sys_mbox_new(&mbox, 6), ERR_OK);
        for (size_t i = 0; i < cases.size(); i++) {
            const Case &c = cases[i];
            if (c.post_after) {
                spawn("Poster", [&mbox, c] {
                    vetu_delay_tick(c.post_after);
                    sys_mbox_post(&mbox, msg_of(0xA1));
                });
            }
            void *msg = msg_of(0x55);
            uint32_t start = vetu_get_tick();
            result[i] = sys_arch_mbox_fetch(&mbox, &msg, c.timeout);
            waited[i] = vetu_get_tick() - start;
            msg_seen[i] = (uintptr_t)msg;
            vetu_delay_tick(5); /* the poster is gone */
        }
        sys_mbox_post(&mbox, msg_of(7));
        EXPECT_EQ(sys_arch_mbox_fetch(&mbox, nullptr, 10), 1u);
        void *msg = nullptr;
        null_slot_consumed = sys_arch_mbox_fetch(&mbox, &msg, 10) == SYS_ARCH_TIMEOUT;
        sys_mbox_free(&mbox);
    });
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(result[i], cases[i].expect_result);
        EXPECT_EQ(msg_seen[i], cases[i].expect_msg);
        EXPECT_GE(waited[i], cases[i].min_ticks);
        EXPECT_LE(waited[i], cases[i].max_ticks);
    }
    EXPECT_TRUE(null_slot_consumed);
}

/* The stack's mutexes exclude: a second thread waits for the holder's
 * unlock. They are counted in the statistics. */
TEST(LwipPort, MutexExcludesAndIsCounted)
{
    uint32_t locked_at = 0, unlocked_at = 0;
    u16_t used_before = 0, used_after = 0;
    run_body([&] {
        used_before = lwip_stats.sys.mutex.used;
        static sys_mutex_t mutex;
        ASSERT_EQ(sys_mutex_new(&mutex), ERR_OK);
        used_after = lwip_stats.sys.mutex.used;
        sys_mutex_lock(&mutex);
        bool got = false;
        spawn(
            "Contender",
            [&] {
                sys_mutex_lock(&mutex);
                locked_at = vetu_get_tick();
                got = true;
                sys_mutex_unlock(&mutex);
            },
            VetuThreadPriorityHigh);
        vetu_delay_tick(40);
        EXPECT_FALSE(got);
        unlocked_at = vetu_get_tick();
        sys_mutex_unlock(&mutex);
        vetu_delay_tick(2);
        EXPECT_TRUE(got);
        sys_mutex_free(&mutex);
        EXPECT_FALSE(sys_mutex_valid(&mutex));
        EXPECT_EQ(lwip_stats.sys.mutex.used, used_before);
    });
    EXPECT_EQ(used_after, used_before + 1);
    EXPECT_EQ(locked_at, unlocked_at);
}

/* The protection lock nests in one thread and keeps other threads out
 * until the outermost region ends. */
TEST(LwipPort, ProtectionNestsAndExcludes)
{
    uint32_t other_in_at = 0, released_at = 0;
    run_body([&] {
        sys_init();
        EXPECT_NE(lwip_protect_mutex, nullptr);
        EXPECT_EQ(sys_arch_protect(), 1u);
        EXPECT_EQ(sys_arch_protect(), 1u);
        spawn(
            "Other",
            [&] {
                sys_prot_t p = sys_arch_protect();
                other_in_at = vetu_get_tick();
                sys_arch_unprotect(p);
            },
            VetuThreadPriorityHigh);
        vetu_delay_tick(10);
        sys_arch_unprotect(1);
        vetu_delay_tick(10);
        EXPECT_EQ(other_in_at, 0u);
        released_at = vetu_get_tick();
        sys_arch_unprotect(1);
        vetu_delay_tick(2);
        EXPECT_EQ(sys_now(), vetu_get_tick());
    });
    EXPECT_EQ(other_in_at, released_at);
}

/* A thread of the stack runs its function with its argument, under its
 * name and stack size, at Normal whatever priority the stack asks for. */
TEST(LwipPort, ThreadRunsAtNormal)
{
    static void *arg_seen;
    static bool ran;
    TaskInfo info;
    run_body([&] {
        static int marker;
        sys_thread_t t = sys_thread_new(
            "LwipTestThread",
            [](void *arg) {
                arg_seen = arg;
                ran = true;
                for (;;) vetu_delay_tick(1000);
            },
            &marker, 1024, 2);
        ASSERT_NE(t.thread_handle, nullptr);
        vetu_delay_tick(5);
        info = find_task("LwipTestThread");
        EXPECT_EQ(arg_seen, &marker);
        EXPECT_EQ(info.id, vetu_thread_get_id(t.thread_handle->thread));
    });
    EXPECT_TRUE(ran);
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.priority, (int)VetuThreadPriorityNormal);
    EXPECT_EQ(info.stack_size, 1024u);
}

/* The stack started through the port: its thread is "LwipWorker" (2048
 * bytes, Normal), the done callback and every tcpip_callback run on it
 * with the core lock held, and the stack created its objects through the
 * port: one mailbox (its input) and two mutexes (its heap's and the core
 * lock). */
TEST(LwipPort, TcpipCallbacksRunOnLwipWorker)
{
    static VetuThreadId done_on, callback_on;
    static VetuThreadId lock_owner_in_callback;
    static int callbacks;
    TaskInfo worker;
    u16_t mbox_used = 0, mutex_used = 0;
    run_body([&] {
        vetu_hal_random_init();
        u16_t mbox_before = lwip_stats.sys.mbox.used, mutex_before = lwip_stats.sys.mutex.used;
        VetuSemaphore *done = vetu_semaphore_alloc(1, 0);
        tcpip_init(
            [](void *arg) {
                done_on = vetu_thread_get_current_id();
                vetu_semaphore_release((VetuSemaphore *)arg);
            },
            done);
        ASSERT_EQ(vetu_semaphore_acquire(done, 1000), VetuStatusOk);
        mbox_used = lwip_stats.sys.mbox.used - mbox_before;
        mutex_used = lwip_stats.sys.mutex.used - mutex_before;
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(tcpip_callback(
                          [](void *arg) {
                              callback_on = vetu_thread_get_current_id();
                              lock_owner_in_callback = vetu_mutex_get_owner(lock_tcpip_core.mut);
                              callbacks++;
                              vetu_semaphore_release((VetuSemaphore *)arg);
                          },
                          done),
                      ERR_OK);
            ASSERT_EQ(vetu_semaphore_acquire(done, 1000), VetuStatusOk);
        }
        worker = find_task("LwipWorker");
        vetu_semaphore_free(done);
    });
    ASSERT_TRUE(worker.found);
    EXPECT_EQ(worker.priority, (int)VetuThreadPriorityNormal);
    EXPECT_EQ(worker.stack_size, 2048u);
    EXPECT_EQ(done_on, worker.id);
    EXPECT_EQ(callback_on, worker.id);
    EXPECT_EQ(lock_owner_in_callback, worker.id);
    EXPECT_EQ(callbacks, 3);
    EXPECT_EQ(mbox_used, 1);
    EXPECT_EQ(mutex_used, 2);
}

/* Misuse and unexpected statuses end in the crash path. */
TEST(LwipPort, MutexNewTwiceCrashes)
{
    expect_crash(
        [] {
            static sys_mutex_t mutex;
            sys_mutex_new(&mutex);
            sys_mutex_new(&mutex);
        },
        "vetu_check failed");
}

TEST(LwipPort, SysInitTwiceCrashes)
{
    expect_crash(
        [] {
            sys_init();
            sys_init();
        },
        "vetu_check failed");
}

TEST(LwipPort, MailboxOfSizeZeroCrashes)
{
    expect_crash(
        [] {
            static sys_mbox_t mbox;
            sys_mbox_new(&mbox, 0);
        },
        "vetu_check failed");
}

/* The protection lock is a mutex: an interrupt handler that enters a
 * protected region stops the system. */
TEST(LwipPort, ProtectInInterruptCrashes)
{
    expect_crash(
        [] {
            sys_init();
            fwtest::in_isr([] { sys_arch_protect(); });
        },
        "vetu_check failed");
}

/* A wait that fails for a reason other than its time-out (here: waiting
 * in an interrupt handler) is not the stack's time-out. */
TEST(LwipPort, FetchWithUnexpectedStatusCrashes)
{
    expect_crash(
        [] {
            static sys_mbox_t mbox;
            sys_mbox_new(&mbox, 6);
            fwtest::in_isr([] {
                void *msg;
                sys_arch_mbox_fetch(&mbox, &msg, 5);
            });
        },
        "sys_arch_mbox_fetch: unexpected error");
}

/* The stack's own assertions stop the system with their own message. */
TEST(LwipPort, StackAssertionCrashesWithItsMessage)
{
    expect_crash([] { pbuf_free(nullptr); }, "p != NULL");
}

/* The shell's netstat lists the pools of this build by their descriptions,
 * in the stack's order, with their statistics: the build has exactly
 * those sixteen, each with its counters. */
TEST(LwipPort, BuildHasThePoolsNetstatLists)
{
    const std::vector<std::string> expected = {
        "RAW_PCB",       "UDP_PCB",    "TCP_PCB",       "TCP_PCB_LISTEN",  "TCP_SEG",     "FRAG_PBUF",
        "NETBUF",        "NETCONN",    "TCPIP_MSG_API", "TCPIP_MSG_INPKT", "SYS_TIMEOUT", "ND6_QUEUE",
        "IP6_REASSDATA", "MLD6_GROUP", "PBUF_REF/ROM",  "PBUF_POOL",
    };
    std::vector<std::string> descs;
    std::vector<bool> counted;
    run_body([&] {
        vetu_hal_random_init();
        VetuSemaphore *done = vetu_semaphore_alloc(1, 0);
        tcpip_init([](void *arg) { vetu_semaphore_release((VetuSemaphore *)arg); }, done);
        ASSERT_EQ(vetu_semaphore_acquire(done, 1000), VetuStatusOk);
        vetu_semaphore_free(done);
        for (int i = 0; i < MEMP_MAX; i++) {
            descs.push_back(memp_pools[i]->desc);
            counted.push_back(lwip_stats.memp[i] == memp_pools[i]->stats && memp_pools[i]->stats->avail > 0);
        }
    });
    EXPECT_EQ(descs, expected);
    EXPECT_EQ(counted, std::vector<bool>(expected.size(), true));
}
