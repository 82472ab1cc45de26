/* The intercom frame: its CRC-16, the wire bytes of built frames, the
 * validity rule, the dump text and the channel names. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "firmware_test.h"
#include "intercom_frame.h"

using fwtest::log;

namespace {

/* Runs `body` on the thread "Init" of a core boot and lets it finish. */
void run_fw(std::function<void()> body) { fwtest::run_body(std::move(body), 5000); }

std::vector<uint8_t> frame_bytes(const IntercomFrame &frame)
{
    const uint8_t *p = (const uint8_t *)&frame;
    return std::vector<uint8_t>(p, p + sizeof frame);
}

} // namespace

TEST(IntercomFrame, Crc16OfKnownInputs)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    static const std::vector<Case> cases = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xEF6F},
        {{'a', 'b', 'c'}, 0x28DB},
        {{}, 0x0000},
        /* Header and payload of the worked frames. */
        {{0x0C, 0x02, 0x00, 0x01, 0x00}, 0x2FF4},
        {{0x0C, 0x02, 0x00, 0x00, 0x01}, 0x28F3},
        {{0x00, 0x00, 0x00}, 0x0000},
    };
    static std::vector<uint16_t> got;
    run_fw([] {
        for (const Case &c : cases) got.push_back(intercom_crc16(c.bytes.data(), c.bytes.size()));
    });
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(got[i], cases[i].crc) << "case " << i;
}

TEST(IntercomFrame, BuiltMetaFramesHaveTheirWireBytes)
{
    /* ChannelReady for channels 0 to 11, then a heartbeat: the check as
     * stored, low byte first. */
    static const uint16_t ready_checks[12] = {0x28F4, 0x28F3, 0x28FA, 0x28FD, 0x28E8, 0x28EF,
                                              0x28E6, 0x28E1, 0x28CC, 0x28CB, 0x28C2, 0x28C5};
    static std::vector<std::vector<uint8_t>> built;
    static std::vector<size_t> taken;
    run_fw([] {
        for (uint8_t id = 0; id < 12; id++) {
            IntercomMetaFrame meta = {};
            meta.type = IntercomMetaFrameTypeChannelReady;
            meta.channel_ready.channel_id = (IntercomChannelId)id;
            IntercomFrame frame = {};
            taken.push_back(intercom_build_frame(&frame, IntercomChannelIdMax, &meta, sizeof meta));
            built.push_back(frame_bytes(frame));
        }
        IntercomMetaFrame heartbeat = {};
        heartbeat.type = IntercomMetaFrameTypeHeartbeat;
        IntercomFrame frame = {};
        taken.push_back(intercom_build_frame(&frame, IntercomChannelIdMax, &heartbeat, sizeof heartbeat));
        built.push_back(frame_bytes(frame));
    });
    ASSERT_EQ(built.size(), 13u);
    for (unsigned i = 0; i < 13; i++) {
        const std::vector<uint8_t> &b = built[i];
        ASSERT_EQ(b.size(), 1024u);
        EXPECT_EQ(taken[i], 2u);
        bool heartbeat = i == 12;
        uint16_t check = heartbeat ? 0x2FF4 : ready_checks[i];
        std::vector<uint8_t> head(b.begin(), b.begin() + 5);
        std::vector<uint8_t> want = {0x0C, 0x02, 0x00, (uint8_t)(heartbeat ? 1 : 0), (uint8_t)(heartbeat ? 0 : i)};
        EXPECT_EQ(head, want) << "frame " << i;
        EXPECT_EQ(b[1022], check & 0xFF) << "frame " << i;
        EXPECT_EQ(b[1023], check >> 8) << "frame " << i;
    }
}

TEST(IntercomFrame, ValidityRule)
{
    struct Result {
        bool zero_frame;
        size_t empty_taken;
        bool empty_built;
        uint16_t empty_check;
        bool unknown_channel;
        std::vector<bool> oversize;
        std::vector<size_t> covered_flips_still_valid; /* offsets whose change went unnoticed */
        std::vector<size_t> tail_flips_invalid;        /* offsets outside the checksum that mattered */
    };
    static Result r;
    run_fw([] {
        /* 1024 zero bytes: channel Input, no payload, check 0. */
        IntercomFrame zero;
        memset(&zero, 0, sizeof zero);
        r.zero_frame = intercom_frame_is_valid(&zero);

        /* A built frame without payload covers only its header. */
        IntercomFrame empty;
        memset(&empty, 0x5A, sizeof empty);
        r.empty_taken = intercom_build_frame(&empty, IntercomChannelIdCli, nullptr, 0);
        r.empty_built = intercom_frame_is_valid(&empty);
        r.empty_check = empty.check;

        /* The channel id is not part of the rule. */
        IntercomFrame odd = {};
        uint8_t one = 1;
        intercom_build_frame(&odd, IntercomChannelIdDebug, &one, 1);
        odd.channel_id = (IntercomChannelId)200;
        odd.check = intercom_frame_get_checksum(&odd);
        r.unknown_channel = intercom_frame_is_valid(&odd);

        /* A size of 1020 or more is invalid whatever the check field holds,
         * even the CRC over every byte up to the check. */
        for (uint16_t size : {(uint16_t)1020, (uint16_t)1021, (uint16_t)0x8000, (uint16_t)0xFFFF}) {
            IntercomFrame big = {};
            big.data_size = size;
            big.check = intercom_crc16(&big, 1022);
            r.oversize.push_back(intercom_frame_is_valid(&big));
            big.check = 0;
            r.oversize.push_back(intercom_frame_is_valid(&big));
        }

        /* Every covered byte and both check bytes matter; no byte between
         * the payload and the check does. */
        uint8_t payload[40];
        for (size_t i = 0; i < sizeof payload; i++) payload[i] = (uint8_t)(i * 37 + 1);
        IntercomFrame base;
        memset(&base, 0xC3, sizeof base);
        intercom_build_frame(&base, IntercomChannelIdBle, payload, sizeof payload);
        for (size_t off = 0; off < sizeof base; off++) {
            IntercomFrame f = base;
            ((uint8_t *)&f)[off] ^= 0x01;
            bool covered = off < 3 + sizeof payload || off >= 1022;
            bool valid = intercom_frame_is_valid(&f);
            /* Flipping bit 0 of a size byte turns 40 into 41 or 296: still
             * in range, so the checksum must catch it. */
            if (covered && valid) r.covered_flips_still_valid.push_back(off);
            if (!covered && !valid) r.tail_flips_invalid.push_back(off);
        }
    });
    EXPECT_TRUE(r.zero_frame);
    EXPECT_TRUE(r.empty_built);
    EXPECT_EQ(r.empty_taken, 0u);
    /* The CRC of 04 00 00 alone. */
    EXPECT_EQ(r.empty_check, 0x0054u);
    EXPECT_TRUE(r.unknown_channel);
    for (size_t i = 0; i < r.oversize.size(); i++) EXPECT_FALSE(r.oversize[i]) << "oversize case " << i;
    EXPECT_TRUE(r.covered_flips_still_valid.empty()) << "first unnoticed offset " << r.covered_flips_still_valid[0];
    EXPECT_TRUE(r.tail_flips_invalid.empty()) << "first offset " << r.tail_flips_invalid[0];
}

TEST(IntercomFrame, BuildTakesAtMost1019BytesAndLeavesTheRest)
{
    static uint8_t payload[1500];
    static size_t first_taken, second_taken;
    static uint16_t first_size, second_size;
    static bool first_valid, second_valid;
    static IntercomFrame first, second;
    for (size_t i = 0; i < sizeof payload; i++) payload[i] = (uint8_t)(i ^ (i >> 8));
    run_fw([] {
        memset(&first, 0xEE, sizeof first);
        first_taken = intercom_build_frame(&first, IntercomChannelIdWifiData, payload, sizeof payload);
        first_size = first.data_size;
        first_valid = intercom_frame_is_valid(&first);
        /* The same buffer for the rest, as the transmit path does. */
        second = first;
        second_taken = intercom_build_frame(&second, IntercomChannelIdWifiData, payload + first_taken,
                                            sizeof payload - first_taken);
        second_size = second.data_size;
        second_valid = intercom_frame_is_valid(&second);
    });
    EXPECT_EQ(first_taken, 1019u);
    EXPECT_EQ(first_size, 1019u);
    EXPECT_TRUE(first_valid);
    EXPECT_EQ(first.channel_id, IntercomChannelIdWifiData);
    EXPECT_EQ(memcmp(first.data, payload, 1019), 0);

    EXPECT_EQ(second_taken, 481u);
    EXPECT_EQ(second_size, 481u);
    EXPECT_TRUE(second_valid);
    EXPECT_EQ(memcmp(second.data, payload + 1019, 481), 0);
    /* Not cleared: the tail still holds the first frame's bytes. */
    EXPECT_EQ(memcmp(second.data + 481, payload + 481, 1019 - 481), 0);
}

TEST(IntercomFrame, DumpWritesEveryPayloadByteWithoutLinePrefix)
{
    static IntercomFrame frame;
    static size_t before;
    for (size_t i = 0; i < sizeof frame.data; i++) frame.data[i] = (uint8_t)(i * 7 + 3);
    frame.channel_id = (IntercomChannelId)13;
    /* Out of range on purpose: the dump shows every byte whatever the size. */
    frame.data_size = 1500;
    frame.check = 0x0A1F;
    run_fw([] {
        before = log().size();
        intercom_dump_frame(&frame);
    });

    std::string want = "chan : 13\r\nsize : 1500\r\ndata : \r\n";
    char hex[8];
    for (size_t i = 0; i < 1019; i++) {
        if (i != 0 && i % 32 == 0) want += "\r\n";
        snprintf(hex, sizeof hex, "%02X ", frame.data[i]);
        want += hex;
    }
    want += "\r\ncheck: 0x0A1F\r\n";
    ASSERT_GE(log().size(), before);
    EXPECT_EQ(log().substr(before), want);

    /* 32 lines of values, 27 on the last. */
    std::string values = want.substr(want.find("data : \r\n") + 9);
    values = values.substr(0, values.find("\r\ncheck"));
    std::vector<size_t> per_line;
    size_t pos = 0;
    for (;;) {
        size_t end = values.find("\r\n", pos);
        std::string line = values.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        per_line.push_back(line.size() / 3);
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    size_t count = 0;
    for (size_t n : per_line) count += n;
    EXPECT_EQ(count, 1019u);
    EXPECT_EQ(per_line.size(), 32u);
    EXPECT_EQ(per_line.back(), 27u);
}

TEST(IntercomFrame, ChannelNames)
{
    static const char *const want[12] = {"Input",        "Wifi",      "WifiData", "StatusLights", "Cli",   "Ble",
                                         "CryptoBackup", "TlsCrypto", "Matter",   "SlInfo",       "Power", "Debug"};
    static std::vector<std::string> got;
    run_fw([] {
        for (uint8_t id = 0; id < 12; id++) got.push_back(intercom_channel_get_name((IntercomChannelId)id));
    });
    ASSERT_EQ(got.size(), 12u);
    for (unsigned i = 0; i < 12; i++) EXPECT_EQ(got[i], want[i]);
}

TEST(IntercomFrame, MetaChannelHasNoName)
{
    fwtest::boot_core([] { intercom_channel_get_name(IntercomChannelIdMax); });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "vetu_assert failed");
}
