/* The Matter channel's frame on the receive path: the layout the other
 * side relies on, what is accepted and what is dropped, the hardware
 * version text terminated within its field; the manual code's hyphenation
 * with every digit kept in its place. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channels/matter.h"
#include "firmware_test.h"
#include "matter_common.h"

namespace {

// Every byte but the type is zero, so a case needs to set only the bytes it cares about.
std::vector<uint8_t> frame(uint8_t type)
{
    std::vector<uint8_t> f(MATTER_FRAME_SIZE, 0);
    f[0] = type;
    return f;
}

TEST(MatterFrame, AcceptsTheOtherSidesTypesAndDropsTheRest)
{
    struct Case {
        uint8_t type;
        size_t size;
        MatterDecodeResult result;
    };
    // The accepted types are not one range: 1 sits between 0 and 2 and is refused. The wrong sizes
    // carry the accepted type 2, so only the size can fail them, and 537 and 539 lie one byte
    // either side of the full frame.
    const Case cases[] = {
        {0, 538, MatterDecodeOk},        {2, 538, MatterDecodeOk},         {3, 538, MatterDecodeOk},
        {4, 538, MatterDecodeOk},        {5, 538, MatterDecodeOk},         {1, 538, MatterDecodeBadType},
        {6, 538, MatterDecodeBadType},   {7, 538, MatterDecodeBadType},    {8, 538, MatterDecodeBadType},
        {9, 538, MatterDecodeBadType},   {0xFF, 538, MatterDecodeBadType}, {2, 537, MatterDecodeWrongSize},
        {2, 539, MatterDecodeWrongSize}, {2, 1, MatterDecodeWrongSize},
    };
    fwtest::run_body([&] {
        for (const Case &c : cases) {
            std::vector<uint8_t> f = frame(c.type);
            // Resizing cuts the full frame to 537 bytes or to the type alone, or appends one zero
            // byte for 539.
            f.resize(c.size);
            // Byte 2 gets a nonzero value so that the comparison below covers more than zeros
            // after the type. The one-byte frame has no byte 2, so its type is just written again.
            f[c.size > 2 ? 2 : 0] = c.size > 2 ? 2 : c.type;
            MatterIntercomFrame out;
            // No case uses 0xA5 as its type, so finding it in byte 0 afterwards shows that a
            // refused frame was not copied out.
            memset(&out, 0xA5, sizeof(out));
            EXPECT_EQ(matter_decode_frame(f.data(), f.size(), &out), c.result) << (int)c.type << " " << c.size;
            if (c.result == MatterDecodeOk) {
                // This holds for type 0 too, as its text is all zeros and terminating it changes
                // nothing.
                EXPECT_EQ(memcmp(&out, f.data(), sizeof(out)), 0);
            } else {
                EXPECT_EQ(((uint8_t *)&out)[0], 0xA5);
            }
        }
        MatterIntercomFrame out;
        // A null pointer is refused as a wrong size even when the stated size is right.
        EXPECT_EQ(matter_decode_frame(nullptr, 538, &out), MatterDecodeWrongSize);
    });
}

TEST(MatterFrame, InitializationBoundsItsDeclarationAndTerminatesItsText)
{
    fwtest::run_body([] {
        std::vector<uint8_t> f = frame(0);
        f[2] = 7;
        // The text starts at byte 3 and these 20 bytes fill it. The last gives way to the
        // terminator, which leaves the 19 expected below.
        memset(&f[3], 'h', 20); /* no terminator */
        // 512 is the largest length accepted and 513 the first refused. 0xFFFF would slip through
        // if the length were read as signed, as -1.
        for (uint16_t length : {(uint16_t)0, (uint16_t)512, (uint16_t)513, (uint16_t)0xFFFF}) {
            // The length is the frame's last two bytes, 536 and 537.
            memcpy(&f[536], &length, 2);
            MatterIntercomFrame out;
            MatterDecodeResult r = matter_decode_frame(f.data(), f.size(), &out);
            EXPECT_EQ(r, length <= 512 ? MatterDecodeOk : MatterDecodeBadLength) << length;
            if (r == MatterDecodeOk) {
                EXPECT_EQ(out.initialization.hardware_version_num, 7);
                EXPECT_EQ(std::string(out.initialization.hardware_version_str), std::string(19, 'h'));
                EXPECT_EQ(out.initialization.cd.length, length);
            }
        }
        EXPECT_STREQ(matter_frame_type_name(0), "Initialization");
        // Type 8 has a name although the decoder refuses it, so a name does not mean a type is
        // accepted.
        EXPECT_STREQ(matter_frame_type_name(8), "FabricCountUpdate");
        EXPECT_STREQ(matter_frame_type_name(9), "Unknown");
    });
}

/* What the other side's codec sends is what the device's check takes. */
TEST(MatterFrame, TheOtherSidesFramesPassTheCheck)
{
    namespace os = other_side;
    std::vector<uint8_t> decl = {1, 2, 3};
    std::vector<std::vector<uint8_t>> frames = {os::matter_encode_initialization(9, std::string(20, 'v'), decl),
                                                os::matter_encode_switch_state(true),
                                                os::matter_encode_startup_mode(os::MatterStartupLast),
                                                os::matter_encode_reset(), os::matter_encode_commission()};
    fwtest::run_body([&] {
        MatterIntercomFrame f;
        // One frame variable serves all five decodes, so a failed one must end the body before
        // stale fields are checked.
        ASSERT_EQ(matter_decode_frame(frames[0].data(), frames[0].size(), &f), MatterDecodeOk);
        EXPECT_EQ(f.initialization.hardware_version_num, 9);
        EXPECT_EQ(std::string(f.initialization.hardware_version_str), std::string(19, 'v'));
        EXPECT_EQ(f.initialization.cd.length, 3);
        EXPECT_EQ(f.initialization.cd.data[2], 3);
        ASSERT_EQ(matter_decode_frame(frames[1].data(), frames[1].size(), &f), MatterDecodeOk);
        EXPECT_EQ(f.switch_state.state, MatterSwitchStateOn);
        ASSERT_EQ(matter_decode_frame(frames[2].data(), frames[2].size(), &f), MatterDecodeOk);
        // Each side has its own enum, and this ties the two values together.
        EXPECT_EQ(f.startup_mode.mode, MatterSwitchStartupModeLast);
        ASSERT_EQ(matter_decode_frame(frames[3].data(), frames[3].size(), &f), MatterDecodeOk);
        EXPECT_EQ(f.type, MatterIntercomFrameTypeReset);
        ASSERT_EQ(matter_decode_frame(frames[4].data(), frames[4].size(), &f), MatterDecodeOk);
        EXPECT_EQ(f.type, MatterIntercomFrameTypeCommission);
    });
}

TEST(MatterFrame, HyphenationGroupsFourAndThree)
{
    fwtest::run_body([] {
        struct Case {
            const char *in, *out;
        };
        // 11 digits split as 4-3-4 and grow to 13 characters; 21 split as 4-3-4-3-4-3 and grow to
        // 26. Empty text stays empty.
        for (Case c : {Case {"", ""}, Case {"34970112332", "3497-011-2332"},
                       Case {"749701123365521327687", "7497-011-2336-552-1327-687"}}) {
            char buf[MATTER_MANUAL_CODE_SIZE];
            // The hyphens push the text past its old terminator, so a missing new one would show
            // up as trailing x characters.
            memset(buf, 'x', sizeof(buf));
            strcpy(buf, c.in);
            matter_hyphenate_manual_code(buf, sizeof(buf));
            EXPECT_STREQ(buf, c.out);
        }
    });
}

TEST(MatterFrame, HyphenationOfAnotherLengthIsABrokenContract)
{
    fwtest::boot_core([] {
        // Twelve digits is one more than the shorter accepted length.
        static char buf[MATTER_MANUAL_CODE_SIZE] = "123456789012";
        matter_hyphenate_manual_code(buf, sizeof(buf));
    });
    fwtest::expect_crash("vetu_check failed");
}

} // namespace
