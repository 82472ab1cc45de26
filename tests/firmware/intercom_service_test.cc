/* The link service against a scripted other side on the virtual USART0:
 * wake-up, presence and handshake, frames in both directions, channel
 * announcements, heartbeats, chunking, and the failures that end the link
 * (no presence, a build mismatch, a corrupt frame, a peer that stops
 * reading), plus frames outside the protocol, which are dropped. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "core/state.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "intercom.h"
#include "intercom_sync.h"
#include "si91x_device.h"
#include "task.h"
#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_uart.h"
#include "vetu.h"

using fwtest::log;
using fwtest::now_ms;
using vchip::PinDomain;

namespace {

constexpr uint32_t kUsart0 = USART0_BASE;
constexpr unsigned kWakePin = 1; /* Ulp pin of the wake-up line */

/* ---- wire helpers, written independently of the firmware's ---- */

uint16_t crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint16_t t = (uint16_t)(p[i] ^ (crc >> 8));
        crc = (uint16_t)((crc << 8) ^ t ^ (t << 1) ^ (t << 2));
    }
    return crc;
}

/* A 1024-byte frame; `size` overrides the payload's length in the header
 * (the checksum then covers that many bytes, where it can). */
std::vector<uint8_t> make_frame(uint8_t channel, const std::vector<uint8_t> &payload, int size = -1,
                                bool corrupt = false)
{
    std::vector<uint8_t> f(1024, 0);
    uint16_t n = size < 0 ? (uint16_t)payload.size() : (uint16_t)size;
    f[0] = channel;
    f[1] = (uint8_t)(n & 0xFF);
    f[2] = (uint8_t)(n >> 8);
    if (!payload.empty()) memcpy(&f[3], payload.data(), payload.size());
    uint16_t check = crc16(f.data(), 3 + (n <= 1019 ? n : 1019));
    if (corrupt) check ^= 0x0100;
    f[1022] = (uint8_t)(check & 0xFF);
    f[1023] = (uint8_t)(check >> 8);
    return f;
}

std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct WireFrame {
    double at_ms; /* when its last byte ended */
    uint8_t channel;
    uint16_t size;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;
    bool valid;
};

/* The build's git hash, read on the firmware before the link starts. */
std::string g_hash;

/* ---- the scripted other side ---- */

struct Peer : vchip::UartEndpoint {
    /* Handshake: one answer per received byte, from `answer` (empty: the
     * firmware's hash), each preceded by `junk`, after `answer_delay_ms`. */
    std::string answer;
    int wrong_index = -1; /* this answer character differs from the hash */
    std::string junk;
    double answer_delay_ms = 0;

    /* Channels announced once the first frame has arrived. */
    std::vector<uint8_t> announce;

    std::vector<uint8_t> handshake_rx;
    std::vector<double> handshake_rx_ms;
    bool framing = false;
    std::vector<uint8_t> partial;
    std::vector<WireFrame> frames;

    void send(const std::vector<uint8_t> &bytes) { vchip::uart_peer_send(kUsart0, bytes.data(), bytes.size()); }

    void answer_char(char c)
    {
        std::string out = junk + c;
        if (answer_delay_ms <= 0) {
            send(bytes_of(out));
            return;
        }
        vchip::schedule_in(vchip::ns_to_cycles((uint64_t)(answer_delay_ms * 1e6)),
                           [this, out] { send(bytes_of(out)); });
    }

    void uart_tx_byte(uint8_t b) override
    {
        if (!framing) {
            if (answer.empty()) {
                answer = g_hash;
                if (wrong_index >= 0) answer[wrong_index] = 'x';
            }
            handshake_rx.push_back(b);
            handshake_rx_ms.push_back(now_ms());
            size_t i = handshake_rx.size() - 1;
            if (i < answer.size()) answer_char(answer[i]);
            if (handshake_rx.size() >= answer.size()) framing = true;
            return;
        }
        partial.push_back(b);
        if (partial.size() < 1024) return;
        WireFrame f;
        f.at_ms = now_ms();
        f.raw = partial;
        f.channel = partial[0];
        f.size = (uint16_t)(partial[1] | partial[2] << 8);
        uint16_t check = (uint16_t)(partial[1022] | partial[1023] << 8);
        f.valid = f.size <= 1019 && crc16(partial.data(), 3 + f.size) == check;
        if (f.size <= 1019) f.payload.assign(partial.begin() + 3, partial.begin() + 3 + f.size);
        partial.clear();
        frames.push_back(f);
        if (frames.size() == 1)
            for (uint8_t id : announce) send(make_frame(12, {0, id}));
    }

    std::vector<const WireFrame *> on_channel(uint8_t channel) const
    {
        std::vector<const WireFrame *> out;
        for (const WireFrame &f : frames)
            if (f.channel == channel) out.push_back(&f);
        return out;
    }

    size_t heartbeats() const
    {
        size_t n = 0;
        for (const WireFrame &f : frames) n += f.channel == 12 && f.payload == std::vector<uint8_t> {1, 0};
        return n;
    }
};

Peer g_peer;

/* ---- the firmware side ---- */

struct StatusSeen {
    double at_ms;
    IntercomStatus status;
};
std::vector<StatusSeen> g_status;

struct Received {
    std::string data;
    size_t size;
    std::string thread;
};
std::vector<Received> g_rx;

std::vector<std::pair<double, bool>> g_wake; /* level changes of the wake-up line */

Intercom *g_intercom;
uint64_t g_tick_edge_ns; /* virtual time just after a tick */
std::function<void(Intercom *)> g_client;
bool g_client_done;

void record_status(const void *item, void *context)
{
    (void)context;
    g_status.push_back({now_ms(), *(const IntercomStatus *)item});
}

void record_rx(const void *data, size_t size, void *context)
{
    (void)context;
    g_rx.push_back({std::string((const char *)data, size), size, pcTaskGetName(NULL)});
}

int32_t client_entry(void *)
{
    g_intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_state_subscribe(intercom_get_state(g_intercom), record_status, nullptr);
    if (g_client) g_client(g_intercom);
    g_client_done = true;
    return 0;
}

void start_threads()
{
    vetu_delay_tick(1);
    g_tick_edge_ns = vchip::time_ns();
    g_hash = intercom_get_version_string();
    VetuThread *service = vetu_thread_alloc_service("IntercomSrv", 2048, intercom_srv, nullptr);
    vetu_thread_set_appid(service, "intercom");
    vetu_thread_start(service);
    VetuThread *client = vetu_thread_alloc_ex("TestClient", 4096, client_entry, nullptr);
    vetu_thread_start(client);
}

enum class Presence { Present, Absent, Later };

/* Boots the core and the board the way the entry point does, then starts
 * the link service and a client thread that runs `client` with the link
 * object once it is published. The other side is `g_peer`. */
void boot_link(Presence presence, std::function<void(Intercom *)> client = {})
{
    g_client = std::move(client);
    fwtest::boot_board(start_threads);
    vchip::uart_attach(kUsart0, &g_peer);
    /* The other side pulls the wake-up line up at its end. */
    vchip::gpio_drive(PinDomain::Ulp, kWakePin, true);
    vchip::gpio_on_level(PinDomain::Ulp, kWakePin, [](bool level) { g_wake.push_back({now_ms(), level}); });
    /* Its RTS is our CTS: low shows it is there. */
    if (presence == Presence::Present) vchip::uart_set_cts(kUsart0, false);
    if (presence == Presence::Absent) vchip::uart_set_cts(kUsart0, true);
}

bool run_until(std::function<bool()> cond, uint64_t ms)
{
    fwtest::run_ms(ms, cond);
    return cond();
}

bool status_seen(IntercomStatus s)
{
    for (const StatusSeen &x : g_status)
        if (x.status == s) return true;
    return false;
}

double status_time(IntercomStatus s)
{
    for (const StatusSeen &x : g_status)
        if (x.status == s) return x.at_ms;
    return -1;
}

std::vector<IntercomStatus> statuses()
{
    std::vector<IntercomStatus> out;
    for (const StatusSeen &x : g_status) out.push_back(x.status);
    return out;
}

bool has_log(const std::string &text) { return log().find(text) != std::string::npos; }

/* Boots with the other side present and runs until the link is up and its
 * first frame has arrived. */
void bring_up(std::function<void(Intercom *)> client = {})
{
    boot_link(Presence::Present, std::move(client));
    ASSERT_TRUE(run_until([] { return status_seen(IntercomStatusOk) && !g_peer.frames.empty(); }, 3000)) << log();
}

/* The time the wake-up pulse ended, which is when the bring-up's budget
 * starts. */
double pulse_end_ms()
{
    for (const auto &w : g_wake)
        if (w.second) return w.first;
    return -1;
}

const std::string kUnrecoverable = "Unrecoverable error encountered. Suspending service...";

} // namespace

/* ---- bring-up ---- */

TEST(IntercomService, BringUpWakesFindsAndShakesHands)
{
    /* Answers 2 ms late, to show that each character waits for the one
     * before it to come back. */
    g_peer.answer_delay_ms = 2;
    bring_up();

    /* A pulse of 10 ms, then the line is released to the other side. */
    ASSERT_GE(g_wake.size(), 2u);
    EXPECT_FALSE(g_wake[0].second);
    EXPECT_TRUE(g_wake[1].second);
    double width = g_wake[1].first - g_wake[0].first;
    EXPECT_GE(width, 10.0);
    EXPECT_LE(width, 11.5);
    EXPECT_FALSE(vchip::gpio_output_enabled(PinDomain::Ulp, kWakePin));
    EXPECT_TRUE(has_log("[D][Intercom] \033[0mWaking up other side")) << log();

    /* The whole hash, each character only after the answer to the one
     * before it. */
    ASSERT_EQ(g_hash.size(), 8u);
    EXPECT_EQ(std::string(g_peer.handshake_rx.begin(), g_peer.handshake_rx.end()), g_hash);
    for (size_t i = 1; i < g_peer.handshake_rx_ms.size(); i++)
        EXPECT_GE(g_peer.handshake_rx_ms[i] - g_peer.handshake_rx_ms[i - 1], 2.0) << "character " << i;
    /* Presence takes ten samples about 1 ms apart. */
    double presence = g_peer.handshake_rx_ms[0] - pulse_end_ms();
    EXPECT_GE(presence, 8.0);
    EXPECT_LE(presence, 11.0);

    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
    EXPECT_FALSE(has_log("[E]")) << log();

    /* The serial port: 11,250,000 baud with automatic flow control. */
    vchip::UartState st = vchip::uart_state(kUsart0);
    EXPECT_EQ(st.baud, 11250000u);
    EXPECT_EQ(st.mcr, 0x22u);
}

TEST(IntercomService, HeartbeatsAtOnceAndEveryFiveSeconds)
{
    bring_up();
    double up = status_time(IntercomStatusOk);
    ASSERT_TRUE(run_until([] { return g_peer.frames.size() >= 5; }, 21000));
    fwtest::run_ms(1000);
    ASSERT_EQ(g_peer.frames.size(), 5u);
    const std::vector<uint8_t> heartbeat = {0x0C, 0x02, 0x00, 0x01, 0x00};
    for (size_t i = 0; i < g_peer.frames.size(); i++) {
        const WireFrame &f = g_peer.frames[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(f.valid);
        EXPECT_EQ(std::vector<uint8_t>(f.raw.begin(), f.raw.begin() + 5), heartbeat);
        EXPECT_EQ(f.raw[1022], 0xF4);
        EXPECT_EQ(f.raw[1023], 0x2F);
        /* The first within a few ms of the link coming up. */
        double want = (i == 0 ? up : g_peer.frames[0].at_ms + 5000.0 * i);
        EXPECT_NEAR(f.at_ms, want, i == 0 ? 3.0 : 2.0);
    }
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
}

TEST(IntercomService, ExtraBytesBeforeEachCharacterAreDiscarded)
{
    g_peer.junk = "zq!";
    bring_up();
    EXPECT_EQ(std::string(g_peer.handshake_rx.begin(), g_peer.handshake_rx.end()), g_hash);
    /* Frame boundaries are intact: the first frame is a good heartbeat. */
    ASSERT_TRUE(g_peer.frames[0].valid);
    EXPECT_EQ(g_peer.heartbeats(), 1u);
    EXPECT_FALSE(has_log("Handshake failure")) << log();
}

TEST(IntercomService, NoPresenceEndsTheLinkAfterTheBudget)
{
    boot_link(Presence::Absent, [](Intercom *intercom) {
        /* Opened while the link is down: the announcement waits for the
         * transmit slot, which never comes. */
        IntercomChannel *channel = intercom_channel_open(intercom, IntercomChannelIdCli, record_rx, nullptr);
        vetu_check(channel);
    });
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomSync] \033[0mNo presence signal from the other side", 3000))
        << log();
    double failed = now_ms() - pulse_end_ms();
    EXPECT_GE(failed, 1999.0);
    EXPECT_LE(failed, 2010.0);

    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_LT(log().find("No presence signal"), log().find("[E][Intercom] \033[0mFailed to sync with the other side"));
    EXPECT_LT(log().find("Failed to sync with the other side"), log().find(kUnrecoverable));
    EXPECT_FALSE(has_log("Handshake failure"));

    /* The early announcement gives up after 3000 ms. */
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomMeta] \033[0mTX on meta channel timed out", 2000)) << log();
    ASSERT_TRUE(run_until([] { return g_client_done; }, 100));
    EXPECT_TRUE(has_log("[D][IntercomMeta] \033[0mTHIS side ready: Cli"));
    ASSERT_EQ(
        statuses(),
        (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusErrorSync, IntercomStatusErrorTimeout}));
    EXPECT_NEAR(g_status[2].at_ms - g_status[0].at_ms, 3000.0, 15.0);

    /* Not a byte left on the line, and the wake-up pulse came once. */
    EXPECT_EQ(vchip::uart_state(kUsart0).tx_bytes, 0u);
    EXPECT_EQ(g_wake.size(), 2u);
    EXPECT_FALSE(fwtest::halted());
}

TEST(IntercomService, BouncingCtsIsNoPresence)
{
    /* CTS flips every millisecond, half-way between two ticks, so that the
     * samples (one a tick) alternate low and high and never build up
     * confidence. */
    boot_link(Presence::Absent);
    ASSERT_TRUE(run_until([] { return g_tick_edge_ns != 0; }, 1000));
    static bool level = true;
    static std::function<void()> flip;
    flip = [] {
        level = !level;
        vchip::uart_set_cts(kUsart0, level);
        vchip::schedule_in(vchip::ms_to_cycles(1), flip);
    };
    uint64_t since_edge = (vchip::time_ns() - g_tick_edge_ns) % 1000000u;
    uint64_t to_mid = (500000u + 1000000u - since_edge) % 1000000u;
    vchip::schedule_in(vchip::ns_to_cycles(to_mid), flip);

    ASSERT_TRUE(fwtest::run_until_log("No presence signal from the other side", 3000)) << log();
    EXPECT_NEAR(now_ms() - pulse_end_ms(), 2000.0, 10.0);
    EXPECT_TRUE(run_until([] { return status_seen(IntercomStatusErrorSync); }, 100));
    EXPECT_EQ(vchip::uart_state(kUsart0).tx_bytes, 0u);
}

TEST(IntercomService, PresenceLateLeavesLittleForTheHandshake)
{
    /* Present 1500 ms into the budget, answering each character 100 ms
     * late: five characters fit into the 500 ms left. */
    boot_link(Presence::Absent);
    g_peer.answer_delay_ms = 100;
    ASSERT_TRUE(run_until([] { return pulse_end_ms() > 0; }, 1000));
    double start = pulse_end_ms();
    vchip::schedule_at(vchip::ns_to_cycles((uint64_t)((start + 1500.0) * 1e6)),
                       [] { vchip::uart_set_cts(kUsart0, false); });
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomSync] \033[0mHandshake failure, possible version mismatch", 3000))
        << log();
    EXPECT_NEAR(now_ms() - start, 2000.0, 10.0);
    EXPECT_EQ(std::string(g_peer.handshake_rx.begin(), g_peer.handshake_rx.end()), g_hash.substr(0, 5));
    EXPECT_NEAR(g_peer.handshake_rx_ms[0] - start, 1510.0, 3.0);
    EXPECT_TRUE(run_until([] { return status_seen(IntercomStatusErrorSync); }, 100));
}

TEST(IntercomService, HashMismatchInTheThirdCharacter)
{
    g_peer.wrong_index = 2;
    boot_link(Presence::Present);
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomSync] \033[0mHandshake failure, possible version mismatch", 3000))
        << log();
    EXPECT_NEAR(now_ms() - pulse_end_ms(), 2000.0, 10.0);
    /* Two characters matched; the third was sent and never came back. */
    EXPECT_EQ(std::string(g_peer.handshake_rx.begin(), g_peer.handshake_rx.end()), g_hash.substr(0, 3));
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_TRUE(has_log("Failed to sync with the other side"));
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusErrorSync}));
    EXPECT_EQ(vchip::uart_state(kUsart0).tx_bytes, 3u);
}

/* ---- channels ---- */

TEST(IntercomService, ChannelReadyInBothDirections)
{
    static size_t sent;
    g_peer.announce = {IntercomChannelIdWifiControl};
    bring_up([](Intercom *intercom) {
        IntercomChannel *wifi = intercom_channel_open(intercom, IntercomChannelIdWifiControl, record_rx, nullptr);
        sent = intercom_tx(wifi, "ping", 4, 1000);
    });
    ASSERT_TRUE(run_until([] { return g_client_done; }, 1000)) << log();
    fwtest::run_ms(50);
    EXPECT_EQ(sent, 4u);
    EXPECT_TRUE(has_log("[D][IntercomMeta] \033[0mTHIS side ready: Wifi"));
    EXPECT_TRUE(has_log("[D][IntercomMeta] \033[0mOTHER side ready: Wifi"));

    auto meta = g_peer.on_channel(12);
    bool announced = false;
    for (const WireFrame *f : meta) {
        if (f->payload != std::vector<uint8_t> {0, 1}) continue;
        announced = true;
        EXPECT_EQ(f->raw[1022], 0xF3);
        EXPECT_EQ(f->raw[1023], 0x28);
    }
    EXPECT_TRUE(announced);
    auto wifi = g_peer.on_channel(IntercomChannelIdWifiControl);
    ASSERT_EQ(wifi.size(), 1u);
    EXPECT_TRUE(wifi[0]->valid);
    EXPECT_EQ(wifi[0]->payload, bytes_of("ping"));
}

TEST(IntercomService, ChannelOpenedBeforeTheLinkGoesFirst)
{
    bring_up([](Intercom *intercom) { intercom_channel_open(intercom, IntercomChannelIdSlInfo, nullptr, nullptr); });
    ASSERT_TRUE(run_until([] { return g_peer.frames.size() >= 2; }, 1000));
    EXPECT_EQ(g_peer.frames[0].channel, 12);
    EXPECT_EQ(g_peer.frames[0].payload, (std::vector<uint8_t> {0, IntercomChannelIdSlInfo}));
    EXPECT_EQ(g_peer.frames[1].payload, (std::vector<uint8_t> {1, 0}));
    EXPECT_FALSE(has_log("timed out"));
}

TEST(IntercomService, ReceivedFramesReachTheirChannel)
{
    bring_up([](Intercom *intercom) { intercom_channel_open(intercom, IntercomChannelIdCli, record_rx, nullptr); });
    ASSERT_TRUE(run_until([] { return !g_peer.on_channel(12).empty() && g_client_done; }, 1000));
    /* A heartbeat changes nothing; Debug is never opened: dropped. */
    g_peer.send(make_frame(12, {1, 0}));
    g_peer.send(make_frame(IntercomChannelIdDebug, bytes_of("nobody")));
    g_peer.send(make_frame(IntercomChannelIdCli, bytes_of("hello")));
    g_peer.send(make_frame(IntercomChannelIdCli, {}));
    std::vector<uint8_t> full(1019);
    for (size_t i = 0; i < full.size(); i++) full[i] = (uint8_t)('A' + i % 26);
    g_peer.send(make_frame(IntercomChannelIdCli, full));
    ASSERT_TRUE(run_until([] { return g_rx.size() >= 3; }, 1000)) << log();
    fwtest::run_ms(50);

    ASSERT_EQ(g_rx.size(), 3u);
    EXPECT_EQ(g_rx[0].data, "hello");
    EXPECT_EQ(g_rx[0].size, 5u);
    EXPECT_EQ(g_rx[1].size, 0u);
    EXPECT_EQ(g_rx[2].data, std::string(full.begin(), full.end()));
    for (const Received &r : g_rx) EXPECT_EQ(r.thread, "IntercomRxSrv");
    EXPECT_TRUE(has_log("[W][IntercomChannel] \033[0mReceive callback is NOT set, but other side is sending data"));
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
}

/* ---- frames outside the protocol: dropped, the link stays up ---- */

struct Violation {
    const char *name;
    uint8_t channel;
    std::vector<uint8_t> payload;
    const char *logged;
};

void PrintTo(const Violation &v, std::ostream *os) { *os << v.name; }

class IntercomProtocolViolation : public ::testing::TestWithParam<Violation> { };

TEST_P(IntercomProtocolViolation, IsLoggedAndDropped)
{
    bring_up([](Intercom *intercom) { intercom_channel_open(intercom, IntercomChannelIdCli, record_rx, nullptr); });
    ASSERT_TRUE(run_until([] { return g_client_done; }, 1000));
    g_peer.send(make_frame(GetParam().channel, GetParam().payload));
    g_peer.send(make_frame(IntercomChannelIdCli, bytes_of("after")));
    ASSERT_TRUE(run_until([] { return !g_rx.empty(); }, 1000)) << log();

    EXPECT_FALSE(fwtest::halted()) << log();
    EXPECT_TRUE(has_log(GetParam().logged)) << log();
    EXPECT_FALSE(has_log("OTHER side ready")) << log();
    ASSERT_EQ(g_rx.size(), 1u);
    EXPECT_EQ(g_rx[0].data, "after");
    /* Still up: the next heartbeat leaves on time. */
    ASSERT_TRUE(run_until([] { return g_peer.heartbeats() >= 2; }, 6000));
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
}

INSTANTIATE_TEST_SUITE_P(
    Meta, IntercomProtocolViolation,
    ::testing::Values(
        Violation {"TypeMax", 12, {2, 0}, "[E][IntercomMeta] \033[0mInvalid IntercomMetaFrameType 2, frame dropped"},
        Violation {"Type255", 12, {255, 4}, "Invalid IntercomMetaFrameType 255, frame dropped"},
        Violation {"ReadyForMetaChannel", 12, {0, 12}, "ChannelReady for invalid channel 12, frame dropped"},
        Violation {"ReadyFor200", 12, {0, 200}, "ChannelReady for invalid channel 200, frame dropped"},
        Violation {"SizeThree", 12, {0, 4, 0}, "Invalid meta frame size 3, frame dropped"},
        Violation {"SizeZero", 12, {}, "Invalid meta frame size 0, frame dropped"},
        Violation {"Channel13", 13, {0, 4}, "[E][Intercom] \033[0mFrame for invalid channel 13 dropped"},
        Violation {"Channel255", 255, {1, 2, 3}, "Frame for invalid channel 255 dropped"}),
    [](const ::testing::TestParamInfo<Violation> &info) { return std::string(info.param.name); });

/* ---- transmit ---- */

TEST(IntercomService, LongPayloadLeavesInChunks)
{
    static std::vector<uint8_t> payload(2500);
    static size_t sent;
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (uint8_t)(i * 13 + (i >> 8));
    g_peer.announce = {IntercomChannelIdWifiData};
    bring_up([](Intercom *intercom) {
        IntercomChannel *data = intercom_channel_open(intercom, IntercomChannelIdWifiData, nullptr, nullptr);
        sent = intercom_tx(data, payload.data(), payload.size(), VetuWaitForever);
    });
    ASSERT_TRUE(run_until([] { return g_peer.on_channel(IntercomChannelIdWifiData).size() >= 3; }, 2000)) << log();
    fwtest::run_ms(20);
    EXPECT_EQ(sent, 2500u);
    auto chunks = g_peer.on_channel(IntercomChannelIdWifiData);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0]->size, 1019u);
    EXPECT_EQ(chunks[1]->size, 1019u);
    EXPECT_EQ(chunks[2]->size, 462u);
    std::vector<uint8_t> joined;
    for (const WireFrame *c : chunks) {
        EXPECT_TRUE(c->valid);
        joined.insert(joined.end(), c->payload.begin(), c->payload.end());
    }
    EXPECT_EQ(joined, payload);
}

TEST(IntercomService, UnannouncedChannelTimesOut)
{
    static size_t zero_result, short_result;
    static uint32_t zero_elapsed, short_elapsed;
    bring_up([](Intercom *intercom) {
        IntercomChannel *cli = intercom_channel_open(intercom, IntercomChannelIdCli, nullptr, nullptr);
        uint32_t t0 = vetu_get_tick();
        zero_result = intercom_tx(cli, "x", 1, 0);
        zero_elapsed = vetu_get_tick() - t0;
        t0 = vetu_get_tick();
        short_result = intercom_tx(cli, "x", 1, 150);
        short_elapsed = vetu_get_tick() - t0;
    });
    ASSERT_TRUE(run_until([] { return g_client_done; }, 1000)) << log();
    EXPECT_EQ(zero_result, 0u);
    EXPECT_EQ(zero_elapsed, 0u);
    EXPECT_EQ(short_result, 0u);
    EXPECT_GE(short_elapsed, 150u);
    EXPECT_LE(short_elapsed, 151u);
    EXPECT_TRUE(g_peer.on_channel(IntercomChannelIdCli).empty());
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
}

TEST(IntercomService, DeadlinePassingBetweenFramesReturnsWhatWasSent)
{
    static std::vector<uint8_t> payload(2500, 0x42);
    static size_t sent;
    static uint32_t elapsed;
    g_peer.announce = {IntercomChannelIdWifiData};
    bring_up([](Intercom *intercom) {
        IntercomChannel *data = intercom_channel_open(intercom, IntercomChannelIdWifiData, nullptr, nullptr);
        intercom_tx(data, "w", 1, VetuWaitForever); /* waits for the announcement */
        vetu_delay_tick(10);
        /* The other side holds its receiver: the first frame stalls in the
         * FIFO and keeps the slot. */
        vchip::uart_set_cts(kUsart0, true);
        uint32_t t0 = vetu_get_tick();
        sent = intercom_tx(data, payload.data(), payload.size(), 500);
        elapsed = vetu_get_tick() - t0;
    });
    ASSERT_TRUE(run_until([] { return g_client_done; }, 2000)) << log();
    EXPECT_EQ(sent, 1019u);
    EXPECT_GE(elapsed, 500u);
    EXPECT_LE(elapsed, 501u);
}

/* ---- failures after the link is up ---- */

TEST(IntercomService, PeerThatStopsReadingTimesOut)
{
    bring_up();
    /* Holds this side's CTS high from now on: the next heartbeat stalls. */
    vchip::uart_set_cts(kUsart0, true);
    double first = g_peer.frames[0].at_ms;
    ASSERT_TRUE(fwtest::run_until_log("[E][Intercom] \033[0mOther side is not responding", 7000)) << log();
    ASSERT_TRUE(run_until([] { return status_seen(IntercomStatusErrorTimeout); }, 10));
    /* The heartbeat 5000 ms after the first, plus the 1000 ms watchdog. */
    EXPECT_NEAR(status_time(IntercomStatusErrorTimeout) - first, 6000.0, 5.0);
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_EQ(g_peer.frames.size(), 1u);
    EXPECT_EQ(statuses(),
              (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk, IntercomStatusErrorTimeout}));

    /* The peer reads again, but nothing more is sent: the service thread is
     * gone and the slot is never freed; the heartbeat gives up after its
     * 3000 ms. */
    vchip::uart_set_cts(kUsart0, false);
    ASSERT_TRUE(fwtest::run_until_log("TX on meta channel timed out", 9000)) << log();
    EXPECT_NEAR(now_ms() - first, 13000.0, 20.0);
    fwtest::run_ms(500);
    /* The stalled heartbeat went on once the peer read again; nothing
     * after it. */
    EXPECT_EQ(g_peer.frames.size(), 2u);
    EXPECT_FALSE(fwtest::halted());
}

TEST(IntercomService, CorruptFrameEndsTheLink)
{
    bring_up([](Intercom *intercom) { intercom_channel_open(intercom, IntercomChannelIdCli, record_rx, nullptr); });
    ASSERT_TRUE(run_until([] { return g_client_done; }, 1000));
    g_peer.send(make_frame(IntercomChannelIdCli, bytes_of("good")));
    ASSERT_TRUE(run_until([] { return g_rx.size() == 1; }, 100));
    size_t frames_before = g_peer.frames.size();
    uint32_t tx_before = vchip::uart_state(kUsart0).tx_bytes;

    g_peer.send(make_frame(IntercomChannelIdCli, bytes_of("oops"), -1, true));
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 1000)) << log();
    EXPECT_TRUE(has_log("[E][Intercom] \033[0mCorrupt frame received"));
    /* The dump takes its time on the log port. */
    ASSERT_TRUE(fwtest::run_until_log("\r\ncheck: 0x", 1000)) << log();
    EXPECT_TRUE(has_log("chan : 4\r\nsize : 4\r\ndata : \r\n6F 6F 70 73 00 00 ")) << log();
    EXPECT_LT(log().find("Corrupt frame received"), log().find(kUnrecoverable));
    EXPECT_EQ(statuses(),
              (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk, IntercomStatusErrorFraming}));

    /* Nothing more is received or sent, not even the heartbeat. */
    g_peer.send(make_frame(IntercomChannelIdCli, bytes_of("late")));
    fwtest::run_ms(12000);
    EXPECT_EQ(g_rx.size(), 1u);
    EXPECT_EQ(g_peer.frames.size(), frames_before);
    EXPECT_EQ(vchip::uart_state(kUsart0).tx_bytes, tx_before);
    EXPECT_FALSE(fwtest::halted());
}

/* ---- contracts ---- */

struct Misuse {
    const char *name;
    void (*call)(Intercom *);
};

void PrintTo(const Misuse &m, std::ostream *os) { *os << m.name; }

class IntercomMisuse : public ::testing::TestWithParam<Misuse> { };

TEST_P(IntercomMisuse, IsACheckFailure)
{
    static void (*call)(Intercom *);
    call = GetParam().call;
    boot_link(Presence::Present, [](Intercom *intercom) { call(intercom); });
    fwtest::run_ms(3000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "vetu_check failed");
}

INSTANTIATE_TEST_SUITE_P(
    Contracts, IntercomMisuse,
    ::testing::Values(Misuse {"OpenMetaChannel",
                              [](Intercom *i) { intercom_channel_open(i, IntercomChannelIdMax, nullptr, nullptr); }},
                      Misuse {
                          "OpenNullInstance",
                          [](Intercom *) { intercom_channel_open(nullptr, IntercomChannelIdCli, nullptr, nullptr); }},
                      Misuse {"TxNullChannel", [](Intercom *) { intercom_tx(nullptr, "x", 1, 0); }},
                      Misuse {"TxNullData",
                              [](Intercom *i) {
                                  IntercomChannel *c = intercom_channel_open(i, IntercomChannelIdCli, nullptr, nullptr);
                                  intercom_tx(c, nullptr, 1, 0);
                              }},
                      Misuse {"TxZeroSize",
                              [](Intercom *i) {
                                  IntercomChannel *c = intercom_channel_open(i, IntercomChannelIdCli, nullptr, nullptr);
                                  intercom_tx(c, "x", 0, 0);
                              }},
                      Misuse {"StateOfNull", [](Intercom *) { intercom_get_state(nullptr); }}),
    [](const ::testing::TestParamInfo<Misuse> &info) { return std::string(info.param.name); });
