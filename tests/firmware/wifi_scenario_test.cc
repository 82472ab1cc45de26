/*
 * Device scenarios of the Wi-Fi backend: the whole firmware boots on the
 * virtual chip with the other side's engine on its link and the simulated
 * network processor's radio world around it. What is checked is what
 * crosses the boundary: WifiControl responses and BackendInfo messages,
 * WifiData payloads, frames on the access point's LAN, the commands the
 * processor was given, the hub's publications and the firmware's log
 * lines, in virtual time. One boot per process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "core/pubsub.h"
#include "core/record.h"
#include "firmware_test.h"
#include "link_vchip.h"
#include "sl_si91x_sdk.h"
#include "sli_si91x_host.h"
#include "task.h"
#include "vnwp.h"
#include "wifi_backend.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;

namespace {

bool has_log(const std::string &text) { return log().find(text) != std::string::npos; }

/* Runs until the log holds `text`, for at most `ms`: a line may still be
 * on its way out of the log UART when what it reports has happened. */
bool logged(const std::string &text, uint64_t ms = 500) { return fwtest::run_until_log(text, ms); }

size_t count_log(const std::string &text)
{
    size_t n = 0;
    for (size_t at = log().find(text); at != std::string::npos; at = log().find(text, at + 1)) n++;
    return n;
}

/* A log line of the backend as it reaches the log UART. */
std::string line(char level, const std::string &text)
{
    const char *colour = level == 'E' ? "\033[0;31m"
        : level == 'W'                ? "\033[0;33m"
        : level == 'I'                ? "\033[0;32m"
                                      : "\033[0;34m";
    return std::string(colour) + "[" + level + "][Wifi] \033[0m" + text + "\r\n";
}

/* ---- the hub, watched from inside ---- */

struct HubSeen {
    double at_ms;
    WifiBackendState state;
};
std::vector<HubSeen> g_hub;
bool g_hub_ready;

void hub_callback(const void *message, void *) { g_hub.push_back({now_ms(), *(const WifiBackendState *)message}); }

/* A kernel task of the test's own (static, off the heap) that subscribes
 * to the hub as soon as the record exists. */
void hub_watcher(void *)
{
    VetuPubSub *hub = (VetuPubSub *)vetu_record_open(RECORD_WIFI);
    vetu_pubsub_subscribe(hub, hub_callback, nullptr);
    g_hub_ready = true;
    for (;;) vTaskDelay(portMAX_DELAY);
}

StaticTask_t g_watcher_task;
StackType_t g_watcher_stack[1024];

std::vector<WifiBackendState> hub_states()
{
    std::vector<WifiBackendState> s;
    for (const HubSeen &h : g_hub) s.push_back(h.state);
    return s;
}

/* ---- the world ---- */

using vnwp::Frame;
using vnwp::Mac;

const Mac kHomeBssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
const Mac kHostMac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
const Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const char *const kHome = "VelmoHome";
const char *const kHomePass = "velmo-home-2g";

vnwp::AccessPoint ap(const std::string &ssid, uint16_t security, int rssi, uint8_t channel = 6,
                     const std::string &passphrase = "")
{
    vnwp::AccessPoint a;
    a.ssid = ssid;
    a.security = security;
    a.rssi_dbm = rssi;
    a.channel = channel;
    a.passphrase = passphrase;
    a.bssid = {0x02, 0x33, 0x00, 0x00, 0x00, (uint8_t)(ssid.size() + channel)};
    return a;
}

/* The built-in world: "VelmoHome" (WPA2) and "VelmoCafe" (open), the
 * router and one host, which also owns its link-local address. */
vnwp::WorldConfig home_world()
{
    vnwp::WorldConfig w = vnwp::default_world();
    std::array<uint8_t, 16> ll = {0xFE, 0x80};
    ll[8] = kHostMac[0] ^ 0x02;
    ll[9] = kHostMac[1];
    ll[10] = kHostMac[2];
    ll[11] = 0xFF;
    ll[12] = 0xFE;
    ll[13] = kHostMac[3];
    ll[14] = kHostMac[4];
    ll[15] = kHostMac[5];
    w.hosts.at(0).ipv6.push_back(ll);
    return w;
}

Frame ethernet(const Mac &dst, const Mac &src, uint16_t type, size_t length, uint8_t fill)
{
    Frame f(length, fill);
    std::copy(dst.begin(), dst.end(), f.begin());
    std::copy(src.begin(), src.end(), f.begin() + 6);
    f[12] = (uint8_t)(type >> 8);
    f[13] = (uint8_t)type;
    return f;
}

uint16_t ethertype(const std::vector<uint8_t> &f) { return f.size() >= 14 ? (uint16_t)(f[12] << 8 | f[13]) : 0; }

/* An ARP request from the LAN host: 42 bytes, below the Ethernet minimum. */
Frame arp_request()
{
    Frame f = ethernet(kBroadcast, kHostMac, 0x0806, 42, 0);
    const uint8_t body[] = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01};
    std::copy(body, body + sizeof(body), f.begin() + 14);
    std::copy(kHostMac.begin(), kHostMac.end(), f.begin() + 22);
    const uint8_t ips[] = {192, 168, 1, 2, 0, 0, 0, 0, 0, 0, 192, 168, 1, 77};
    std::copy(ips, ips + sizeof(ips), f.begin() + 28);
    return f;
}

/* An IPv4 frame of `length` bytes with a counting payload. */
Frame ipv4_frame(const Mac &dst, size_t length)
{
    Frame f = ethernet(dst, kHostMac, 0x0800, length, 0);
    for (size_t i = 14; i < length; i++) f[i] = (uint8_t)(i * 7);
    f[14] = 0x45;
    f[16] = (uint8_t)((length - 14) >> 8);
    f[17] = (uint8_t)(length - 14);
    return f;
}

/* The station's link-local address, from its MAC. */
std::array<uint8_t, 16> link_local_of(const Mac &m)
{
    return {0xFE, 0x80, 0, 0, 0, 0, 0, 0, (uint8_t)(m[0] ^ 0x02), m[1], m[2], 0xFF, 0xFE, m[3], m[4], m[5]};
}

/* As lwIP writes it. */
std::string link_local_text(const Mac &m)
{
    char text[64];
    snprintf(text, sizeof(text), "FE80::%X:%X:%X:%X", (unsigned)((m[0] ^ 0x02) << 8 | m[1]),
             (unsigned)(m[2] << 8 | 0xFF), (unsigned)(0xFE00 | m[3]), (unsigned)(m[4] << 8 | m[5]));
    return text;
}

uint16_t checksum_fold(uint32_t sum)
{
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)~sum;
}

/* An ICMPv6 echo request from the LAN host's link-local address to `dst`
 * (and the station's MAC), with `data_len` bytes of data. */
Frame echo_request(const std::array<uint8_t, 16> &dst, const Mac &dst_mac, size_t data_len, uint16_t seq)
{
    std::array<uint8_t, 16> src = link_local_of(kHostMac);
    size_t icmp_len = 8 + data_len;
    Frame f = ethernet(dst_mac, kHostMac, 0x86DD, 14 + 40 + icmp_len, 0);
    uint8_t *ip = f.data() + 14;
    ip[0] = 0x60;
    ip[4] = (uint8_t)(icmp_len >> 8);
    ip[5] = (uint8_t)icmp_len;
    ip[6] = 58;
    ip[7] = 64;
    std::copy(src.begin(), src.end(), ip + 8);
    std::copy(dst.begin(), dst.end(), ip + 24);
    uint8_t *icmp = ip + 40;
    icmp[0] = 128;
    icmp[4] = 0x12;
    icmp[5] = 0x34;
    icmp[6] = (uint8_t)(seq >> 8);
    icmp[7] = (uint8_t)seq;
    for (size_t i = 0; i < data_len; i++) icmp[8 + i] = (uint8_t)(i ^ 0x5A);
    uint32_t sum = 0;
    for (int i = 0; i < 32; i += 2) sum += (uint32_t)(ip[8 + i] << 8 | ip[9 + i]);
    sum += (uint32_t)icmp_len + 58;
    for (size_t i = 0; i < icmp_len; i += 2) sum += (uint32_t)(icmp[i] << 8 | (i + 1 < icmp_len ? icmp[i + 1] : 0));
    uint16_t c = checksum_fold(sum);
    icmp[2] = (uint8_t)(c >> 8);
    icmp[3] = (uint8_t)c;
    return f;
}

/* ICMPv6 messages of `type` the station sent, with their IPv6 source. */
struct Icmp6Seen {
    uint8_t type;
    std::array<uint8_t, 16> src, dst;
    size_t frame_len;
    uint16_t seq;
};

std::vector<Icmp6Seen> station_icmp6(uint8_t type)
{
    std::vector<Icmp6Seen> out;
    for (const Frame &f : vnwp::sent_frames()) {
        if (ethertype(f) != 0x86DD || f.size() < 14 + 40 + 8 || f[14 + 6] != 58) continue;
        const uint8_t *ip = f.data() + 14;
        if (ip[40] != type) continue;
        Icmp6Seen s;
        s.type = type;
        std::copy(ip + 8, ip + 24, s.src.begin());
        std::copy(ip + 24, ip + 40, s.dst.begin());
        s.frame_len = f.size();
        s.seq = (uint16_t)(ip[46] << 8 | ip[47]);
        out.push_back(s);
    }
    return out;
}

/* ---- the other side ---- */

struct Message {
    double at_ms;
    WifiResponse r;
};

struct Device {
    explicit Device(const vnwp::WorldConfig &world = home_world())
    {
        vnwp::set_world(world);
        fwtest::boot_firmware_with([] {
            xTaskCreateStatic(hub_watcher, "HubWatch", sizeof(g_watcher_stack) / sizeof(g_watcher_stack[0]), nullptr,
                              30, g_watcher_stack, &g_watcher_task);
        });
        os::LinkConfig cfg;
        cfg.git_hash = os::build_git_hash();
        wire.emplace(cfg, [this](const os::LinkEvent &e) { on_event(e); });
        wire->open_channel(os::IntercomChannelIdWifiControl);
        wire->open_channel(os::IntercomChannelIdWifiData);
        vnwp::add_lan_listener([this](const Frame &f, bool from_station) {
            if (from_station) lan_from_station.push_back(f);
        });
    }
    ~Device() { wire.reset(); }

    void on_event(const os::LinkEvent &event)
    {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr) return;
        std::span<const uint8_t> p = f->payload();
        if (f->channel_id() == os::IntercomChannelIdWifiData) {
            data.emplace_back(p.begin(), p.end());
            return;
        }
        if (f->channel_id() != os::IntercomChannelIdWifiControl) return;
        if (p.size() != sizeof(WifiResponse)) {
            bad_sizes.push_back(p.size());
            return;
        }
        Message m {now_ms(), {}};
        memcpy(&m.r, p.data(), p.size());
        (m.r.type == WifiRequestTypeBackendInfo ? infos : responses).push_back(m);
    }

    const os::LinkEngine &link() const { return wire->engine(); }

    /* The link is up, both Wi-Fi channels are announced both ways and the
     * backend's record is out. */
    bool ready(uint64_t ms = 10000)
    {
        auto done = [this] {
            return link().status() == os::IntercomStatusOk &&
                link().peer_channel_ready(os::IntercomChannelIdWifiControl) &&
                link().peer_channel_ready(os::IntercomChannelIdWifiData) && g_hub_ready;
        };
        fwtest::run_ms(ms, done);
        return done();
    }

    void send(const WifiRequest &request)
    {
        ASSERT_EQ(wire->send(os::IntercomChannelIdWifiControl, &request, sizeof(request)), sizeof(request));
    }

    /* Sends `request` and runs until its response arrived, for at most
     * `ms`. */
    std::optional<Message> ask(const WifiRequest &request, uint64_t ms = 20000)
    {
        size_t before = responses.size();
        send(request);
        fwtest::run_ms(ms, [&] { return responses.size() > before; });
        if (responses.size() == before) return std::nullopt;
        return responses[before];
    }

    /* Connects to the home AP and runs until the hub said Connected. */
    void connect_home()
    {
        std::optional<Message> m = ask(connect_request(kHome, kHomePass, WifiSecurityModeWpa2));
        ASSERT_TRUE(m) << log();
        ASSERT_EQ(m->r.status, WifiStatusOk) << log();
        ASSERT_FALSE(g_hub.empty());
        ASSERT_EQ(g_hub.back().state, WifiBackendStateConnected);
    }

    std::optional<os::LinkVchipAdapter> wire;
    std::vector<Message> responses;
    std::vector<Message> infos;
    std::vector<size_t> bad_sizes;
    std::vector<std::vector<uint8_t>> data;
    std::vector<Frame> lan_from_station;

    static WifiRequest request_of(WifiRequestType type)
    {
        WifiRequest r;
        memset(&r, 0, sizeof(r));
        r.type = type;
        return r;
    }

    static WifiRequest connect_request(const std::string &ssid, const std::string &passphrase, WifiSecurityMode mode)
    {
        WifiRequest r = request_of(WifiRequestTypeConnect);
        WifiCredentials &c = r.connect_request.credentials;
        memcpy(c.ssid, ssid.data(), std::min(ssid.size(), sizeof(c.ssid)));
        memcpy(c.passphrase, passphrase.data(), std::min(passphrase.size(), sizeof(c.passphrase)));
        c.security_mode = mode;
        return r;
    }
};

size_t count_commands(uint32_t code)
{
    const std::vector<uint32_t> &c = vnwp::commands();
    return (size_t)std::count(c.begin(), c.end(), code);
}

std::string ssid_of(const WifiScanResult &r) { return std::string(r.ssid, strnlen(r.ssid, sizeof(r.ssid))); }

} // namespace

/* ---- start and Init ---- */

/* The processor boots with the firmware's configuration, the station is
 * set up for its own retries, the record "wifi" lets the NVM service start,
 * and Init answers the station's MAC address. */
TEST(WifiScenario, StartsTheProcessorAndInitAnswersTheMac)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();

    const std::vector<uint8_t> &boot = vnwp::boot_record();
    ASSERT_GE(boot.size(), 60u);
    auto u32 = [&](size_t at) {
        return (uint32_t)(boot[at] | boot[at + 1] << 8 | boot[at + 2] << 16 | (uint32_t)boot[at + 3] << 24);
    };
    EXPECT_EQ(boot[0], 0x31);
    EXPECT_EQ(u32(4), 0u) << "no MAC address of the firmware's";
    EXPECT_EQ(boot[12] | boot[13] << 8, 0) << "client mode";
    EXPECT_EQ(boot[14] | boot[15] << 8, 13) << "Wi-Fi beside BLE";
    const std::pair<size_t, uint32_t> maps[] = {{16, 0x00600037}, {20, 0x80000001}, {24, 0x81001400},
                                                {28, 0xA0402080}, {32, 0xC0000000}, {36, 0x80000000},
                                                {40, 0xE81E1A50}, {44, 0x00186C14}, {48, 0x00000001}};
    for (auto [at, value] : maps) EXPECT_EQ(u32(at), value) << "offset " << at;
    EXPECT_EQ(boot[52], 1);
    EXPECT_EQ(boot[53], 1);
    EXPECT_EQ(boot[54], 1);
    EXPECT_EQ(boot[55], 0);
    EXPECT_EQ(boot[56], 0);

    NWP_ClientConfigRecord client = vnwp::client_config();
    EXPECT_EQ(client.max_retry_attempts, 0xFFFFFFFFu);
    EXPECT_EQ(client.scan_interval_s, 5u);
    EXPECT_EQ(client.beacon_missed_count, 40u);
    EXPECT_EQ(client.first_time_retry_enable, 0u);

    /* The NVM service waited for "wifi" and opened its store. */
    ASSERT_TRUE(fwtest::run_until_log("[Nvm] \033[0mInit OK\r\n", 1000)) << log();

    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeInit));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.type, WifiRequestTypeInit);
    EXPECT_EQ(m->r.status, WifiStatusOk);
    Mac mac = vnwp::station_mac();
    EXPECT_EQ(memcmp(m->r.hw_address, mac.data(), 6), 0);
    for (size_t i = 10; i < sizeof(WifiResponse); i++) ASSERT_EQ(((const uint8_t *)&m->r)[i], 0) << "byte " << i;
    EXPECT_TRUE(logged(line('D', "Init"))) << log();
    EXPECT_FALSE(has_log("[E][Wifi]")) << log();
    EXPECT_TRUE(g_hub.empty()) << "nothing changed";
}

/* A processor that does not boot: the start ends with its status, the
 * record exists all the same (so the NVM service starts), and requests are
 * answered with the SDK's failures. */
TEST(WifiScenario, AFailedStartStillPublishesTheRecordAndAnswers)
{
    vnwp::fail_next(NWP_CMD_BOOT, NWP_STATUS_FAIL);
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    EXPECT_TRUE(logged(line('E', "Failed to initialise Wifi: 1"))) << log();
    ASSERT_TRUE(fwtest::run_until_log("[Nvm] \033[0mInit OK\r\n", 1000)) << log();

    std::optional<Message> init = d.ask(Device::request_of(WifiRequestTypeInit));
    ASSERT_TRUE(init) << log();
    EXPECT_EQ(init->r.status, WifiStatusError);
    EXPECT_TRUE(logged("Failed to get MAC address: ")) << log();

    std::optional<Message> scan = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(scan) << log();
    EXPECT_EQ(scan->r.type, WifiRequestTypeScan);
    EXPECT_EQ(scan->r.status, WifiStatusError);

    std::optional<Message> connect = d.ask(Device::connect_request(kHome, kHomePass, WifiSecurityModeWpa2));
    ASSERT_TRUE(connect) << log();
    EXPECT_EQ(connect->r.status, WifiStatusError);
    EXPECT_TRUE(logged("Failed to bring Wifi interface UP: ")) << log();
    EXPECT_FALSE(fwtest::halted()) << log();
    EXPECT_TRUE(g_hub.empty());
}

/* ---- scanning ---- */

/* Every AP in reach, with its security decoded and its signal byte as the
 * processor gave it; names of 33 and 34 characters arrive terminated. */
TEST(WifiScenario, ScanReportsTheAccessPointsInReach)
{
    vnwp::WorldConfig w = home_world();
    std::string name33(33, 'x'), name34(34, 'y');
    w.access_points.push_back(ap("Mixed", vnwp::kWpaWpa2Mixed, -70, 1));
    w.access_points.push_back(ap("Office", vnwp::kWpa2Enterprise, -60, 3));
    w.access_points.push_back(ap("Strange", vnwp::kSecurityUnknown, -80, 4));
    w.access_points.push_back(ap("Modern", vnwp::kWpa3Transition, -55, 9));
    w.access_points.push_back(ap(name33, vnwp::kWep, -50, 2));
    w.access_points.push_back(ap(name34, vnwp::kWpa3, -51, 2));
    vnwp::AccessPoint gone = ap("Gone", vnwp::kWpa2, -40, 5);
    gone.present = false;
    w.access_points.push_back(gone);
    w.access_points.push_back(ap("Faint", vnwp::kWpa2, -95, 5));
    Device d(w);
    ASSERT_TRUE(d.ready()) << log();

    double asked = now_ms();
    d.send(Device::request_of(WifiRequestTypeScan));
    fwtest::run_ms(1000);
    EXPECT_TRUE(d.responses.empty()) << "a scan is answered when it finished, not when it started";
    fwtest::run_ms(10000, [&] { return !d.responses.empty(); });
    ASSERT_EQ(d.responses.size(), 1u) << log();
    const WifiResponse &r = d.responses[0].r;
    EXPECT_GE(d.responses[0].at_ms - asked, 1000.0);
    EXPECT_EQ(r.type, WifiRequestTypeScan);
    EXPECT_EQ(r.status, WifiStatusOk);

    struct Want {
        std::string ssid;
        WifiSecurityMode security;
        uint8_t rssi;
    };
    const std::vector<Want> want = {
        {kHome, WifiSecurityModeWpa2, 45},
        {"VelmoCafe", WifiSecurityModeOpen, 67},
        {"Mixed", WifiSecurityModeWpaWpa2Mixed, 70},
        {"Office", WifiSecurityModeUnsupported, 60},
        {"Strange", WifiSecurityModeUnsupported, 80},
        {"Modern", WifiSecurityModeWpa3Transition, 55},
        {name33, WifiSecurityModeWep, 50},
        {name34.substr(0, 33), WifiSecurityModeWpa3, 51},
    };
    ASSERT_EQ(r.scan_results.count, want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(want[i].ssid);
        const WifiScanResult &got = r.scan_results.data[i];
        EXPECT_EQ(ssid_of(got), want[i].ssid);
        EXPECT_EQ(got.ssid[sizeof(got.ssid) - 1], '\0');
        EXPECT_EQ(got.security_mode, want[i].security);
        EXPECT_EQ(got.rssi, want[i].rssi);
    }
    for (size_t i = want.size(); i < WIFI_SCAN_RESULTS_MAX; i++) EXPECT_EQ(r.scan_results.data[i].ssid[0], 0) << i;
    EXPECT_TRUE(logged(line('D', "Scan")));
    EXPECT_FALSE(has_log("[E][Wifi]")) << log();

    /* The stored results were flushed: a second scan reports afresh. */
    d.send(Device::request_of(WifiRequestTypeScan));
    fwtest::run_ms(10000, [&] { return d.responses.size() == 2; });
    ASSERT_EQ(d.responses.size(), 2u);
    EXPECT_EQ(d.responses[1].r.scan_results.count, want.size());
}

/* Forty networks in reach: the answer holds the first 28. */
TEST(WifiScenario, ScanOfFortyNetworksAnswersTwentyEight)
{
    vnwp::WorldConfig w = home_world();
    w.access_points.clear();
    for (int i = 0; i < 40; i++) w.access_points.push_back(ap("Net" + std::to_string(i), vnwp::kWpa2, -40 - i, 1));
    Device d(w);
    ASSERT_TRUE(d.ready()) << log();
    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    ASSERT_EQ(m->r.scan_results.count, 28);
    EXPECT_EQ(ssid_of(m->r.scan_results.data[27]), "Net27");
}

/* A scan the processor refuses is answered at once with the decoded status
 * and no results; one whose scan fails later is answered with its status. */
TEST(WifiScenario, AScanErrorIsAnsweredAtOnce)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    vnwp::fail_next(NWP_CMD_SCAN, NWP_STATUS_SCAN_NOT_POSSIBLE);
    double asked = now_ms();
    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_LT(m->at_ms - asked, 100.0);
    EXPECT_EQ(m->r.type, WifiRequestTypeScan);
    EXPECT_EQ(m->r.status, WifiStatusScanNotPossible);
    EXPECT_EQ(m->r.scan_results.count, 0);
    EXPECT_TRUE(logged(line('E', "Failed to initiate scan: 10002"))) << log();

    vnwp::fail_next(NWP_CMD_SCAN, NWP_STATUS_FAIL);
    m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusError);

    /* A start that reports success has started nothing: the answer is a
     * failed scan, at once, and nothing follows it. */
    vnwp::fail_next(NWP_CMD_SCAN, NWP_STATUS_OK);
    m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusError);
    EXPECT_EQ(m->r.scan_results.count, 0);
    EXPECT_TRUE(logged(line('E', "Failed to initiate scan: 0"))) << log();
    size_t answers = d.responses.size();
    fwtest::run_ms(5000);
    EXPECT_EQ(d.responses.size(), answers);

    /* The next scan works again. */
    m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_EQ(m->r.scan_results.count, 2);
    EXPECT_FALSE(has_log("BUG: Unexpected scan response from NWP")) << log();
}

/* A scan whose end the processor never reports is answered Timeout after
 * 10 s with its log line, and the next scan works again. */
TEST(WifiScenario, AScanWhoseEndIsLostIsAnsweredTimeout)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    vnwp::drop_next_event(NWP_EVT_SCAN_DONE);
    double asked = now_ms();
    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeScan), 15000);
    ASSERT_TRUE(m) << log();
    EXPECT_NEAR(m->at_ms - asked, 10000.0, 50.0);
    EXPECT_EQ(m->r.type, WifiRequestTypeScan);
    EXPECT_EQ(m->r.status, WifiStatusTimeout);
    EXPECT_EQ(m->r.scan_results.count, 0);
    EXPECT_TRUE(logged(line('E', "Scan did not finish in 10000 ms"))) << log();

    m = d.ask(Device::request_of(WifiRequestTypeScan));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_EQ(m->r.scan_results.count, 2);
    /* A scan that ends in time stops its guard: nothing more follows. */
    size_t answers = d.responses.size();
    fwtest::run_ms(12000);
    EXPECT_EQ(d.responses.size(), answers);
    EXPECT_EQ(count_log("Scan did not finish"), 1u) << log();
}

/* ---- connecting ---- */

/* The right passphrase: the station joins, the interface comes up with its
 * link-local address once duplicate-address detection passed, the hub
 * publishes Connected once, and BackendInfo goes out at once and every
 * 15 s with the AP, its signal and channel. */
TEST(WifiScenario, ConnectReachesConnectedAndReportsEveryFifteenSeconds)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    double asked = now_ms();
    std::optional<Message> m = d.ask(Device::connect_request(kHome, kHomePass, WifiSecurityModeWpa2));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.type, WifiRequestTypeConnect);
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_EQ(count_commands(NWP_CMD_JOIN), 1u);
    ASSERT_EQ(hub_states(), std::vector<WifiBackendState> {WifiBackendStateConnected});
    EXPECT_GT(g_hub[0].at_ms, asked);
    EXPECT_LE(g_hub[0].at_ms, m->at_ms);

    Mac mac = vnwp::station_mac();
    EXPECT_TRUE(logged(line('D', "Connect")));
    EXPECT_TRUE(logged(line('D', "IPv6 address is valid"))) << log();
    EXPECT_TRUE(logged(line('I', "IPv6 link-local addr: " + link_local_text(mac)))) << log();
    EXPECT_FALSE(has_log("IPv6 configuration failed")) << log();
    /* Duplicate-address detection probed the address before using it. */
    std::vector<Icmp6Seen> ns = station_icmp6(135);
    ASSERT_FALSE(ns.empty());

    /* BackendInfo: one as polling starts, then every 15000 ms. */
    fwtest::run_ms(46000);
    ASSERT_GE(d.infos.size(), 4u) << log();
    for (size_t i = 1; i < d.infos.size(); i++)
        EXPECT_NEAR(d.infos[i].at_ms - d.infos[i - 1].at_ms, 15000.0, 20.0) << i;
    for (const Message &info : d.infos) {
        EXPECT_EQ(info.r.status, WifiStatusOk);
        EXPECT_EQ(info.r.backend_info.state, WifiBackendStateConnected);
        EXPECT_EQ(memcmp(info.r.backend_info.bssid, kHomeBssid.data(), 6), 0);
        EXPECT_EQ(info.r.backend_info.rssi, -45);
        EXPECT_EQ(info.r.backend_info.channel, 6);
    }
    EXPECT_EQ(g_hub.size(), 1u) << "no publication without a change";

    /* Disconnect: the station leaves, the hub says so, polling ends with
     * one last BackendInfo. */
    size_t infos = d.infos.size();
    m = d.ask(Device::request_of(WifiRequestTypeDisconnect));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_EQ(count_commands(NWP_CMD_LEAVE), 1u);
    EXPECT_EQ(hub_states(), (std::vector<WifiBackendState> {WifiBackendStateConnected, WifiBackendStateDisconnected}));
    fwtest::run_ms(31000);
    ASSERT_EQ(d.infos.size(), infos + 1) << "the stop of polling reports once, then nothing";
    EXPECT_EQ(d.infos.back().r.backend_info.state, WifiBackendStateDisconnected);
    EXPECT_EQ(d.infos.back().r.backend_info.rssi, 0);
    EXPECT_EQ(d.infos.back().r.backend_info.channel, 0);
    EXPECT_FALSE(has_log("Deassociation by user request")) << log();
}

/* Calls that fail while connected: BackendInfo carries the decoded status
 * and only what was read before the failure; a failing Disconnect keeps
 * the state. */
TEST(WifiScenario, FailingCallsWhileConnected)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    fwtest::run_ms(100);
    ASSERT_FALSE(d.infos.empty());
    double last = d.infos.back().at_ms;

    vnwp::fail_next(NWP_CMD_INTERFACE_INFO, NWP_STATUS_FAIL);
    fwtest::run_ms(15100, [&] { return d.infos.back().at_ms > last; });
    const WifiResponse &info = d.infos.back().r;
    EXPECT_EQ(info.status, WifiStatusError);
    EXPECT_EQ(info.backend_info.state, WifiBackendStateConnected);
    EXPECT_EQ(info.backend_info.channel, 0);
    EXPECT_EQ(info.backend_info.rssi, 0);
    EXPECT_TRUE(logged(line('E', "Failed to get wireless info: 1"))) << log();

    last = d.infos.back().at_ms;
    vnwp::fail_next(NWP_CMD_SIGNAL, NWP_STATUS_FAIL);
    fwtest::run_ms(15100, [&] { return d.infos.back().at_ms > last; });
    const WifiResponse &second = d.infos.back().r;
    EXPECT_EQ(second.status, WifiStatusError);
    EXPECT_EQ(second.backend_info.channel, 6) << "read before the failure";
    EXPECT_EQ(memcmp(second.backend_info.bssid, kHomeBssid.data(), 6), 0);
    EXPECT_EQ(second.backend_info.rssi, 0);
    EXPECT_TRUE(logged(line('E', "Failed to get RSSI: 1"))) << log();

    vnwp::fail_next(NWP_CMD_LEAVE, NWP_STATUS_FAIL);
    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeDisconnect));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusError);
    EXPECT_TRUE(logged(line('E', "Failed to bring Wifi interface DOWN: 1"))) << log();
    EXPECT_EQ(hub_states(), std::vector<WifiBackendState> {WifiBackendStateConnected});
}

/* An open network: no credential, credential id 0, the station joins. */
TEST(WifiScenario, ConnectToAnOpenNetwork)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::optional<Message> m = d.ask(Device::connect_request("VelmoCafe", "ignored", WifiSecurityModeOpen));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_EQ(vnwp::station().ssid, "VelmoCafe");
    EXPECT_EQ(hub_states(), std::vector<WifiBackendState> {WifiBackendStateConnected});
}

/* A wrong passphrase: three tries 250 ms apart, then the decoded status of
 * the last one, the state unchanged. */
TEST(WifiScenario, AWrongPassphraseFailsAfterThreeTries)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    double asked = now_ms();
    std::optional<Message> m = d.ask(Device::connect_request(kHome, "not-the-passphrase", WifiSecurityModeWpa2));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.type, WifiRequestTypeConnect);
    EXPECT_EQ(m->r.status, WifiStatusAuthenticationFailed);
    EXPECT_EQ(count_commands(NWP_CMD_JOIN), 3u);
    /* Each try takes the join time, each failure 250 ms after it. */
    uint32_t join_ms = vnwp::world().timing.join_ms;
    EXPECT_GE(m->at_ms - asked, 3.0 * (join_ms + 250));
    EXPECT_LT(m->at_ms - asked, 3.0 * (join_ms + 250) + 100);
    EXPECT_TRUE(logged(line('E', "Failed to bring Wifi interface UP: 10008"))) << log();
    EXPECT_EQ(count_log("Failed to bring Wifi interface UP"), 1u) << log();
    EXPECT_TRUE(g_hub.empty());
    EXPECT_EQ(vnwp::station().joins, 0u);

    /* An SSID nobody has: the last try's status is AP not found. */
    m = d.ask(Device::connect_request("Nowhere", "whatever-it-is", WifiSecurityModeWpa2));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusAccessPointNotFound);
    EXPECT_TRUE(logged(line('E', "Failed to bring Wifi interface UP: 10003"))) << log();
    EXPECT_TRUE(logged(line('D', "AP not found, current state: 0"))) << log();

    /* The security the AP does not offer. */
    m = d.ask(Device::connect_request(kHome, kHomePass, WifiSecurityModeWpa3));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusAuthenticationFailed);
    EXPECT_TRUE(logged(line('E', "Failed to bring Wifi interface UP: 10028"))) << log();
    EXPECT_TRUE(g_hub.empty());
}

/* The service thread is busy in a Connect for over a second: events
 * beyond the 16 its queue holds wait 200 ms each on the SDK's event thread
 * and are then lost with a log line; the service goes on. */
TEST(WifiScenario, EventsBeyondTheQueueAreLostWithALogLine)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.send(Device::connect_request(kHome, "not-the-passphrase", WifiSecurityModeWpa2));
    fwtest::run_ms(100);
    ASSERT_TRUE(d.responses.empty());
    for (int i = 0; i < 20; i++) vnwp::raise_module_state(0x10, (uint8_t)i);
    fwtest::run_ms(5000, [&] { return !d.responses.empty(); });
    ASSERT_EQ(d.responses.size(), 1u) << log();
    EXPECT_TRUE(logged(line('E', "BUG: wifi_stats_callback failed to deliver event"))) << log();
    /* Twenty raised here and one for each failed try, all while the
     * service is blocked: 16 fit. */
    fwtest::run_ms(100);
    EXPECT_EQ(count_log("BUG: wifi_stats_callback failed to deliver event"), 20u + 3u - 16u) << log();
    std::optional<Message> m = d.ask(Device::request_of(WifiRequestTypeInit));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
}

/* While a Connect is being handled, one more request waits in the queue;
 * a third is dropped with a log line, and the waiting one is answered
 * after the Connect. */
TEST(WifiScenario, OneRequestWaitsWhileAnotherIsHandled)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.send(Device::connect_request(kHome, "not-the-passphrase", WifiSecurityModeWpa2));
    fwtest::run_ms(100);
    d.send(Device::request_of(WifiRequestTypeInit));
    fwtest::run_ms(20);
    d.send(Device::request_of(WifiRequestTypeScan));
    EXPECT_TRUE(logged(line('W', "Dropped request: another one is waiting"))) << log();
    fwtest::run_ms(5000, [&] { return d.responses.size() == 2; });
    ASSERT_EQ(d.responses.size(), 2u) << log();
    EXPECT_EQ(d.responses[0].r.type, WifiRequestTypeConnect);
    EXPECT_EQ(d.responses[1].r.type, WifiRequestTypeInit);
    EXPECT_EQ(d.responses[1].r.status, WifiStatusOk);
    fwtest::run_ms(3000);
    EXPECT_EQ(d.responses.size(), 2u) << "the dropped Scan is not answered";
    EXPECT_EQ(count_commands(NWP_CMD_SCAN), 0u);
}

/* ---- losing and regaining the link ---- */

/* The AP vanishes: after the missed beacons the backend reconnects (the
 * interface down, the processor retrying); the AP's return brings it back
 * up, with its address checked again. */
TEST(WifiScenario, AVanishingAccessPointGivesReconnectingAndItsReturnConnected)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    double lost = now_ms();
    vnwp::ap_vanish(kHome);
    fwtest::run_ms(10000, [] { return g_hub.size() == 2; });
    ASSERT_EQ(hub_states(), (std::vector<WifiBackendState> {WifiBackendStateConnected, WifiBackendStateReconnecting}));
    EXPECT_GE(g_hub[1].at_ms - lost, 40 * 100.0 - 1);
    EXPECT_TRUE(logged(line('D', "No response from AP, current state: 2"))) << log();

    /* The processor's failing retries say nothing while reconnecting. */
    fwtest::run_ms(12000);
    EXPECT_GE(vnwp::station().retries, 2u);
    EXPECT_EQ(g_hub.size(), 2u);
    EXPECT_FALSE(has_log("AP not found while connected/disconnected")) << log();
    EXPECT_FALSE(has_log("BUG: Unhandled module state")) << log();

    size_t addresses = count_log("IPv6 link-local addr: ");
    vnwp::ap_appear(kHome);
    fwtest::run_ms(10000, [] { return g_hub.size() == 3; });
    ASSERT_EQ(hub_states(),
              (std::vector<WifiBackendState> {WifiBackendStateConnected, WifiBackendStateReconnecting,
                                              WifiBackendStateConnected}));
    EXPECT_EQ(count_log("IPv6 link-local addr: "), addresses + 1);
    fwtest::run_ms(100);
    ASSERT_FALSE(d.infos.empty());
    EXPECT_EQ(d.infos.back().r.backend_info.state, WifiBackendStateConnected);
    EXPECT_EQ(d.infos.back().r.backend_info.channel, 6);
}

/* A deauthentication: "Forcefully disconnected from AP", Reconnecting, and
 * the processor's own retry joins again. */
TEST(WifiScenario, ADeauthenticationReconnects)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    vnwp::ap_deauthenticate(kHome);
    fwtest::run_ms(1000, [] { return g_hub.size() == 2; });
    ASSERT_EQ(g_hub.size(), 2u) << log();
    EXPECT_EQ(g_hub[1].state, WifiBackendStateReconnecting);
    EXPECT_TRUE(logged(line('W', "Forcefully disconnected from AP"))) << log();
    size_t infos = d.infos.size();
    fwtest::run_ms(100);
    EXPECT_EQ(d.infos.size(), infos + 1) << "polling stops with one report";
    EXPECT_EQ(d.infos.back().r.backend_info.state, WifiBackendStateReconnecting);

    fwtest::run_ms(10000, [] { return g_hub.size() == 3; });
    ASSERT_EQ(g_hub.size(), 3u) << log();
    EXPECT_EQ(g_hub[2].state, WifiBackendStateConnected);
}

/* The AP changes its passphrase: it deauthenticates the station, whose
 * retry fails the key exchange; the backend takes the interface down for
 * good. */
TEST(WifiScenario, APassphraseChangeDisconnects)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    vnwp::ap_set_passphrase(kHome, "a-new-passphrase");
    fwtest::run_ms(15000, [] { return g_hub.size() == 3; });
    ASSERT_EQ(hub_states(),
              (std::vector<WifiBackendState> {WifiBackendStateConnected, WifiBackendStateReconnecting,
                                              WifiBackendStateDisconnected}))
        << log();
    EXPECT_TRUE(logged(line('W', "AP credentials were changed, disconnecting"))) << log();
    size_t forced = log().find(line('W', "Forcefully disconnected from AP"));
    size_t changed = log().find(line('W', "AP credentials were changed, disconnecting"));
    ASSERT_NE(forced, std::string::npos) << log();
    ASSERT_NE(changed, std::string::npos) << log();
    EXPECT_LT(forced, changed);
    EXPECT_EQ(count_commands(NWP_CMD_LEAVE), 1u) << "the retries are stopped";
    uint32_t retries = vnwp::station().retries;
    fwtest::run_ms(20000);
    EXPECT_EQ(vnwp::station().retries, retries);
    EXPECT_EQ(g_hub.size(), 3u);
}

/* Module states from the table that the radio world does not produce on
 * its own, raised as the processor would. */
TEST(WifiScenario, ModuleStatesOutsideTheUsualPaths)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    /* While disconnected. */
    vnwp::raise_module_state(0x80, 0x00);
    vnwp::raise_module_state(0x00, 0x01);
    vnwp::raise_module_state(0x00, 0x03);
    vnwp::raise_module_state(0x90, 0x06);
    vnwp::raise_module_state(0x90, 0x0F);
    vnwp::raise_module_state(0x00, 0x00);
    fwtest::run_ms(200);
    EXPECT_TRUE(logged(line('W', "Association while disconnected"))) << log();
    EXPECT_TRUE(logged(line('W', "No response from AP while connected/disconnected"))) << log();
    EXPECT_TRUE(logged(line('W', "AP not found while connected/disconnected"))) << log();
    EXPECT_FALSE(has_log("Deassociation by user request while disconnected")) << "only unless Disconnected";
    EXPECT_FALSE(has_log("Unknown error while connected/reconnecting"));
    EXPECT_TRUE(g_hub.empty());

    /* While connected: an unknown reason begins reconnecting and is
     * reported; 0x83-style reasons count as their low seven bits. */
    d.connect_home();
    vnwp::raise_module_state(0x90, 0x0F);
    fwtest::run_ms(200);
    EXPECT_TRUE(logged(line('W', "Unknown error while connected/reconnecting"))) << log();
    vnwp::raise_module_state(0x90, 0x85);
    fwtest::run_ms(200);
    EXPECT_TRUE(logged(line('E', "BUG: Unhandled module state 0x90 | 0x5, please report"))) << log();
    ASSERT_FALSE(g_hub.empty());
    EXPECT_EQ(g_hub.back().state, WifiBackendStateReconnecting);
    vnwp::raise_module_state(0x90, 0x83);
    fwtest::run_ms(200);
    EXPECT_EQ(g_hub.back().state, WifiBackendStateDisconnected);
    EXPECT_TRUE(logged(line('D', "AP not found, current state: 0"))) << log();
    EXPECT_FALSE(fwtest::halted()) << log();
}

/* ---- the data path ---- */

/* From the air: an ARP request of 42 bytes reaches the other side as 60,
 * padded with zeros; a 1514-byte IPv4 frame as 1019 + 495; IPv6 goes to
 * lwIP, which answers an echo request to its link-local address, and never
 * to the other side. From the other side: a frame reaches the LAN as
 * sent. */
TEST(WifiScenario, FramesTakeTheirPathsBothWays)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    fwtest::run_ms(500);
    d.data.clear();

    /* Something large first, so that stale bytes would show. */
    Mac mac = vnwp::station_mac();
    Frame big = ipv4_frame(mac, 1514);
    std::fill(big.begin() + 60, big.end(), 0xEE);
    vnwp::lan_send(big);
    vnwp::lan_send(arp_request());
    fwtest::run_ms(500, [&] { return d.data.size() >= 3; });
    ASSERT_EQ(d.data.size(), 3u) << log();
    EXPECT_EQ(d.data[0].size(), 1019u);
    EXPECT_EQ(d.data[1].size(), 495u);
    std::vector<uint8_t> joined = d.data[0];
    joined.insert(joined.end(), d.data[1].begin(), d.data[1].end());
    EXPECT_EQ(joined, big);
    Frame arp = arp_request();
    ASSERT_EQ(d.data[2].size(), 60u);
    EXPECT_TRUE(std::equal(arp.begin(), arp.end(), d.data[2].begin()));
    for (size_t i = 42; i < 60; i++) EXPECT_EQ(d.data[2][i], 0) << "padding byte " << i;
    /* Received frames reach the firmware's hook on the SDK's command engine. */
    SliSi91xHostStatistics stats = {};
    sli_si91x_host_get_statistics(&stats);
    EXPECT_EQ(stats.last_frame_thread, sli_si91x_thread_id(SliSi91xThreadCommandEngine));
    EXPECT_EQ(stats.last_frame_length, 42u);

    /* IPv6 to lwIP: an echo request to the link-local address is answered
     * on the LAN; neither reaches the other side. */
    size_t replies = station_icmp6(129).size();
    vnwp::lan_send(echo_request(link_local_of(mac), mac, 56, 7));
    fwtest::run_ms(500, [&] { return station_icmp6(129).size() > replies; });
    std::vector<Icmp6Seen> echo = station_icmp6(129);
    ASSERT_EQ(echo.size(), replies + 1) << log();
    EXPECT_EQ(echo.back().seq, 7);
    EXPECT_EQ(echo.back().src, link_local_of(mac));
    EXPECT_EQ(echo.back().dst, link_local_of(kHostMac));
    for (const auto &p : d.data) EXPECT_NE(ethertype(p), 0x86DD) << "IPv6 reached the other side";

    /* The router's advertisement reached lwIP too: it probes the address
     * it formed from the advertised prefix. */
    bool global_probe = false;
    for (const Frame &f : vnwp::sent_frames()) {
        if (ethertype(f) != 0x86DD || f.size() < 14 + 40 + 24 || f[14 + 40] != 135) continue;
        const uint8_t *target = f.data() + 14 + 40 + 8;
        global_probe = global_probe || (target[0] == 0x20 && target[1] == 0x01 && target[2] == 0x0D);
    }
    EXPECT_TRUE(global_probe);

    /* From the other side to the LAN, byte for byte. */
    Frame out = ipv4_frame(kHostMac, 1019);
    std::copy(mac.begin(), mac.end(), out.begin() + 6);
    size_t before = d.lan_from_station.size();
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiData, out.data(), out.size()), out.size());
    fwtest::run_ms(500, [&] { return d.lan_from_station.size() > before; });
    bool found = false;
    for (size_t i = before; i < d.lan_from_station.size(); i++) found = found || d.lan_from_station[i] == out;
    EXPECT_TRUE(found);
    EXPECT_FALSE(has_log("Dropped packet")) << log();
}

/* An echo request too large for one frame arrives in fragments; lwIP's
 * answer leaves in fragments too, each built of several buffers, and each
 * must reach the LAN whole. */
TEST(WifiScenario, ChainedPacketsFromLwipGoOutWhole)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    fwtest::run_ms(500);
    Mac mac = vnwp::station_mac();

    /* A small echo first, so that the host's address is resolved and the
     * answer below is not held (and copied into one buffer) while it is. */
    vnwp::lan_send(echo_request(link_local_of(mac), mac, 8, 8));
    fwtest::run_ms(500);
    ASSERT_EQ(station_icmp6(129).size(), 1u) << log();

    /* A 2000-byte echo request in two fragments. */
    Frame whole = echo_request(link_local_of(mac), mac, 2000 - 8, 9);
    const uint8_t *ip = whole.data() + 14;
    std::vector<uint8_t> payload(whole.begin() + 14 + 40, whole.end());
    const size_t first = 1448;
    for (int part = 0; part < 2; part++) {
        size_t offset = part == 0 ? 0 : first;
        size_t length = part == 0 ? first : payload.size() - first;
        Frame f = ethernet(mac, kHostMac, 0x86DD, 14 + 40 + 8 + length, 0);
        std::copy(ip, ip + 40, f.begin() + 14);
        uint16_t plen = (uint16_t)(8 + length);
        f[14 + 4] = (uint8_t)(plen >> 8);
        f[14 + 5] = (uint8_t)plen;
        f[14 + 6] = 44; /* fragment header */
        uint8_t *frag = f.data() + 14 + 40;
        frag[0] = 58;
        uint16_t off = (uint16_t)((offset / 8) << 3 | (part == 0 ? 1 : 0));
        frag[2] = (uint8_t)(off >> 8);
        frag[3] = (uint8_t)off;
        frag[7] = 0x42;
        std::copy(payload.begin() + offset, payload.begin() + offset + length, f.begin() + 14 + 48);
        vnwp::lan_send(f);
    }

    size_t sent_before = vnwp::sent_frames().size();
    fwtest::run_ms(1000);
    std::vector<Frame> fragments;
    for (size_t i = sent_before; i < vnwp::sent_frames().size(); i++) {
        const Frame &f = vnwp::sent_frames()[i];
        if (ethertype(f) == 0x86DD && f.size() >= 14 + 48 && f[14 + 6] == 44) fragments.push_back(f);
    }
    ASSERT_GE(fragments.size(), 2u) << log();
    size_t carried = 0;
    for (const Frame &f : fragments) {
        size_t plen = (size_t)(f[14 + 4] << 8 | f[14 + 5]);
        EXPECT_EQ(f.size(), 14 + 40 + plen) << "a fragment cut short";
        carried += plen - 8;
    }
    EXPECT_EQ(carried, payload.size());
}

/* An AP that reflects the station's multicast back to it: while the
 * address is tentative the station's own probe comes back and is dropped,
 * so duplicate-address detection still passes; once the address is
 * preferred the same kind of frame is let through. */
TEST(WifiScenario, OwnMulticastReflectedDuringAddressCheckIsDropped)
{
    vnwp::WorldConfig w = home_world();
    w.hosts.at(0).reflect_multicast = true;
    Device d(w);
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    EXPECT_TRUE(logged(line('W', "Dropping packet"))) << log();
    EXPECT_TRUE(logged(line('D', "IPv6 address is valid"))) << log();
    EXPECT_FALSE(has_log("Duplicate IPv6 address detected")) << log();

    /* Preferred now: a reflected frame of ours passes the filter (lwIP
     * answers it, as an echo request to the link-local address). */
    fwtest::run_ms(1000);
    size_t dropped = count_log("Dropping packet");
    Mac mac = vnwp::station_mac();
    Frame echo = echo_request(link_local_of(mac), kBroadcast, 8, 3);
    std::copy(mac.begin(), mac.end(), echo.begin() + 6);
    size_t replies = station_icmp6(129).size();
    vnwp::lan_send(echo);
    fwtest::run_ms(500);
    EXPECT_EQ(count_log("Dropping packet"), dropped);
    EXPECT_EQ(station_icmp6(129).size(), replies + 1);
}

/* A LAN where someone claims every address: the check ends at once with
 * the warning, without waiting the full 5000 ms, and the station stays
 * connected. */
TEST(WifiScenario, ADuplicateAddressEndsTheWaitWithAWarning)
{
    vnwp::WorldConfig w = home_world();
    w.hosts.at(0).claim_every_address = true;
    Device d(w);
    ASSERT_TRUE(d.ready()) << log();
    double asked = now_ms();
    std::optional<Message> m = d.ask(Device::connect_request(kHome, kHomePass, WifiSecurityModeWpa2));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_LT(m->at_ms - asked, vnwp::world().timing.join_ms + 5000.0 - 1000);
    EXPECT_TRUE(logged(line('W', "Duplicate IPv6 address detected (possible false positive)"))) << log();
    EXPECT_TRUE(logged("IPv6 link-local addr: ")) << log();
    EXPECT_FALSE(has_log("IPv6 configuration failed")) << log();
    EXPECT_EQ(hub_states(), std::vector<WifiBackendState> {WifiBackendStateConnected});
}

/* The other side stops reading for 500 ms (less than the link's own
 * limit): a two-chunk frame whose second chunk misses the 200 ms deadline
 * and a frame that gets no transmit slot at all are both counted and
 * logged; afterwards frames flow again. */
TEST(WifiScenario, FramesTheOtherSideCannotTakeAreCounted)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    d.connect_home();
    fwtest::run_ms(500);
    d.data.clear();
    Mac mac = vnwp::station_mac();

    d.wire->set_rx_paused(true);
    vnwp::lan_send(ipv4_frame(mac, 1514));
    fwtest::run_ms(50);
    vnwp::lan_send(arp_request());
    fwtest::run_ms(450);
    d.wire->set_rx_paused(false);
    fwtest::run_ms(500);

    EXPECT_TRUE(logged(line('W', "RX: Dropped packet (1 total)"))) << log();
    EXPECT_TRUE(logged(line('W', "RX: Only 1019 of 1514 bytes of the frame went out"))) << log();
    EXPECT_TRUE(logged(line('W', "RX: Dropped packet (2 total)"))) << log();
    ASSERT_EQ(d.data.size(), 1u) << "the first chunk got out before the stall";
    EXPECT_EQ(d.data[0].size(), 1019u);
    EXPECT_EQ(d.link().status(), os::IntercomStatusOk);

    vnwp::lan_send(arp_request());
    fwtest::run_ms(500, [&] { return d.data.size() == 2; });
    ASSERT_EQ(d.data.size(), 2u) << log();
    EXPECT_EQ(d.data[1].size(), 60u);
    EXPECT_FALSE(has_log("(3 total)"));
}

/* Frames from the other side that the processor refuses are counted and
 * logged with its reason. */
TEST(WifiScenario, FramesTheProcessorRefusesAreCounted)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    Mac mac = vnwp::station_mac();
    Frame out = ipv4_frame(kHostMac, 100);
    std::copy(mac.begin(), mac.end(), out.begin() + 6);
    /* Not associated. */
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiData, out.data(), out.size()), out.size());
    fwtest::run_ms(200);
    EXPECT_TRUE(logged(line('W', "TX: Dropped packet (1 total), reason: 0x3"))) << log();
    d.connect_home();
    size_t before = d.lan_from_station.size();
    vnwp::refuse_frames(1);
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiData, out.data(), out.size()), out.size());
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiData, out.data(), out.size()), out.size());
    fwtest::run_ms(200);
    EXPECT_TRUE(logged("TX: Dropped packet (2 total), reason: 0x")) << log();
    EXPECT_FALSE(has_log("(3 total)"));
    size_t arrived = 0;
    for (size_t i = before; i < d.lan_from_station.size(); i++) arrived += d.lan_from_station[i] == out;
    EXPECT_EQ(arrived, 1u);
}

/* ---- what the other side sends that is not a request ---- */

/* Payloads of the wrong size and types that are not requests are logged
 * and dropped or answered with Error; a Connect whose passphrase has no
 * terminator in its field, or with an unknown security mode, is answered
 * with Error before it reaches the processor; an SSID without a terminator
 * is cut to 32 characters. A table of pseudo-random payloads follows; the
 * firmware stays up and answers a proper request after them. */
TEST(WifiScenario, WhatIsNotARequestIsDroppedOrRefused)
{
    vnwp::WorldConfig w = home_world();
    std::string long_name(32, 'L');
    w.access_points.push_back(ap(long_name, vnwp::kWpa2, -50, 1, "long-name-pass"));
    Device d(w);
    ASSERT_TRUE(d.ready()) << log();

    std::vector<uint8_t> short_payload(50, WifiRequestTypeInit);
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiControl, short_payload.data(), 50), 50u);
    fwtest::run_ms(200);
    EXPECT_TRUE(logged(line('W', "Dropped WifiControl payload of 50 bytes"))) << log();
    EXPECT_TRUE(d.responses.empty());

    std::optional<Message> m = d.ask(Device::request_of((WifiRequestType)9), 500);
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.type, 9);
    EXPECT_EQ(m->r.status, WifiStatusError);
    EXPECT_TRUE(logged(line('W', "Unsupported request type: 9")));
    size_t infos = d.infos.size();
    d.send(Device::request_of(WifiRequestTypeBackendInfo));
    fwtest::run_ms(200);
    EXPECT_EQ(d.infos.size(), infos) << "no answer that would read as a state report";

    WifiRequest unterminated = Device::connect_request(kHome, std::string(64, 'p'), WifiSecurityModeWpa2);
    m = d.ask(unterminated, 500);
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusError);
    WifiRequest bad_mode = Device::connect_request(kHome, kHomePass, (WifiSecurityMode)8);
    m = d.ask(bad_mode, 500);
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusError);
    EXPECT_EQ(count_commands(NWP_CMD_JOIN), 0u);

    WifiRequest long_ssid = Device::connect_request(long_name + "XY", "long-name-pass", WifiSecurityModeWpa2);
    m = d.ask(long_ssid);
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk) << log();
    EXPECT_EQ(vnwp::station().ssid, long_name);

    /* Pseudo-random payloads: sizes other than 100, or 100 bytes with a
     * type that is no request. */
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    size_t answered = d.responses.size(), expected = 0;
    for (int i = 0; i < 64; i++) {
        size_t size = next() % 300 + 1;
        std::vector<uint8_t> p(size);
        for (uint8_t &b : p) b = (uint8_t)next();
        if (size == sizeof(WifiRequest) || i % 4 == 0) {
            p.resize(sizeof(WifiRequest));
            p[0] = (uint8_t)(4 + next() % 252);
            expected += p[0] != WifiRequestTypeBackendInfo;
        }
        ASSERT_EQ(d.wire->send(os::IntercomChannelIdWifiControl, p.data(), p.size()), p.size());
        fwtest::run_ms(20);
    }
    fwtest::run_ms(500);
    EXPECT_EQ(d.responses.size() - answered, expected);
    for (size_t i = answered; i < d.responses.size(); i++) EXPECT_EQ(d.responses[i].r.status, WifiStatusError);
    EXPECT_TRUE(d.bad_sizes.empty());
    m = d.ask(Device::request_of(WifiRequestTypeInit));
    ASSERT_TRUE(m) << log();
    EXPECT_EQ(m->r.status, WifiStatusOk);
    EXPECT_FALSE(fwtest::halted()) << log();
}
