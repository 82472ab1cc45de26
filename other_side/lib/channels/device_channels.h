#pragma once
/*
 * The device services' channels, from the other side's end (all
 * little-endian, each payload its packed memory layout):
 *
 * - Input (0), from the device: 4 bytes per event of a button, the mode
 *   switch or the encoder. A switch event means the switch entered that
 *   position; an input active at the device's start is reported twice;
 *   events are dropped while the link is down.
 * - StatusLights (3), to the device: 6 bytes, run a preset with a colour or
 *   set the brightness. No reply; the device drops (and logs) a command of
 *   another size, an unknown id or preset, or a brightness above 100.
 * - Power (10), to the device: 1 byte, type 0 puts the device into deep
 *   sleep until its mode switch leaves Off; the link then goes silent and a
 *   wake-up is a full reboot.
 * - SlInfo (9), from the device: 259 bytes per entry of the device's
 *   information tree (27 once per boot, after this side announced the
 *   channel), the last one marked.
 *
 * Decoding never trusts the far end: a payload of the wrong size or a value
 * outside its enumeration throws DeviceDecodeError; text is read only
 * within its field, terminated or not.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

class DeviceDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/* ---- Input ---- */

constexpr size_t kInputEventSize = 4;

enum InputDevice : uint8_t { InputDeviceButton = 0, InputDeviceSwitch = 1, InputDeviceEncoder = 2 };
enum InputButton : uint8_t { InputButtonOk = 0, InputButtonBack = 1, InputButtonStart = 2 };
enum InputAction : uint8_t { InputActionPress = 0, InputActionRelease = 1 };
enum InputSwitchPosition : uint8_t {
    InputSwitchPositionVelmo = 0,
    InputSwitchPositionStatus = 1,
    InputSwitchPositionOff = 2,
    InputSwitchPositionApps = 3,
    InputSwitchPositionSettings = 4,
};

struct InputEventDecoded {
    InputDevice device = InputDeviceButton;
    InputButton button = InputButtonOk;                      /* Button */
    InputAction action = InputActionPress;                   /* Button */
    InputSwitchPosition position = InputSwitchPositionVelmo; /* Switch */
    int16_t encoder_delta = 0;                               /* Encoder */
    bool operator==(const InputEventDecoded &) const = default;
};

InputEventDecoded input_decode_event(std::span<const uint8_t> payload);
/* The device's form of an event (for tests and stand-ins). */
std::array<uint8_t, kInputEventSize> input_encode_event(const InputEventDecoded &event);
/* "Button Ok Press", "Switch Off", "Encoder +3". */
std::string input_event_describe(const InputEventDecoded &event);
std::string input_button_get_name(uint8_t button);
std::string input_switch_position_get_name(uint8_t position);

/* ---- StatusLights ---- */

constexpr size_t kStatusLightsCommandSize = 6;
constexpr uint8_t kStatusLightsBrightnessMax = 100;

enum StatusLightsPreset : uint8_t {
    StatusLightsPresetOff = 0,
    StatusLightsPresetStaticColor = 1,
    StatusLightsPresetFade = 2,
    StatusLightsPresetRainbowGradient = 3,
    StatusLightsPresetBlink = 4,
    StatusLightsPresetNotification = 5,
    StatusLightsPresetsCount = 6,
};

struct LightColor {
    uint8_t r = 0, g = 0, b = 0;
};

using StatusLightsCommandBytes = std::array<uint8_t, kStatusLightsCommandSize>;

/* Throws std::invalid_argument for a preset above 5 or a brightness above
 * 100: the device would drop them. */
StatusLightsCommandBytes status_lights_encode_run_preset(uint8_t preset, LightColor color);
StatusLightsCommandBytes status_lights_encode_set_brightness(uint8_t percent);

/* "off", "static", "fade", "rainbow", "blink", "notification"; false for
 * another name. */
bool status_lights_preset_parse(const std::string &name, StatusLightsPreset *out);
std::string status_lights_preset_get_name(uint8_t preset);
/* "#RRGGBB", "RRGGBB" or a name (red, green, blue, white, orange, yellow,
 * cyan, magenta, purple, black); false otherwise. */
bool light_color_parse(const std::string &text, LightColor *out);

/* ---- Power ---- */

constexpr size_t kPowerMessageSize = 1;
constexpr uint8_t kPowerDeepSleepUntilSwitchLeavesOff = 0;

std::array<uint8_t, kPowerMessageSize> power_encode_deep_sleep();

/* ---- SlInfo ---- */

constexpr size_t kSlInfoRecordSize = 259;
constexpr size_t kSlInfoTextField = 129;
constexpr size_t kSlInfoTextMax = 128;
constexpr size_t kSlInfoCount = 27;

struct SlInfoRecord {
    std::string key;
    std::string value;
    bool is_last = false;
};

/* An is_last byte other than 0 or 1 throws. */
SlInfoRecord sl_info_decode(std::span<const uint8_t> payload);
/* The device's form (texts cut to 128 characters). */
std::array<uint8_t, kSlInfoRecordSize> sl_info_encode(const SlInfoRecord &record);

} // namespace other_side
