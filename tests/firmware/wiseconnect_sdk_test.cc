/* The network-processor SDK's frame: its three threads, created through the
 * CMSIS-RTOS2 glue with the SDK's stacks and raw priorities, running the
 * work handed to each in order on that very thread. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmsis_os2.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "sl_si91x_sdk.h"

using fwtest::log;

namespace {

using TaskInfo = fwtest::ThreadInfo;

TaskInfo find_task(const char *name) { return fwtest::find_thread(name); }

void run_body(std::function<void()> body, uint64_t ms = 20000) { fwtest::run_body(std::move(body), ms); }

struct Ran {
    osThreadId_t cmsis_id = nullptr;
    VetuThreadId core_id = nullptr;
    std::vector<int> order;
};

} // namespace

/* Before init nothing runs; init starts the three threads once; work
 * handed to a thread runs there, in the order given, under the identifier
 * the SDK knows the thread by. */
TEST(WiseconnectSdk, ThreadsRunTheirWork)
{
    struct Spec {
        SliSi91xThread thread;
        const char *name;
        uint32_t stack;
        int priority;
    };
    const std::vector<Spec> specs = {
        {SliSi91xThreadNetworkManager, "network_manager", 3072, 11},
        {SliSi91xThreadCommandEngine, "sli_wifi_command_engine", 1636, 26},
        {SliSi91xThreadAsyncRxEvent, "si91x_async_rx_event", 1536, 27},
    };
    static Ran ran[SliSi91xThreadCount];
    struct Item {
        Ran *ran;
        int n;
    };
    static Item items[SliSi91xThreadCount][3];
    sl_status_t before = 0, first = 1, second = 0;
    bool initialized_before = true, initialized_after = false;
    std::vector<TaskInfo> seen(specs.size());
    std::vector<osThreadId_t> ids(specs.size());
    run_body([&] {
        initialized_before = sli_si91x_sdk_is_initialized();
        before = sli_si91x_run_on(
            SliSi91xThreadAsyncRxEvent, [](void *) {}, nullptr, 0);
        first = sli_si91x_sdk_init();
        second = sli_si91x_sdk_init();
        initialized_after = sli_si91x_sdk_is_initialized();
        for (const Spec &s : specs) {
            for (int n = 0; n < 3; n++) {
                items[s.thread][n] = {&ran[s.thread], n};
                ASSERT_EQ(sli_si91x_run_on(
                              s.thread,
                              [](void *context) {
                                  Item *item = (Item *)context;
                                  item->ran->cmsis_id = osThreadGetId();
                                  item->ran->core_id = vetu_thread_get_current_id();
                                  item->ran->order.push_back(item->n);
                              },
                              &items[s.thread][n], osWaitForever),
                          SL_STATUS_OK);
            }
        }
        osDelay(10);
        for (size_t i = 0; i < specs.size(); i++) {
            seen[i] = find_task(specs[i].name);
            ids[i] = sli_si91x_thread_id(specs[i].thread);
        }
    });
    EXPECT_FALSE(initialized_before);
    EXPECT_EQ(before, SL_STATUS_NOT_INITIALIZED);
    EXPECT_EQ(first, SL_STATUS_OK);
    EXPECT_EQ(second, SL_STATUS_ALREADY_INITIALIZED);
    EXPECT_TRUE(initialized_after);
    for (size_t i = 0; i < specs.size(); i++) {
        SCOPED_TRACE(specs[i].name);
        ASSERT_TRUE(seen[i].found);
        EXPECT_EQ(seen[i].priority, specs[i].priority);
        EXPECT_EQ(seen[i].stack_size, specs[i].stack - specs[i].stack % 4);
        const Ran &r = ran[specs[i].thread];
        EXPECT_EQ(r.core_id, seen[i].id);
        EXPECT_EQ(r.cmsis_id, ids[i]);
        EXPECT_EQ(r.order, (std::vector<int> {0, 1, 2}));
    }
}

/* A thread whose queue is full takes more work only as room appears,
 * waiting at most the time-out, and refuses it with a time-out status. */
TEST(WiseconnectSdk, FullQueueTimesOut)
{
    static VetuEventFlag *release;
    static int ran_count;
    std::vector<sl_status_t> results;
    uint32_t waited = 0;
    int ran_after = 0;
    run_body([&] {
        release = vetu_event_flag_alloc();
        ASSERT_EQ(sli_si91x_sdk_init(), SL_STATUS_OK);
        auto blocker = [](void *) {
            vetu_event_flag_wait(release, 1, VetuFlagWaitAny, VetuWaitForever);
            ran_count++;
        };
        auto counter = [](void *) { ran_count++; };
        /* The network manager runs below "Init", so it takes nothing off
         * its queue until "Init" waits: eight items fill the queue. */
        results.push_back(sli_si91x_run_on(SliSi91xThreadNetworkManager, blocker, nullptr, 0));
        for (int i = 0; i < 7; i++)
            results.push_back(sli_si91x_run_on(SliSi91xThreadNetworkManager, counter, nullptr, 0));
        results.push_back(sli_si91x_run_on(SliSi91xThreadNetworkManager, counter, nullptr, 0));
        /* Waiting lets it take the blocker, which makes room. */
        results.push_back(sli_si91x_run_on(SliSi91xThreadNetworkManager, counter, nullptr, 20));
        /* Now it is held by the blocker with a full queue. */
        uint32_t start = vetu_get_tick();
        results.push_back(sli_si91x_run_on(SliSi91xThreadNetworkManager, counter, nullptr, 20));
        waited = vetu_get_tick() - start;
        vetu_event_flag_set(release, 1);
        osDelay(10);
        ran_after = ran_count;
    });
    std::vector<sl_status_t> expected(8, SL_STATUS_OK);
    expected.push_back(SL_STATUS_TIMEOUT);
    expected.push_back(SL_STATUS_OK);
    expected.push_back(SL_STATUS_TIMEOUT);
    EXPECT_EQ(results, expected);
    EXPECT_EQ(waited, 20u);
    EXPECT_EQ(ran_after, 9);
}
