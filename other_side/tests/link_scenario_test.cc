/*
 * Device scenarios of the link: the whole firmware boots on the virtual
 * chip and the other side's engine sits on its USART0 and wake-up line
 * through the simulator adapter. What is checked is what crosses the
 * boundary: the bring-up, the frames both ways, the firmware's log lines,
 * and how each end sees the other fail. One boot per process.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "build/build_info.h"
#include "firmware_test.h"
#include "link_vchip.h"

using namespace other_side;

namespace {

struct Recorder {
    void record(const LinkEvent &event)
    {
        if (auto *e = std::get_if<LinkStatusChanged>(&event)) {
            statuses.push_back(e->status);
            status_ms.push_back(fwtest::now_ms());
        } else if (auto *e = std::get_if<LinkMetaReceived>(&event)) {
            if (e->meta.type == IntercomMetaFrameTypeHeartbeat) heartbeat_ms.push_back(fwtest::now_ms());
        } else if (auto *e = std::get_if<LinkFrameReceived>(&event)) {
            if (e->channel_id() == IntercomChannelIdInput) input_frames++;
        }
    }
    size_t input_frames = 0;
    std::vector<IntercomStatus> statuses;
    std::vector<double> status_ms;
    std::vector<double> heartbeat_ms;
};

bool has_log(const std::string &text) { return fwtest::log().find(text) != std::string::npos; }

/* The firmware booted from reset with the other side on its wire. */
struct Device {
    explicit Device(const std::string &hash = build_git_hash())
    {
        fwtest::boot_firmware();
        LinkConfig cfg;
        cfg.git_hash = hash;
        wire.emplace(cfg, [this](const LinkEvent &e) { rec.record(e); });
        wire->open_channel(IntercomChannelIdInput);
        wire->set_tap([this](uint8_t) { last_byte_ms = fwtest::now_ms(); });
    }
    ~Device() { wire.reset(); }
    const LinkEngine &link() const { return wire->engine(); }
    bool up(uint64_t ms = 3000)
    {
        fwtest::run_ms(ms, [this] { return link().status() == IntercomStatusOk; });
        return link().status() == IntercomStatusOk;
    }

    Recorder rec;
    std::optional<LinkVchipAdapter> wire;
    double last_byte_ms = 0;
};

} // namespace

TEST(LinkScenario, BringUpWithTheFirmware)
{
    Device d;
    ASSERT_TRUE(d.up()) << fwtest::log();
    EXPECT_EQ(d.link().counters().wake_pulses, 1u);
    EXPECT_EQ(d.link().counters().handshake_discarded, 0u);
    /* Both ends keep the link alive for a while: the firmware's heartbeat
     * at once and every 5 s, ours the same. */
    fwtest::run_ms(15500);
    EXPECT_EQ(d.link().status(), IntercomStatusOk);
    ASSERT_EQ(d.rec.heartbeat_ms.size(), 4u);
    for (size_t i = 1; i < d.rec.heartbeat_ms.size(); i++)
        EXPECT_NEAR(d.rec.heartbeat_ms[i] - d.rec.heartbeat_ms[i - 1], 5000.0, 5.0);
    EXPECT_EQ(d.link().counters().heartbeats_tx, 4u);
    EXPECT_TRUE(has_log("OTHER side ready: Input")) << fwtest::log();
    /* No error but the Matter service's: this other side does not speak
     * Matter, so the service's wait for its Initialization ends in one. */
    const std::string matter = "[E][MatterSrv] \033[0mInitialization failed: 0x32\r\n";
    std::string errors = fwtest::log();
    size_t at = errors.find(matter);
    EXPECT_NE(at, std::string::npos) << fwtest::log();
    if (at != std::string::npos) errors.erase(at, matter.size());
    EXPECT_EQ(errors.find("[E]"), std::string::npos) << fwtest::log();
}

TEST(LinkScenario, AHashDifferingInTheThirdCharacterFailsBothEnds)
{
    std::string hash = build_git_hash();
    ASSERT_GE(hash.size(), 3u);
    hash[2] = hash[2] == 'x' ? 'y' : 'x';
    Device d(hash);
    fwtest::run_ms(3000);
    EXPECT_EQ(d.link().status(), IntercomStatusErrorSync);
    EXPECT_EQ(d.link().handshake_progress(), 2u);
    EXPECT_TRUE(has_log("Handshake failure, possible version mismatch")) << fwtest::log();
    EXPECT_TRUE(has_log("Failed to sync with the other side")) << fwtest::log();
}

TEST(LinkScenario, ACorruptFrameEndsTheFirmwaresLink)
{
    Device d;
    ASSERT_TRUE(d.up()) << fwtest::log();
    fwtest::run_ms(100);
    IntercomFrame bad {};
    intercom_build_frame(&bad, IntercomChannelIdDebug, "bad", 3);
    bad.check ^= 0x0100;
    d.wire->send_frame(bad);
    ASSERT_TRUE(fwtest::run_until_log("Unrecoverable error encountered. Suspending service...", 100)) << fwtest::log();
    EXPECT_TRUE(has_log("Corrupt frame received"));
    EXPECT_TRUE(fwtest::run_until_log("chan : 11\r\nsize : 3\r\ndata : \r\n", 100)) << "the firmware's frame dump";
    /* The firmware neither sends nor reads any more: our next heartbeat
     * stays held by its RTS, and our end gives up 1000 ms later. */
    double dead_ms = fwtest::now_ms();
    double up_ms = d.rec.status_ms.at(0);
    fwtest::run_ms(15000, [&] { return d.link().status() != IntercomStatusOk; });
    EXPECT_EQ(d.link().status(), IntercomStatusErrorTimeout);
    EXPECT_LT(d.last_byte_ms, dead_ms);
    EXPECT_NEAR(d.rec.status_ms.back() - up_ms, 5000.0 + 1000.0, 1.0);
    EXPECT_NE(d.link().failure().find("held by its flow control"), std::string::npos) << d.link().failure();
}

TEST(LinkScenario, AnOtherSideThatStopsReadingEndsTheFirmwaresLink)
{
    Device d;
    ASSERT_TRUE(d.up()) << fwtest::log();
    /* Until the firmware's first heartbeat, its services' channel
     * announcements (the Matter service's comes last) and the input
     * service's start (the mode switch's position, reported twice) are
     * through, it has more to send than the heartbeat; after them, only
     * the next heartbeat. */
    fwtest::run_ms(1000, [&] {
        return !d.rec.heartbeat_ms.empty() && d.link().peer_channel_ready(IntercomChannelIdWifiData) &&
            d.link().peer_channel_ready(IntercomChannelIdMatter) && d.rec.input_frames >= 2;
    });
    ASSERT_EQ(d.rec.input_frames, 2u) << fwtest::log();
    ASSERT_TRUE(d.link().peer_channel_ready(IntercomChannelIdWifiData)) << fwtest::log();
    ASSERT_TRUE(d.link().peer_channel_ready(IntercomChannelIdMatter)) << fwtest::log();
    double first_heartbeat = d.rec.heartbeat_ms.at(0);
    d.wire->set_rx_paused(true);
    /* The firmware's next heartbeat is held by our RTS for more than
     * 1000 ms. */
    ASSERT_TRUE(fwtest::run_until_log("Other side is not responding", 8000)) << fwtest::log();
    EXPECT_TRUE(fwtest::run_until_log("Unrecoverable error encountered. Suspending service...", 10));
    EXPECT_GE(fwtest::now_ms() - first_heartbeat, 6000.0 - 5.0);
    EXPECT_LE(fwtest::now_ms() - first_heartbeat, 6000.0 + 20.0);
    EXPECT_EQ(d.link().status(), IntercomStatusOk) << "our own pause is no failure of ours";
}
