/*
 * The engine on the virtual chip's wire through the simulator adapter. The
 * firmware's end is played at register level on the virtual core: USART0
 * at the link's rate with automatic RTS/CTS, its receive interrupt filling
 * a buffer, the wake-up line driven through the low-power GPIO controller.
 * This proves the adapter against the chip's own UART and pin models
 * (line timing, flow control in both directions, the pad levels); the
 * firmware's intercom service is tested against the same adapter on its
 * own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link_vchip.h"
#include "register_firmware.h"
#include "si91x_device.h"

using namespace other_side;
using namespace regfw;

namespace {

const std::string kHash = "5eed1e55";

enum class Cmd { None, SendCliFrame, StopReading };

/* What the register-level firmware did, read by the test between runs. */
struct Firmware {
    bool cts_before_wake = false;
    bool present = false;
    int samples = 0;
    bool handshake = false;
    bool up = false;
    std::vector<IntercomFrame> frames;
    Cmd cmd = Cmd::None;
    bool cli_frame_sent = false;
};

Firmware g_fw;
std::function<void()> g_body;

void firmware_main()
{
    init();
    g_fw.cts_before_wake = cts_asserted();
    wake_pulse();
    uint32_t deadline = g_ticks + 2000;
    if (!await_presence(deadline, &g_fw.samples)) return;
    g_fw.present = true;
    if (!exchange_hash(kHash.c_str(), deadline)) return;
    g_fw.handshake = true;

    IntercomFrame f {};
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeHeartbeat, 0);
    tx_frame(f);
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli);
    tx_frame(f);
    g_fw.up = true;

    for (;;) {
        wait_for([] { return rx_count() >= sizeof(IntercomFrame) || g_fw.cmd != Cmd::None; }, UINT32_MAX);
        for (IntercomFrame r; rx_frame(&r);) g_fw.frames.push_back(r);
        Cmd cmd = g_fw.cmd;
        g_fw.cmd = Cmd::None;
        if (cmd == Cmd::SendCliFrame) {
            intercom_build_frame(&f, IntercomChannelIdCli, "from fw", 7);
            tx_frame(f);
            g_fw.cli_frame_sent = true;
        } else if (cmd == Cmd::StopReading) {
            /* No more reads: the FIFO keeps what arrives and RTS stays
             * high, as for a firmware whose receive path is stuck. */
            USART0->IER = 0;
        }
    }
}

void entry() { g_body(); }

struct Recorder {
    void record(const LinkEvent &event)
    {
        if (auto *e = std::get_if<LinkWakePulse>(&event)) {
            pulses.push_back(e->low_ns);
        } else if (auto *e = std::get_if<LinkStatusChanged>(&event)) {
            statuses.push_back(e->status);
            status_at.push_back(vchip::time_ns());
        } else if (auto *e = std::get_if<LinkFrameReceived>(&event)) {
            if (e->channel_id() == IntercomChannelIdCli) cli.emplace_back(e->payload().begin(), e->payload().end());
        }
    }
    std::vector<LinkTimeNs> pulses;
    std::vector<IntercomStatus> statuses;
    std::vector<LinkTimeNs> status_at;
    std::vector<std::string> cli;
};

bool is_meta(const IntercomFrame &f, IntercomMetaFrameType type, uint8_t id)
{
    return intercom_frame_is_valid(&f) && f.channel_id == IntercomChannelIdMax && f.data_size == 2 &&
        f.data[0] == type && f.data[1] == id;
}

/* A fresh chip with the register-level firmware, the engine and the
 * adapter on its wire. */
struct Bench {
    Bench()
    {
        vchip::power_on();
        g_fw = Firmware();
        regfw::reset();
        g_body = firmware_main;
        vchip::boot(entry);
        cfg.git_hash = kHash;
        wire.emplace(cfg, [this](const LinkEvent &e) { obs.record(e); });
        wire->open_channel(IntercomChannelIdInput);
        wire->open_channel(IntercomChannelIdCli);
        wire->set_tap([this](uint8_t b) { tapped.push_back(b); });
    }
    ~Bench() { wire.reset(); }
    const LinkEngine &engine() const { return wire->engine(); }
    /* Runs until the link is up and the firmware has read our first frames. */
    void bring_up()
    {
        vchip::run_for_ms(3000, [this] { return g_fw.frames.size() >= 3; });
        ASSERT_EQ(engine().status(), IntercomStatusOk);
        ASSERT_EQ(g_fw.frames.size(), 3u);
    }

    Recorder obs;
    LinkConfig cfg;
    std::optional<LinkVchipAdapter> wire;
    std::vector<uint8_t> tapped;
};

} // namespace

TEST(LinkVchip, BringUpOnTheChipsLines)
{
    Bench b;
    b.bring_up();
    EXPECT_FALSE(g_fw.cts_before_wake) << "the other side shows presence only once woken";
    EXPECT_TRUE(g_fw.present);
    EXPECT_EQ(g_fw.samples, 10);
    EXPECT_TRUE(g_fw.handshake);
    ASSERT_EQ(b.obs.pulses.size(), 1u);
    EXPECT_NEAR((double)b.obs.pulses[0], 10e6, 5e3) << "the pulse as the pad shows it";
    EXPECT_TRUE(b.engine().peer_channel_ready(IntercomChannelIdCli));
    EXPECT_EQ(b.engine().counters().wake_pulses, 1u) << "the pulse's release is not a second edge";

    /* What went over the wire, both ways. */
    EXPECT_EQ(std::string(b.tapped.begin(), b.tapped.begin() + 8), kHash);
    EXPECT_EQ(b.tapped.size(), kHash.size() + 2 * 1024);
    EXPECT_TRUE(is_meta(g_fw.frames[0], IntercomMetaFrameTypeChannelReady, IntercomChannelIdInput));
    EXPECT_TRUE(is_meta(g_fw.frames[1], IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    EXPECT_TRUE(is_meta(g_fw.frames[2], IntercomMetaFrameTypeHeartbeat, 0));

    /* A payload each way. */
    ASSERT_EQ(b.wire->send(IntercomChannelIdCli, "from os", 7), 7u);
    g_fw.cmd = Cmd::SendCliFrame;
    vchip::run_for_ms(100, [&] { return g_fw.frames.size() >= 4 && !b.obs.cli.empty(); });
    ASSERT_EQ(g_fw.frames.size(), 4u);
    EXPECT_EQ(g_fw.frames[3].channel_id, IntercomChannelIdCli);
    EXPECT_EQ(std::string((const char *)g_fw.frames[3].data, g_fw.frames[3].data_size), "from os");
    EXPECT_EQ(b.obs.cli, (std::vector<std::string> {"from fw"}));

    /* Heartbeats keep coming at our period, in virtual time. */
    vchip::run_for_ms(10100);
    size_t heartbeats = 0;
    for (const IntercomFrame &f : g_fw.frames)
        if (is_meta(f, IntercomMetaFrameTypeHeartbeat, 0)) heartbeats++;
    EXPECT_EQ(heartbeats, 3u);
    EXPECT_EQ(b.engine().status(), IntercomStatusOk) << "the register-level firmware sends no heartbeats, "
                                                        "but 12 s have not passed";
}

TEST(LinkVchip, PausedReadingHoldsTheFirmwaresTransmitter)
{
    Bench b;
    b.bring_up();
    b.wire->set_rx_paused(true);
    vchip::run_for_ms(1);
    EXPECT_TRUE(vchip::gpio_level(vchip::PinDomain::Hp, 56)) << "CTS pad high";
    uint64_t frames_before = b.engine().counters().frames_rx;
    g_fw.cmd = Cmd::SendCliFrame;
    vchip::run_for_ms(500);
    EXPECT_FALSE(g_fw.cli_frame_sent);
    EXPECT_EQ(vchip::uart_state(0x44000000u).tx_fifo, vchip::kUartFifoDepth) << "held in the firmware's FIFO";
    EXPECT_LE(b.tapped.size(), kHash.size() + 2 * 1024 + 1) << "at most the byte already on the line";
    b.wire->set_rx_paused(false);
    vchip::run_for_ms(100, [&] { return !b.obs.cli.empty(); });
    EXPECT_TRUE(g_fw.cli_frame_sent);
    EXPECT_EQ(b.obs.cli, (std::vector<std::string> {"from fw"}));
    EXPECT_EQ(b.engine().counters().frames_rx, frames_before + 1);
    EXPECT_EQ(b.engine().status(), IntercomStatusOk);
}

TEST(LinkVchip, AFirmwareThatStopsReadingEndsTheLinkAfterOneSecond)
{
    Bench b;
    b.bring_up();
    g_fw.cmd = Cmd::StopReading;
    vchip::run_for_ms(1);
    LinkTimeNs sent_at = vchip::time_ns();
    std::string payload(1019, 'z');
    ASSERT_EQ(b.wire->send(IntercomChannelIdCli, payload.data(), payload.size()), payload.size());
    vchip::run_for_ms(1500, [&] { return b.engine().status() != IntercomStatusOk; });
    ASSERT_EQ(b.engine().status(), IntercomStatusErrorTimeout);
    EXPECT_NEAR((double)(b.obs.status_at.back() - sent_at), 1000e6, 1e4);
    EXPECT_LT(b.wire->bytes_sent(), 3 * 1024u + kHash.size() + 1024) << "the frame never fully left";
    EXPECT_NE(b.engine().failure().find("held by its flow control"), std::string::npos) << b.engine().failure();
}
