/* The wire records: checksum, frame layout, validity rule, dump, names. */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/intercom_frame.h"

using namespace other_side;

namespace {

// Copies the struct's memory as it stands, so an index into the result is an offset on the wire:
// channel at 0, size at 1 and 2, payload from 3, check at 1022 and 1023.
std::vector<uint8_t> bytes_of(const IntercomFrame &f)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&f);
    return std::vector<uint8_t>(p, p + sizeof f);
}

} // namespace

TEST(IntercomCrc, KnownValues)
{
    EXPECT_EQ(intercom_crc16("123456789", 9), 0xEF6F);
    EXPECT_EQ(intercom_crc16("abc", 3), 0x28DB);
    // The CRC starts from 0, so leading zero bytes leave it at 0. This is also why an all-zero
    // frame passes the validity rule.
    const uint8_t zeros[3] = {};
    EXPECT_EQ(intercom_crc16(zeros, 3), 0x0000);
    // The bytes a heartbeat's check covers: channel 12, size 2 with its low byte first, then the
    // two meta bytes 1 and 0. The same 0x2FF4 appears in the table of meta frames.
    const uint8_t heartbeat[] = {0x0C, 0x02, 0x00, 0x01, 0x00};
    EXPECT_EQ(intercom_crc16(heartbeat, sizeof heartbeat), 0x2FF4);
    /* Chained over pieces, it equals the one-shot value. */
    EXPECT_EQ(intercom_crc16("456789", 6, intercom_crc16("123", 3)), 0xEF6F);
}

/* The table-free step equals a plain bitwise CRC with polynomial 0x0007. */
TEST(IntercomCrc, MatchesBitwiseDefinition)
{
    // The reference puts each byte into the upper half of the CRC and shifts it out bit by bit,
    // starting from 0 and with no final inversion. The casts cut the int results back to 16 bits:
    // 0x8000 shifts to 0x10000 and becomes 0x0007.
    auto bitwise = [](const std::vector<uint8_t> &d) {
        uint16_t crc = 0;
        for (uint8_t b : d) {
            crc ^= (uint16_t)(b << 8);
            for (int i = 0; i < 8; i++) crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x0007) : (uint16_t)(crc << 1);
        }
        return crc;
    };
    std::vector<uint8_t> d;
    // A generator with a fixed seed gives the same bytes on every run. Bits 16 to 23 are taken
    // because the lowest bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (int n = 0; n < 600; n++) {
        x = x * 1103515245u + 12345u;
        d.push_back((uint8_t)(x >> 16));
        // The comparison runs at every length from 1 to 600 and stops at the first mismatch, since
        // a wrong step would usually spoil the longer lengths too.
        ASSERT_EQ(intercom_crc16(d.data(), d.size()), bitwise(d)) << "length " << d.size();
    }
}

TEST(IntercomFrame, MetaFramesOnTheWire)
{
    struct Case {
        IntercomMetaFrameType type;
        uint8_t id;
        uint16_t check;
    };
    const Case cases[] = {
        {IntercomMetaFrameTypeHeartbeat, 0, 0x2FF4},     {IntercomMetaFrameTypeChannelReady, 0, 0x28F4},
        {IntercomMetaFrameTypeChannelReady, 1, 0x28F3},  {IntercomMetaFrameTypeChannelReady, 2, 0x28FA},
        {IntercomMetaFrameTypeChannelReady, 3, 0x28FD},  {IntercomMetaFrameTypeChannelReady, 4, 0x28E8},
        {IntercomMetaFrameTypeChannelReady, 5, 0x28EF},  {IntercomMetaFrameTypeChannelReady, 6, 0x28E6},
        {IntercomMetaFrameTypeChannelReady, 7, 0x28E1},  {IntercomMetaFrameTypeChannelReady, 8, 0x28CC},
        {IntercomMetaFrameTypeChannelReady, 9, 0x28CB},  {IntercomMetaFrameTypeChannelReady, 10, 0x28C2},
        {IntercomMetaFrameTypeChannelReady, 11, 0x28C5},
    };
    for (const Case &c : cases) {
        IntercomFrame f {};
        intercom_build_meta_frame(&f, c.type, c.id);
        std::vector<uint8_t> w = bytes_of(f);
        ASSERT_EQ(w.size(), 1024u);
        std::vector<uint8_t> head(w.begin(), w.begin() + 5);
        EXPECT_EQ(head, (std::vector<uint8_t> {0x0C, 0x02, 0x00, (uint8_t)c.type, c.id})) << (int)c.id;
        // The check is stored low byte first, in the last two bytes of the frame, however short
        // the payload is.
        EXPECT_EQ(w[1022], c.check & 0xFF);
        EXPECT_EQ(w[1023], c.check >> 8);
        EXPECT_TRUE(intercom_frame_is_valid(&f));
    }
    /* A heartbeat carries 0 in its second byte whatever was asked. */
    IntercomFrame f {};
    intercom_build_meta_frame(&f, IntercomMetaFrameTypeHeartbeat, 7);
    EXPECT_EQ(f.data[1], 0);
}

TEST(IntercomFrame, ValidityRule)
{
    // Channel 0, size 0 and check 0 agree with each other, because the CRC of three zero bytes is
    // 0.
    IntercomFrame zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_TRUE(intercom_frame_is_valid(&zero)) << "1024 zero bytes: an empty Input frame";

    // 1020 is the first size beyond the 1019 data bytes. Both checksums are tried so that the
    // refusal must come from the size and not from a check that happens to differ.
    for (uint16_t size : {1020, 1021, 0x7FFF, 0xFFFF}) {
        IntercomFrame f;
        memset(&f, 0, sizeof f);
        f.data_size = size;
        /* Whatever the check holds: the checksum over the whole frame, or
         * the one a clamped size would give. */
        f.check = intercom_crc16(&f, 1022);
        EXPECT_FALSE(intercom_frame_is_valid(&f)) << size;
        f.check = intercom_frame_get_checksum(&f);
        EXPECT_FALSE(intercom_frame_is_valid(&f)) << size;
    }

    IntercomFrame f {};
    const char payload[] = "payload";
    intercom_build_frame(&f, IntercomChannelIdCli, payload, 7);
    ASSERT_TRUE(intercom_frame_is_valid(&f));
    /* Every covered byte matters, whichever bit flips... */
    for (size_t i = 0; i < 3 + 7; i++) {
        for (int bit = 0; bit < 8; bit++) {
            IntercomFrame g = f;
            reinterpret_cast<uint8_t *>(&g)[i] ^= (uint8_t)(1 << bit);
            EXPECT_FALSE(intercom_frame_is_valid(&g)) << "byte " << i << " bit " << bit;
        }
    }
    /* ...and so does the check itself; the tail beyond the payload does not. */
    for (size_t i : {1022, 1023}) {
        IntercomFrame g = f;
        reinterpret_cast<uint8_t *>(&g)[i] ^= 0x10;
        EXPECT_FALSE(intercom_frame_is_valid(&g)) << i;
    }
    for (size_t i = 10; i < 1022; i++) {
        IntercomFrame g = f;
        reinterpret_cast<uint8_t *>(&g)[i] ^= 0xA5;
        ASSERT_TRUE(intercom_frame_is_valid(&g)) << "tail byte " << i;
    }
}

TEST(IntercomFrame, BuildClampsAndKeepsTheTail)
{
    std::vector<uint8_t> big(1500);
    // The pattern repeats every 256 bytes, and 1019 is not a multiple of 256, so a second frame
    // that wrongly restarted at the payload's beginning would show.
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7);
    IntercomFrame f;
    memset(&f, 0xEE, sizeof f);
    // The return value is the number of bytes taken, which the caller uses to advance: 1500 gives
    // 1019, and the remaining 481 go into the next call.
    EXPECT_EQ(intercom_build_frame(&f, IntercomChannelIdWifiData, big.data(), big.size()), 1019u);
    EXPECT_EQ(f.data_size, 1019);
    EXPECT_EQ(f.channel_id, IntercomChannelIdWifiData);
    EXPECT_EQ(memcmp(f.data, big.data(), 1019), 0);
    EXPECT_TRUE(intercom_frame_is_valid(&f));
    /* The rest goes into a second frame. */
    EXPECT_EQ(intercom_build_frame(&f, IntercomChannelIdWifiData, big.data() + 1019, big.size() - 1019), 481u);
    EXPECT_EQ(memcmp(f.data, big.data() + 1019, 481), 0);
    EXPECT_EQ(f.data[481], big[481]) << "the tail keeps the earlier payload's bytes";

    IntercomFrame e;
    memset(&e, 0x5A, sizeof e);
    // A null payload is accepted together with size 0.
    EXPECT_EQ(intercom_build_frame(&e, IntercomChannelIdInput, nullptr, 0), 0u);
    EXPECT_EQ(e.data_size, 0);
    EXPECT_EQ(e.check, intercom_crc16(&e, 3)) << "only the three header bytes are covered";
    EXPECT_TRUE(intercom_frame_is_valid(&e));
}

TEST(IntercomFrame, DumpFormat)
{
    IntercomFrame f {};
    for (size_t i = 0; i < kIntercomFrameDataSize; i++) f.data[i] = (uint8_t)i;
    f.channel_id = 13;
    f.data_size = 2000; /* a dump shows what arrived, valid or not */
    f.check = 0xBEEF;
    std::string d = intercom_dump_frame(f);
    const std::string head = "chan : 13\r\nsize : 2000\r\ndata : \r\n";
    // Head and tail are checked with ASSERT because the slicing of the body below relies on both
    // being there.
    ASSERT_EQ(d.substr(0, head.size()), head);
    const std::string tail = "\r\ncheck: 0xBEEF\r\n";
    ASSERT_EQ(d.substr(d.size() - tail.size()), tail);
    std::string body = d.substr(head.size(), d.size() - head.size() - tail.size());
    std::vector<std::string> lines;
    size_t start = 0;
    // The last line of the body has no line end of its own, as that belongs to the tail, so it is
    // added after the loop.
    for (size_t pos; (pos = body.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(body.substr(start, pos - start));
    lines.push_back(body.substr(start));
    // All 1019 data bytes are dumped despite the size of 2000: 31 lines of 32 bytes make 992, and
    // the last line holds 27. Each byte takes three characters, two digits and a space.
    ASSERT_EQ(lines.size(), 32u);
    for (size_t i = 0; i < 31; i++) EXPECT_EQ(lines[i].size(), 32u * 3) << "line " << i;
    EXPECT_EQ(lines[31].size(), 27u * 3);
    EXPECT_EQ(lines[0].substr(0, 12), "00 01 02 03 ");
    EXPECT_EQ(lines[31].substr(lines[31].size() - 6), "F9 FA ") << "bytes 1017 and 1018";
}

TEST(IntercomChannel, Names)
{
    const char *expected[] = {"Input",        "Wifi",      "WifiData", "StatusLights", "Cli",   "Ble",
                              "CryptoBackup", "TlsCrypto", "Matter",   "SlInfo",       "Power", "Debug"};
    for (uint8_t id = 0; id < 12; id++) EXPECT_STREQ(intercom_channel_get_name(id), expected[id]);
    // The meta channel 12 has no entry in the name table and throws here, while
    // intercom_channel_describe gives a text for it and for unknown numbers too.
    EXPECT_THROW(intercom_channel_get_name(12), std::out_of_range);
    EXPECT_THROW(intercom_channel_get_name(255), std::out_of_range);
    EXPECT_EQ(intercom_channel_describe(1), "Wifi");
    EXPECT_EQ(intercom_channel_describe(12), "meta");
    EXPECT_EQ(intercom_channel_describe(40), "channel 40");
}
