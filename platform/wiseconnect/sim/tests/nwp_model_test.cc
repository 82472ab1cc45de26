/* The network processor model on its own, driven through its host
 * interface by the small host of nwp_test_host.h (no SDK, no kernel): the radio
 * world's rules for scans, joins and lost links, the LAN's answers, and the
 * failures a test injects. */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "si91x_device.h"
#include "si91x_nwp.h"
#include "vchip.h"
#include "nwp_test_host.h"
#include "vnwp.h"

namespace {

vnwp::AccessPoint ap(const std::string &ssid, uint16_t security, const std::string &pass, uint8_t channel, int rssi,
                     uint8_t last)
{
    vnwp::AccessPoint a;
    a.ssid = ssid;
    a.security = security;
    a.passphrase = pass;
    a.channel = channel;
    a.rssi_dbm = rssi;
    a.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, last};
    return a;
}

std::vector<NWP_ScanResultRecord> scan(Host &h, const std::string &ssid = "", uint16_t channels = 0,
                                       uint32_t *accepted = nullptr, uint32_t *done_status = nullptr)
{
    NWP_ScanRecord r = {};
    r.ssid_length = (uint8_t)ssid.size();
    memcpy(r.ssid, ssid.data(), ssid.size());
    r.channel_bitmap = channels;
    uint32_t s = h.command(NWP_CMD_SCAN, &r, sizeof r);
    if (accepted) *accepted = s;
    size_t before = h.events.size();
    h.pump(3000);
    std::vector<NWP_ScanResultRecord> out;
    for (size_t i = before; i < h.events.size(); i++) {
        const Packet &p = h.events[i];
        if (p.header.code != NWP_EVT_SCAN_DONE) continue;
        if (done_status) *done_status = p.header.status;
        for (size_t o = 0; o + sizeof(NWP_ScanResultRecord) <= p.payload.size(); o += sizeof(NWP_ScanResultRecord)) {
            NWP_ScanResultRecord e;
            memcpy(&e, &p.payload[o], sizeof e);
            out.push_back(e);
        }
    }
    return out;
}

vnwp::Frame frame(const vnwp::Mac &dst, const vnwp::Mac &src, uint16_t type, size_t len)
{
    vnwp::Frame f(len < 14 ? 14 : len, 0xA5);
    memcpy(&f[0], dst.data(), 6);
    memcpy(&f[6], src.data(), 6);
    f[12] = (uint8_t)(type >> 8);
    f[13] = (uint8_t)type;
    f.resize(len);
    return f;
}

/* The ICMPv6 checksum of an Ethernet frame holding IPv6 without extension
 * headers verifies. */
bool icmp6_checksum_ok(const vnwp::Frame &f)
{
    if (f.size() < 54) return false;
    size_t len = (size_t)(f[18] << 8 | f[19]);
    uint32_t sum = 0;
    auto add = [&](const uint8_t *p, size_t n) {
        for (size_t i = 0; i + 1 < n; i += 2) sum += (uint32_t)(p[i] << 8 | p[i + 1]);
        if (n & 1) sum += (uint32_t)p[n - 1] << 8;
    };
    add(&f[22], 32);
    sum += (uint32_t)len + 58;
    add(&f[54], len);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum == 0xFFFF;
}

} // namespace

/* Before the boot the processor answers nothing but the boot; once booted
 * it gives its MAC (the boot's when one was given) and records the boot
 * record and client configuration as sent. */
TEST(NwpModel, BootsOnceAndRecordsWhatTheHostSent)
{
    vnwp::WorldConfig w = vnwp::default_world();
    run(w, [](Host &h) {
        NWP->NWP_CTRL = NWP_CTRL_RUN;
        EXPECT_EQ(h.command(NWP_CMD_GET_MAC, nullptr, 0), NWP_STATUS_NOT_READY);
        EXPECT_EQ(NWP->NWP_STATUS & NWP_STATUS_READY, 0u);
        NWP_BootRecord r = {};
        r.configuration[0] = 0x31;
        r.configuration[20] = 0x01;
        r.has_mac = 1;
        memcpy(r.mac, "\x02\xAA\xBB\xCC\xDD\xEE", 6);
        uint64_t start = vchip::cycles();
        EXPECT_EQ(h.command(NWP_CMD_BOOT, &r, sizeof r), NWP_STATUS_OK);
        EXPECT_GE(vchip::cycles() - start, vchip::ms_to_cycles(vnwp::world().timing.boot_ms));
        EXPECT_EQ(NWP->NWP_STATUS & NWP_STATUS_READY, NWP_STATUS_READY);
        std::vector<uint8_t> mac;
        EXPECT_EQ(h.command(NWP_CMD_GET_MAC, nullptr, 0, &mac), NWP_STATUS_OK);
        EXPECT_EQ(mac, std::vector<uint8_t>({0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
        EXPECT_EQ(h.client_config(0xFFFFFFFFu, 5, 40), NWP_STATUS_OK);
        EXPECT_EQ(h.command(0x7777, nullptr, 0), NWP_STATUS_INVALID_PARAMETER);
    });
    ASSERT_EQ(vnwp::boot_record().size(), sizeof(NWP_BootRecord));
    EXPECT_EQ(vnwp::boot_record()[0], 0x31);
    EXPECT_EQ(vnwp::boot_record()[20], 0x01);
    EXPECT_EQ(vnwp::client_config().max_retry_attempts, 0xFFFFFFFFu);
    EXPECT_EQ(vnwp::client_config().beacon_missed_count, 40u);
    EXPECT_EQ(vnwp::station().state, vnwp::StationState::Idle);
}

/* A world given after power-on, as velmo-sim does with --world: the
 * processor answers that world's station MAC when the boot sets none. */
TEST(NwpModel, AWorldGivenAfterPowerOnGivesItsMac)
{
    vnwp::set_world(vnwp::default_world());
    vchip::power_on();
    vnwp::WorldConfig w = vnwp::default_world();
    w.station_mac = {0x02, 0x5E, 0x10, 0xAA, 0xBB, 0xCC};
    vnwp::set_world(w);
    g_body = [](Host &h) {
        NWP->NWP_CTRL = NWP_CTRL_RUN;
        NWP_BootRecord r = {};
        ASSERT_EQ(h.command(NWP_CMD_BOOT, &r, sizeof r), NWP_STATUS_OK);
        std::vector<uint8_t> mac;
        EXPECT_EQ(h.command(NWP_CMD_GET_MAC, nullptr, 0, &mac), NWP_STATUS_OK);
        EXPECT_EQ(mac, std::vector<uint8_t>({0x02, 0x5E, 0x10, 0xAA, 0xBB, 0xCC}));
    };
    g_done = false;
    vchip::boot(entry);
    vchip::run_for_ms(60000, [] { return g_done; });
    ASSERT_TRUE(g_done);
    vnwp::Mac want = {0x02, 0x5E, 0x10, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(vnwp::station_mac(), want);
}

/* A scan answers "in progress", then reports the APs in reach on the
 * channels asked, in the world's order, with their security and signal
 * magnitude; an AP too weak or gone is not listed; a name filters. */
TEST(NwpModel, ScanListsTheApsInReach)
{
    vnwp::WorldConfig w = world_of({ap("Home", vnwp::kWpa2, "pw", 6, -45, 1), ap("Cafe", vnwp::kOpen, "", 11, -70, 2),
                                    ap("Far", vnwp::kWpa3, "x", 1, -95, 3), ap("Gone", vnwp::kWpa2, "x", 3, -50, 4)});
    w.access_points[3].present = false;
    run(w, [](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        uint32_t accepted = 0, done = ~0u;
        uint64_t start = vchip::cycles();
        std::vector<NWP_ScanResultRecord> all = scan(h, "", 0, &accepted, &done);
        EXPECT_EQ(accepted, NWP_STATUS_IN_PROGRESS);
        EXPECT_EQ(done, NWP_STATUS_OK);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_STREQ((const char *)all[0].ssid, "Home");
        EXPECT_EQ(all[0].security, vnwp::kWpa2);
        EXPECT_EQ(all[0].rssi, 45);
        EXPECT_EQ(all[0].rf_channel, 6);
        EXPECT_EQ(all[0].bssid[5], 1);
        EXPECT_STREQ((const char *)all[1].ssid, "Cafe");
        EXPECT_EQ(all[1].security, vnwp::kOpen);
        EXPECT_EQ(all[1].rssi, 70);
        EXPECT_GE(vchip::cycles() - start, vchip::ms_to_cycles(vnwp::world().timing.scan_ms));
        EXPECT_EQ(scan(h, "Cafe").size(), 1u);
        EXPECT_EQ(scan(h, "", 1u << (6 - 1)).size(), 1u); /* channel 6 only */
        EXPECT_EQ(scan(h, "Nobody").size(), 0u);
        /* A name as long as the field fills it with no terminator. */
        vnwp::WorldConfig longer = vnwp::world();
        longer.access_points[1].ssid = std::string(34, 'L');
        vnwp::set_world(longer);
        std::vector<NWP_ScanResultRecord> again = scan(h);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(memcmp(again[1].ssid, std::string(34, 'L').data(), 34), 0);
    });
}

/* Joining: only the right passphrase with a security the AP offers; each
 * failure answers its status and raises its unassociated reason. */
TEST(NwpModel, JoinSucceedsOnlyWithTheRightPassphraseAndSecurity)
{
    struct Case {
        const char *ssid;
        uint16_t security;
        const char *passphrase;
        uint32_t status;
        const char *states;
    };
    const Case cases[] = {
        {"Home", vnwp::kWpa2, "secret123", NWP_STATUS_OK, "80/00 "},
        {"Home", vnwp::kWpa2, "secret124", NWP_STATUS_AUTHENTICATION_FAILED, "90/08 "},
        {"Home", vnwp::kWpa3, "secret123", NWP_STATUS_AUTHENTICATION_REJECTED, "90/02 "},
        {"Mixed", vnwp::kWpa, "m1xed-pass", NWP_STATUS_OK, "80/00 "},
        {"Mixed", vnwp::kWpa2, "m1xed-pass", NWP_STATUS_OK, "80/00 "},
        {"Open", vnwp::kOpen, "", NWP_STATUS_OK, "80/00 "},
        {"Open", vnwp::kWpa2, "anything", NWP_STATUS_AUTHENTICATION_REJECTED, "90/02 "},
        {"Nowhere", vnwp::kWpa2, "x", NWP_STATUS_NO_AP_FOUND, "90/03 "},
        {"Weak", vnwp::kWpa2, "x", NWP_STATUS_NO_AP_FOUND, "90/03 "},
    };
    vnwp::WorldConfig w = world_of({ap("Home", vnwp::kWpa2, "secret123", 6, -45, 1),
                                    ap("Mixed", vnwp::kWpaWpa2Mixed, "m1xed-pass", 1, -60, 2),
                                    ap("Open", vnwp::kOpen, "", 11, -50, 3), ap("Weak", vnwp::kWpa2, "x", 3, -93, 4)});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ssid) + " / " + c.passphrase);
        uint32_t status = 0;
        std::string states;
        run(w, [&](Host &h) {
            ASSERT_EQ(h.boot(), NWP_STATUS_OK);
            uint64_t start = vchip::cycles();
            status = h.join(c.ssid, c.security, c.passphrase);
            EXPECT_GE(vchip::cycles() - start, vchip::ms_to_cycles(vnwp::world().timing.join_ms));
            h.pump(10);
            states = h.states();
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(vnwp::station().state == vnwp::StationState::Associated, c.status == NWP_STATUS_OK);
    }
}

/* While a scan or a join runs, another is refused at once. */
TEST(NwpModel, AScanOrJoinWhileOneRunsIsNotPossible)
{
    run(world_of({ap("Home", vnwp::kWpa2, "pw", 6, -45, 1)}), [](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        NWP_ScanRecord s = {};
        EXPECT_EQ(h.command(NWP_CMD_SCAN, &s, sizeof s), NWP_STATUS_IN_PROGRESS);
        EXPECT_EQ(h.command(NWP_CMD_SCAN, &s, sizeof s), NWP_STATUS_SCAN_NOT_POSSIBLE);
        EXPECT_EQ(h.join("Home", vnwp::kWpa2, "pw"), NWP_STATUS_SCAN_NOT_POSSIBLE);
        h.pump(2000);
        EXPECT_EQ(h.join("Home", vnwp::kWpa2, "pw"), NWP_STATUS_OK);
    });
}

/* The scripted world produces every module-state row: a vanished AP is a
 * lost beacon and retries that find nothing, its return a new association;
 * a fade is "no response"; a deauthentication is idle/authentication; a
 * passphrase change makes the retries fail the key exchange; a user
 * disconnect is unassociated/user; raw states pass as given. Events raised
 * while retrying carry the retrying flag. */
TEST(NwpModel, ScriptedApEventsGiveTheModuleStates)
{
    struct Case {
        const char *name;
        std::function<void(Host &)> script;
        const char *states;
    };
    const Case cases[] = {
        {"vanish and return",
         [](Host &h) {
             vnwp::ap_vanish("Home");
             h.pump(3100); /* lost after 20 beacons of 100 ms, one retry 1 s later */
             vnwp::ap_appear("Home");
             h.pump(1000);
         },
         "80/00 90/90 00/83 80/00 "},
        {"fade",
         [](Host &h) {
             vnwp::ap_set_rssi("Home", -97);
             h.pump(4100);
         },
         "80/00 90/81 00/81 00/81 "},
        {"fade shorter than the beacon count",
         [](Host &h) {
             vnwp::ap_set_rssi("Home", -97);
             h.pump(1000);
             vnwp::ap_set_rssi("Home", -50);
             h.pump(3000);
         },
         "80/00 "},
        {"deauthentication",
         [](Host &h) {
             vnwp::ap_deauthenticate("Home");
             h.pump(1100);
         },
         "80/00 00/82 80/00 "},
        {"passphrase change",
         [](Host &h) {
             vnwp::ap_set_passphrase("Home", "changed!");
             h.pump(2100);
         },
         "80/00 00/82 90/88 90/88 "},
        {"user disconnect",
         [](Host &h) {
             EXPECT_EQ(h.command(NWP_CMD_LEAVE, nullptr, 0), NWP_STATUS_OK);
             h.pump(10);
             EXPECT_EQ(h.command(NWP_CMD_LEAVE, nullptr, 0), NWP_STATUS_OK);
             h.pump(3000);
         },
         "80/00 90/06 "},
        {"raw states",
         [](Host &h) {
             vnwp::raise_module_state(0x90, 0x0F);
             vnwp::raise_module_state(0x00, 0x04);
             h.pump(10);
         },
         "80/00 90/0F 00/04 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string states;
        run(world_of({ap("Home", vnwp::kWpa2, "secret123", 6, -45, 1)}), [&](Host &h) {
            ASSERT_EQ(h.boot(), NWP_STATUS_OK);
            ASSERT_EQ(h.client_config(0xFFFFFFFFu, 1, 20), NWP_STATUS_OK);
            ASSERT_EQ(h.join("Home", vnwp::kWpa2, "secret123"), NWP_STATUS_OK);
            c.script(h);
            states = h.states();
        });
        EXPECT_EQ(states, c.states);
    }
}

/* A leave while a join runs ends the join at once with a failure. */
TEST(NwpModel, ALeaveEndsARunningJoin)
{
    std::vector<uint32_t> order;
    run(world_of({ap("Home", vnwp::kWpa2, "pw", 6, -45, 1)}), [&](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        NWP_JoinRecord r = {};
        r.ssid_length = 4;
        memcpy(r.ssid, "Home", 4);
        r.security = vnwp::kWpa2;
        r.passphrase_length = 2;
        memcpy(r.passphrase, "pw", 2);
        /* The join's doorbell, then the leave before the join is done. */
        NWP_PacketHeader j = {sizeof r, NWP_PKT_COMMAND, 100, 0, NWP_CMD_JOIN};
        memcpy(h.out, &j, sizeof j);
        memcpy(h.out + sizeof j, &r, sizeof r);
        NWP->NWP_CMD_ADDR = (uint32_t)(uintptr_t)h.out;
        NWP->NWP_CMD_DOORBELL = 1;
        EXPECT_EQ(h.command(NWP_CMD_LEAVE, nullptr, 0), NWP_STATUS_OK);
        h.pump(1000);
        for (const Packet &p : h.others) order.push_back(p.header.token << 16 | p.header.status);
    });
    EXPECT_EQ(order, std::vector<uint32_t>({100u << 16 | NWP_STATUS_FAIL}));
    EXPECT_EQ(vnwp::station().state, vnwp::StationState::Idle);
    EXPECT_EQ(vnwp::station().joins, 0u);
}

/* Without retries configured a lost link ends idle; a limited count stops
 * after that many tries. */
TEST(NwpModel, RetriesStopAfterTheConfiguredCount)
{
    for (uint32_t retries : {0u, 2u}) {
        SCOPED_TRACE(retries);
        std::string states;
        run(world_of({ap("Home", vnwp::kWpa2, "pw", 6, -45, 1)}), [&](Host &h) {
            ASSERT_EQ(h.boot(), NWP_STATUS_OK);
            ASSERT_EQ(h.client_config(retries, 1, 10), NWP_STATUS_OK);
            ASSERT_EQ(h.join("Home", vnwp::kWpa2, "pw"), NWP_STATUS_OK);
            vnwp::ap_vanish("Home");
            h.pump(10000);
            states = h.states();
        });
        EXPECT_EQ(states, retries == 0 ? "80/00 90/10 " : "80/00 90/90 00/83 00/83 ");
        EXPECT_EQ(vnwp::station().state, vnwp::StationState::Idle);
    }
}

/* The scenario's script runs at its offsets from power-on. */
TEST(NwpModel, TheScenarioScriptRunsInVirtualTime)
{
    vnwp::WorldConfig w;
    std::string error;
    ASSERT_TRUE(vnwp::parse_world_json(R"({
        "access_points": [{"ssid": "Lab", "security": "wpa2", "passphrase": "labpass1", "channel": 1, "rssi": -50}],
        "timing": {"join_ms": 300},
        "script": [{"at_ms": 2000, "action": "deauthenticate", "ssid": "Lab"},
                   {"at_ms": 2500, "action": "module_state", "state": 144, "reason": 15}]
    })",
                                       &w, &error))
        << error;
    std::vector<std::pair<uint32_t, std::string>> seen;
    run(w, [&](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        ASSERT_EQ(h.join("Lab", vnwp::kWpa2, "labpass1"), NWP_STATUS_OK);
        h.pump(3000);
        for (const Packet &p : h.events) {
            NWP_ModuleStateRecord r;
            memcpy(&r, p.payload.data(), sizeof r);
            char b[16];
            snprintf(b, sizeof b, "%02X/%02X", r.state_code, r.reason_code);
            seen.push_back({(uint32_t)r.timestamp_ms, b});
        }
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, "80/00");
    EXPECT_EQ(seen[1].second, "00/02"); /* no retries configured */
    EXPECT_EQ(seen[2].second, "90/0F");
    /* The processor's clock starts at its boot, 20 ms after power-on. */
    EXPECT_NEAR(seen[1].first, 2000 - 20, 2);
    EXPECT_NEAR(seen[2].first, 2500 - 20, 2);
}

/* A scenario that is not one is refused with a reason; the built-in world
 * has two APs to find. */
TEST(NwpModel, ScenarioFilesAreCheckedAndTheDefaultWorldHasTwoAps)
{
    const char *bad[] = {
        "[1, 2]",
        R"({"access_points": [{"ssid": "A", "security": "wpa9"}]})",
        R"({"access_points": [{"ssid": "A", "bssid": "02:11"}]})",
        R"({"hosts": [{"mac": "02:00:00:00:00:01", "ipv6": ["fe80::zz"]}]})",
        R"({"script": [{"at_ms": 1, "action": "explode"}]})",
        R"({"access_points": [{"security": "wpa2"}]})",
        "{",
    };
    for (const char *text : bad) {
        vnwp::WorldConfig w;
        std::string error;
        EXPECT_FALSE(vnwp::parse_world_json(text, &w, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    vnwp::WorldConfig w;
    std::string error;
    ASSERT_TRUE(vnwp::parse_world_json(R"({"access_points": [{"ssid": "A", "bssid": "02:aa:bb:cc:dd:ee",
        "security": 8, "rssi": -61, "channel": 13}], "tap": "velmo0"})",
                                       &w, &error));
    ASSERT_EQ(w.access_points.size(), 1u);
    EXPECT_EQ(w.access_points[0].bssid, (vnwp::Mac {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
    EXPECT_EQ(w.access_points[0].security, vnwp::kWpa3Transition);
    EXPECT_EQ(w.access_points[0].rssi_dbm, -61);
    EXPECT_EQ(w.access_points[0].channel, 13);
    EXPECT_EQ(w.tap, "velmo0");
    EXPECT_FALSE(vnwp::load_world_file("/nonexistent/world.json", &w, &error));
    /* A member of the wrong type is named in the error. */
    EXPECT_FALSE(vnwp::parse_world_json(R"({"station_mac": 5})", &w, &error));
    EXPECT_NE(error.find("station_mac: not a MAC address"), std::string::npos) << error;
    /* A TAP name Linux would cut short is refused before anything opens. */
    EXPECT_FALSE(vnwp::tap_open("this-name-is-too-long", &error));
    EXPECT_NE(error.find("1 to 15 characters"), std::string::npos) << error;
    EXPECT_EQ(vnwp::tap_name(), "");

    size_t found = 0;
    run(vnwp::default_world(), [&](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        found = scan(h).size();
    });
    EXPECT_EQ(found, 2u);
}

/* Frames: refused without a link; in order across the air to the LAN;
 * LAN frames reach the host; the router advertises at association and on
 * solicitation and answers neighbour solicitations; a host answers ARP,
 * claims tentative addresses or reflects multicast when told to. */
TEST(NwpModel, TheLanCarriesFramesAndAnswersNeighbourDiscovery)
{
    vnwp::WorldConfig w = world_of({ap("Home", vnwp::kOpen, "", 6, -45, 1)});
    vnwp::LanHost dup;
    dup.mac = {0x02, 0, 0, 0, 0, 0x0D};
    dup.claim_every_address = true;
    dup.reflect_multicast = true;
    vnwp::LanHost arp;
    arp.mac = {0x02, 0, 0, 0, 0, 0x0A};
    arp.ipv4 = 0x0A000002;
    w.hosts = {dup, arp};
    std::vector<std::pair<bool, size_t>> on_lan;
    std::vector<vnwp::Frame> got;
    uint8_t ns_target[16] = {0xFE, 0x80};
    ns_target[14] = 0x12;
    ns_target[15] = 0x34;
    run(w, [&](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        vnwp::Mac me = vnwp::station_mac();
        vnwp::Mac bcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(h.send(frame(bcast, me, 0x0800, 60)), NWP_TX_NOT_ASSOCIATED);
        ASSERT_EQ(h.join("Home", vnwp::kOpen, ""), NWP_STATUS_OK);
        vnwp::add_lan_listener([&](const vnwp::Frame &f, bool from) { on_lan.push_back({from, f.size()}); });
        h.pump(10);
        /* The advertisement at association. */
        ASSERT_EQ(h.frames.size(), 1u);
        EXPECT_EQ(h.frames[0][12], 0x86);
        EXPECT_EQ(h.frames[0][54], 134);
        h.frames.clear();

        EXPECT_EQ(h.send(frame(bcast, me, 0x0800, 13)), NWP_TX_BAD_LENGTH);
        EXPECT_EQ(h.send(frame(bcast, me, 0x0800, 1515)), NWP_TX_BAD_LENGTH);
        for (size_t len : {1514u, 60u, 300u}) {
            EXPECT_EQ(h.send(frame({0x02, 0, 0, 0, 0, 0x99}, me, 0x0800, len)), NWP_TX_TAKEN);
        }
        vnwp::refuse_frames(1);
        EXPECT_EQ(h.send(frame(bcast, me, 0x0800, 60)), NWP_TX_NO_BUFFER);
        vnwp::lose_frames(vnwp::Direction::ToLan, 1);
        EXPECT_EQ(h.send(frame(bcast, me, 0x0800, 61)), NWP_TX_TAKEN);
        h.pump(10);
        ASSERT_EQ(vnwp::sent_frames().size(), 3u);
        EXPECT_EQ(vnwp::sent_frames()[0].size(), 1514u);
        EXPECT_EQ(vnwp::sent_frames()[1].size(), 60u);
        EXPECT_EQ(vnwp::sent_frames()[2].size(), 300u);

        /* ARP request for 10.0.0.2 */
        vnwp::Frame req = frame(bcast, me, 0x0806, 42);
        const uint8_t arp_hdr[] = {0, 1, 8, 0, 6, 4, 0, 1};
        memcpy(&req[14], arp_hdr, 8);
        memcpy(&req[22], me.data(), 6);
        const uint8_t ips[] = {10, 0, 0, 9, 0, 0, 0, 0, 0, 0, 10, 0, 0, 2};
        memcpy(&req[28], ips, 14);
        h.send(req);
        /* Router solicitation from the unspecified address to all routers. */
        vnwp::Frame rs = frame({0x33, 0x33, 0, 0, 0, 2}, me, 0x86DD, 14 + 40 + 8);
        memset(&rs[14], 0, 48);
        rs[14] = 0x60;
        rs[19] = 8;
        rs[20] = 58;
        rs[21] = 255;
        rs[38] = 0xFF;
        rs[39] = 0x02;
        rs[53] = 2;
        rs[54] = 133;
        h.send(rs);
        /* A duplicate-address probe for fe80::1234. */
        vnwp::Frame ns = frame({0x33, 0x33, 0xFF, 0, 0x12, 0x34}, me, 0x86DD, 14 + 40 + 24);
        memset(&ns[14], 0, 64);
        ns[14] = 0x60;
        ns[19] = 24;
        ns[20] = 58;
        ns[21] = 255;
        ns[38] = 0xFF;
        ns[39] = 0x02;
        ns[49] = 1;
        ns[50] = 0xFF;
        ns[52] = 0x12;
        ns[53] = 0x34;
        ns[54] = 135;
        ns[62] = 0xFE;
        ns[63] = 0x80;
        ns[76] = 0x12;
        ns[77] = 0x34;
        h.send(ns);
        h.pump(10);

        vnwp::lose_frames(vnwp::Direction::ToStation, 1);
        vnwp::lan_send(frame(me, arp.mac, 0x0800, 100));
        vnwp::lan_send(frame(me, arp.mac, 0x0800, 101));
        h.pump(10);
        got = h.frames;
    });
    /* Back, in order: the reflected ARP request and the ARP reply, the
     * reflected solicitation and the advertisement, the reflected probe and
     * the duplicate's advertisement, the second LAN frame. */
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0][21], 1);
    EXPECT_EQ(got[1][21], 2);
    EXPECT_EQ(memcmp(&got[1][28], "\x0a\x00\x00\x02", 4), 0);
    EXPECT_EQ(memcmp(&got[1][6], arp.mac.data(), 6), 0);
    EXPECT_EQ(got[2][54], 133);
    EXPECT_EQ(got[3][54], 134);
    EXPECT_TRUE(icmp6_checksum_ok(got[3]));
    EXPECT_EQ(got[3][54 + 24 + 2], 64); /* prefix length of the prefix option */
    EXPECT_EQ(got[4][54], 135);
    EXPECT_EQ(got[5][54], 136);
    EXPECT_TRUE(icmp6_checksum_ok(got[5]));
    EXPECT_EQ(memcmp(&got[5][6], dup.mac.data(), 6), 0);
    EXPECT_EQ(memcmp(&got[5][62], &ns_target[0], 16), 0);
    EXPECT_EQ(got[6].size(), 101u);
    EXPECT_EQ(vnwp::frames_delivered(), 1u + 7u);
    size_t from_station = 0, to_station = 0;
    for (auto &e : on_lan) (e.first ? from_station : to_station)++;
    EXPECT_EQ(from_station, 6u); /* three data frames, ARP, RS, NS */
    EXPECT_EQ(to_station, 8u);   /* 3 reflections, ARP reply, RA, NA, two LAN frames */
}

/* Failures injected per call: a status, a lost answer, a lost event. */
TEST(NwpModel, InjectedFailuresHitTheNextCallOnly)
{
    run(world_of({ap("Home", vnwp::kWpa2, "pw", 6, -45, 1)}), [](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        vnwp::fail_next(NWP_CMD_SCAN, 0x10002);
        NWP_ScanRecord s = {};
        EXPECT_EQ(h.command(NWP_CMD_SCAN, &s, sizeof s), 0x10002u);
        vnwp::drop_next_response(NWP_CMD_GET_MAC);
        EXPECT_EQ(h.command(NWP_CMD_GET_MAC, nullptr, 0, nullptr, 100), ~0u);
        EXPECT_EQ(h.command(NWP_CMD_GET_MAC, nullptr, 0), NWP_STATUS_OK);
        vnwp::drop_next_event(NWP_EVT_MODULE_STATE);
        EXPECT_EQ(h.join("Home", vnwp::kWpa2, "pw"), NWP_STATUS_OK);
        h.pump(10);
        EXPECT_EQ(h.states(), "");
        EXPECT_EQ(h.command(NWP_CMD_LEAVE, nullptr, 0), NWP_STATUS_OK);
        h.pump(10);
        EXPECT_EQ(h.states(), "90/06 ");
        vnwp::fail_next(NWP_CMD_BOOT, 1);
    });
    /* A failing boot leaves the processor unbooted. */
    run(vnwp::default_world(), [](Host &h) {
        vnwp::fail_next(NWP_CMD_BOOT, 0x21);
        EXPECT_EQ(h.boot(), 0x21u);
        EXPECT_EQ(NWP->NWP_STATUS & NWP_STATUS_READY, 0u);
        EXPECT_EQ(h.boot(), NWP_STATUS_OK);
    });
}

/* The LAN bridged to Linux: a frame the station sends arrives on the TAP
 * interface, one Linux sends there reaches the station. Needs root (a TAP
 * interface in a network namespace of this process's own). */
TEST(NwpModel, TheLanReachesLinuxThroughATapInterface)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to create a TAP interface in a network namespace";
    char outside[64] = {}, inside[64] = {};
    ASSERT_GT(readlink("/proc/self/ns/net", outside, sizeof outside - 1), 0);
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot enter a network namespace: " << strerror(errno);
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun";
    constexpr uint16_t kType = 0x88B5; /* local experimental EtherType */
    bool linux_saw = false, station_saw = false;
    std::string error;
    run(world_of({ap("Home", vnwp::kOpen, "", 6, -45, 1)}), [&](Host &h) {
        /* The simulation's threads are in the test's own namespace. */
        ASSERT_GT(readlink("/proc/thread-self/ns/net", inside, sizeof inside - 1), 0);
        ASSERT_STRNE(inside, outside);
        ASSERT_TRUE(vnwp::tap_open("vnwp0", &error)) << error;
        EXPECT_EQ(vnwp::tap_name(), "vnwp0");
        int ctl = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr = {};
        strncpy(ifr.ifr_name, "vnwp0", IFNAMSIZ - 1);
        ASSERT_EQ(ioctl(ctl, SIOCGIFFLAGS, &ifr), 0);
        ifr.ifr_flags |= IFF_UP;
        ASSERT_EQ(ioctl(ctl, SIOCSIFFLAGS, &ifr), 0);
        close(ctl);
        int pkt = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        ASSERT_GE(pkt, 0);
        sockaddr_ll ll = {};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(ETH_P_ALL);
        ll.sll_ifindex = (int)if_nametoindex("vnwp0");
        ASSERT_EQ(bind(pkt, (sockaddr *)&ll, sizeof ll), 0);
        timeval tv = {2, 0};
        setsockopt(pkt, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        ASSERT_EQ(h.join("Home", vnwp::kOpen, ""), NWP_STATUS_OK);
        vnwp::Mac me = vnwp::station_mac();
        vnwp::Frame out = frame({0x02, 0, 0, 0, 0, 0x42}, me, kType, 64);
        memcpy(&out[14], "from the station", 16);
        ASSERT_EQ(h.send(out), NWP_TX_TAKEN);
        h.pump(5);
        uint8_t buf[2048];
        for (int i = 0; i < 50 && !linux_saw; i++) {
            ssize_t n = recv(pkt, buf, sizeof buf, 0);
            if (n <= 0) break;
            linux_saw = n == (ssize_t)out.size() && memcmp(buf, out.data(), out.size()) == 0;
        }

        vnwp::Frame in = frame(me, {0x02, 0, 0, 0, 0, 0x42}, kType, 80);
        memcpy(&in[14], "from Linux", 10);
        ASSERT_EQ(send(pkt, in.data(), in.size(), 0), (ssize_t)in.size());
        for (int i = 0; i < 200 && !station_saw; i++) {
            h.pump(10);
            for (const vnwp::Frame &f : h.frames) station_saw = station_saw || f == in;
        }
        close(pkt);
        vnwp::tap_close();
    });
    EXPECT_TRUE(linux_saw);
    EXPECT_TRUE(station_saw);
    EXPECT_GE(vnwp::tap_counters().to_linux, 1u);
    EXPECT_GE(vnwp::tap_counters().from_linux, 1u);
}
