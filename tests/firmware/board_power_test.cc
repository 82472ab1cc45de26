/* Reset source, wake-up arming, the power model's reset rules, and two boots
 * in a row after a wake-up: the first resets at once, the second starts
 * normally. The second boot of a sequence runs in a child process (a
 * process holds one boot); the state that survives the reset crosses over
 * through a pipe in its text form, as it would through a state file. */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/check.h"
#include "core/log.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "vchip_gpio.h"
#include "vchip_power.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_power.h"
#include "vetu_hal_resources.h"

namespace vchip {
void PrintTo(Stop s, std::ostream *os) { *os << stop_name(s); }
} // namespace vchip

using fwtest::log;
using vchip::PowerState;
using vchip::ResetKind;

namespace {

/* The entry point's first steps: the reset source before anything else,
 * a reset at once on a wake-up, then the core runtime. */
VetuHalPowerResetSource boot_source;
bool runtime_started;
void entry_like_main()
{
    vetu_hal_power_init_super_early();
    if (vetu_hal_power_get_reset_source() == VetuHalPowerResetSourceWakeup) vetu_hal_power_reset();
    boot_source = vetu_hal_power_get_reset_source();
    vetu_init();
    runtime_started = true;
}

/* A first boot woken by always-on pin 0. It must end in a reset before the
 * core runtime starts, within microseconds; the report is the state that
 * survives that reset, or a failure text. */
template <void (*boot)()> std::string first_boot_after_wakeup()
{
    vchip::power_set_next_boot(vchip::power_state_after_reset(ResetKind::Wakeup, 0));
    boot();
    vchip::Stop stop = fwtest::run_ms(100);
    if (stop != vchip::Stop::Reset) return std::string("first boot ended with ") + vchip::stop_name(stop);
    if (vetu_log_is_initialized()) return "the core runtime started";
    if (!log().empty()) return "the first boot logged: " + log();
    if (fwtest::now_ms() > 0.1) return "the reset came late";
    return vchip::power_state_encode(vchip::power_state_after_reset(ResetKind::Software));
}

void boot_entry_like_main() { fwtest::boot(entry_like_main); }

} // namespace

/* ---- the model's reset rules ---- */

TEST(PowerModel, WhatSurvivesEachKindOfReset)
{
    static uint32_t wakeup_read;
    fwtest::boot([] {
        MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE = GPIO_BASED_WAKEUP | (1u << 3);
        MCU_FSM->MCU_FSM_PERI_CONFIG_REG = 5;
        MCU_FSM->MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP = MCU_ULP_32KHZ_XTAL_CLK_EN;
        /* Pins 0 and 1 armed, a storage bit; the reset flags are read only. */
        MCU_FSM->GPIO_WAKEUP_REGISTER = 0x3u | 0x100u | GPIO_WAKEUP_RESET_LINE_RESET;
        wakeup_read = MCU_FSM->GPIO_WAKEUP_REGISTER;
    });
    fwtest::run_ms(10);
    /* The power-on flag stays, the reset-line flag cannot be written. */
    EXPECT_EQ(wakeup_read, GPIO_WAKEUP_POWER_ON_RESET | 0x103u);

    const uint32_t sleep = GPIO_BASED_WAKEUP | (1u << 3), clk = MCU_ULP_32KHZ_XTAL_CLK_EN;
    EXPECT_EQ(vchip::power_state_after_reset(ResetKind::Software), (PowerState {sleep, 5, 0x103u, clk}));
    EXPECT_EQ(vchip::power_state_after_reset(ResetKind::Wakeup, 1), (PowerState {sleep, 5, 0x102u, clk}));
    EXPECT_EQ(vchip::power_state_after_reset(ResetKind::PowerOn), (PowerState {0, 0, GPIO_WAKEUP_POWER_ON_RESET, 0}));
    EXPECT_EQ(vchip::power_state_after_reset(ResetKind::ResetLine),
              (PowerState {0, 0, GPIO_WAKEUP_RESET_LINE_RESET, 0}));

    /* The text form carries a state across processes, and nothing else. */
    PowerState s {0x12345678u, 1, 0xFFFFu, 0x80000000u}, back;
    ASSERT_TRUE(vchip::power_state_decode(vchip::power_state_encode(s), &back));
    EXPECT_EQ(back, s);
    for (const char *bad : {"", "power-state 2 0 0 0 0", "power-state 1 0 0 0", "power-state 1 0 0 0 0 x"})
        EXPECT_FALSE(vchip::power_state_decode(bad, &back)) << bad;

    /* A state handed over is the next power-on's, and only that one's. */
    vchip::power_set_next_boot(s);
    vchip::power_on();
    EXPECT_EQ(vchip::power_state(), s);
    vchip::power_on();
    EXPECT_EQ(vchip::power_state(), (PowerState {0, 0, GPIO_WAKEUP_POWER_ON_RESET, 0}));
}

/* ---- reset source ---- */

TEST(PowerReset, SourceDecodeAndTheWakeupPinsDroppedAfterwards)
{
    struct Case {
        uint32_t reg;
        VetuHalPowerResetSource source;
        uint32_t after;
    };
    static const Case cases[] = {
        {GPIO_WAKEUP_POWER_ON_RESET, VetuHalPowerResetSourcePowerOn, GPIO_WAKEUP_POWER_ON_RESET},
        {GPIO_WAKEUP_RESET_LINE_RESET, VetuHalPowerResetSourceResetLine, GPIO_WAKEUP_RESET_LINE_RESET},
        {0x1, VetuHalPowerResetSourceWakeup, 0},
        {GPIO_WAKEUP_POWER_ON_RESET | 0x1, VetuHalPowerResetSourcePowerOn, GPIO_WAKEUP_POWER_ON_RESET},
        {GPIO_WAKEUP_RESET_LINE_RESET | 0x1, VetuHalPowerResetSourceResetLine, GPIO_WAKEUP_RESET_LINE_RESET},
        {GPIO_WAKEUP_POWER_ON_RESET | GPIO_WAKEUP_RESET_LINE_RESET, VetuHalPowerResetSourcePowerOn,
         GPIO_WAKEUP_POWER_ON_RESET | GPIO_WAKEUP_RESET_LINE_RESET},
        {0, VetuHalPowerResetSourceUnknown, 0},
        /* Only pin 0 is the wake-up pin of this board; others are dropped
         * all the same. */
        {0x2, VetuHalPowerResetSourceUnknown, 0},
        {0xF, VetuHalPowerResetSourceWakeup, 0},
        /* Bits beyond the driver's four pins are left alone. */
        {0x110, VetuHalPowerResetSourceUnknown, 0x110},
        {0x101, VetuHalPowerResetSourceWakeup, 0x100},
    };
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    static VetuHalPowerResetSource source[n], source_later[n];
    static uint32_t after[n];

    fwtest::run_body(
        [] {
            for (int i = 0; i < n; i++) {
                vchip::power_set_wakeup_register(cases[i].reg);
                vetu_hal_power_init_super_early();
                source[i] = vetu_hal_power_get_reset_source();
                after[i] = MCU_FSM->GPIO_WAKEUP_REGISTER;
                /* The stored value is what was decoded, whatever the register
             * says later. */
                vchip::power_set_wakeup_register(0x1);
                source_later[i] = vetu_hal_power_get_reset_source();
            }
        },
        1000);

    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("register 0x" + std::to_string(cases[i].reg));
        EXPECT_EQ(source[i], cases[i].source);
        EXPECT_EQ(source_later[i], cases[i].source);
        EXPECT_EQ(after[i], cases[i].after);
    }
}

/* An entry that answers a wake-up by resetting but never drops the cause:
 * the model keeps bit 0 across the software reset, so the next boot takes
 * the same wake-up again. This is the loop the power module's drop of the
 * wake-up pins ends. */
bool naive_started;
void entry_that_keeps_the_cause()
{
    if (MCU_FSM->GPIO_WAKEUP_REGISTER & 0x1u) vetu_hal_cortex_system_reset();
    naive_started = true;
}
void boot_keeping_the_cause() { fwtest::boot(entry_that_keeps_the_cause); }

TEST(PowerReset, AWakeupCauseNobodyDropsOutlivesTheSoftwareReset)
{
    std::string carried = fwtest::in_child(first_boot_after_wakeup<boot_keeping_the_cause>);
    PowerState state;
    ASSERT_TRUE(vchip::power_state_decode(carried, &state)) << carried;
    EXPECT_EQ(state.wakeup, 0x1u);

    vchip::power_set_next_boot(state);
    fwtest::boot(entry_that_keeps_the_cause);
    EXPECT_EQ(fwtest::run_ms(100), vchip::Stop::Reset);
    EXPECT_FALSE(naive_started);
}

TEST(PowerWake, TwoBootsAfterAWakeupEndInANormalStart)
{
    std::string carried = fwtest::in_child(first_boot_after_wakeup<boot_entry_like_main>);
    PowerState state;
    ASSERT_TRUE(vchip::power_state_decode(carried, &state)) << carried;
    EXPECT_EQ(state.wakeup & 0x1Fu, 0u) << "the wake-up pins outlived the boot that answered them";

    vchip::power_set_next_boot(state);
    fwtest::boot(entry_like_main);
    vchip::Stop stop = fwtest::run_ms(100, [] { return runtime_started; });
    EXPECT_NE(stop, vchip::Stop::Reset);
    EXPECT_TRUE(runtime_started);
    EXPECT_EQ(boot_source, VetuHalPowerResetSourceUnknown);
}

/* The same through the firmware's own reset entry. */
TEST(PowerWake, FirmwareResetsAtOnceOnAWakeupAndStartsNormallyAfter)
{
    std::string carried = fwtest::in_child(first_boot_after_wakeup<fwtest::boot_firmware>);
    PowerState state;
    ASSERT_TRUE(vchip::power_state_decode(carried, &state)) << carried;

    vchip::power_set_next_boot(state);
    fwtest::boot_firmware();
    fwtest::run_ms(100, [] { return vetu_log_is_initialized(); });
    EXPECT_TRUE(vetu_log_is_initialized());
    EXPECT_FALSE(vchip::is_terminated()) << vchip::stop_name(vchip::last_stop());
}

/* ---- wake-up sources ---- */

TEST(PowerWake, ClearingAndArmingTheWakeupSources)
{
    static uint32_t sleep_after_clear, sleep_after_arm, wakeup_after_arm, ctrl0, edges, ctrl1;
    static bool unmasked;
    static uint32_t status_held, status_after_edge;
    static bool pending_held, pending_after;

    fwtest::run_body(
        [] {
            vetu_hal_resources_init();
            MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE = 0xFFFFFFFFu;
            vetu_hal_power_sleep_wakeup_clear();
            sleep_after_clear = MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE;

            /* The mode switch leaving Off wakes the device. */
            vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_off, GpioConditionRise);
            sleep_after_arm = MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE;
            wakeup_after_arm = MCU_FSM->GPIO_WAKEUP_REGISTER;
            ctrl0 = MCU_NPSS->NPSS_GPIO_CNTRL[0].NPSS_GPIO_CTRLS;
            edges = NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG;
            unmasked = !vchip::gpio_interrupt_masked(vchip::PinDomain::Uulp, 0);

            /* The pin's edge while awake latches, and once interrupts are let
         * through the empty handler acknowledges it. */
            __disable_irq();
            vchip::gpio_drive(vchip::PinDomain::Uulp, 0, true);
            status_held = NPSS_INTR->NPSS_INTR_STATUS_REG;
            pending_held = NVIC_GetPendingIRQ((IRQn_Type)21) != 0;
            __enable_irq();
            __DSB();
            status_after_edge = NPSS_INTR->NPSS_INTR_STATUS_REG;
            pending_after = NVIC_GetPendingIRQ((IRQn_Type)21) != 0;

            vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_ok, GpioConditionFall);
            ctrl1 = MCU_NPSS->NPSS_GPIO_CNTRL[1].NPSS_GPIO_CTRLS;
        },
        1000);

    EXPECT_EQ(sleep_after_clear, 0xC000FFFFu);
    EXPECT_EQ(sleep_after_arm, 0xC000FFFFu | GPIO_BASED_WAKEUP);
    EXPECT_EQ(wakeup_after_arm, GPIO_WAKEUP_POWER_ON_RESET | 0x1u);
    EXPECT_EQ(ctrl0 & 0x13Fu, (2u << NPSS_GPIO_MODE_Pos) | NPSS_GPIO_REN | NPSS_GPIO_OEN | NPSS_GPIO_POLARITY);
    EXPECT_EQ(edges, 1u << 0);
    EXPECT_TRUE(unmasked);
    EXPECT_EQ(status_held, 1u << 1);
    EXPECT_TRUE(pending_held);
    EXPECT_EQ(status_after_edge, 0u);
    EXPECT_FALSE(pending_after);
    EXPECT_EQ(ctrl1 & (NPSS_GPIO_MODE_Msk | NPSS_GPIO_POLARITY), 2u << NPSS_GPIO_MODE_Pos);
}

struct PowerMisuse {
    const char *name;
    void (*misuse)();
};

void PrintTo(const PowerMisuse &m, std::ostream *os) { *os << m.name; }

class PowerWakeMisuse : public ::testing::TestWithParam<PowerMisuse> { };

TEST_P(PowerWakeMisuse, StopsWithCheckFailure)
{
    static void (*misuse)();
    misuse = GetParam().misuse;
    fwtest::boot_core([] { misuse(); });
    fwtest::expect_crash("vetu_check failed", 1000, fwtest::CrashReport::NotChecked);
}

INSTANTIATE_TEST_SUITE_P(
    Arming, PowerWakeMisuse,
    ::testing::Values(
        PowerMisuse {"UlpPin", [] { vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_apps, GpioConditionRise); }},
        PowerMisuse {"HpPin", [] { vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_velmo, GpioConditionRise); }},
        PowerMisuse {"NullPin", [] { vetu_hal_power_sleep_wakeup_gpio(nullptr, GpioConditionRise); }}),
    [](const ::testing::TestParamInfo<PowerMisuse> &info) { return std::string(info.param.name); });
