/*
 * The device services' codecs at the other side: Input events decoded and
 * refused, StatusLights and Power commands in the device's layout, SlInfo
 * records read only within their fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "channels/device_channels.h"

using namespace other_side;

namespace {

// A null `described` marks a payload that the decoder must refuse; otherwise it is the exact text
// expected from input_event_describe.
struct InputCase {
    const char *name;
    std::vector<uint8_t> payload;
    const char *described; /* nullptr: refused */
};

} // namespace

TEST(DeviceChannels, InputEventsAreDecodedOrRefused)
{
    // Byte 0 selects the device, and byte 1 is ignored, as the 0xEE shows. For the encoder, bytes
    // 2 and 3 form one signed little-endian number: FD FF is 0xFFFD, which is -3, and FF 7F is
    // 0x7FFF, which is 32767.
    const InputCase cases[] = {
        {"press", {0, 0xEE, 0, 0}, "Button Ok Press"},
        {"release start", {0, 0, 2, 1}, "Button Start Release"},
        {"switch off, byte 3 ignored", {1, 0, 2, 0x77}, "Switch Off"},
        {"encoder backwards", {2, 0, 0xFD, 0xFF}, "Encoder -3"},
        {"encoder largest", {2, 0, 0xFF, 0x7F}, "Encoder +32767"},
        {"short", {0, 0, 0}, nullptr},
        {"long", {0, 0, 0, 0, 0}, nullptr},
        {"unknown device", {3, 0, 0, 0}, nullptr},
        {"unknown button", {0, 0, 3, 0}, nullptr},
        {"unknown action", {0, 0, 0, 2}, nullptr},
        {"unknown position", {1, 0, 5, 0}, nullptr},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.described) {
            EXPECT_THROW(input_decode_event(c.payload), DeviceDecodeError);
            continue;
        }
        InputEventDecoded e = input_decode_event(c.payload);
        EXPECT_EQ(input_event_describe(e), c.described);
        // The round trip compares decoded events and not bytes, because the payloads hold ignored
        // bytes such as 0xEE and 0x77, which encoding need not restore.
        InputEventDecoded again = input_decode_event(input_encode_event(e));
        EXPECT_EQ(again, e);
    }
}

TEST(DeviceChannels, CommandsTakeTheDevicesLayoutAndRefuseWhatItWouldDrop)
{
    LightColor orange;
    ASSERT_TRUE(light_color_parse("orange", &orange));
    EXPECT_EQ(status_lights_encode_run_preset(StatusLightsPresetBlink, orange),
              (StatusLightsCommandBytes {0, 4, 0x00, 0xA5, 0xFF, 0xFF}));
    LightColor c;
    ASSERT_TRUE(light_color_parse("#102030", &c));
    // The colour travels blue first, then green, then red, followed by 0xFF: "#102030" becomes 30
    // 20 10 FF.
    EXPECT_EQ(status_lights_encode_run_preset(StatusLightsPresetFade, c),
              (StatusLightsCommandBytes {0, 2, 0x30, 0x20, 0x10, 0xFF}));
    EXPECT_FALSE(light_color_parse("#10203", &c));
    EXPECT_FALSE(light_color_parse("12345g", &c));
    EXPECT_EQ(status_lights_encode_set_brightness(100), (StatusLightsCommandBytes {1, 100, 0, 0, 0, 0}));
    // Brightness ends at 100; a larger value throws and is not clamped.
    EXPECT_THROW(status_lights_encode_set_brightness(101), std::invalid_argument);
    EXPECT_THROW(status_lights_encode_run_preset(6, c), std::invalid_argument);
    StatusLightsPreset p;
    EXPECT_TRUE(status_lights_preset_parse("notification", &p));
    EXPECT_EQ(p, StatusLightsPresetNotification);
    // A capital letter is enough for a preset name to be refused.
    EXPECT_FALSE(status_lights_preset_parse("Blink", &p));
    EXPECT_EQ(power_encode_deep_sleep(), (std::array<uint8_t, 1> {0}));
}

TEST(DeviceChannels, SlInfoRecordsAreReadWithinTheirFields)
{
    SlInfoRecord r {"sl_mbr_variant", std::string(200, 'v'), true};
    auto bytes = sl_info_encode(r);
    SlInfoRecord back = sl_info_decode(bytes);
    EXPECT_EQ(back.key, "sl_mbr_variant");
    EXPECT_EQ(back.value, std::string(128, 'v')) << "cut to 128 characters";
    EXPECT_TRUE(back.is_last);

    /* Fields without a terminator end at the field. */
    std::array<uint8_t, kSlInfoRecordSize> full;
    full.fill('k');
    // Key and value take 129 bytes each, so the last-record flag sits at offset 129 + 129 = 258.
    full[258] = 0;
    back = sl_info_decode(full);
    EXPECT_EQ(back.key.size(), 129u);
    EXPECT_EQ(back.value.size(), 129u);
    EXPECT_FALSE(back.is_last);

    // The flag must be 0 or 1; other values are not read as true.
    full[258] = 2;
    EXPECT_THROW(sl_info_decode(full), DeviceDecodeError);
    // 258 bytes hold both fields but lack the flag, so the record is refused.
    std::vector<uint8_t> short_record(258, 0);
    EXPECT_THROW(sl_info_decode(short_record), DeviceDecodeError);
}
