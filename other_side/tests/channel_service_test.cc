/*
 * velmo-sim's channel service between a client on its Unix socket and the
 * built-in other side on the virtual chip's wire, with the firmware's end
 * played at register level on the virtual core (announcing WifiControl and
 * WifiData, recording what it receives and sending frames on command). All
 * of it in one process and one thread: the test moves virtual time, gives
 * the service its turn and reads the client, in that order, so every run is
 * the same.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel_service.h"
#include "channels/wifi_control.h"
#include "link_vchip.h"
#include "local_client.h"
#include "register_firmware.h"
#include "si91x_device.h"

using namespace other_side;
using namespace regfw;

namespace {

const std::string kHash = "5eed1e55";

struct Firmware {
    bool up = false;
    std::vector<IntercomFrame> frames; /* payload frames received */
    /* Frames to send on command: how many, on which channel, how big, and
     * the first byte of each. */
    unsigned send_count = 0;
    uint8_t send_channel = 0;
    size_t send_size = 0;
    uint8_t send_first = 0;
    unsigned sent = 0;
};

Firmware g_fw;

void read_frames()
{
    IntercomFrame r;
    while (rx_frame(&r))
        if (r.channel_id != IntercomChannelIdMax) g_fw.frames.push_back(r);
}

void firmware_main()
{
    init();
    wake_pulse();
    await_presence(UINT32_MAX);
    exchange_hash(kHash.c_str(), UINT32_MAX);
    IntercomFrame f {};
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeHeartbeat, 0);
    tx_frame(f);
    /* The Wi-Fi service opens its channels a little later. */
    delay_ticks(50);
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiControl);
    tx_frame(f);
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiData);
    tx_frame(f);
    g_fw.up = true;
    for (;;) {
        wait_for([] { return rx_count() >= sizeof(IntercomFrame) || g_fw.sent < g_fw.send_count; }, UINT32_MAX);
        read_frames();
        while (g_fw.sent < g_fw.send_count) {
            std::vector<uint8_t> payload(g_fw.send_size, (uint8_t)g_fw.sent);
            payload[0] = g_fw.send_first;
            intercom_build_frame(&f, g_fw.send_channel, payload.data(), payload.size());
            tx_frame(f);
            g_fw.sent++;
            read_frames();
        }
    }
}

std::string temp_socket()
{
    char tmpl[] = "/tmp/channel-service-test-XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/channels";
}

/* The chip, the built-in other side and the service, as velmo-sim has them. */
struct Bench {
    Bench() : path(temp_socket()), service(path)
    {
        vchip::power_on();
        g_fw = Firmware();
        regfw::reset();
        vchip::boot(firmware_main);
        LinkConfig cfg;
        cfg.git_hash = kHash;
        wire.emplace(cfg, [this](const LinkEvent &e) { service.on_event(e); });
        EXPECT_TRUE(service.start(&*wire));
    }
    ~Bench()
    {
        wire.reset();
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    /* Virtual time in 2 ms slices with the service's turn after each, as
     * velmo-sim runs with a client. */
    void run_ms(unsigned ms, const std::function<bool()> &until = nullptr)
    {
        for (unsigned i = 0; i < ms; i += 2) {
            vchip::run_for_ms(2);
            service.service();
            if (until && until()) return;
        }
    }

    std::string path;
    velmo_sim::ChannelService service;
    std::optional<LinkVchipAdapter> wire;
};

/* A message already at the client, else nullopt. */
std::optional<LocalMessage> poll(LocalChannelClient &c, LocalKind kind)
{
    while (auto m = c.poll_message())
        if (m->kind == kind) return m;
    return std::nullopt;
}

} // namespace

TEST(ChannelService, PayloadsCrossBothWaysOnceTheFirmwareAnnouncedTheChannel)
{
    Bench b;
    LocalChannelClient c(b.path);
    c.send(LocalKind::Open, IntercomChannelIdWifiControl);
    /* Sent before the firmware announced the channel: it waits. */
    WifiRequestBytes scan = wifi_encode_request(WifiRequestTypeScan);
    c.send(LocalKind::Data, IntercomChannelIdWifiControl, scan);
    std::optional<LocalMessage> opened, ready;
    b.run_ms(20, [&] { return (opened = poll(c, LocalKind::Opened)).has_value(); });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(g_fw.frames.empty());
    b.run_ms(3000, [&] { return (ready = poll(c, LocalKind::Ready)).has_value(); });
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->channel, IntercomChannelIdWifiControl);
    EXPECT_EQ(c.link_status(), IntercomStatusOk);
    b.run_ms(100, [&] { return !g_fw.frames.empty(); });
    ASSERT_EQ(g_fw.frames.size(), 1u);
    EXPECT_EQ(g_fw.frames[0].channel_id, IntercomChannelIdWifiControl);
    ASSERT_EQ(g_fw.frames[0].data_size, kWifiRequestSize);
    EXPECT_EQ(memcmp(g_fw.frames[0].data, scan.data(), scan.size()), 0);

    /* A BackendInfo from the firmware reaches the holder, and is kept for
     * the next client that opens the channel. */
    g_fw.send_channel = IntercomChannelIdWifiControl;
    g_fw.send_size = kWifiResponseSize;
    g_fw.send_first = WifiRequestTypeBackendInfo;
    g_fw.send_count = 1;
    std::optional<LocalMessage> data;
    b.run_ms(100, [&] { return (data = poll(c, LocalKind::Data)).has_value(); });
    ASSERT_TRUE(data);
    ASSERT_EQ(data->payload.size(), kWifiResponseSize);
    EXPECT_EQ(data->payload[0], WifiRequestTypeBackendInfo);
    EXPECT_EQ(data->payload[1], 0);

    LocalChannelClient later(b.path);
    later.send(LocalKind::Open, IntercomChannelIdWifiControl);
    std::optional<LocalMessage> refused;
    b.run_ms(20, [&] { return (refused = poll(later, LocalKind::Refused)).has_value(); });
    ASSERT_TRUE(refused) << "the channel is held";
    EXPECT_EQ(std::string(refused->payload.begin(), refused->payload.end()),
              "channel Wifi is in use by another program");
}

TEST(ChannelService, AClientThatDoesNotReadLosesPayloadsNotTheFirmware)
{
    Bench b;
    {
        LocalChannelClient first(b.path);
        first.send(LocalKind::Open, IntercomChannelIdWifiControl);
        b.run_ms(3000, [&] { return poll(first, LocalKind::Ready).has_value(); });
        g_fw.send_channel = IntercomChannelIdWifiControl;
        g_fw.send_size = kWifiResponseSize;
        g_fw.send_first = WifiRequestTypeBackendInfo;
        g_fw.send_count = 1;
        b.run_ms(100, [&] { return poll(first, LocalKind::Data).has_value(); });
    }
    b.run_ms(10);

    /* The report of state is handed to the next holder with its age. */
    LocalChannelClient c(b.path);
    c.send(LocalKind::Open, IntercomChannelIdWifiControl);
    std::optional<LocalMessage> remembered;
    b.run_ms(20, [&] { return (remembered = poll(c, LocalKind::Remembered)).has_value(); });
    ASSERT_TRUE(remembered);
    ASSERT_EQ(remembered->payload.size(), 8 + kWifiResponseSize);
    EXPECT_EQ(remembered->payload[8], WifiRequestTypeBackendInfo);
    uint64_t age = 0;
    for (int i = 7; i >= 0; i--) age = age << 8 | remembered->payload[i];
    EXPECT_GT(age, 10000000u);
    EXPECT_LT(age, 200000000u);

    /* Now WifiData, and the client reads nothing while the firmware sends
     * 1000 full frames: far more than the client's backlog. */
    c.send(LocalKind::Open, IntercomChannelIdWifiData);
    b.run_ms(2); /* the service's turn: from now on the channel is held */
    g_fw.sent = 0;
    g_fw.send_channel = IntercomChannelIdWifiData;
    g_fw.send_size = 1019;
    g_fw.send_first = 0xAB;
    g_fw.send_count = 1000;
    /* The client's socket buffer takes some; no reading here. */
    b.run_ms(20);
    b.run_ms(3000, [&] { return g_fw.sent == 1000; });
    EXPECT_EQ(g_fw.sent, 1000u) << "the firmware was held for a client that does not read";
    EXPECT_EQ(b.wire->engine().status(), IntercomStatusOk);
    /* Reading now: fewer than 1000 arrive, and the count of the dropped,
     * which runs on (each Dropped gives the count so far). */
    unsigned got = 0;
    uint32_t n = 0;
    uint8_t dropped_channel = 0xFF;
    for (int round = 0; round < 2000 && (n == 0 || got + n < 1000); round++) {
        while (auto m = c.poll_message()) {
            if (m->kind == LocalKind::Data && m->channel == IntercomChannelIdWifiData) {
                EXPECT_EQ(m->payload.size(), 1019u);
                EXPECT_EQ(m->payload[0], 0xAB);
                got++;
            }
            if (m->kind == LocalKind::Dropped) {
                ASSERT_EQ(m->payload.size(), 4u);
                uint32_t count =
                    m->payload[0] | m->payload[1] << 8 | m->payload[2] << 16 | (uint32_t)m->payload[3] << 24;
                EXPECT_GE(count, n) << "counts only grow";
                n = count;
                dropped_channel = m->channel;
            }
        }
        b.run_ms(2);
    }
    EXPECT_EQ(dropped_channel, IntercomChannelIdWifiData);
    EXPECT_GT(n, 0u);
    EXPECT_LT(got, 1000u);
    EXPECT_EQ(got + n, 1000u) << "every frame either arrived or was counted";
}
