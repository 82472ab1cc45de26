/*
 * The Ble channel's System codec against the frames the device sends, byte
 * for byte as the channel's examples give them, and against broken frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/ble_service.h"
#include "channels/ble_system.h"

using namespace other_side;
using Bytes = std::vector<uint8_t>;

namespace {

// The text must consist of whole two-digit pairs, with spaces only between pairs, because each
// pass reads two characters and moves on by exactly two.
Bytes hex(const char *text)
{
    Bytes b;
    for (const char *p = text; *p;) {
        if (*p == ' ') {
            p++;
            continue;
        }
        unsigned v;
        sscanf(p, "%2x", &v);
        b.push_back((uint8_t)v);
        p += 2;
    }
    return b;
}

} // namespace

TEST(BleChannel, RequestsAreTheDevicesExamples)
{
    // The header is 14 bytes: result, command, a u16 service index, four more bytes, source, frame
    // type and a little-endian u32 data size. A request carries 0 as its result, and here source
    // 01 and type 01 mark a System request.
    EXPECT_EQ(ble_encode_system_request(BleCommandGetStatus), hex("00 05 00 00 00 00 00 00 01 01 00 00 00 00"));
    EXPECT_EQ(ble_encode_system_request(BleCommandInit), hex("00 01 00 00 00 00 00 00 01 01 00 00 00 00"));
    Bytes data = {0xAB, 0xCD};
    // The payload follows the header directly, so two bytes give the size field 02 00 00 00.
    EXPECT_EQ(ble_encode_system_request(BleCommandForgetPairing, data),
              hex("00 07 00 00 00 00 00 00 01 01 02 00 00 00 AB CD"));
}

TEST(BleChannel, RepliesAndReportsDecode)
{
    BleFrame enable = ble_decode_system_frame(hex("01 03 00 00 00 00 00 00 01 02 01 00 00 00 04"));
    EXPECT_TRUE(enable.result);
    EXPECT_EQ(enable.frame_type, BleFrameTypeResponse);
    // The one data byte, 04, is the status; ble_decode_enable takes the whole frame, while
    // ble_decode_state takes only its data.
    EXPECT_EQ(ble_decode_enable(enable), BleServiceStatusConnectable);

    // The size 0x13 is 19 bytes: one status byte, 05, and an 18-byte address field holding 17
    // characters and a terminating zero.
    BleFrame connected = ble_decode_system_frame(
        hex("01 06 00 00 00 00 00 00 01 01 13 00 00 00 05 31 31 3A 32 32 3A 33 33 3A 34 34 3A 35 35 3A 36 36 00"));
    EXPECT_EQ(connected.command, BleCommandSetStatus);
    EXPECT_EQ(connected.frame_type, BleFrameTypeRequest);
    BleStatus s = ble_decode_state(connected.data);
    EXPECT_EQ(s.status, BleServiceStatusConnected);
    EXPECT_EQ(s.address, "11:22:33:44:55:66");
    // Encoding the decoded state must restore all 19 bytes, the terminator included.
    EXPECT_EQ(ble_encode_state(s), connected.data);

    Bytes gone = hex("01 06 00 00 00 00 00 00 01 01 13 00 00 00 03");
    // The text gives the 14 header bytes and the status; padding to 33 adds an all-zero address
    // field, which must decode to an empty string.
    gone.resize(33, 0);
    BleStatus g = ble_decode_state(ble_decode_system_frame(gone).data);
    EXPECT_EQ(g.status, BleServiceStatusAdvertising);
    EXPECT_TRUE(g.address.empty());

    BleFrame disable = ble_decode_system_frame(hex("01 04 00 00 00 00 00 00 01 02 00 00 00 00"));
    EXPECT_TRUE(disable.data.empty());
    EXPECT_EQ(ble_system_command_get_name(disable.command), "Disable");
    EXPECT_EQ(ble_service_status_get_name(BleServiceStatusConnectable), "Connectable");
}

/* An address that fills its field without a terminator is read within it. */
TEST(BleChannel, AnUnterminatedAddressStaysInItsField)
{
    Bytes state(19, 'A');
    state[0] = BleServiceStatusConnected;
    BleStatus s = ble_decode_state(state);
    // Of the 19 bytes the first is the status, so the address is the other 18, all letters with no
    // zero to stop at.
    EXPECT_EQ(s.address.size(), 18u);
}

// The name becomes the suffix of the generated test's name, so it must be unique in the list and
// hold only letters, digits or underscores.
struct Broken {
    const char *name;
    Bytes frame;
};

class BleChannelBroken : public testing::TestWithParam<Broken> { };

TEST_P(BleChannelBroken, Throws)
{
    // Decoding has two stages, header first and then the payload by command, and a throw from
    // either passes. A broken payload of another command needs its own branch here, or its frame
    // would pass through undecoded.
    EXPECT_THROW(
        {
            BleFrame f = ble_decode_system_frame(GetParam().frame);
            if (f.command == BleCommandEnable) ble_decode_enable(f);
            if (f.command == BleCommandGetStatus || f.command == BleCommandSetStatus) ble_decode_state(f.data);
        },
        BleDecodeError);
}

// Short has 13 bytes, one less than the header. DataSizeTooBig claims 5 bytes where one follows,
// and DataSizeHuge claims 0xFFFFFFFF, which would wrap to 13 if a 32-bit sum added the 14 header
// bytes. ServiceSource carries source 02, which belongs to service frames and is refused by the
// System decoder. StatusTooShort has one byte of the 19, and StatusBadAddress has the full length
// but the text "zz" as its address.
INSTANTIATE_TEST_SUITE_P(
    Frames, BleChannelBroken,
    testing::Values(Broken {"Short", hex("01 05 00 00 00 00 00 00 01 02 00 00 00")},
                    Broken {"DataSizeTooBig", hex("01 05 00 00 00 00 00 00 01 02 05 00 00 00 00")},
                    Broken {"DataSizeHuge", hex("01 05 00 00 00 00 00 00 01 02 FF FF FF FF")},
                    Broken {"NoSource", hex("01 05 00 00 00 00 00 00 00 02 00 00 00 00")},
                    Broken {"ServiceSource", hex("01 05 00 00 00 00 00 00 02 02 00 00 00 00")},
                    Broken {"NoType", hex("01 05 00 00 00 00 00 00 01 00 00 00 00 00")},
                    Broken {"ResultTwo", hex("02 04 00 00 00 00 00 00 01 02 00 00 00 00")},
                    Broken {"UnknownCommand", hex("01 08 00 00 00 00 00 00 01 02 00 00 00 00")},
                    Broken {"EnableWithoutStatus", hex("01 03 00 00 00 00 00 00 01 02 00 00 00 00")},
                    Broken {"EnableBadStatus", hex("01 03 00 00 00 00 00 00 01 02 01 00 00 00 07")},
                    Broken {"StatusTooShort", hex("01 05 00 00 00 00 00 00 01 02 01 00 00 00 05")},
                    Broken {"StatusBadAddress",
                            hex("01 05 00 00 00 00 00 00 01 02 13 00 00 00 05 7A 7A 00 00 00 00 00 "
                                "00 00 00 00 00 00 00 00 00 00 00")}),
    [](const testing::TestParamInfo<Broken> &info) { return std::string(info.param.name); });

/* The service part: the Battery Init and the Nordic write acknowledgement
 * as the channel's examples give them, and the device's frames decoded. */
TEST(BleChannelService, FramesAreTheExamples)
{
    BleRecord level {0, BleFrameTypeRequest, 0, {0x64}};
    BleRecord status {1, BleFrameTypeRequest, 0, {0xAA, 0xBB, 0xCC}};
    // The data starts with a u32 record count. Each record then has a 9-byte header (u16 index,
    // u16 value size, u8 frame type, u32 sequence number) and its value, so the size is 4 + 9 + 1
    // + 9 + 3 = 26, or 0x1A.
    EXPECT_EQ(ble_encode_service_frame(BleServiceCommandInit, 3, BleFrameTypeRequest, {level, status}),
              hex("01 01 03 00 00 00 00 00 02 01 1A 00 00 00 02 00 00 00 00 00 01 00 01 00 00 00 00 64 "
                  "01 00 03 00 01 00 00 00 00 AA BB CC"));
    // An acknowledgement is a record of type Response with no value that carries the sequence
    // number of the write it answers, so its data is just 4 + 9 = 13 bytes.
    BleRecord ack {0, BleFrameTypeResponse, 1, {}};
    EXPECT_EQ(ble_encode_service_frame(BleServiceCommandUpdate, 4, BleFrameTypeResponse, {ack}),
              hex("01 04 04 00 00 00 00 00 02 02 0D 00 00 00 01 00 00 00 00 00 00 00 02 01 00 00 00"));
    BleFrame f =
        ble_decode_frame(hex("01 04 04 00 01 00 00 00 02 01 0F 00 00 00 01 00 00 00 00 00 02 00 01 01 00 00 00 68 69"));
    // The service index from the header goes along, since the records are checked against that
    // service's characteristics.
    std::vector<BleRecord> recs = ble_decode_service_data(f.service_index, f.data);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].index, 0);
    EXPECT_EQ(recs[0].frame_type, BleFrameTypeRequest);
    EXPECT_EQ(recs[0].seq_num, 1u);
    EXPECT_EQ(recs[0].value, hex("68 69"));
    // Lookup ignores case and returns an index, or nullopt when nothing fits.
    EXPECT_EQ(ble_find_service("battery"), 3);
    EXPECT_EQ(ble_find_service("HM10 UART"), 5);
    EXPECT_EQ(ble_find_service("6"), std::nullopt);
    // Part of a name is enough if it fits a single characteristic; a part that fits several gives
    // nullopt rather than the first match.
    EXPECT_EQ(ble_find_characteristic(4, "uart c"), 2);
    EXPECT_EQ(ble_find_characteristic(4, "uart"), std::nullopt) << "ambiguous";
}

TEST(BleChannelService, BrokenServiceDataThrows)
{
    // Each row pairs a service index with record data. Service 3 has characteristics 0 and 1, as
    // the Init frame above uses them, so index 2 is the first one out of range.
    const std::vector<std::pair<uint16_t, Bytes>> cases = {
        {3, hex("01 00 00")},                                  /* shorter than the count */
        {3, hex("01 00 00 00 00 00 01 00 01")},                /* record header cut */
        {3, hex("01 00 00 00 00 00 02 00 01 00 00 00 00 64")}, /* value cut */
        {3, hex("01 00 00 00 02 00 01 00 01 00 00 00 00 64")}, /* no characteristic 2 */
        {3, hex("01 00 00 00 00 00 01 00 07 00 00 00 00 64")}, /* frame type 7 */
        {3, hex("00 00 00 00 FF")},                            /* bytes after the records */
        {6, hex("00 00 00 00")},                               /* no service 6 */
    };
    for (const auto &[service, data] : cases) {
        EXPECT_THROW(ble_decode_service_data(service, data), BleDecodeError) << testing::PrintToString(data);
    }
    // The same four zero bytes that fail for service 6 are valid for service 1: a count of zero is
    // an empty list, not an error.
    EXPECT_TRUE(ble_decode_service_data(1, hex("00 00 00 00")).empty());
}
