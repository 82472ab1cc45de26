/* The CMSIS-RTOS2 glue the vendor SDKs run on: SDK threads as core threads
 * with raw priorities, one identity for threads across osThreadNew,
 * osThreadGetId and osMutexGetOwner, timers on the timer-service task,
 * event flags, mutexes, semaphores and queues with the core's statuses,
 * and the SDKs' debug hooks ending in the crash path. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmsis_os2.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/memmgr.h"
#include "core/thread.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "sl_debug.h"

using fwtest::log;

namespace {

VetuThread *spawn(const char *name, std::function<void()> fn, uint8_t priority = VetuThreadPriorityNormal)
{
    return fwtest::spawn(name, priority, std::move(fn));
}

/* An SDK thread running `fn`. */
osThreadId_t sdk_thread(const char *name, uint32_t stack, uint32_t priority, std::function<void()> fn)
{
    auto *body = new std::function<void()>(std::move(fn));
    osThreadAttr_t attr = {};
    attr.name = name;
    attr.stack_size = stack;
    attr.priority = (osPriority_t)priority;
    return osThreadNew(
        [](void *argument) {
            auto *f = (std::function<void()> *)argument;
            (*f)();
            delete f;
        },
        body, &attr);
}

using TaskInfo = fwtest::ThreadInfo;

TaskInfo find_task(const char *name) { return fwtest::find_thread(name); }

void run_body(std::function<void()> body, uint64_t ms = 20000) { fwtest::run_body(std::move(body), ms); }

/* Runs `body` on a thread of its own while "Init" goes on as the reaper. */
void run_on_driver(std::function<void()> body, uint64_t ms = 20000)
{
    fwtest::run_on_thread("Driver", std::move(body), ms);
}

void expect_crash(std::function<void()> body, const char *message)
{
    fwtest::boot_core(std::move(body));
    fwtest::expect_crash(message, 10000);
}

} // namespace

/* The SDK's own threads, with their names, stacks and raw priorities: each
 * is a core thread in the thread list at exactly the priority asked for,
 * finds itself under the identifier osThreadNew returned, and is freed by
 * osThreadTerminate once its function has returned. */
TEST(CmsisOs2, ThreadsRunAtTheirRawPriorities)
{
    struct Spec {
        const char *name;
        uint32_t stack;
        uint32_t priority;
    };
    const std::vector<Spec> specs = {
        {"network_manager", 3072, 11},
        {"sli_wifi_command_engine", 1636, 26},
        {"si91x_async_rx_event", 1536, 27},
    };
    std::vector<osThreadId_t> created(specs.size()), self(specs.size());
    std::vector<TaskInfo> seen(specs.size());
    std::vector<void *> core_id(specs.size());
    osThreadId_t firmware_self = nullptr;
    VetuThreadId firmware_core = nullptr;
    size_t heap_before = 0, heap_after = 0;
    /* Off "Init": it becomes the thread reaper, which a terminate waits
     * for. */
    run_on_driver([&] {
        heap_before = memmgr_get_free_heap();
        for (size_t i = 0; i < specs.size(); i++) {
            VetuEventFlag *go = vetu_event_flag_alloc();
            created[i] = sdk_thread(specs[i].name, specs[i].stack, specs[i].priority, [&, i, go] {
                self[i] = osThreadGetId();
                core_id[i] = vetu_thread_get_current_id();
                vetu_event_flag_wait(go, 1, VetuFlagWaitAny, VetuWaitForever);
            });
            for (int t = 0; t < 100 && self[i] == nullptr; t++) osDelay(1);
            EXPECT_EQ(self[i], created[i]);
            seen[i] = find_task(specs[i].name);
            vetu_event_flag_set(go, 1);
            EXPECT_EQ(osThreadTerminate(created[i]), osOK);
            vetu_event_flag_free(go);
        }
        firmware_self = osThreadGetId();
        firmware_core = vetu_thread_get_current_id();
        heap_after = memmgr_get_free_heap();
    });
    for (size_t i = 0; i < specs.size(); i++) {
        SCOPED_TRACE(specs[i].name);
        ASSERT_TRUE(seen[i].found);
        EXPECT_EQ(seen[i].priority, (int)specs[i].priority);
        EXPECT_EQ(seen[i].stack_size, specs[i].stack - specs[i].stack % 4);
        EXPECT_EQ(seen[i].id, core_id[i]);
        /* The adapter, not the core thread, names an SDK thread. */
        EXPECT_NE((void *)created[i], core_id[i]);
    }
    /* A thread the SDK did not create is named by its core id. */
    EXPECT_EQ(firmware_self, (osThreadId_t)firmware_core);
    EXPECT_EQ(heap_after, heap_before);
}

TEST(CmsisOs2, PriorityAbove31Crashes)
{
    expect_crash([] { sdk_thread("TooHigh", 1024, 40, [] {}); }, "vetu_check failed");
}

TEST(CmsisOs2, ThreadWithoutAttributesCrashes)
{
    expect_crash([] { osThreadNew([](void *) {}, nullptr, nullptr); }, "vetu_check failed");
}

/* The command engine's way of stopping: suspending itself through its own
 * identifier stops exactly that thread; its sibling runs on. */
TEST(CmsisOs2, SuspendSelfStopsOnlyTheCaller)
{
    static int suspended_steps, sibling_steps;
    TaskInfo suspended, sibling;
    run_body([&] {
        sdk_thread("SelfSuspender", 1024, 20, [] {
            suspended_steps++;
            osThreadSuspend(osThreadGetId());
            suspended_steps++;
        });
        sdk_thread("Sibling", 1024, 20, [] {
            for (;;) {
                sibling_steps++;
                osDelay(10);
            }
        });
        osDelay(100);
        suspended = find_task("SelfSuspender");
        sibling = find_task("Sibling");
    });
    EXPECT_EQ(suspended_steps, 1);
    EXPECT_GE(sibling_steps, 10);
    EXPECT_EQ(suspended.state, "Suspended");
    EXPECT_NE(sibling.state, "Suspended");
}

/* The SDK's "do I hold this lock" test: the owner in the form
 * osThreadGetId gives, for SDK threads and firmware threads alike; NULL
 * for a free mutex. Waits report the core's statuses. */
TEST(CmsisOs2, MutexOwnerIsTheHoldersThreadId)
{
    static osMutexId_t mutex;
    static osThreadId_t owner_inside, self_inside;
    osThreadId_t sdk = nullptr, owner_seen_outside = nullptr, owner_free = nullptr, owner_firmware = nullptr;
    osThreadId_t firmware_self = nullptr;
    osStatus_t busy_timeout = osOK, busy_now = osOK, after_release = osError;
    uint32_t waited = 0;
    run_body([&] {
        mutex = osMutexNew(nullptr);
        owner_free = osMutexGetOwner(mutex);
        static VetuEventFlag *release;
        release = vetu_event_flag_alloc();
        sdk = sdk_thread("Holder", 1024, 20, [] {
            osMutexAcquire(mutex, osWaitForever);
            owner_inside = osMutexGetOwner(mutex);
            self_inside = osThreadGetId();
            vetu_event_flag_wait(release, 1, VetuFlagWaitAny, VetuWaitForever);
            osMutexRelease(mutex);
        });
        owner_seen_outside = osMutexGetOwner(mutex);
        uint32_t start = osKernelGetTickCount();
        busy_timeout = osMutexAcquire(mutex, 20);
        waited = osKernelGetTickCount() - start;
        busy_now = osMutexAcquire(mutex, 0);
        vetu_event_flag_set(release, 1);
        after_release = osMutexAcquire(mutex, 100);
        owner_firmware = osMutexGetOwner(mutex);
        firmware_self = osThreadGetId();
        osMutexRelease(mutex);
        EXPECT_EQ(osMutexGetOwner(mutex), nullptr);
        osMutexDelete(mutex);
    });
    EXPECT_EQ(owner_free, nullptr);
    EXPECT_EQ(owner_inside, self_inside);
    EXPECT_EQ(owner_inside, sdk);
    EXPECT_EQ(owner_seen_outside, sdk);
    EXPECT_EQ(busy_timeout, osErrorTimeout);
    EXPECT_EQ(waited, 20u);
    EXPECT_EQ(busy_now, osErrorResource);
    EXPECT_EQ(after_release, osOK);
    EXPECT_EQ(owner_firmware, firmware_self);
}

/* Every SDK mutex is a normal one: the holder taking it again is refused
 * like anyone else, not counted up. */
TEST(CmsisOs2, MutexIsNotRecursive)
{
    osStatus_t again = osOK;
    run_body([&] {
        osMutexId_t mutex = osMutexNew(nullptr);
        ASSERT_EQ(osMutexAcquire(mutex, 0), osOK);
        again = osMutexAcquire(mutex, 0);
        osMutexRelease(mutex);
        osMutexDelete(mutex);
    });
    EXPECT_NE(again, osOK);
}

/* Timers: callbacks on "TimersSrv" with their argument; a one-shot fires
 * once, a periodic one every period until stopped. */
TEST(CmsisOs2, TimersFireOnTheTimerService)
{
    struct Fired {
        int count = 0;
        VetuThreadId on = nullptr;
        std::vector<uint32_t> ticks;
    };
    static Fired once, periodic;
    TaskInfo timers;
    int periodic_at_stop = 0, periodic_later = 0;
    run_body([&] {
        auto fire = [](void *argument) {
            Fired *f = (Fired *)argument;
            f->count++;
            f->on = vetu_thread_get_current_id();
            f->ticks.push_back(osKernelGetTickCount());
        };
        osTimerId_t t1 = osTimerNew(fire, osTimerOnce, &once, nullptr);
        osTimerId_t t2 = osTimerNew(fire, osTimerPeriodic, &periodic, nullptr);
        uint32_t start = osKernelGetTickCount();
        ASSERT_EQ(osTimerStart(t1, 30), osOK);
        ASSERT_EQ(osTimerStart(t2, 10), osOK);
        osDelay(105);
        ASSERT_EQ(osTimerStop(t2), osOK);
        periodic_at_stop = periodic.count;
        osDelay(50);
        periodic_later = periodic.count;
        EXPECT_EQ(once.ticks.size(), 1u);
        if (!once.ticks.empty()) {
            EXPECT_EQ(once.ticks[0] - start, 30u);
        }
        for (size_t i = 0; i < periodic.ticks.size(); i++) EXPECT_EQ(periodic.ticks[i] - start, 10 * (i + 1));
        timers = find_task("TimersSrv");
        osTimerDelete(t1);
        osTimerDelete(t2);
    });
    ASSERT_TRUE(timers.found);
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(once.on, timers.id);
    EXPECT_EQ(periodic.on, timers.id);
    EXPECT_EQ(periodic_at_stop, 10);
    EXPECT_EQ(periodic_later, periodic_at_stop);
}

/* Event flags with the CMSIS options and results: wait any or all, with
 * or without clearing, time-outs as osFlagsErrorTimeout, and a waiter
 * woken by another thread. */
TEST(CmsisOs2, EventFlags)
{
    uint32_t set_result = 0, get_after_set = 0, any = 0, after_any = 0, all_missing = 0, no_clear = 0,
             after_no_clear = 0, cleared = 0, woken = 0, wait_timeout = 0;
    uint32_t woken_at = 0, set_at = 0;
    run_body([&] {
        osEventFlagsId_t ef = osEventFlagsNew(nullptr);
        set_result = osEventFlagsSet(ef, 0x5);
        get_after_set = osEventFlagsGet(ef);
        any = osEventFlagsWait(ef, 0x1, osFlagsWaitAny, 0);
        after_any = osEventFlagsGet(ef);
        all_missing = osEventFlagsWait(ef, 0x6, osFlagsWaitAll, 10);
        no_clear = osEventFlagsWait(ef, 0x4, osFlagsWaitAny | osFlagsNoClear, 0);
        after_no_clear = osEventFlagsGet(ef);
        cleared = osEventFlagsClear(ef, 0x4);
        spawn("Setter", [&, ef] {
            osDelay(25);
            set_at = osKernelGetTickCount();
            osEventFlagsSet(ef, 0x3);
        });
        woken = osEventFlagsWait(ef, 0x3, osFlagsWaitAll, osWaitForever);
        woken_at = osKernelGetTickCount();
        wait_timeout = osEventFlagsWait(ef, 0x8, osFlagsWaitAny, 0);
        osDelay(2);
        osEventFlagsDelete(ef);
    });
    EXPECT_EQ(set_result, 0x5u);
    EXPECT_EQ(get_after_set, 0x5u);
    EXPECT_EQ(any, 0x5u);
    EXPECT_EQ(after_any, 0x4u);
    EXPECT_EQ(all_missing, osFlagsErrorTimeout);
    EXPECT_EQ(no_clear, 0x4u);
    EXPECT_EQ(after_no_clear, 0x4u);
    EXPECT_EQ(cleared, 0x4u);
    EXPECT_EQ(woken, 0x3u);
    EXPECT_EQ(woken_at, set_at);
    EXPECT_EQ(wait_timeout & osFlagsError, osFlagsError);
}

/* Counting semaphores up to their maximum, with the core's statuses. */
TEST(CmsisOs2, Semaphores)
{
    std::vector<osStatus_t> got;
    uint32_t waited = 0;
    run_body([&] {
        osSemaphoreId_t sem = osSemaphoreNew(2, 1, nullptr);
        got.push_back(osSemaphoreAcquire(sem, 0)); /* the initial count */
        got.push_back(osSemaphoreAcquire(sem, 0)); /* empty, no wait */
        uint32_t start = osKernelGetTickCount();
        got.push_back(osSemaphoreAcquire(sem, 15)); /* empty, waited */
        waited = osKernelGetTickCount() - start;
        got.push_back(osSemaphoreRelease(sem));
        got.push_back(osSemaphoreRelease(sem));
        got.push_back(osSemaphoreRelease(sem)); /* above the maximum */
        got.push_back(osSemaphoreAcquire(sem, 0));
        got.push_back(osSemaphoreAcquire(sem, 0));
        osSemaphoreDelete(sem);
    });
    EXPECT_EQ(
        got,
        (std::vector<osStatus_t> {osOK, osErrorResource, osErrorTimeout, osOK, osOK, osErrorResource, osOK, osOK}));
    EXPECT_EQ(waited, 15u);
}

/* Message queues copy whole messages in arrival order; a message's
 * priority changes nothing. Full and empty queues give the core's
 * statuses. */
TEST(CmsisOs2, MessageQueuesIgnorePriorities)
{
    struct Msg {
        uint32_t a;
        uint16_t b;
    };
    std::vector<uint32_t> order;
    osStatus_t full = osOK, empty_now = osOK, empty_waited = osOK;
    uint8_t prio_reported = 0xEE;
    run_body([&] {
        osMessageQueueId_t mq = osMessageQueueNew(3, sizeof(Msg), nullptr);
        Msg m1 = {1, 10}, m2 = {2, 20}, m3 = {3, 30};
        ASSERT_EQ(osMessageQueuePut(mq, &m1, 0, 0), osOK);
        ASSERT_EQ(osMessageQueuePut(mq, &m2, 7, 0), osOK);
        ASSERT_EQ(osMessageQueuePut(mq, &m3, 255, 0), osOK);
        full = osMessageQueuePut(mq, &m1, 0, 0);
        for (int i = 0; i < 3; i++) {
            Msg out = {};
            ASSERT_EQ(osMessageQueueGet(mq, &out, i == 0 ? &prio_reported : nullptr, 0), osOK);
            order.push_back(out.a * 100 + out.b);
        }
        Msg out;
        empty_now = osMessageQueueGet(mq, &out, nullptr, 0);
        empty_waited = osMessageQueueGet(mq, &out, nullptr, 5);
        osMessageQueueDelete(mq);
    });
    EXPECT_EQ(order, (std::vector<uint32_t> {110, 220, 330}));
    EXPECT_EQ(full, osErrorResource);
    EXPECT_EQ(empty_now, osErrorResource);
    EXPECT_EQ(empty_waited, osErrorTimeout);
    EXPECT_EQ(prio_reported, 0xEE);
}

/* The kernel calls: tick and its frequency, delays in ticks, and the
 * scheduler lock with its nesting values. */
TEST(CmsisOs2, KernelCalls)
{
    uint32_t freq = 0, tick_delta = 0, core_tick = 0, cmsis_tick = 0;
    int32_t first = -5, nested = -5, restore_nested = -5, restore_first = -5;
    osKernelState_t running = osKernelError, locked = osKernelError;
    run_body([&] {
        freq = osKernelGetTickFreq();
        uint32_t start = osKernelGetTickCount();
        osDelay(20);
        tick_delta = osKernelGetTickCount() - start;
        core_tick = vetu_get_tick();
        cmsis_tick = osKernelGetTickCount();
        running = osKernelGetState();
        first = osKernelLock();
        locked = osKernelGetState();
        nested = osKernelLock();
        restore_nested = osKernelRestoreLock(nested);
        restore_first = osKernelRestoreLock(first);
    });
    EXPECT_EQ(freq, 1000u);
    EXPECT_EQ(tick_delta, 20u);
    EXPECT_EQ(cmsis_tick, core_tick);
    EXPECT_EQ(running, osKernelRunning);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(locked, osKernelLocked);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(restore_nested, 1);
    EXPECT_EQ(restore_first, 0);
}

/* The SDKs' debug hooks stop the system with their own messages. */
TEST(CmsisOs2, AssertEfmCrashes)
{
    expect_crash([] { assertEFM("sl_si91x_driver.c", 42); }, "AssertEFM");
}

TEST(CmsisOs2, CLibraryWriteCrashes)
{
    expect_crash([] { __wrap__write_r(nullptr, 1, "x", 1); }, "write_r()");
}
