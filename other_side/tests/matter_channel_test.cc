/* The other side's Matter codec: the frames it sends are their records with
 * every unused byte zero, its bounds refuse oversize texts and
 * declarations, and decoding the device's frames refuses what the device
 * never sends. */
#include <gtest/gtest.h>

#include <cstring>

#include "channels/matter.h"

using namespace other_side;

namespace {

// Builds a full-size frame, zero except for the type at offset 0 and the payload from offset 2 on.
// Byte 1 stays zero, so device_frame(2, {2}) starts 2, 0, 2, 0.
std::vector<uint8_t> device_frame(uint8_t type, std::initializer_list<uint8_t> payload = {})
{
    std::vector<uint8_t> f(kMatterFrameSize, 0);
    f[0] = type;
    size_t at = 2;
    for (uint8_t b : payload) f[at++] = b;
    return f;
}

TEST(MatterCodec, FramesToTheDeviceAreTheirRecords)
{
    std::vector<uint8_t> decl = {0x30, 0x81, 0xE8, 0x02};
    std::vector<uint8_t> init = matter_encode_initialization(3, "rev-C", decl);
    ASSERT_EQ(init.size(), 538u);
    EXPECT_EQ(init[0], 0);
    EXPECT_EQ(init[1], 0);
    EXPECT_EQ(init[2], 3);
    EXPECT_EQ(std::string((const char *)&init[3]), "rev-C");
    EXPECT_EQ(memcmp(&init[24], decl.data(), decl.size()), 0);
    // The last two bytes hold the declaration's length, low byte first: 4, 0. Before them lie the
    // text from offset 3 and the 512 declaration bytes from 24 to 535.
    EXPECT_EQ(init[536], 4);
    EXPECT_EQ(init[537], 0);
    // The four declaration bytes end at 27, so the rest of their area must be zero. ASSERT stops
    // at the first stray byte instead of reporting up to 508 of them.
    for (size_t i = 28; i < 536; i++) ASSERT_EQ(init[i], 0) << i;
    /* A text of exactly 20 characters fills the field; the device keeps 19. */
    EXPECT_NO_THROW(matter_encode_initialization(1, std::string(20, 'x'), {}));
    EXPECT_THROW(matter_encode_initialization(1, std::string(21, 'x'), {}), std::invalid_argument);
    // One byte more than the declaration area holds.
    std::vector<uint8_t> big(513);
    EXPECT_THROW(matter_encode_initialization(1, "", big), std::invalid_argument);

    struct Case {
        std::vector<uint8_t> frame;
        uint8_t type, byte2;
    };
    // The switch state is not sent as a plain bool: on is 2 and off is 1. Reset and commission
    // carry no value, so their byte 2 is zero too.
    for (const Case &c : {Case {matter_encode_switch_state(true), 2, 2}, Case {matter_encode_switch_state(false), 2, 1},
                          Case {matter_encode_startup_mode(MatterStartupToggle), 3, 2},
                          Case {matter_encode_reset(), 4, 0}, Case {matter_encode_commission(), 5, 0}}) {
        ASSERT_EQ(c.frame.size(), 538u);
        EXPECT_EQ(c.frame[0], c.type);
        EXPECT_EQ(c.frame[2], c.byte2);
        for (size_t i = 3; i < 538; i++) ASSERT_EQ(c.frame[i], 0);
    }
    // A mode parses from its name or from its number.
    MatterStartupModeValue m;
    EXPECT_TRUE(matter_startup_mode_parse("Toggle", &m));
    EXPECT_EQ(m, MatterStartupToggle);
    EXPECT_TRUE(matter_startup_mode_parse("3", &m));
    EXPECT_EQ(m, MatterStartupLast);
    EXPECT_FALSE(matter_startup_mode_parse("sometimes", &m));
}

TEST(MatterCodec, DeviceFramesDecodeAndWhatTheDeviceNeverSendsIsRefused)
{
    EXPECT_EQ(matter_decode_frame(device_frame(1)).type, MatterFrameTypeBackendReady);
    EXPECT_EQ(matter_decode_frame(device_frame(2, {2})).value, MatterSwitchOn);
    EXPECT_EQ(matter_decode_frame(device_frame(7, {2})).value, MatterCommissioningComplete);
    EXPECT_EQ(matter_decode_frame(device_frame(8, {3})).value, 3);

    std::vector<uint8_t> codes = device_frame(6, {1});
    // The QR code's field starts right after the success flag and spans 256 bytes, which puts the
    // manual code at 3 + 256 = 259. The zeroed frame ends both texts.
    strcpy((char *)&codes[3], "MT:Y.K90AFN00KA0648G00");
    strcpy((char *)&codes[259], "3497-011-2332");
    MatterFrameDecoded d = matter_decode_frame(codes);
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.qr_code, "MT:Y.K90AFN00KA0648G00");
    EXPECT_EQ(d.manual_code, "3497-011-2332");

    // Types 0, 3, 4 and 5 are ones the encoders above send to the device, so they are refused in
    // the other direction. Type 9 is unknown, and the last three have a known type but a value out
    // of range.
    std::vector<std::vector<uint8_t>> bad = {device_frame(0),      device_frame(3),     device_frame(4),
                                             device_frame(5),      device_frame(9),     device_frame(2, {3}),
                                             device_frame(7, {4}), device_frame(6, {2})};
    // Filling all 27 bytes of the manual code leaves no terminating zero within its field.
    std::vector<uint8_t> unterminated = codes;
    memset(&unterminated[259], '1', 27);
    bad.push_back(unterminated);
    std::vector<uint8_t> long_qr = codes;
    // The same for the QR code: bytes 3 to 258 are filled, right up to the manual code.
    memset(&long_qr[3], 'A', 256);
    bad.push_back(long_qr);
    std::vector<uint8_t> short_frame = device_frame(1);
    short_frame.pop_back();
    bad.push_back(short_frame);
    for (const std::vector<uint8_t> &f : bad) EXPECT_THROW(matter_decode_frame(f), MatterDecodeError) << (int)f[0];
    EXPECT_EQ(matter_frame_type_get_name(6), "PairingCodes");
    // An unknown value yields a printable name with its number rather than an error.
    EXPECT_EQ(matter_commissioning_status_get_name(9), "unknown (9)");
}

} // namespace
