/* The connectivity manager: each state the Wi-Fi hub publishes reaches the
 * Matter thread as four public events with their payloads, in order; a
 * second start subscribes no second time and a shut-down stops the
 * events; the UDP end points come from one pool of 64; and a state change
 * that arrives while the Matter thread holds the stack lock waits for it,
 * holding the hub, without a deadlock. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ConnectivityManagerImpl.h"
#include "PlatformManagerImpl.h"
#include "core/kernel.h"
#include "core/pubsub.h"
#include "firmware_test.h"
#include "matter_test.h"
#include "platform/ConnectivityManager.h"
#include "platform/PlatformManager.h"
#include "wifi_backend.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::log;

namespace {

std::string matter_line(char level, const std::string &text)
{
    return std::string("[") + level + "][Matter] \033[0m\b[DL] " + text + "\r\n";
}

size_t count_of(const std::string &text)
{
    size_t n = 0;
    for (size_t at = log().find(text); at != std::string::npos; at = log().find(text, at + 1)) n++;
    return n;
}

/* ---- what reaches the application's handlers ---- */

/* One event as the dispatch hands it over: its type and payload in words,
 * and whether it came on the Matter thread with the stack lock held. */
std::vector<std::string> g_events;
VetuThread *g_matter;
int g_off_matter;

std::string describe(const ChipDeviceEvent *e)
{
    char text[48];
    switch (e->Type) {
    case DeviceEventType::kWiFiConnectivityChange:
        snprintf(text, sizeof(text), "WiFi %d", e->WiFiConnectivityChange.Result);
        break;
    case DeviceEventType::kInternetConnectivityChange:
        snprintf(text, sizeof(text), "Internet v4 %d v6 %d", e->InternetConnectivityChange.IPv4,
                 e->InternetConnectivityChange.IPv6);
        break;
    case DeviceEventType::kInterfaceIpAddressChanged:
        snprintf(text, sizeof(text), "IpAddress %d", (int)e->InterfaceIpAddressChanged.Type);
        break;
    case DeviceEventType::kDnssdRestartNeeded: snprintf(text, sizeof(text), "DnssdRestart"); break;
    default: snprintf(text, sizeof(text), "other 0x%04x", e->Type); break;
    }
    return text;
}

void on_event(const ChipDeviceEvent *e, intptr_t)
{
    g_events.push_back(describe(e));
    if (vetu_thread_get_current() != g_matter || !PlatformMgr().IsChipStackLockedByCurrentThread()) g_off_matter++;
}

/* Starts the stack with the recording handler in place. */
void start_watched_stack()
{
    mattertest::start_stack(true, true, [] {
        g_matter = vetu_thread_get_current();
        EXPECT_EQ(PlatformMgr().AddEventHandler(on_event), CHIP_NO_ERROR);
    });
}

/* Publishes `state` on the hub from a thread of its own, as the Wi-Fi
 * service does, and waits until the publication has returned and the
 * Matter thread has handled what it posted. */
void publish(WifiBackendState state)
{
    static WifiBackendState message;
    static bool returned;
    message = state;
    returned = false;
    fwtest::spawn("WifiSrv", VetuThreadPriorityNormal, [] {
        vetu_pubsub_publish(mattertest::wifi_hub(), &message);
        returned = true;
    });
    while (!returned) vetu_delay_ms(1);
    /* Posted after the four, so handled after them. */
    mattertest::on_matter([] {});
}

const std::vector<std::string> kEstablished = {"WiFi 1", "Internet v4 0 v6 1", "IpAddress 2", "DnssdRestart"};
const std::vector<std::string> kLost = {"WiFi -1", "Internet v4 0 v6 -1", "IpAddress 3", "DnssdRestart"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

/* ---- state changes ---- */

struct StateCase {
    const char *name;
    std::vector<WifiBackendState> published;
    std::vector<std::string> events;
};

class MatterWifiState : public testing::TestWithParam<StateCase> { };

/* Only Connected counts as a network: Reconnecting is lost like
 * Disconnected, also right after a connection. */
TEST_P(MatterWifiState, PostsTheFourEventsInOrder)
{
    const StateCase &c = GetParam();
    fwtest::run_body(
        [&] {
            start_watched_stack();
            for (WifiBackendState s : c.published) publish(s);
        },
        20000);
    EXPECT_EQ(g_events, c.events);
    EXPECT_EQ(g_off_matter, 0);
    /* Each publication is logged with its state before anything is posted,
     * and every event passes the device layer on its way. */
    size_t at = 0;
    for (WifiBackendState s : c.published) {
        std::string line = matter_line('D', "ConnectivityManagerImpl::WifiEvent(" + std::to_string((int)s) + ")");
        at = log().find(line, at);
        ASSERT_NE(at, std::string::npos) << line << log();
        for (uint16_t type : {0x8000, 0x8002, 0x800E, 0x8013}) {
            at = log().find(matter_line('D', "Platform event of type " + std::to_string(type)), at);
            ASSERT_NE(at, std::string::npos) << type << log();
        }
    }
}

const StateCase kStateCases[] = {
    {"Connected", {WifiBackendStateConnected}, kEstablished},
    {"Disconnected", {WifiBackendStateDisconnected}, kLost},
    {"Reconnecting", {WifiBackendStateReconnecting}, kLost},
    {"ConnectedThenReconnectingThenConnected",
     {WifiBackendStateConnected, WifiBackendStateReconnecting, WifiBackendStateConnected},
     concat({kEstablished, kLost, kEstablished})},
};

INSTANTIATE_TEST_SUITE_P(States, MatterWifiState, testing::ValuesIn(kStateCases), fwtest::CaseName());

/* The stack's start subscribed once; a second start adds nothing. After a
 * shut-down (twice: the second does nothing) the hub's changes no longer
 * reach the stack, and a new start follows them again, once. */
TEST(MatterConnectivity, OneSubscriptionPerStartAndNoneAfterShutdown)
{
    struct Seen {
        CHIP_ERROR second_init, restart;
        size_t after_second_init = 0, after_shutdown = 0, after_restart = 0;
    } seen;
    fwtest::run_body(
        [&] {
            start_watched_stack();
            /* Without the stack lock, as the stack's start and shut-down
             * call them: they take the hub's lock. */
            seen.second_init = ConnectivityMgr().Init();
            publish(WifiBackendStateConnected);
            seen.after_second_init = g_events.size();
            ConnectivityMgr().Shutdown();
            ConnectivityMgr().Shutdown();
            publish(WifiBackendStateDisconnected);
            seen.after_shutdown = g_events.size();
            seen.restart = ConnectivityMgr().Init();
            publish(WifiBackendStateReconnecting);
            seen.after_restart = g_events.size();
        },
        20000);
    EXPECT_EQ(seen.second_init, CHIP_NO_ERROR);
    EXPECT_EQ(seen.restart, CHIP_NO_ERROR);
    EXPECT_EQ(seen.after_second_init, 4u);
    EXPECT_EQ(seen.after_shutdown, 4u);
    EXPECT_EQ(g_events, concat({kEstablished, kLost}));
    EXPECT_EQ(count_of("ConnectivityManagerImpl::WifiEvent(1)"), 1u) << log();
    EXPECT_EQ(count_of("ConnectivityManagerImpl::WifiEvent(0)"), 0u) << log();
    EXPECT_EQ(count_of("ConnectivityManagerImpl::WifiEvent(2)"), 1u) << log();
}

/* The transports' end points: one pool, the same whoever asks, set up on
 * the system layer at the stack's start, holding 64. */
TEST(MatterConnectivity, UdpPoolHoldsSixtyFourEndPoints)
{
    struct Seen {
        bool same = false, on_system_layer = false;
        int opened = 0;
        CHIP_ERROR extra;
        size_t in_use_full = 0, in_use_after = 99;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            Inet::UDPEndPointManagerImpl &pool = ConnectivityMgr().UDPEndPointManager();
            seen.same = &pool == UDPEndPointManager() && &pool == &ConnectivityMgrImpl()._UDPEndPointManager();
            seen.on_system_layer = &pool.SystemLayer() == &SystemLayer();
            Inet::UDPEndPoint *points[Inet::UDPEndPointManagerImpl::kMaxEndPoints];
            for (auto &p : points) seen.opened += pool.NewEndPoint(&p) == CHIP_NO_ERROR;
            Inet::UDPEndPoint *extra = nullptr;
            seen.extra = pool.NewEndPoint(&extra);
            seen.in_use_full = pool.InUse();
            for (auto *p : points) pool.DeleteEndPoint(p);
            seen.in_use_after = pool.InUse();
        });
    });
    EXPECT_TRUE(seen.same);
    EXPECT_TRUE(seen.on_system_layer);
    EXPECT_EQ(seen.opened, 64);
    EXPECT_EQ(seen.extra, CHIP_ERROR_NO_MEMORY);
    EXPECT_EQ(seen.in_use_full, 64u);
    EXPECT_EQ(seen.in_use_after, 0u);
}

/* The Matter thread holds the stack lock and waits. A state change
 * meanwhile is logged, then waits for the stack lock inside the hub's
 * publication: the hub stays locked (a new subscriber waits too) and
 * nothing is posted yet. When the Matter thread lets go, the change goes
 * through, the publication returns, the subscriber gets in, and the
 * events are handled: hub lock, then stack lock, and no deadlock. */
TEST(MatterConnectivity, WifiChangeWaitsForTheStackLockWithoutDeadlock)
{
    static double held_until = -1, published_at = -1, subscribed_at = -1;
    struct Seen {
        fwtest::ThreadInfo publisher, subscriber;
        uint32_t queued = 99;
        bool logged_before_lock = false;
    } seen;
    static WifiBackendState message = WifiBackendStateConnected;
    fwtest::run_body(
        [&] {
            start_watched_stack();
            PlatformMgr().ScheduleWork([](intptr_t) {
                vetu_delay_ms(50);
                held_until = fwtest::now_ms();
            });
            vetu_delay_ms(5);
            fwtest::spawn("WifiSrv", VetuThreadPriorityNormal, [] {
                vetu_pubsub_publish(mattertest::wifi_hub(), &message);
                published_at = fwtest::now_ms();
            });
            vetu_delay_ms(5);
            fwtest::spawn("Subscriber", VetuThreadPriorityNormal, [] {
                vetu_pubsub_subscribe(
                    mattertest::wifi_hub(), [](const void *, void *) {}, nullptr);
                subscribed_at = fwtest::now_ms();
            });
            vetu_delay_ms(10);
            seen.publisher = fwtest::find_thread("WifiSrv");
            seen.subscriber = fwtest::find_thread("Subscriber");
            seen.queued = PlatformMgrImpl().QueuedEventCount();
            seen.logged_before_lock =
                log().find("ConnectivityManagerImpl::WifiEvent(1)") != std::string::npos && held_until < 0;
            while (subscribed_at < 0) vetu_delay_ms(1);
            mattertest::on_matter([] {});
        },
        20000);
    EXPECT_EQ(seen.publisher.state, "Blocked");
    EXPECT_EQ(seen.subscriber.state, "Blocked");
    EXPECT_EQ(seen.queued, 0u);
    EXPECT_TRUE(seen.logged_before_lock) << log();
    ASSERT_GT(held_until, 0);
    EXPECT_GE(published_at, held_until);
    EXPECT_GE(subscribed_at, published_at);
    EXPECT_EQ(g_events, kEstablished);
}

} // namespace
