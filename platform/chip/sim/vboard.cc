/*
 * The device's board: pull-ups and contacts on the input pins, the
 * encoder's steps into the QEI, and the light read back from the MCPWM.
 *
 * What is modelled, and where it differs from the board:
 * - A contact is ideal between its bounces: a closed one drives its pad
 *   low, an open one high (the pull-up), with no rise time.
 * - Bounce is a fixed pattern (a change every 0.7 ms for the given time),
 *   not random: a scenario bounces the same way every run.
 * - The encoder's steps go into the QEI as counts (vchip_qei.h), not as
 *   phase edges.
 * - The light's colour is each channel's share of the period; the LED's own
 *   response (its colour and brightness curve) is not modelled.
 */
#include "vboard.h"

#include <array>
#include <cmath>
#include <cstring>

#include "vchip.h"
#include "vchip_mcpwm.h"
#include "vchip_qei.h"

namespace vboard {
namespace {

using vchip::PinDomain;

constexpr Pad kButtonPads[3] = {{PinDomain::Uulp, 1}, {PinDomain::Uulp, 3}, {PinDomain::Uulp, 2}};
constexpr Pad kSwitchPads[5] = {
    {PinDomain::Hp, 50}, {PinDomain::Ulp, 7}, {PinDomain::Uulp, 0}, {PinDomain::Ulp, 6}, {PinDomain::Hp, 51}};
constexpr const char *kButtonNames[3] = {"ok", "back", "start"};
constexpr const char *kSwitchNames[5] = {"velmo", "status", "off", "apps", "settings"};
constexpr uint64_t kBounceStepNs = 700000;

struct Board {
    std::array<bool, 3> pressed = {};
    SwitchPosition position = SwitchPosition::Velmo;
    SwitchPosition power_on_position = SwitchPosition::Velmo;
    /* Bounces in flight, per button: a newer edge cancels the older one. */
    std::array<uint64_t, 3> generation = {};
    bool attached = false;
};
Board g_board;

void drive(Pad pad, bool active) { vchip::gpio_drive(pad.domain, pad.pin, !active); }

} // namespace

bool button_parse(const std::string &name, Button *out)
{
    for (int i = 0; i < 3; i++) {
        if (name == kButtonNames[i]) {
            *out = (Button)i;
            return true;
        }
    }
    return false;
}

bool switch_parse(const std::string &name, SwitchPosition *out)
{
    for (int i = 0; i < 5; i++) {
        if (name == kSwitchNames[i]) {
            *out = (SwitchPosition)i;
            return true;
        }
    }
    return false;
}

const char *button_name(Button b) { return kButtonNames[(int)b]; }
const char *switch_name(SwitchPosition p) { return kSwitchNames[(int)p]; }
Pad button_pad(Button b) { return kButtonPads[(int)b]; }
Pad switch_pad(SwitchPosition p) { return kSwitchPads[(int)p]; }

void button_set(Button b, bool pressed, double bounce_ms)
{
    int i = (int)b;
    g_board.pressed[i] = pressed;
    uint64_t gen = ++g_board.generation[i];
    drive(kButtonPads[i], pressed);
    if (bounce_ms <= 0) return;
    uint64_t steps = (uint64_t)(bounce_ms * 1e6 / kBounceStepNs);
    if (steps % 2) steps++; /* an even number of changes ends at the new level */
    for (uint64_t k = 1; k <= steps; k++) {
        bool level = (k % 2) ? !pressed : pressed;
        vchip::schedule_in(vchip::ns_to_cycles(k * kBounceStepNs), [i, gen, level] {
            if (g_board.generation[i] == gen) drive(kButtonPads[i], level);
        });
    }
}

bool button_pressed(Button b) { return g_board.pressed[(int)b]; }

void switch_set(SwitchPosition p)
{
    if (p == g_board.position) return;
    drive(kSwitchPads[(int)g_board.position], false);
    g_board.position = p;
    vchip::schedule_in(vchip::ms_to_cycles(1), [p] {
        if (g_board.position == p) drive(kSwitchPads[(int)p], true);
    });
}

SwitchPosition switch_position() { return g_board.position; }
void board_set_power_on_switch(SwitchPosition p) { g_board.power_on_position = p; }

void encoder_turn(int counts, double interval_ms)
{
    vchip::qei_rotate(counts, (uint32_t)std::lround(interval_ms * 1000));
}

Light light()
{
    Light l;
    l.r = vchip::mcpwm_output_share(0);
    l.g = vchip::mcpwm_output_share(2);
    l.b = vchip::mcpwm_output_share(3);
    return l;
}

void board_attach()
{
    if (g_board.attached) return;
    g_board.attached = true;
    power_on_board();
}

bool board_attached() { return g_board.attached; }

void power_on_board()
{
    if (!g_board.attached) return;
    g_board.pressed = {};
    g_board.position = g_board.power_on_position;
    for (auto &g : g_board.generation) g++;
    for (Pad pad : kButtonPads) drive(pad, false);
    for (int i = 0; i < 5; i++) drive(kSwitchPads[i], i == (int)g_board.position);
}

} // namespace vboard
