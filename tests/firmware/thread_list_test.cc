/* The thread list of a running system: every task with its figures as the
 * kernel reports them, CPU and interrupt shares between snapshots, tasks
 * that come and go, and items that outlive their thread. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/memmgr_heap.h"
#include "core/thread.h"
#include "core/thread_i.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_interrupt.h"

using fwtest::log;

namespace {

/* Runs `body` on a thread of its own, so that "Init" is free to reap the
 * threads that end meanwhile. */
void run_on_tester(std::function<void()> body, uint64_t ms = 20000)
{
    fwtest::run_on_thread("Tester", std::move(body), ms, 4096);
}

/* An item as the test keeps it, and the kernel's own figures for the task
 * taken at the same instant (the scheduler suspended across both). */
struct Seen {
    VetuThreadId thread;
    std::string app_id, name, state;
    int priority;
    uint32_t stack_address, stack_size, stack_min_free;
    size_t heap;
    float cpu;
    uint32_t counter_current;
};

struct KernelTask {
    std::string name, state;
    int priority;
    uint32_t base, size, high_water_bytes, counter;
};

struct Snapshot {
    std::vector<Seen> items;
    std::map<VetuThreadId, KernelTask> kernel;
    std::vector<VetuThreadId> kernel_order;
    float isr_time;
};

Snapshot take(VetuThreadList *list)
{
    Snapshot s;
    UBaseType_t n = uxTaskGetNumberOfTasks();
    std::vector<TaskStatus_t> status(n + 4);
    vTaskSuspendAll();
    uint32_t total;
    UBaseType_t got = uxTaskGetSystemState(status.data(), status.size(), &total);
    bool ok = vetu_thread_enumerate(list);
    (void)xTaskResumeAll();
    EXPECT_TRUE(ok);
    for (UBaseType_t i = 0; i < got; i++) {
        const TaskStatus_t &t = status[i];
        s.kernel[(VetuThreadId)t.xHandle] = {
            t.pcTaskName,
            vetu_thread_state_name(t.eCurrentState),
            (int)t.uxCurrentPriority,
            (uint32_t)(uintptr_t)t.pxStackBase,
            (uint32_t)((uintptr_t)t.pxEndOfStack - (uintptr_t)t.pxStackBase) + 4,
            (uint32_t)t.usStackHighWaterMark * 4,
            t.ulRunTimeCounter,
        };
        s.kernel_order.push_back((VetuThreadId)t.xHandle);
    }
    for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
        VetuThreadListItem *it = vetu_thread_list_get_at(list, i);
        s.items.push_back({it->thread, it->app_id, it->name, it->state, (int)it->priority, it->stack_address,
                           it->stack_size, it->stack_min_free, it->heap, it->cpu, it->counter_current});
    }
    s.isr_time = vetu_thread_list_get_isr_time(list);
    return s;
}

const Seen *find(const Snapshot &s, const std::string &name)
{
    for (const Seen &i : s.items)
        if (i.name == name) return &i;
    return nullptr;
}

/* Busy for `busy` ticks from a tick boundary, then asleep for `idle`. */
void duty_cycle(uint32_t busy, uint32_t idle)
{
    for (;;) {
        uint32_t start = vetu_get_tick();
        while (vetu_get_tick() - start < busy) { }
        vetu_delay_tick(idle);
    }
}

} // namespace

/* A running system: the items are the kernel's tasks with the kernel's
 * figures at that instant, and a task that works 3 of every 10 ms shows
 * 30 % between two snapshots while the idle task has the rest. */
TEST(ThreadList, SnapshotsOfARunningSystem)
{
    static Snapshot first, second;
    static VetuThreadId init_id, worker_id, sleeper_id, parked_id, late_id;
    static uint32_t worker_stack;

    fwtest::run_body(
        [] {
            init_id = vetu_thread_get_current_id();
            VetuThread *worker = fwtest::spawn(
                "Worker", 20, [] { duty_cycle(3, 7); }, 1024, "worker_app");
            worker_id = vetu_thread_get_id(worker);
            worker_stack = (uint32_t)(uintptr_t)worker->stack_buffer;
            sleeper_id = vetu_thread_get_id(fwtest::spawn("Sleeper", 16, [] { vetu_delay_ms(100000); }));
            parked_id = vetu_thread_get_id(
                fwtest::spawn("Parked", 16, [] { vetu_thread_suspend(vetu_thread_get_current_id()); }));
            vetu_delay_ms(50);

            VetuThreadList *list = vetu_thread_list_alloc();
            first = take(list);
            late_id = vetu_thread_get_id(fwtest::spawn("Late", 16, [] { vetu_delay_ms(100000); }));
            vetu_delay_ms(1000);
            second = take(list);
            vetu_thread_list_free(list);
        },
        20000);

    /* The first snapshot is the kernel's task list, in its order, with its
     * figures; nothing has a CPU share yet. */
    ASSERT_EQ(first.items.size(), first.kernel_order.size());
    for (size_t i = 0; i < first.items.size(); i++) {
        const Seen &it = first.items[i];
        SCOPED_TRACE(it.name);
        EXPECT_EQ(it.thread, first.kernel_order[i]);
        const KernelTask &k = first.kernel.at(it.thread);
        EXPECT_EQ(it.name, k.name);
        EXPECT_EQ(it.state, k.state);
        EXPECT_EQ(it.priority, k.priority);
        EXPECT_EQ(it.stack_address, k.base);
        EXPECT_EQ(it.stack_size, k.size);
        EXPECT_EQ(it.stack_min_free, k.high_water_bytes);
        EXPECT_EQ(it.counter_current, k.counter);
        EXPECT_EQ(it.heap, 0u);
        EXPECT_EQ(it.cpu, 0.0f);
    }

    const Seen *idle = find(first, "(-_-)");
    const Seen *timers = find(first, "TimersSrv");
    const Seen *init = find(first, "Init");
    const Seen *worker = find(first, "Worker");
    const Seen *sleeper = find(first, "Sleeper");
    const Seen *parked = find(first, "Parked");
    ASSERT_TRUE(idle && timers && init && worker && sleeper && parked);
    EXPECT_EQ(idle->app_id, "system");
    EXPECT_EQ(idle->priority, 0);
    EXPECT_EQ(timers->app_id, "system");
    EXPECT_EQ(timers->priority, 30);
    EXPECT_EQ(init->thread, init_id);
    EXPECT_EQ(init->state, "Running");
    EXPECT_EQ(worker->thread, worker_id);
    EXPECT_EQ(worker->app_id, "worker_app");
    EXPECT_EQ(worker->priority, 20);
    EXPECT_EQ(worker->stack_address, worker_stack);
    EXPECT_EQ(worker->stack_size, 1024u);
    EXPECT_EQ(sleeper->thread, sleeper_id);
    EXPECT_EQ(sleeper->state, "Blocked");
    EXPECT_EQ(sleeper->stack_size, 2048u);
    EXPECT_EQ(parked->thread, parked_id);
    EXPECT_EQ(parked->state, "Suspended");
    EXPECT_EQ(find(first, "Late"), nullptr);

    /* The second: the same tasks in the same places, the new one last, and
     * the counters still the kernel's. */
    ASSERT_EQ(second.items.size(), first.items.size() + 1);
    for (size_t i = 0; i < first.items.size(); i++) EXPECT_EQ(second.items[i].thread, first.items[i].thread);
    EXPECT_EQ(second.items.back().thread, late_id);
    EXPECT_EQ(second.items.back().cpu, 0.0f); /* no previous counter */
    for (const Seen &it : second.items) EXPECT_EQ(it.counter_current, second.kernel.at(it.thread).counter) << it.name;

    float total = 0;
    for (const Seen &it : second.items) total += it.cpu;
    EXPECT_NEAR(find(second, "Worker")->cpu, 30.0f, 0.5f);
    EXPECT_NEAR(find(second, "(-_-)")->cpu, 70.0f, 0.5f);
    EXPECT_NEAR(total, 100.0f, 0.5f);
    EXPECT_GE(second.isr_time, 0.0f);
    EXPECT_LT(second.isr_time, 0.01f);
}

/* Interrupt time between snapshots: a registry handler that spins 5 ms,
 * fired 20 times in about a second, is that share of the run time. The
 * thread it interrupted is charged for it too (the kernel counts interrupt
 * time to the task that was running). */
TEST(ThreadList, InterruptShareBetweenSnapshots)
{
    static float isr_time, init_cpu;
    static double window_ms;

    fwtest::run_body(
        [] {
            static uint32_t spin;
            spin = 5000 * vetu_hal_cpu_get_cycles_per_us();
            vetu_hal_interrupt_set_isr(
                VetuHalInterruptIdTimer0,
                [](void *) {
                    uint32_t start = DWT->CYCCNT;
                    while (DWT->CYCCNT - start < spin) { }
                },
                nullptr);
            VetuThreadList *list = vetu_thread_list_alloc();
            vetu_delay_ms(10); /* every task has run once */
            (void)vetu_thread_enumerate(list);
            double start_ms = fwtest::now_ms();
            for (int i = 0; i < 20; i++) {
                NVIC_SetPendingIRQ((IRQn_Type)2); /* taken here, on this thread */
                vetu_delay_ms(40);
            }
            (void)vetu_thread_enumerate(list);
            window_ms = fwtest::now_ms() - start_ms;
            isr_time = vetu_thread_list_get_isr_time(list);
            for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
                VetuThreadListItem *it = vetu_thread_list_get_at(list, i);
                if (strcmp(it->name, "Init") == 0) init_cpu = it->cpu;
            }
            vetu_thread_list_free(list);
        },
        20000);

    ASSERT_GT(window_ms, 900.0);
    double expected = 100.0 / window_ms; /* plus the ticks' own handler time */
    EXPECT_GE(isr_time, expected);
    EXPECT_LT(isr_time, expected * 1.02);
    EXPECT_GE(init_cpu, 100.0 * expected);
    EXPECT_LT(init_cpu, 100.0 * expected * 1.02);
}

/* A thread that ends between snapshots leaves the list at the next one;
 * until then its item keeps its own copy of the name and application id,
 * also after the thread's record has been freed and its memory reused. */
TEST(ThreadList, EndedThreadsLeaveAndTheirItemsStayReadable)
{
    static std::string name_after_free, app_id_after_free;
    static size_t size_before, size_after;
    static bool still_there_before, gone_after;

    run_on_tester([] {
        static bool finish;
        VetuThread *eph = fwtest::spawn(
            "Ephemeral", 16,
            [] {
                while (!finish) vetu_delay_ms(1);
            },
            2048, "eph_app");
        VetuThreadId eph_id = vetu_thread_get_id(eph);
        vetu_delay_ms(5);

        VetuThreadList *list = vetu_thread_list_alloc();
        (void)vetu_thread_enumerate(list);
        size_before = vetu_thread_list_size(list);
        VetuThreadListItem *item = nullptr;
        for (size_t i = 0; i < size_before; i++) {
            VetuThreadListItem *it = vetu_thread_list_get_at(list, i);
            if (it->thread == eph_id) item = it;
        }
        still_there_before = item != nullptr;
        if (!item) return;

        finish = true;
        vetu_thread_join(eph);
        vetu_thread_free(eph);
        /* Reuse the freed memory. */
        for (int i = 0; i < 16; i++) memset(pvPortMalloc(48), 'X', 48);

        name_after_free = item->name;
        app_id_after_free = item->app_id;

        (void)vetu_thread_enumerate(list);
        size_after = vetu_thread_list_size(list);
        gone_after = true;
        for (size_t i = 0; i < size_after; i++)
            if (vetu_thread_list_get_at(list, i)->thread == eph_id) gone_after = false;
        vetu_thread_list_free(list);
    });

    ASSERT_TRUE(still_there_before);
    EXPECT_EQ(name_after_free, "Ephemeral");
    EXPECT_EQ(app_id_after_free, "eph_app");
    EXPECT_TRUE(gone_after);
    EXPECT_EQ(size_after, size_before - 1);
}

/* With the heap's trace on for a thread, its item shows the bytes it still
 * holds; untraced threads show 0. */
TEST(ThreadList, HeapFigureFromTheTrace)
{
    static size_t traced_heap, untraced_heap;

    fwtest::run_body(
        [] {
            static bool allocated;
            VetuThread *t = fwtest::spawn("Traced", 16, [] {
                memmgr_heap_enable_thread_trace(vetu_thread_get_current_id());
                (void)pvPortMalloc(100);
                (void)pvPortMalloc(20);
                allocated = true;
                vetu_delay_ms(100000);
            });
            while (!allocated) vetu_delay_ms(1);
            VetuThreadList *list = vetu_thread_list_alloc();
            (void)vetu_thread_enumerate(list);
            for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
                VetuThreadListItem *it = vetu_thread_list_get_at(list, i);
                if (it->thread == vetu_thread_get_id(t)) traced_heap = it->heap;
                if (strcmp(it->name, "Init") == 0) untraced_heap = it->heap;
            }
            vetu_thread_list_free(list);
        },
        20000);

    EXPECT_GE(traced_heap, 120u);
    EXPECT_LE(traced_heap, 120u + 2 * 16u);
    EXPECT_EQ(untraced_heap, 0u);
}

/* The list's own bookkeeping: get_or_insert finds or appends, process drops
 * what the snapshot's tick did not see and leaves shares at 0 where a
 * counter is missing or the figure is out of range. */
TEST(ThreadList, ProcessSharesAndDrops)
{
    struct Row {
        uint32_t previous, current, tick;
    };
    static std::vector<float> cpus;
    static size_t size_after;
    static bool same_item;
    static uint32_t runtime_previous, runtime_current;

    fwtest::run_body(
        [] {
            VetuThreadList *list = vetu_thread_list_alloc();
            /* Fake handles: the list only keys on them. */
            const Row rows[] = {
                {1000, 1500, 7}, /* 500 of 1000: 50 % */
                {0, 300, 7},     /* no previous counter */
                {400, 400, 7},   /* did not run */
                {10, 2110, 7},   /* 210 %: not a sensible figure */
                {5, 9, 6},       /* not seen by tick 7: dropped */
                {100, 350, 7},   /* 25 % */
            };
            for (size_t i = 0; i < 6; i++) {
                VetuThreadListItem *it = vetu_thread_list_get_or_insert(list, (VetuThreadId)(uintptr_t)(0x1000 + i));
                it->thread = (VetuThreadId)(uintptr_t)(0x1000 + i);
                it->counter_previous = rows[i].previous;
                it->counter_current = rows[i].current;
                it->tick = rows[i].tick;
            }
            same_item = vetu_thread_list_get_or_insert(list, (VetuThreadId)0x1000) == vetu_thread_list_get_at(list, 0);
            list->runtime_current = 5000;
            vetu_thread_list_process(list, 6000, 7);
            runtime_previous = list->runtime_previous;
            runtime_current = list->runtime_current;
            size_after = vetu_thread_list_size(list);
            for (size_t i = 0; i < size_after; i++) cpus.push_back(vetu_thread_list_get_at(list, i)->cpu);
            vetu_thread_list_free(list);
        },
        20000);

    EXPECT_TRUE(same_item);
    EXPECT_EQ(runtime_previous, 5000u);
    EXPECT_EQ(runtime_current, 6000u);
    ASSERT_EQ(size_after, 5u);
    EXPECT_FLOAT_EQ(cpus[0], 50.0f);
    EXPECT_EQ(cpus[1], 0.0f);
    EXPECT_EQ(cpus[2], 0.0f);
    EXPECT_EQ(cpus[3], 0.0f);
    EXPECT_FLOAT_EQ(cpus[4], 25.0f);
}

TEST(ThreadList, StateNames)
{
    static std::vector<std::string> names;
    fwtest::run_body(
        [] {
            for (int32_t s : {0, 1, 2, 3, 4, 5, 6, -1, 255}) names.push_back(vetu_thread_state_name(s));
        },
        20000);
    EXPECT_EQ(
        names,
        (std::vector<std::string> {"Running", "Ready", "Blocked", "Suspended", "Deleted", "Invalid", "?", "?", "?"}));
}

class ThreadListMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(ThreadListMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam(), 2000, fwtest::CrashReport::NotChecked); }

const fwtest::MisuseCase kMisuse[] = {
    {"GetAtPastTheEnd",
     [] {
         VetuThreadList *list = vetu_thread_list_alloc();
         (void)vetu_thread_enumerate(list);
         (void)vetu_thread_list_get_at(list, vetu_thread_list_size(list));
     },
     "vetu_check failed"},
    {"EnumerateInInterrupt",
     [] {
         static VetuThreadList *list = vetu_thread_list_alloc();
         fwtest::in_isr([] { (void)vetu_thread_enumerate(list); });
     },
     "vetu_check failed"},
    {"EnumerateNull", [] { (void)vetu_thread_enumerate(nullptr); }, "vetu_check failed"},
    {"ProcessNull", [] { vetu_thread_list_process(nullptr, 0, 0); }, "vetu_assert failed"},
    {"FreeNull", [] { vetu_thread_list_free(nullptr); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThreadListMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
