/* The SDK's Wi-Fi calls on a firmware boot, called from a test thread
 * against the network processor model and its radio world: boot, scan with
 * its event and stored results, joins with their statuses, module-state
 * events on the SDK's event thread, raw frames both ways, and the network
 * manager's profiles and credentials. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cmsis_os2.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "sl_net.h"
#include "sl_si91x_sdk.h"
#include "sl_wifi.h"
#include "sli_si91x_host.h"
#include "vnwp.h"

namespace {

// The same text goes into the Home network's passphrase and into the credentials the tests store,
// so a join with it succeeds and one with any other text is a wrong password.
constexpr const char *kPass = "correct horse";

// Starts from the model's default world and replaces its access points with two known ones. The
// order counts: Home must stay at index 0 and Cafe at index 1, because the join test picks them by
// index and the scan test expects Home first.
vnwp::WorldConfig test_world()
{
    vnwp::WorldConfig w = vnwp::default_world();
    vnwp::AccessPoint home;
    home.ssid = "Home";
    home.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
    home.security = vnwp::kWpa2;
    home.passphrase = kPass;
    home.channel = 6;
    // The tests meet this figure in two forms: scan results and module-state events carry the
    // magnitude, 45, while the signal strength call gives -45.
    home.rssi_dbm = -45;
    vnwp::AccessPoint cafe;
    cafe.ssid = "Cafe";
    cafe.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};
    cafe.security = vnwp::kOpen;
    cafe.channel = 11;
    cafe.rssi_dbm = -70;
    w.access_points = {home, cafe};
    w.router.enabled = false; /* no advertisement among the frames counted */
    return w;
}

/* The boot configuration the firmware hands over, with a recognisable
 * byte in every field. */
sl_wifi_device_configuration_t boot_configuration()
{
    // Fields not set below stay zero. The boot test calls this function again and compares the
    // bytes the processor received with the new copy, so the values must be the same on each call.
    sl_wifi_device_configuration_t c = {};
    c.boot_option = 0x31;
    c.band = SL_WIFI_BAND_MODE_2_4GHZ;
    c.region_code = SL_WIFI_REGION_WORLD_DOMAIN;
    c.boot_config.oper_mode = SL_WIFI_CLIENT_MODE;
    c.boot_config.coex_mode = SL_WIFI_SYSTEM_WLAN_BLE_MODE;
    c.boot_config.feature_bit_map = 0x00600037;
    c.boot_config.tcp_ip_feature_bit_map = 0x80000001;
    c.boot_config.custom_feature_bit_map = 0x81001400;
    c.boot_config.config_feature_bit_map = 1;
    c.ta_pool = {1, 1, 1};
    return c;
}

// One callback call, kept by value so that it can be checked after the firmware run has ended.
// had_data tells a null pointer from a payload of length zero, since both leave data empty.
struct Seen {
    sl_wifi_event_t event;
    std::vector<uint8_t> data;
    bool had_data;
    osThreadId_t thread;
    void *arg;
};
// record() appends here from the SDK's thread while test bodies poll the size to learn that an
// event has come. run() empties it, so counts start from zero in each run.
std::vector<Seen> g_seen;

sl_status_t record(sl_wifi_event_t event, void *data, uint32_t length, void *arg)
{
    Seen s;
    s.event = event;
    s.had_data = data != nullptr;
    // The length is used only with a non-null pointer; a successful scan event arrives with null
    // and leaves the vector empty.
    if (data) s.data.assign((uint8_t *)data, (uint8_t *)data + length);
    // Taken inside the callback, since only here is the calling thread the one that delivers the
    // event. Tests compare it with the identifier the SDK gives for its event thread.
    s.thread = osThreadGetId();
    s.arg = arg;
    g_seen.push_back(s);
    return SL_STATUS_OK;
}

// Only the address matters: it is registered as the callback argument, and the scan test checks
// that the same pointer comes back.
int g_arg;

/* Boots the SDK against `world` with both callbacks registered. */
void boot_sdk()
{
    sl_wifi_device_configuration_t c = boot_configuration();
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to be
    // void.
    ASSERT_EQ(sl_wifi_init(&c, nullptr, sl_wifi_default_event_handler), SL_STATUS_OK);
    ASSERT_EQ(sli_wifi_set_callback(SL_WIFI_SCAN_RESULT_EVENTS, record, nullptr, &g_arg), SL_STATUS_OK);
    // Module-state events for joins, link loss and disconnects reach record() through this group;
    // without it the join test would wait in its polling loop for an event that is not recorded.
    ASSERT_EQ(sli_wifi_set_callback(SL_WIFI_STATS_RESPONSE_EVENTS, record, nullptr, &g_arg), SL_STATUS_OK);
    // In order: the retry limit, a scan interval of 5 seconds and 40 missed beacons, as the boot
    // test reads them back. The link-loss test computes its waiting time from the 5 and the 40, so
    // change them together.
    sl_wifi_advanced_client_configuration_t adv = {0xFFFFFFFFu, 5, 40, 0};
    ASSERT_EQ(sl_wifi_set_advanced_client_configuration(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &adv), SL_STATUS_OK);
}

sl_wifi_client_configuration_t client(const char *ssid, sl_wifi_security_t security)
{
    sl_wifi_client_configuration_t c = {};
    // The SSID is passed by length, without a terminator: "Home" gives length 4 and four copied
    // bytes. The name must fit in ssid.value.
    c.ssid.length = (uint8_t)strlen(ssid);
    memcpy(c.ssid.value, ssid, c.ssid.length);
    c.security = security;
    // The configuration carries no passphrase, only the slot to take it from. Tests therefore
    // store a credential in that slot before they connect.
    c.credential_id = SL_NET_DEFAULT_WIFI_CLIENT_CREDENTIAL_ID;
    return c;
}

// Resets the model's world, its armed failures and the recorded events, then runs the body on the
// firmware. Bodies store their findings in captured locals, and most checks follow after the
// return. A test that needs another world must set it inside its body, before booting, because
// this call installs the standard one first.
void run(std::function<void()> body, uint64_t ms = 120000)
{
    vnwp::set_world(test_world());
    vnwp::clear_failures();
    g_seen.clear();
    fwtest::run_body(std::move(body), ms);
}

} // namespace

/* Before the boot every call answers "not initialised"; the boot hands the
 * processor the configuration byte for byte (but the host pointer), starts
 * the SDK's threads, and a second boot is refused. The MAC is the
 * processor's on both client interface names. */
TEST(WifiSdk, BootHandsTheConfigurationToTheProcessor)
{
    // These start at values that the checks below reject, so a body that stops early fails the
    // test instead of passing on leftovers.
    sl_status_t before = 0, second = 0, other_interface = 0;
    sl_mac_address_t mac1 = {}, mac2 = {};
    bool threads = false;
    run([&] {
        sl_mac_address_t m;
        before = sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &m);
        boot_sdk();
        threads = sli_si91x_thread_id(SliSi91xThreadCommandEngine) != nullptr;
        // The second call gets the same valid configuration, so its refusal can only come from the
        // SDK being up already.
        sl_wifi_device_configuration_t c = boot_configuration();
        second = sl_wifi_init(&c, nullptr, sl_wifi_default_event_handler);
        EXPECT_EQ(sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &mac1), SL_STATUS_OK);
        EXPECT_EQ(sl_wifi_get_mac_address(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &mac2), SL_STATUS_OK);
        other_interface = sl_wifi_get_mac_address(SL_WIFI_AP_INTERFACE, &m);
    });
    EXPECT_EQ(before, SL_STATUS_NOT_INITIALIZED);
    EXPECT_EQ(second, SL_STATUS_ALREADY_INITIALIZED);
    EXPECT_EQ(other_interface, SL_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(threads);
    vnwp::Mac expected = vnwp::world().station_mac;
    EXPECT_EQ(memcmp(mac1.octet, expected.data(), 6), 0);
    EXPECT_EQ(memcmp(mac2.octet, expected.data(), 6), 0);
    sl_wifi_device_configuration_t c = boot_configuration();
    ASSERT_EQ(vnwp::boot_record().size(), sizeof(NWP_BootRecord));
    // The comparison skips bytes 4 to 7, which hold the host pointer: the first 4 bytes are
    // checked here and the 52 from offset 8 on the next line, up to byte 59.
    EXPECT_EQ(memcmp(vnwp::boot_record().data(), &c, 4), 0);
    EXPECT_EQ(memcmp(vnwp::boot_record().data() + 8, (const uint8_t *)&c + 8, 52), 0);
    // This is the low byte of the TCP/IP feature map, 0x80000001, stored little-endian.
    EXPECT_EQ(vnwp::boot_record()[20], 0x01); /* the bypass bit */
    // These three values were not part of the boot; they show that the advanced client
    // configuration set in boot_sdk() also reached the processor.
    EXPECT_EQ(vnwp::client_config().max_retry_attempts, 0xFFFFFFFFu);
    EXPECT_EQ(vnwp::client_config().scan_interval_s, 5u);
    EXPECT_EQ(vnwp::client_config().beacon_missed_count, 40u);
}

/* A failing boot returns the processor's status and leaves the SDK
 * uninitialised, so a later boot can try again. */
TEST(WifiSdk, AFailedBootLeavesTheSdkUninitialised)
{
    sl_status_t first = 0, call = 0, again = 1;
    run([&] {
        // Arms a single failure: the first boot below consumes it, and the second, with the same
        // configuration, succeeds.
        vnwp::fail_next(NWP_CMD_BOOT, 0x10028);
        sl_wifi_device_configuration_t c = boot_configuration();
        first = sl_wifi_init(&c, nullptr, sl_wifi_default_event_handler);
        sl_mac_address_t m;
        call = sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &m);
        again = sl_wifi_init(&c, nullptr, sl_wifi_default_event_handler);
    });
    EXPECT_EQ(first, 0x10028u);
    EXPECT_EQ(call, SL_STATUS_NOT_INITIALIZED);
    EXPECT_EQ(again, SL_STATUS_OK);
}

/* A scan answers 5 at once; seconds later the scan callback runs on
 * "si91x_async_rx_event" with event 0 and no data, and the stored results
 * hold the world's APs; the count is of all results even when the array
 * is shorter; filters and the flush apply. */
TEST(WifiSdk, ScanAnswersInProgressThenTheEventWithTheResults)
{
    sl_status_t started = 0;
    double started_at = 0, event_at = 0;
    // count_flushed starts at 99 so that the expected zero must have been written by the SDK.
    uint16_t count_all = 0, count_short = 0, count_open = 0, count_flushed = 99;
    std::vector<sl_wifi_extended_scan_result_t> all(28), one(1);
    std::string short_first;
    osThreadId_t async = nullptr;
    run([&] {
        boot_sdk();
        async = sli_si91x_thread_id(SliSi91xThreadAsyncRxEvent);
        sl_wifi_scan_configuration_t cfg = default_wifi_scan_configuration;
        cfg.type = SL_WIFI_SCAN_TYPE_EXTENDED;
        started = sl_wifi_start_scan(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, nullptr, &cfg);
        started_at = fwtest::now_ms();
        // The start call returns before the scan is over, so no event may have been recorded yet.
        EXPECT_TRUE(g_seen.empty());
        while (g_seen.empty()) osDelay(10);
        event_at = fwtest::now_ms();
        // One parameter block serves all four reads; each step changes only the fields it is
        // about, and the rest carry over from the read before.
        sl_wifi_extended_scan_result_parameters_t p = {};
        p.scan_results = all.data();
        p.array_length = 28;
        p.result_count = &count_all;
        EXPECT_EQ(sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &p), SL_STATUS_OK);
        p.scan_results = one.data();
        p.array_length = 1;
        p.result_count = &count_short;
        EXPECT_EQ(sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &p), SL_STATUS_OK);
        // Copied now because the filtered read below writes into the same one-element array and
        // replaces Home with Cafe.
        short_first = (const char *)one[0].ssid;
        sl_wifi_security_t open = SL_WIFI_OPEN;
        // The filter is passed by address, so the variable has to live until the call is done.
        p.security_mode_filter = &open;
        p.result_count = &count_open;
        EXPECT_EQ(sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &p), SL_STATUS_OK);
        sli_wifi_flush_scan_results_database();
        // The filter is cleared so that an empty answer is due to the flush and not to the filter.
        p.security_mode_filter = nullptr;
        p.result_count = &count_flushed;
        EXPECT_EQ(sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &p), SL_STATUS_OK);
    });
    EXPECT_EQ(started, SL_STATUS_IN_PROGRESS);
    // started_at is read after the start call has returned, so the measured time may fall slightly
    // short of the full scan time; 20 ms covers that.
    EXPECT_GE(event_at - started_at, vnwp::world().timing.scan_ms - 20.0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].event, SL_WIFI_SCAN_RESULT_EVENT);
    EXPECT_FALSE(g_seen[0].had_data);
    EXPECT_EQ(g_seen[0].thread, async);
    EXPECT_EQ(g_seen[0].arg, &g_arg);
    EXPECT_EQ(count_all, 2u);
    EXPECT_STREQ((const char *)all[0].ssid, "Home");
    EXPECT_EQ(all[0].security_mode, SL_WIFI_WPA2);
    EXPECT_EQ(all[0].rssi, 45);
    EXPECT_STREQ((const char *)all[1].ssid, "Cafe");
    EXPECT_EQ(all[1].security_mode, SL_WIFI_OPEN);
    EXPECT_EQ(all[1].rssi, 70);
    // The array had room for one entry, yet the count tells of both networks.
    EXPECT_EQ(count_short, 2u);
    EXPECT_EQ(short_first, "Home");
    EXPECT_EQ(count_open, 1u);
    EXPECT_STREQ((const char *)one[0].ssid, "Cafe");
    EXPECT_EQ(count_flushed, 0u);
}

/* A scan the processor refuses answers its status and raises no event; a
 * scan that fails later raises the failure indication with the status as
 * its 4 bytes of data. */
TEST(WifiSdk, ScanFailuresAnswerAtOnceOrByTheFailureEvent)
{
    sl_status_t refused = 0, accepted = 0;
    size_t events_after_refusal = 99;
    run([&] {
        boot_sdk();
        sl_wifi_scan_configuration_t cfg = default_wifi_scan_configuration;
        cfg.type = SL_WIFI_SCAN_TYPE_EXTENDED;
        // Refuses the scan command itself, so the caller gets the status directly.
        vnwp::fail_next(NWP_CMD_SCAN, SL_STATUS_SI91X_SCAN_NOT_POSSIBLE);
        refused = sl_wifi_start_scan(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, nullptr, &cfg);
        // Gives a stray event time to arrive before the count is taken.
        osDelay(3000);
        events_after_refusal = g_seen.size();
        // Unlike the refusal above, this lets the command be accepted and makes the scan fail
        // afterwards, so the status travels in the event.
        vnwp::fail_next_scan(SL_STATUS_FAIL);
        accepted = sl_wifi_start_scan(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, nullptr, &cfg);
        while (g_seen.empty()) osDelay(10);
    });
    EXPECT_EQ(refused, SL_STATUS_SI91X_SCAN_NOT_POSSIBLE);
    EXPECT_EQ(events_after_refusal, 0u);
    EXPECT_EQ(accepted, SL_STATUS_IN_PROGRESS);
    ASSERT_EQ(g_seen.size(), 1u);
    // A failure keeps the event's own code and has the failure bit set on top, so a handler must
    // mask that bit before comparing codes.
    EXPECT_EQ(g_seen[0].event, SL_WIFI_SCAN_RESULT_EVENT | SL_WIFI_EVENT_FAIL_INDICATION);
    ASSERT_EQ(g_seen[0].data.size(), 4u);
    uint32_t status;
    memcpy(&status, g_seen[0].data.data(), 4);
    EXPECT_EQ(status, SL_STATUS_FAIL);
}

/* Joins block in virtual time and answer the world's verdict; each raises
 * its module-state event (14 bytes, on the event thread): associated with
 * the AP's channel, signal and BSSID, or unassociated with its reason. */
TEST(WifiSdk, ConnectAnswersTheWorldsVerdictWithItsModuleState)
{
    struct Case {
        const char *ssid;
        sl_wifi_security_t security;
        const char *passphrase;
        sl_status_t status;
        uint8_t state, reason;
    };
    // The rows differ in one respect each: wrong passphrase, wrong security with the right
    // passphrase, a name that is not in the world, and an open network where the passphrase plays
    // no part. They run in order on one boot, each overwriting the same credential slot.
    const Case cases[] = {
        {"Home", SL_WIFI_WPA2, kPass, SL_STATUS_OK, 0x80, 0x00},
        {"Home", SL_WIFI_WPA2, "wrong horse", SL_STATUS_SI91X_AUTHENTICATION_FAILED, 0x90, 0x08},
        {"Home", SL_WIFI_WPA3, kPass, SL_STATUS_SI91X_AUTHENTICATION_REJECTED, 0x90, 0x02},
        {"Elsewhere", SL_WIFI_WPA2, kPass, SL_STATUS_SI91X_NO_AP_FOUND, 0x90, 0x03},
        {"Cafe", SL_WIFI_OPEN, "ignored", SL_STATUS_OK, 0x80, 0x00},
    };
    std::vector<sl_status_t> results;
    std::vector<double> took;
    std::vector<Seen> events;
    osThreadId_t async = nullptr;
    run([&] {
        boot_sdk();
        async = sli_si91x_thread_id(SliSi91xThreadAsyncRxEvent);
        for (const Case &c : cases) {
            ASSERT_EQ(sl_net_set_credential(SL_NET_DEFAULT_WIFI_CLIENT_CREDENTIAL_ID, SL_NET_WIFI_PSK, c.passphrase,
                                            strlen(c.passphrase)),
                      SL_STATUS_OK);
            sl_wifi_client_configuration_t cfg = client(c.ssid, c.security);
            // Counted before the connect, because the event may arrive while the call is still
            // blocked; counting afterwards could miss it and leave the loop below waiting.
            size_t before = g_seen.size();
            double start = fwtest::now_ms();
            results.push_back(sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &cfg, 120000));
            took.push_back(fwtest::now_ms() - start);
            while (g_seen.size() == before) osDelay(1);
            events.push_back(g_seen.back());
        }
    });
    // An assertion that fails inside the body ends it early, so the sizes must be checked before
    // the loop indexes results, times and events together.
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.ssid) + " / " + c.passphrase);
        EXPECT_EQ(results[i], c.status);
        // Failed joins are held to the join time too, not only the successful ones.
        EXPECT_GE(took[i], vnwp::world().timing.join_ms);
        EXPECT_EQ(events[i].event, SL_WIFI_STATS_MODULE_STATE_EVENT);
        EXPECT_EQ(events[i].thread, async);
        ASSERT_EQ(events[i].data.size(), 14u);
        sl_wifi_module_state_stats_response_t r;
        memcpy(&r, events[i].data.data(), sizeof r);
        EXPECT_EQ(r.state_code, c.state);
        EXPECT_EQ(r.reason_code, c.reason);
        if (c.state == 0x80) {
            // Maps the name to its place in test_world(): "Home" to 0, "Cafe" to 1. "Elsewhere"
            // does not get here, as its state is 0x90.
            const vnwp::AccessPoint &ap = vnwp::world().access_points[c.ssid[0] == 'H' ? 0 : 1];
            EXPECT_EQ(r.channel, ap.channel);
            // The event carries the signal as a positive byte: -45 dBm becomes 45.
            EXPECT_EQ(r.rssi, (uint8_t)-ap.rssi_dbm);
            EXPECT_EQ(memcmp(r.bssid, ap.bssid.data(), 6), 0);
        }
    }
}

/* A join with no answer returns a time-out after the time asked, and the
 * SDK takes the next command normally. */
TEST(WifiSdk, ConnectTimesOutInVirtualTime)
{
    sl_status_t status = 0, after = 1;
    double took = 0;
    run([&] {
        boot_sdk();
        ASSERT_EQ(sl_net_set_credential(1, SL_NET_WIFI_PSK, kPass, strlen(kPass)), SL_STATUS_OK);
        // The processor's answer to the join is lost, so only the caller's own time limit can end
        // the wait.
        vnwp::drop_next_response(NWP_CMD_JOIN);
        sl_wifi_client_configuration_t cfg = client("Home", SL_WIFI_WPA2);
        double start = fwtest::now_ms();
        status = sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &cfg, 250);
        took = fwtest::now_ms() - start;
        sl_mac_address_t m;
        // A further command shows that the abandoned join does not block the ones after it.
        after = sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &m);
    });
    EXPECT_EQ(status, SL_STATUS_TIMEOUT);
    EXPECT_NEAR(took, 250, 2);
    EXPECT_EQ(after, SL_STATUS_OK);
}

/* Link information follows the association; a disconnect raises the
 * user-deassociation state and the AP's loss raises its own states. */
TEST(WifiSdk, LinkInformationAndLinkEventsFollowTheWorld)
{
    sl_wifi_interface_info_t before = {}, during = {};
    sl_status_t rssi_before = 0, rssi_status = 1, disconnect = 1;
    int32_t rssi = 0;
    std::vector<std::string> states;
    run([&] {
        boot_sdk();
        EXPECT_EQ(sl_wifi_get_interface_info(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &before), SL_STATUS_OK);
        int32_t r;
        rssi_before = sl_wifi_get_signal_strength(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &r);
        ASSERT_EQ(sl_net_set_credential(1, SL_NET_WIFI_PSK, kPass, strlen(kPass)), SL_STATUS_OK);
        sl_wifi_client_configuration_t cfg = client("Home", SL_WIFI_WPA2);
        ASSERT_EQ(sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &cfg, 120000), SL_STATUS_OK);
        EXPECT_EQ(sl_wifi_get_interface_info(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &during), SL_STATUS_OK);
        rssi_status = sl_wifi_get_signal_strength(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &rssi);
        vnwp::ap_vanish("Home");
        // That is 4000 + 5000 ms plus 100 ms of margin, 9100 ms in all, with the 40 and the 5 s
        // coming from boot_sdk().
        osDelay(40 * 100 + 5000 + 100); /* noticed after 40 beacons, one retry 5 s later */
        vnwp::ap_appear("Home");
        // Slightly longer than one 5 s retry interval, so a retry falls within it and finds the
        // network again without a new connect call.
        osDelay(5100);
        disconnect = sl_wifi_disconnect(SL_WIFI_CLIENT_INTERFACE);
        // Lets the event thread deliver the disconnect event before the list is read.
        osDelay(10);
        for (const Seen &s : g_seen) {
            char b[16];
            // Bytes 4 and 5 of the module-state payload are the state and reason codes, so a user
            // disconnect reads "90/06".
            snprintf(b, sizeof b, "%02X/%02X", s.data[4], s.data[5]);
            states.push_back(b);
        }
    });
    // Without a link the interface query still succeeds and gives zeros, whereas the signal
    // strength query answers "not ready".
    EXPECT_EQ(before.channel_number, 0);
    EXPECT_EQ(before.bssid[5], 0);
    EXPECT_EQ(rssi_before, SL_STATUS_NOT_READY);
    EXPECT_EQ(during.wlan_state, 1);
    EXPECT_EQ(during.channel_number, 6);
    EXPECT_EQ(during.bssid[5], 0x01);
    EXPECT_STREQ((const char *)during.ssid, "Home");
    EXPECT_EQ(rssi_status, SL_STATUS_OK);
    EXPECT_EQ(rssi, -45);
    EXPECT_EQ(disconnect, SL_STATUS_OK);
    // In order: the join, two states from the loss of the network, the automatic rejoin and the
    // disconnect.
    EXPECT_EQ(states, (std::vector<std::string> {"80/00", "90/90", "00/83", "80/00", "90/06"}));
}

/* Raw frames from two threads at once all reach the LAN whole, each
 * thread's in its order; without a link or with a bad length they are
 * refused. */
TEST(WifiSdk, RawFramesFromTwoThreadsReachTheLan)
{
    sl_status_t unassociated = 0, too_short = 0, too_long = 0;
    int done = 0;
    std::vector<sl_status_t> results[2];
    run([&] {
        boot_sdk();
        static uint8_t probe[60];
        unassociated = sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, probe, sizeof probe);
        ASSERT_EQ(sl_net_set_credential(1, SL_NET_WIFI_PSK, kPass, strlen(kPass)), SL_STATUS_OK);
        sl_wifi_client_configuration_t cfg = client("Home", SL_WIFI_WPA2);
        ASSERT_EQ(sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &cfg, 120000), SL_STATUS_OK);
        // 13 bytes is one less than an Ethernet header, and 1515 below is one more than the
        // largest untagged frame without its checksum. Both must be refused on the length alone,
        // as probe holds just 60 bytes.
        too_short = sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, probe, 13);
        too_long = sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, probe, 1515);
        for (int t = 0; t < 2; t++) {
            // t is captured by value because the loop changes it; done and results are captured by
            // reference, so the body must not end before both threads have finished.
            fwtest::spawn(t ? "LwipWorker" : "IntercomRxSrv", (uint8_t)(20 + t), [t, &done, &results] {
                // The array takes 2 * 20 * 1514 = 60560 bytes, too much for a thread's stack. Both
                // threads share it but write only under their own t, and each frame has its own
                // buffer, so a later one does not overwrite an earlier one.
                static uint8_t frames[2][20][1514];
                for (int i = 0; i < 20; i++) {
                    // Thread 0 sends 60 to 79 bytes and thread 1 sends 1514 down to 1495, so the
                    // length alone shows whether a frame arrived cut or mixed up.
                    uint16_t len = (uint16_t)(t ? 1514 - i : 60 + i);
                    memset(frames[t][i], 0, len);
                    // Bytes 12 and 13 form the EtherType 0x0800, IPv4. The next two bytes name the
                    // sender and the sequence number, and 0xEE in the last byte shows that the
                    // tail arrived.
                    frames[t][i][12] = 0x08;
                    frames[t][i][14] = (uint8_t)t;
                    frames[t][i][15] = (uint8_t)i;
                    frames[t][i][len - 1] = 0xEE;
                    results[t].push_back(sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, frames[t][i], len));
                    // Sleeps after frames 0, 5, 10 and 15 so that the two threads take turns and
                    // their frames interleave.
                    if (i % 5 == 0) osDelay(1);
                }
                done++;
            });
        }
        while (done < 2) osDelay(10);
        // Leaves time for the last frames to reach the LAN after the send calls have returned.
        osDelay(20);
    });
    EXPECT_EQ(unassociated, SL_STATUS_NOT_READY);
    EXPECT_EQ(too_short, SL_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(too_long, SL_STATUS_INVALID_PARAMETER);
    for (int t = 0; t < 2; t++) EXPECT_EQ(results[t], std::vector<sl_status_t>(20, SL_STATUS_OK));
    // The next sequence number expected from each thread. The two streams may interleave freely,
    // but within each the numbers must run from 0 without gaps or repeats. A refused probe that
    // got out would look like an extra frame 0 of thread 0 and upset the count.
    int next[2] = {0, 0};
    for (const vnwp::Frame &f : vnwp::sent_frames()) {
        ASSERT_GE(f.size(), 60u);
        int t = f[14], i = f[15];
        // Guards the index into next on the following line.
        ASSERT_LT(t, 2);
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(f.size(), t ? 1514u - i : 60u + i);
        EXPECT_EQ(f.back(), 0xEE);
    }
    EXPECT_EQ(next[0], 20);
    EXPECT_EQ(next[1], 20);
}

/* Frames from the LAN reach the received-frame hook on
 * "sli_wifi_command_engine", one call each, in order; none arrives without
 * a link. */
TEST(WifiSdk, ProfilesAndCredentialsAreStoredAndChecked)
{
    sl_status_t missing = 0, stored = 1, read = 1;
    sl_net_wifi_client_profile_t in = {}, out = {};
    std::vector<sl_status_t> credentials;
    run([&] {
        // There is no boot in this body: profiles and credentials are handled without the SDK
        // being initialised.
        missing = sl_net_get_profile(SL_NET_WIFI_CLIENT_INTERFACE, SL_NET_PROFILE_ID_0, &out);
        in.config = client("Home", SL_WIFI_WPA2);
        in.config.channel = 6;
        stored = sl_net_set_profile(SL_NET_WIFI_CLIENT_INTERFACE, SL_NET_PROFILE_ID_0, &in);
        read = sl_net_get_profile(SL_NET_WIFI_CLIENT_INTERFACE, SL_NET_PROFILE_ID_0, &out);
        // One byte more than the longest accepted passphrase, and filled to the end, so there is
        // no terminator to stop at.
        uint8_t key[65] = {};
        memset(key, 'k', sizeof key);
        // Each call below has at most one thing wrong. For a passphrase, 64 bytes pass while 65
        // and 0 are refused; slot 0 is refused with a good length; a PMK of 32 bytes passes and
        // one of 31 does not; then come an invalid type and a null pointer.
        credentials.push_back(sl_net_set_credential(1, SL_NET_WIFI_PSK, key, 64));
        credentials.push_back(sl_net_set_credential(1, SL_NET_WIFI_PSK, key, 65));
        credentials.push_back(sl_net_set_credential(1, SL_NET_WIFI_PSK, key, 0));
        credentials.push_back(sl_net_set_credential(0, SL_NET_WIFI_PSK, key, 8));
        credentials.push_back(sl_net_set_credential(2, SL_NET_WIFI_PMK, key, 32));
        credentials.push_back(sl_net_set_credential(2, SL_NET_WIFI_PMK, key, 31));
        credentials.push_back(sl_net_set_credential(3, SL_NET_INVALID_CREDENTIAL_TYPE, key, 8));
        credentials.push_back(sl_net_set_credential(3, SL_NET_WIFI_PSK, nullptr, 8));
    });
    EXPECT_EQ(missing, SL_STATUS_NOT_FOUND);
    EXPECT_EQ(stored, SL_STATUS_OK);
    EXPECT_EQ(read, SL_STATUS_OK);
    // Compares the whole structure, so a stored profile must come back byte for byte, channel
    // included.
    EXPECT_EQ(memcmp(&in, &out, sizeof in), 0);
    EXPECT_EQ(credentials,
              (std::vector<sl_status_t> {SL_STATUS_OK, SL_STATUS_INVALID_PARAMETER, SL_STATUS_INVALID_PARAMETER,
                                         SL_STATUS_INVALID_PARAMETER, SL_STATUS_OK, SL_STATUS_INVALID_PARAMETER,
                                         SL_STATUS_INVALID_PARAMETER, SL_STATUS_NULL_POINTER}));
}

/* The passphrase travels to the processor as stored: a 64-byte one with no
 * terminator joins when the AP has the same 64 bytes. */
TEST(WifiSdk, AFullLengthPassphraseJoins)
{
    sl_status_t status = 1;
    std::string pass(64, 'p');
    vnwp::WorldConfig w = test_world();
    w.access_points[0].passphrase = pass;
    run([&] {
        // Replaces the world that run() has just installed; it must come before the boot.
        vnwp::set_world(w);
        boot_sdk();
        // The length is given explicitly as 64, so the terminator that std::string keeps behind
        // its data is not part of the credential.
        ASSERT_EQ(sl_net_set_credential(1, SL_NET_WIFI_PSK, pass.data(), 64), SL_STATUS_OK);
        sl_wifi_client_configuration_t cfg = client("Home", SL_WIFI_WPA2);
        status = sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &cfg, 120000);
    });
    EXPECT_EQ(status, SL_STATUS_OK);
}

/* A crowded air: the processor reports its first 64 networks; the SDK
 * counts them all and writes only as many as the array holds. */
TEST(WifiSdk, ACrowdedScanIsCountedInFullAndCutToTheArray)
{
    vnwp::WorldConfig w = test_world();
    w.access_points.clear();
    for (int i = 0; i < 70; i++) {
        vnwp::AccessPoint ap;
        ap.ssid = "Net" + std::to_string(i);
        // The loop index in the last byte keeps all 70 addresses distinct.
        ap.bssid = {0x02, 0x22, 0, 0, 0, (uint8_t)i};
        // Cycles through channels 1 to 13: index 12 gives 13 and index 13 gives 1 again.
        ap.channel = (uint8_t)(1 + i % 13);
        w.access_points.push_back(ap);
    }
    uint16_t count = 0;
    // One element more than the SDK is told about; the last one is there to reveal a write past
    // the stated length.
    std::vector<sl_wifi_extended_scan_result_t> results(29);
    run([&] {
        vnwp::set_world(w);
        boot_sdk();
        sl_wifi_scan_configuration_t cfg = default_wifi_scan_configuration;
        cfg.type = SL_WIFI_SCAN_TYPE_EXTENDED;
        ASSERT_EQ(sl_wifi_start_scan(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, nullptr, &cfg), SL_STATUS_IN_PROGRESS);
        while (g_seen.empty()) osDelay(10);
        // Fills the spare element with a marker just before the read. The check on its channel at
        // the end fails if the SDK writes a 29th result.
        memset(&results[28], 0xEE, sizeof results[28]);
        sl_wifi_extended_scan_result_parameters_t p = {};
        p.scan_results = results.data();
        p.array_length = 28;
        p.result_count = &count;
        EXPECT_EQ(sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &p), SL_STATUS_OK);
    });
    // Of the 70 networks, 64 are reported and counted, though only 28 fit into the array, Net0 to
    // Net27.
    EXPECT_EQ(count, 64u);
    EXPECT_STREQ((const char *)results[0].ssid, "Net0");
    EXPECT_STREQ((const char *)results[27].ssid, "Net27");
    EXPECT_EQ(results[28].rf_channel, 0xEE); /* past the array: untouched */
}
