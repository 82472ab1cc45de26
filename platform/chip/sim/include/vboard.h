#pragma once
/*
 * The device's board around the chip, as the simulator, scenarios and
 * tests drive it: the three buttons (Ok, Back, Start/Pause), the
 * five-position mode switch, the rotary encoder and the RGB status light.
 *
 * Every input is active low and pulled up on the board: a released button
 * and every position but the switch's current one read high. Once
 * attached, the board powers on with the chip, all buttons released and
 * the switch at `board_set_power_on_switch`'s position (Velmo unless set).
 * A bare chip (not attached: the chip's own tests) has nothing on its pads.
 */
#include <cstdint>
#include <string>

#include "vchip_gpio.h"

namespace vboard {

enum class Button { Ok = 0, Back = 1, Start = 2 };
enum class SwitchPosition { Velmo = 0, Status = 1, Off = 2, Apps = 3, Settings = 4 };

/* "ok", "back", "start"; "velmo", "status", "off", "apps", "settings".
 * False for another name. */
bool button_parse(const std::string &name, Button *out);
bool switch_parse(const std::string &name, SwitchPosition *out);
const char *button_name(Button b);
const char *switch_name(SwitchPosition p);

/* The pad of a button or of a switch position. */
struct Pad {
    vchip::PinDomain domain;
    unsigned pin;
};
Pad button_pad(Button b);
Pad switch_pad(SwitchPosition p);

/* Press or release now. With `bounce_ms` > 0 the contact bounces first:
 * it changes every 0.7 ms, starting with the new level, for about that
 * long, then settles at the new level. */
void button_set(Button b, bool pressed, double bounce_ms = 0);
bool button_pressed(Button b);

/* Turns the switch: the old position opens now, the new one closes 1 ms
 * later (break before make). */
void switch_set(SwitchPosition p);
SwitchPosition switch_position();
/* Where the switch stands at every power-on from now on. */
void board_set_power_on_switch(SwitchPosition p);

/* The encoder turned by `counts` steps (negative: the other way), one every
 * `interval_ms`, the first `interval_ms` from now. */
void encoder_turn(int counts, double interval_ms = 2);

/* The status light as the PWM drives it: each colour's on-share of the
 * period, 0 to 1 (0 while its channel is stopped), and as 8-bit values. */
struct Light {
    double r = 0, g = 0, b = 0;
    uint8_t r8() const { return (uint8_t)(r * 255 + 0.5); }
    uint8_t g8() const { return (uint8_t)(g * 255 + 0.5); }
    uint8_t b8() const { return (uint8_t)(b * 255 + 0.5); }
    bool operator==(const Light &) const = default;
};
Light light();

/* The board is around the chip from the world powered on now on, and at
 * every later power-on in this process. */
void board_attach();
bool board_attached();

/* Called by the chip's power-on, after the pins. */
void power_on_board();

} // namespace vboard
