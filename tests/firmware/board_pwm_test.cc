/* The status light's PWM driver on the PWM block's model: the channel
 * set-up bring-up leaves behind, the duties the colour levels become, the
 * pins and timers of start and stop, and the check on a channel that does
 * not exist. */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "firmware_test.h"
#include "si91x_device.h"
#include "vchip_gpio.h"
#include "vchip_mcpwm.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_pwm.h"

using vchip::PinDomain;

namespace {

// Index i ties kChannels[i] to kPins[i] in the tests below, and RgbCase lists its levels and
// duties in the same red, green, blue order. Reordering one of them alone would check a colour
// against another colour's pin.
constexpr unsigned kChannels[3] = {0, 2, 3};
constexpr unsigned kPins[3] = {7, 11, 15}; /* Hp pads of red, green, blue */

/* Runs `body` on "Init" after the board's early pin step and lets it
 * finish. */
void run_board(std::function<void()> body) { fwtest::run_body(fwtest::boot_pins, std::move(body), 2000); }

struct PadSeen {
    uint32_t pad, config;
};
// Reads both words that describe a pin, the pad's own configuration and the EGPIO one, so a change
// to either shows up when two readings are compared.
PadSeen pad_of(unsigned pin) { return {PAD_CONFIG->PAD_CONFIG_REG[pin], EGPIO->PIN_CONFIG[pin].GPIO_CONFIG_REG}; }

} // namespace

TEST(BoardPwm, InitSetsTheThreeChannelsUpAndLeavesLightAndPinsAlone)
{
    // Static storage lets the captureless body fill these while it runs on "Init" and lets the
    // checks read them after it has finished.
    static PadSeen before[3], after[3];
    static bool gate;
    run_board([] {
        // Taken after the early pin step and right before init, so a difference can come from init
        // alone.
        for (int i = 0; i < 3; i++) before[i] = pad_of(kPins[i]);
        vetu_hal_pwm_init();
        for (int i = 0; i < 3; i++) after[i] = pad_of(kPins[i]);
        gate = vetu_hal_bus_is_enabled(VetuHalBusMCPWM_PCLK);
    });

    EXPECT_TRUE(gate);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(after[i].pad, before[i].pad) << "pin " << kPins[i];
        EXPECT_EQ(after[i].config, before[i].config) << "pin " << kPins[i];
        // Function 10 is the one start selects, as the start and stop test shows; init must not
        // have handed the pins over yet.
        EXPECT_NE(vchip::gpio_function(PinDomain::Hp, kPins[i]), 10u);
    }
    for (unsigned ch : kChannels) {
        vchip::McpwmChannel c = vchip::mcpwm_channel(ch);
        // The period is the core clock divided by 3000: 180 MHz / 3000 = 60000 counts.
        EXPECT_EQ(c.period, 60000u) << "channel " << ch;
        EXPECT_EQ(c.counter_init, 0u);
        EXPECT_EQ(c.duty, 0u);
        EXPECT_EQ(c.pre_scale, 0u);
        EXPECT_EQ(c.post_scale, 0u);
        EXPECT_EQ(c.base_mode, 0u);
        EXPECT_FALSE(c.complementary);
        EXPECT_FALSE(c.running);
        EXPECT_EQ(vchip::mcpwm_output_share(ch), 0.0);
    }
    EXPECT_EQ(vchip::mcpwm_channel(1).period, 0u) << "channel 1 is not wired and stays untouched";
    EXPECT_TRUE(vchip::mcpwm_use_timer0_only());
    EXPECT_EQ(vchip::mcpwm_polarity(), 3u);

    /* Three set/reset pairs of the immediate-update bit, ending disabled. */
    std::vector<std::pair<uint32_t, uint32_t>> ctrl;
    // Picks the writes to the set and reset registers out of the whole write log, in the order
    // they happened. The final register value, checked further down, would look the same if one of
    // the pairs were dropped.
    for (const vchip::McpwmWrite &w : vchip::mcpwm_writes())
        if (w.offset == 0x70 || w.offset == 0x74) ctrl.emplace_back(w.offset, w.value);
    std::vector<std::pair<uint32_t, uint32_t>> want = {{0x70, 1}, {0x74, 1}, {0x70, 1},
                                                       {0x74, 1}, {0x70, 1}, {0x74, 1}};
    EXPECT_EQ(ctrl, want);
    EXPECT_EQ(vchip::mcpwm_duty_ctrl(), 0u);
}

struct RgbCase {
    const char *name;
    uint32_t core_hz;
    uint16_t level[3];
    uint16_t period;
    // Each duty is level * period / 65536, rounded down: 65535 * 60000 / 65536 = 59999.08 gives
    // 59999, 32768 gives 30000, and 1 gives 0.9, hence 0.
    uint16_t duty[3];
};

// GoogleTest finds this overload through the argument's type and prints the case's name instead of
// its raw bytes.
void PrintTo(const RgbCase &c, std::ostream *os) { *os << c.name; }

class BoardPwmRgb : public ::testing::TestWithParam<RgbCase> { };

/* The period follows the core clock bring-up found; every level is that
 * share of it, rounded down, so full level stays just under full on. */
TEST_P(BoardPwmRgb, LevelsBecomeSharesOfThePeriod)
{
    static RgbCase c;
    c = GetParam();
    run_board([] {
        // Has to come before init, which derives the period from this variable.
        SystemCoreClock = c.core_hz;
        vetu_hal_pwm_init();
        // Init leaves the duties at 0, so without a non-zero setting first the "Off" case would
        // pass even if the second call wrote nothing.
        vetu_hal_pwm_set_rgb(0xAAAA, 0xAAAA, 0xAAAA); /* overwritten below */
        vetu_hal_pwm_set_rgb(c.level[0], c.level[1], c.level[2]);
    });
    for (int i = 0; i < 3; i++) {
        vchip::McpwmChannel ch = vchip::mcpwm_channel(kChannels[i]);
        EXPECT_EQ(ch.period, c.period);
        EXPECT_EQ(ch.duty, c.duty[i]) << "channel " << kChannels[i];
    }
    EXPECT_EQ(vchip::mcpwm_channel(1).duty, 0u);
}

// At 40 MHz the period itself is rounded down, 40000000 / 3000 = 13333, and the duties are taken
// from that rounded value: half level gives 6666.5, hence 6666.
INSTANTIATE_TEST_SUITE_P(Levels, BoardPwmRgb,
                         ::testing::Values(RgbCase {"Off", 180000000, {0, 0, 0}, 60000, {0, 0, 0}},
                                           RgbCase {
                                               "FullHalfLeast", 180000000, {65535, 32768, 1}, 60000, {59999, 30000, 0}},
                                           RgbCase {"Quarters", 180000000, {16384, 49152, 2}, 60000, {15000, 45000, 1}},
                                           RgbCase {"Core40MHz", 40000000, {65535, 32768, 0}, 13333, {13332, 6666, 0}}),
                         fwtest::CaseName());

TEST(BoardPwm, StartHandsThePinsToTheBlockAndStopPullsThemDown)
{
    struct Seen {
        bool running[3], held[3], output[3], level[3];
        unsigned function[3];
        double share[3];
    };
    static Seen started, stopped, restarted;
    // Captures nothing and writes into the record it is given, so one routine serves the three
    // stages. It has to run inside the body, because the model shows the present state and the
    // next call changes it.
    static auto look = [](Seen &s) {
        for (int i = 0; i < 3; i++) {
            vchip::McpwmChannel c = vchip::mcpwm_channel(kChannels[i]);
            s.running[i] = c.running;
            s.held[i] = c.counter_held;
            s.output[i] = vchip::gpio_output_enabled(PinDomain::Hp, kPins[i]);
            s.level[i] = vchip::gpio_level(PinDomain::Hp, kPins[i]);
            s.function[i] = vchip::gpio_function(PinDomain::Hp, kPins[i]);
            s.share[i] = vchip::mcpwm_output_share(kChannels[i]);
        }
    };
    run_board([] {
        vetu_hal_pwm_init();
        vetu_hal_pwm_set_rgb(65535, 32768, 0);
        vetu_hal_pwm_start();
        look(started);
        vetu_hal_pwm_stop();
        look(stopped);
        // Neither init nor the colour is repeated, so the shares seen after this start prove that
        // the duties survive a stop.
        vetu_hal_pwm_start();
        look(restarted);
    });

    // The shares follow from the duties 59999, 30000 and 0 over the period of 60000.
    const double want[3] = {59999.0 / 60000.0, 0.5, 0.0};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(testing::Message() << "channel " << kChannels[i]);
        EXPECT_TRUE(started.running[i]);
        EXPECT_FALSE(started.held[i]);
        EXPECT_TRUE(started.output[i]);
        EXPECT_EQ(started.function[i], 10u);
        EXPECT_DOUBLE_EQ(started.share[i], want[i]);

        EXPECT_FALSE(stopped.running[i]);
        EXPECT_TRUE(stopped.held[i]);
        EXPECT_FALSE(stopped.output[i]);
        EXPECT_FALSE(stopped.level[i]) << "pulled down";
        // Stop also gives the pad back from function 10 to function 0; otherwise the PWM block
        // would still own the pin.
        EXPECT_EQ(stopped.function[i], 0u);
        EXPECT_EQ(stopped.share[i], 0.0);

        /* A start after a stop releases the counters the stop held. */
        EXPECT_TRUE(restarted.running[i]);
        EXPECT_FALSE(restarted.held[i]);
        EXPECT_EQ(restarted.function[i], 10u);
        EXPECT_DOUBLE_EQ(restarted.share[i], want[i]);
    }
    EXPECT_FALSE(vchip::mcpwm_channel(1).running);
}

TEST(BoardPwm, ChannelAboveThreeIsACheckFailure)
{
    fwtest::boot_core([] {
        // The highest accepted channel goes first, because the call after it does not return.
        vetu_hal_pwm_channel_config(3);
        vetu_hal_pwm_channel_config(4);
    });
    fwtest::expect_crash("vetu_check failed");
    // The period written by the first call is still there, which shows that the check fired on 4
    // and not on 3.
    EXPECT_EQ(vchip::mcpwm_channel(3).period, 60000u) << "channel 3 is still a channel";
}
