/* The link service against the other side's own link engine on the virtual
 * USART0 and wake-up line: bring-up, heartbeats, payloads both ways through
 * the channel API, and the failures each end sees (no other side, a build
 * mismatch, a corrupt frame, an other side that stops reading). */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "build/build_info.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "core/state.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "intercom.h"
#include "intercom_sync.h"
#include "link_vchip.h"
#include "si91x_device.h"
#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_uart.h"
#include "vetu.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;

namespace {

const std::string kUnrecoverable = "Unrecoverable error encountered. Suspending service...";

/* ---- the other side ---- */

struct Observer {
    std::vector<double> heartbeat_ms;
    std::vector<double> wake_low_ms;
    std::vector<uint8_t> ready_from_firmware;
    std::string junk; /* sent before each character the firmware expects */
    os::LinkVchipAdapter *wire = nullptr;
    size_t hash_size = 0;

    void on_event(const os::LinkEvent &event)
    {
        if (auto *e = std::get_if<os::LinkMetaReceived>(&event)) {
            const os::IntercomMetaFrame &m = e->meta;
            if (m.type == os::IntercomMetaFrameTypeHeartbeat) heartbeat_ms.push_back(now_ms());
            if (m.type == os::IntercomMetaFrameTypeChannelReady)
                ready_from_firmware.push_back(m.channel_ready.channel_id);
        } else if (auto *e = std::get_if<os::LinkWakePulse>(&event)) {
            wake_low_ms.push_back((double)e->low_ns / 1e6);
            if (!junk.empty()) wire->send_raw((const uint8_t *)junk.data(), junk.size());
        } else if (auto *e = std::get_if<os::LinkHandshakeChar>(&event)) {
            /* Never after the last one: that byte would start the first frame. */
            if (!junk.empty() && e->index + 1 < hash_size) wire->send_raw((const uint8_t *)junk.data(), junk.size());
        }
    }
};

struct OtherSide {
    Observer observer;
    os::LinkConfig cfg;
    std::optional<os::LinkVchipAdapter> wire;
    const os::LinkEngine *engine = nullptr;
    std::vector<std::vector<uint8_t>> wifi_rx; /* payloads received on channel Wifi */

    void attach(const std::string &hash)
    {
        cfg.git_hash = hash;
        observer.hash_size = hash.size();
        wire.emplace(cfg, [this](const os::LinkEvent &e) {
            observer.on_event(e);
            if (auto *f = std::get_if<os::LinkFrameReceived>(&e))
                if (f->channel_id() == os::IntercomChannelIdWifiControl)
                    wifi_rx.emplace_back(f->payload().begin(), f->payload().end());
        });
        observer.wire = &*wire;
        engine = &wire->engine();
        wire->open_channel(os::IntercomChannelIdWifiControl);
    }
    ~OtherSide() { wire.reset(); }
};

OtherSide *g_other;

/* ---- the firmware side: the link service alone, and a client ---- */

struct StatusSeen {
    double at_ms;
    IntercomStatus status;
};
std::vector<StatusSeen> g_status;
std::vector<std::string> g_rx;
std::function<void(Intercom *)> g_client;
bool g_client_done;

void record_status(const void *item, void *) { g_status.push_back({now_ms(), *(const IntercomStatus *)item}); }

void record_rx(const void *data, size_t size, void *) { g_rx.emplace_back((const char *)data, size); }

int32_t client_entry(void *)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_state_subscribe(intercom_get_state(intercom), record_status, nullptr);
    if (g_client) g_client(intercom);
    g_client_done = true;
    return 0;
}

void start_threads()
{
    VetuThread *service = vetu_thread_alloc_service("IntercomSrv", 2048, intercom_srv, nullptr);
    vetu_thread_set_appid(service, "intercom");
    vetu_thread_start(service);
    VetuThread *client = vetu_thread_alloc_ex("TestClient", 4096, client_entry, nullptr);
    vetu_thread_start(client);
}

/* Boots the core and the board as the entry point does and starts the link
 * service and the client; `hash` configures the other side, none leaves
 * the wire empty. */
void boot(std::optional<std::string> hash, std::function<void(Intercom *)> client = {})
{
    g_client = std::move(client);
    fwtest::boot_board(start_threads);
    /* Lives until the process ends, never destroyed: the chip it is
     * attached to goes away with the process. */
    alignas(OtherSide) static unsigned char storage[sizeof(OtherSide)];
    g_other = new (storage) OtherSide;
    if (hash) g_other->attach(*hash);
}

bool status_seen(IntercomStatus s)
{
    for (const StatusSeen &x : g_status)
        if (x.status == s) return true;
    return false;
}

std::vector<IntercomStatus> statuses()
{
    std::vector<IntercomStatus> out;
    for (const StatusSeen &x : g_status) out.push_back(x.status);
    return out;
}

bool has_log(const std::string &text) { return log().find(text) != std::string::npos; }

bool both_up(uint64_t ms = 3000)
{
    fwtest::run_ms(ms,
                   [] { return status_seen(IntercomStatusOk) && g_other->engine->status() == os::IntercomStatusOk; });
    return status_seen(IntercomStatusOk) && g_other->engine->status() == os::IntercomStatusOk;
}

} // namespace

TEST(IntercomScenario, BringUpHeartbeatsAndPayloadsBothWays)
{
    static std::vector<uint8_t> payload(2500);
    static size_t sent;
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (uint8_t)(i * 31 + 7);
    boot(std::string(os::build_git_hash()), [](Intercom *intercom) {
        IntercomChannel *wifi = intercom_channel_open(intercom, IntercomChannelIdWifiControl, record_rx, nullptr);
        /* Waits for the other side's ChannelReady. */
        sent = intercom_tx(wifi, payload.data(), payload.size(), VetuWaitForever);
    });
    ASSERT_TRUE(both_up()) << log();
    double up_ms = g_status.back().at_ms;

    /* One wake-up pulse of 10 ms; the whole hash, nothing discarded. */
    ASSERT_EQ(g_other->observer.wake_low_ms.size(), 1u);
    EXPECT_GE(g_other->observer.wake_low_ms[0], 10.0);
    EXPECT_LE(g_other->observer.wake_low_ms[0], 11.5);
    EXPECT_EQ(g_other->engine->counters().handshake_discarded, 0u);

    /* This side's payload arrives in three frames, in order. */
    fwtest::run_ms(1000, [] { return g_client_done && g_other->wifi_rx.size() >= 3; });
    EXPECT_EQ(sent, 2500u);
    ASSERT_EQ(g_other->wifi_rx.size(), 3u);
    EXPECT_EQ(g_other->wifi_rx[0].size(), 1019u);
    EXPECT_EQ(g_other->wifi_rx[1].size(), 1019u);
    EXPECT_EQ(g_other->wifi_rx[2].size(), 462u);
    std::vector<uint8_t> joined;
    for (const auto &p : g_other->wifi_rx) joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_EQ(joined, payload);

    /* And the other side's reaches the channel's callback here. */
    ASSERT_TRUE(g_other->engine->peer_channel_ready(os::IntercomChannelIdWifiControl));
    EXPECT_EQ(g_other->wire->send(os::IntercomChannelIdWifiControl, "pong", 4), 4u);
    fwtest::run_ms(100, [] { return !g_rx.empty(); });
    ASSERT_EQ(g_rx.size(), 1u);
    EXPECT_EQ(g_rx[0], "pong");
    EXPECT_TRUE(has_log("OTHER side ready: Wifi"));
    EXPECT_TRUE(has_log("THIS side ready: Wifi"));

    /* Heartbeats at once and every 5 s; the other side's change nothing. */
    fwtest::run_ms(15500);
    const std::vector<double> &hb = g_other->observer.heartbeat_ms;
    ASSERT_EQ(hb.size(), 4u);
    EXPECT_NEAR(hb[0], up_ms, 3.0);
    for (size_t i = 1; i < hb.size(); i++) EXPECT_NEAR(hb[i] - hb[0], 5000.0 * i, 3.0);
    EXPECT_GE(g_other->engine->counters().heartbeats_tx, 4u);
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
    EXPECT_EQ(g_other->engine->status(), os::IntercomStatusOk);
    EXPECT_FALSE(has_log("[E]")) << log();
}

TEST(IntercomScenario, NoOtherSideOnTheWire)
{
    boot(std::nullopt);
    /* The pulse's end, when the line is driven high, starts the budget. */
    static double pulse_end = -1;
    vchip::gpio_on_level(vchip::PinDomain::Ulp, 1, [](bool level) {
        if (level && pulse_end < 0) pulse_end = now_ms();
    });
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomSync] \033[0mNo presence signal from the other side", 3000))
        << log();
    ASSERT_GT(pulse_end, 0);
    /* The line itself takes about 3 ms on the log port before it is seen
     * here. */
    EXPECT_GE(now_ms() - pulse_end, 2000.0);
    EXPECT_LE(now_ms() - pulse_end, 2015.0);
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_TRUE(has_log("Failed to sync with the other side"));
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusErrorSync}));
    EXPECT_EQ(vchip::uart_state(USART0_BASE).tx_bytes, 0u);
}

TEST(IntercomScenario, HashMismatchInTheThirdCharacter)
{
    std::string hash = os::build_git_hash();
    ASSERT_EQ(hash.size(), 8u);
    hash[2] = 'x';
    boot(hash);
    ASSERT_TRUE(fwtest::run_until_log("[E][IntercomSync] \033[0mHandshake failure, possible version mismatch", 3000))
        << log();
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_TRUE(has_log("Failed to sync with the other side"));
    EXPECT_EQ(g_other->engine->handshake_progress(), 2u);
    EXPECT_EQ(vchip::uart_state(USART0_BASE).tx_bytes, 3u);
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusErrorSync}));
}

TEST(IntercomScenario, ExtraBytesBeforeEachExpectedCharacter)
{
    boot(std::string(os::build_git_hash()));
    g_other->observer.junk = "#?";
    ASSERT_TRUE(both_up()) << log();
    fwtest::run_ms(5500);
    /* Two extra bytes went before each of the 8 characters, and what
     * followed the handshake is whole frames. */
    uint64_t sent = g_other->wire->bytes_sent();
    EXPECT_GE(sent, 8u + 16u + 1024u);
    EXPECT_EQ((sent - 8u - 16u) % 1024u, 0u) << sent;
    /* Framing is intact: both heartbeats arrived whole. */
    EXPECT_EQ(g_other->observer.heartbeat_ms.size(), 2u);
    EXPECT_EQ(g_other->engine->status(), os::IntercomStatusOk);
    EXPECT_EQ(statuses(), (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk}));
}

TEST(IntercomScenario, CorruptFrameEndsTheLink)
{
    boot(std::string(os::build_git_hash()),
         [](Intercom *intercom) { intercom_channel_open(intercom, IntercomChannelIdCli, record_rx, nullptr); });
    ASSERT_TRUE(both_up()) << log();
    fwtest::run_ms(50);
    os::IntercomFrame bad {};
    os::intercom_build_frame(&bad, os::IntercomChannelIdCli, "bad!", 4);
    bad.check ^= 0x0001;
    g_other->wire->send_frame(bad);
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 500)) << log();
    EXPECT_TRUE(has_log("[E][Intercom] \033[0mCorrupt frame received"));
    ASSERT_TRUE(fwtest::run_until_log("\r\ncheck: 0x", 500)) << log();
    EXPECT_TRUE(has_log("chan : 4\r\nsize : 4\r\ndata : \r\n62 61 64 21 ")) << log();
    EXPECT_TRUE(g_rx.empty());
    EXPECT_EQ(statuses(),
              (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk, IntercomStatusErrorFraming}));
    /* Nothing more leaves this side: the heartbeat due at 5 s never
     * arrives. */
    size_t heartbeats = g_other->observer.heartbeat_ms.size();
    fwtest::run_ms(6000);
    EXPECT_EQ(g_other->observer.heartbeat_ms.size(), heartbeats);
}

TEST(IntercomScenario, OtherSideThatStopsReading)
{
    boot(std::string(os::build_git_hash()));
    ASSERT_TRUE(both_up()) << log();
    fwtest::run_ms(10);
    double first = g_other->observer.heartbeat_ms.at(0);
    g_other->wire->set_rx_paused(true);
    ASSERT_TRUE(fwtest::run_until_log("[E][Intercom] \033[0mOther side is not responding", 8000)) << log();
    ASSERT_TRUE(fwtest::run_until_log(kUnrecoverable, 100)) << log();
    ASSERT_TRUE(status_seen(IntercomStatusErrorTimeout));
    /* The heartbeat 5000 ms after the first, held for the 1000 ms of the
     * watchdog. */
    EXPECT_NEAR(g_status.back().at_ms - first, 6000.0, 5.0);
    EXPECT_EQ(statuses(),
              (std::vector<IntercomStatus> {IntercomStatusUnknown, IntercomStatusOk, IntercomStatusErrorTimeout}));
}
