/* The network service: its start-up hook starts the IP stack through the
 * port and publishes "network" only once the stack's thread has finished
 * its initialisation; the interface names and the marker checks. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "lwip/netif.h"
#include "lwip/stats.h"
#include "lwip/tcpip.h"
#include "network.h"
#include "svc_startup.h"
#include "vetu_hal_random.h"

using fwtest::log;

namespace {

VetuThread *spawn(const char *name, size_t stack, std::function<void()> fn, uint8_t priority)
{
    return fwtest::spawn(name, priority, std::move(fn), stack);
}

using TaskInfo = fwtest::ThreadInfo;

TaskInfo find_task(const char *name) { return fwtest::find_thread(name); }

void run_body(std::function<void()> body, uint64_t ms = 20000) { fwtest::run_body(std::move(body), ms); }

void expect_crash(std::function<void()> body, const char *message)
{
    fwtest::boot_core(std::move(body));
    fwtest::expect_crash(message, 10000);
}

const MorvaneInternalOnStartHook *network_row()
{
    for (size_t i = 0; i < MORVANE_ON_SYSTEM_START_COUNT; i++) {
        if (MORVANE_ON_SYSTEM_START[i].callback == network_on_system_start) return &MORVANE_ON_SYSTEM_START[i];
    }
    return nullptr;
}

} // namespace

/* The hook's row in the generated table, run the way the launcher runs a
 * row (its own "Hook thread" with the row's stack). An opener that waits
 * for "network" at a higher priority wakes the moment the record is
 * created and finds the stack fully up: "LwipWorker" exists (2048 bytes,
 * Normal) and already waits for work in its mailbox, nobody holds the core
 * lock, and the stack takes work. */
TEST(Network, HookPublishesTheRecordOnceTheStackIsUp)
{
    const MorvaneInternalOnStartHook *row = network_row();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->stack_size, 512u);

    static void *value;
    static TaskInfo worker_at_open;
    static VetuThreadId core_lock_owner_at_open = (VetuThreadId)1;
    static VetuThreadId callback_on;
    static bool callback_ran;
    run_body([&] {
        vetu_hal_random_init();
        VetuSemaphore *opener_done = vetu_semaphore_alloc(1, 0);
        spawn(
            "Opener", 2048,
            [opener_done] {
                value = vetu_record_open(RECORD_NETWORK);
                worker_at_open = find_task("LwipWorker");
                core_lock_owner_at_open = vetu_mutex_get_owner(lock_tcpip_core.mut);
                network_init_current_thread(value);
                VetuSemaphore *ran = vetu_semaphore_alloc(1, 0);
                tcpip_callback(
                    [](void *arg) {
                        callback_on = vetu_thread_get_current_id();
                        callback_ran = true;
                        vetu_semaphore_release((VetuSemaphore *)arg);
                    },
                    ran);
                EXPECT_EQ(vetu_semaphore_acquire(ran, 1000), VetuStatusOk);
                vetu_semaphore_free(ran);
                network_deinit_current_thread(value);
                vetu_record_close(RECORD_NETWORK);
                vetu_semaphore_release(opener_done);
            },
            VetuThreadPriorityHigh);
        vetu_delay_tick(5);
        spawn(
            "Hook thread", row->stack_size, [row] { row->callback(); }, VetuThreadPriorityNormal);
        ASSERT_EQ(vetu_semaphore_acquire(opener_done, 5000), VetuStatusOk);
        vetu_semaphore_free(opener_done);
    });
    EXPECT_EQ(value, NETWORK_RECORD_MARKER);
    EXPECT_EQ(value, (void *)0xD00DAD);
    ASSERT_TRUE(worker_at_open.found);
    EXPECT_EQ(worker_at_open.priority, (int)VetuThreadPriorityNormal);
    EXPECT_EQ(worker_at_open.stack_size, 2048u);
    EXPECT_EQ(worker_at_open.state, "Blocked");
    EXPECT_EQ(core_lock_owner_at_open, nullptr);
    EXPECT_TRUE(callback_ran);
    EXPECT_EQ(callback_on, worker_at_open.id);
}

/* The whole firmware from its reset entry: the hook runs among the others
 * and the stack comes up through the port (its input mailbox and its two
 * mutexes exist) without a crash. */
TEST(Network, FirmwareBootStartsTheStack)
{
    fwtest::boot_firmware();
    ASSERT_TRUE(fwtest::run_until_log("Startup complete\r\n", 10000)) << log();
    fwtest::run_ms(100);
    EXPECT_FALSE(fwtest::halted()) << log();
    EXPECT_EQ(lwip_stats.sys.mbox.used, 1);
    EXPECT_EQ(lwip_stats.sys.mutex.used, 2);
    EXPECT_NE(lock_tcpip_core.mut, nullptr);
}

/* Interface names by NetworkNetif; an id out of range or no interface is
 * an assertion failure. */
TEST(Network, AssignsInterfaceNames)
{
    char wifi[2] = {}, usb[2] = {};
    run_body([&] {
        struct netif netif;
        memset(&netif, 0, sizeof(netif));
        network_netif_assign_name(&netif, NetworkNetifWifi);
        memcpy(wifi, netif.name, 2);
        network_netif_assign_name(&netif, NetworkNetifUsb);
        memcpy(usb, netif.name, 2);
    });
    EXPECT_EQ(std::string(wifi, 2), "WL");
    EXPECT_EQ(std::string(usb, 2), "EX");
}

TEST(Network, AssignNameOutOfRangeCrashes)
{
    expect_crash(
        [] {
            static struct netif netif;
            network_netif_assign_name(&netif, NetworkNetifCount);
        },
        "vetu_assert failed");
}

TEST(Network, AssignNameWithoutInterfaceCrashes)
{
    expect_crash([] { network_netif_assign_name(nullptr, NetworkNetifWifi); }, "vetu_assert failed");
}

/* Only the record's value passes the thread checks. */
TEST(Network, InitCurrentThreadWithAnotherValueCrashes)
{
    expect_crash([] { network_init_current_thread((void *)0xD00DAE); }, "vetu_check failed");
}

TEST(Network, DeinitCurrentThreadWithNullCrashes)
{
    expect_crash([] { network_deinit_current_thread(nullptr); }, "vetu_check failed");
}
