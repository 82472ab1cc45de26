#include "device_channels.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace other_side {

namespace {

std::string field_text(const uint8_t *field, size_t size)
{
    size_t n = strnlen((const char *)field, size);
    return std::string((const char *)field, n);
}

void check_size(std::span<const uint8_t> payload, size_t size, const char *what)
{
    if (payload.size() != size) {
        throw DeviceDecodeError(std::string(what) + " payload of " + std::to_string(payload.size()) +
                                " bytes, expected " + std::to_string(size));
    }
}

} // namespace

std::string input_button_get_name(uint8_t button)
{
    switch (button) {
    case InputButtonOk: return "Ok";
    case InputButtonBack: return "Back";
    case InputButtonStart: return "Start";
    default: return "?";
    }
}

std::string input_switch_position_get_name(uint8_t position)
{
    switch (position) {
    case InputSwitchPositionVelmo: return "Velmo";
    case InputSwitchPositionStatus: return "Status";
    case InputSwitchPositionOff: return "Off";
    case InputSwitchPositionApps: return "Apps";
    case InputSwitchPositionSettings: return "Settings";
    default: return "?";
    }
}

InputEventDecoded input_decode_event(std::span<const uint8_t> p)
{
    check_size(p, kInputEventSize, "Input");
    InputEventDecoded e;
    switch (p[0]) {
    case InputDeviceButton:
        if (p[2] > InputButtonStart) throw DeviceDecodeError("Input: unknown button " + std::to_string(p[2]));
        if (p[3] > InputActionRelease) throw DeviceDecodeError("Input: unknown action " + std::to_string(p[3]));
        e.device = InputDeviceButton;
        e.button = (InputButton)p[2];
        e.action = (InputAction)p[3];
        return e;
    case InputDeviceSwitch:
        if (p[2] > InputSwitchPositionSettings)
            throw DeviceDecodeError("Input: unknown switch position " + std::to_string(p[2]));
        e.device = InputDeviceSwitch;
        e.position = (InputSwitchPosition)p[2];
        return e;
    case InputDeviceEncoder:
        e.device = InputDeviceEncoder;
        e.encoder_delta = (int16_t)(uint16_t)(p[2] | p[3] << 8);
        return e;
    default: throw DeviceDecodeError("Input: unknown device " + std::to_string(p[0]));
    }
}

std::array<uint8_t, kInputEventSize> input_encode_event(const InputEventDecoded &e)
{
    std::array<uint8_t, kInputEventSize> p = {};
    p[0] = e.device;
    if (e.device == InputDeviceButton) {
        p[2] = e.button;
        p[3] = e.action;
    } else if (e.device == InputDeviceSwitch) {
        p[2] = e.position;
    } else {
        uint16_t d = (uint16_t)e.encoder_delta;
        p[2] = (uint8_t)d;
        p[3] = (uint8_t)(d >> 8);
    }
    return p;
}

std::string input_event_describe(const InputEventDecoded &e)
{
    switch (e.device) {
    case InputDeviceButton:
        return "Button " + input_button_get_name(e.button) + (e.action == InputActionPress ? " Press" : " Release");
    case InputDeviceSwitch: return "Switch " + input_switch_position_get_name(e.position);
    default: {
        char buf[32];
        snprintf(buf, sizeof buf, "Encoder %+d", e.encoder_delta);
        return buf;
    }
    }
}

namespace {
const char *const kPresetNames[StatusLightsPresetsCount] = {"off",     "static", "fade",
                                                            "rainbow", "blink",  "notification"};
}

bool status_lights_preset_parse(const std::string &name, StatusLightsPreset *out)
{
    for (uint8_t i = 0; i < StatusLightsPresetsCount; i++) {
        if (name == kPresetNames[i]) {
            *out = (StatusLightsPreset)i;
            return true;
        }
    }
    return false;
}

std::string status_lights_preset_get_name(uint8_t preset)
{
    return preset < StatusLightsPresetsCount ? kPresetNames[preset] : "?";
}

bool light_color_parse(const std::string &text, LightColor *out)
{
    static const struct {
        const char *name;
        LightColor color;
    } names[] = {
        {"red", {255, 0, 0}},      {"green", {0, 255, 0}},    {"blue", {0, 0, 255}},   {"white", {255, 255, 255}},
        {"orange", {255, 165, 0}}, {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}}, {"magenta", {255, 0, 255}},
        {"purple", {128, 0, 128}}, {"black", {0, 0, 0}},
    };
    for (const auto &n : names) {
        if (text == n.name) {
            *out = n.color;
            return true;
        }
    }
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) return false;
    for (char c : hex)
        if (!isxdigit((unsigned char)c)) return false;
    unsigned long v = strtoul(hex.c_str(), nullptr, 16);
    *out = LightColor {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    return true;
}

StatusLightsCommandBytes status_lights_encode_run_preset(uint8_t preset, LightColor color)
{
    if (preset >= StatusLightsPresetsCount) throw std::invalid_argument("unknown preset " + std::to_string(preset));
    return {0, preset, color.b, color.g, color.r, 0xFF};
}

StatusLightsCommandBytes status_lights_encode_set_brightness(uint8_t percent)
{
    if (percent > kStatusLightsBrightnessMax)
        throw std::invalid_argument("brightness " + std::to_string(percent) + " above 100 %");
    return {1, percent, 0, 0, 0, 0};
}

std::array<uint8_t, kPowerMessageSize> power_encode_deep_sleep() { return {kPowerDeepSleepUntilSwitchLeavesOff}; }

SlInfoRecord sl_info_decode(std::span<const uint8_t> p)
{
    check_size(p, kSlInfoRecordSize, "SlInfo");
    if (p[258] > 1) throw DeviceDecodeError("SlInfo: is_last byte " + std::to_string(p[258]));
    SlInfoRecord r;
    r.key = field_text(p.data(), kSlInfoTextField);
    r.value = field_text(p.data() + kSlInfoTextField, kSlInfoTextField);
    r.is_last = p[258] == 1;
    return r;
}

std::array<uint8_t, kSlInfoRecordSize> sl_info_encode(const SlInfoRecord &r)
{
    std::array<uint8_t, kSlInfoRecordSize> p = {};
    memcpy(p.data(), r.key.data(), std::min(r.key.size(), kSlInfoTextMax));
    memcpy(p.data() + kSlInfoTextField, r.value.data(), std::min(r.value.size(), kSlInfoTextMax));
    p[258] = r.is_last ? 1 : 0;
    return p;
}

} // namespace other_side
