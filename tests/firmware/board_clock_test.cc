/* Clock gates, the clock-tree bring-up, the QSPI flash clock routine and the
 * vendor clock driver, read back from the clock blocks' model. */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "rsi_clock.h"
#include "si91x_device.h"
#include "vchip_clock.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_clock.h"

using fwtest::log;

namespace {

// Boots the core, runs one misuse on it and expects the run to end in the vetu_check crash. A
// misuse that returns normally fails the calling test.
void expect_check_failure(void (*misuse)())
{
    // The lambda below captures nothing, so misuse is handed over through a static, which a lambda
    // can name without a capture. It is assigned before boot_core because the lambda reads it
    // while it runs.
    static void (*fn)();
    fn = misuse;
    fwtest::boot_core([] { fn(); });
    fwtest::expect_crash("vetu_check failed", 1000, fwtest::CrashReport::NotChecked);
}

constexpr uint32_t kMHz = 1000000u;

} // namespace

TEST(BoardClock, BringUpRunsTheCoreAt180MHzFromTheSocPll)
{
    // The body is a lambda without captures, so everything it reads goes into statics. The
    // expectations run after run_body has returned and compare those copies.
    static uint32_t early_clock, final_clock;
    static uint32_t load, ctrl, systick_byte, cfg1, cfg2, stat, gates2, gates3;
    static uint32_t raw_20280024, raw_46008018, raw_46008044, clk_ens;
    static double tick_ms_before, tick_ms_after;
    static uint32_t ticks_before, ticks_after;

    fwtest::run_body(
        [] {
            /* The early step reads the clock from the clock block, not from the
         * variable's initial value. */
            SystemCoreClock = 1;
            // With the variable preset to 1, an early step that merely kept or scaled the old
            // value could not produce the 180 MHz expected below.
            vetu_hal_clock_init_early();
            early_clock = SystemCoreClock;

            /* The OR into 0x46008044 keeps what is there. */
            VREG32_AT(0x46008044u) = 0x80000001u;
            // Runs after the early step and after the seed value is in 0x46008044, so the readback
            // can tell an OR from a plain write.
            vetu_hal_clock_init();

            // These copies are taken straight after bring-up, before the delay below, so they show
            // what the init routine itself left behind.
            final_clock = SystemCoreClock;
            load = SysTick->LOAD;
            ctrl = SysTick->CTRL;
            // The system handler priority bytes start at exception 4, so index 11 is exception 15,
            // the SysTick.
            systick_byte = SCB->SHPR[11];
            cfg1 = M4CLK->CLK_CONFIG_REG1;
            cfg2 = M4CLK->CLK_CONFIG_REG2;
            stat = M4CLK->PLL_STAT_REG;
            gates2 = M4CLK->CLK_ENABLE_SET_REG2;
            gates3 = M4CLK->CLK_ENABLE_SET_REG3;
            raw_20280024 = VREG32_AT(0x20280024u);
            raw_46008018 = VREG32_AT(0x46008018u);
            raw_46008044 = VREG32_AT(0x46008044u);
            clk_ens = MCU_FSM->MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP;

            /* The tick now runs at 1 kHz of virtual time. */
            ticks_before = vetu_get_tick();
            // The time is read after the tick count here, and again after it at the end, so both
            // intervals enclose the same delay.
            tick_ms_before = fwtest::now_ms();
            vetu_delay_tick(100);
            ticks_after = vetu_get_tick();
            tick_ms_after = fwtest::now_ms();
        },
        5000);

    EXPECT_EQ(early_clock, 180 * kMHz);
    EXPECT_EQ(final_clock, 180 * kMHz);
    EXPECT_EQ(vchip::core_clock_hz(), 180 * kMHz);
    /* The core left the SoC PLL for the reference clock while the PLL was
     * reprogrammed, then came back. */
    EXPECT_EQ(vchip::clock_core_history(), (std::vector<uint32_t> {180 * kMHz, 40 * kMHz, 180 * kMHz}));
    EXPECT_EQ(vchip::clock_pll_hz(vchip::ClockPll::Soc), 180 * kMHz);
    EXPECT_EQ(vchip::clock_pll_hz(vchip::ClockPll::Intf), 160 * kMHz);
    // Masking with all four bits and comparing with the same mask demands every one of them. A
    // plain non-zero test would pass with just one set.
    EXPECT_EQ(stat & (SOC_PLL_LOCK | INTF_PLL_LOCK | QSPI_CLK_SWITCHED | M4_SOC_CLK_SWITCHED),
              SOC_PLL_LOCK | INTF_PLL_LOCK | QSPI_CLK_SWITCHED | M4_SOC_CLK_SWITCHED);

    // SysTick counts from LOAD down to zero, which takes LOAD + 1 cycles. For a 1 ms tick at 180
    // MHz that is 180000000 / 1000 - 1 = 179999.
    EXPECT_EQ(load, 179999u);
    EXPECT_EQ(ctrl & 7u, 7u); /* core clock, interrupt, enabled */
    // Priority 15 sits above the two low bits of the byte, so the register reads 60, not 15.
    EXPECT_EQ(systick_byte, 15u << 2);
    EXPECT_NEAR(tick_ms_after - tick_ms_before, 100.0, 1.0);
    // The count must be exact, while the elapsed time above may be off by up to 1 ms because the
    // delay can start partway through a tick.
    EXPECT_EQ(ticks_after - ticks_before, 100u);

    /* QSPI flash clock: interface PLL, divider 1, no swallow, no odd
     * divider, its clocks on; the synchronous tree clock stays off. */
    EXPECT_EQ((cfg1 & QSPI_CLK_SEL_Msk) >> QSPI_CLK_SEL_Pos, 1u);
    EXPECT_EQ((cfg1 & QSPI_CLK_DIV_FAC_Msk) >> QSPI_CLK_DIV_FAC_Pos, 1u);
    EXPECT_EQ(cfg1 & QSPI_CLK_SWALLOW_SEL_Msk, 0u);
    EXPECT_EQ(cfg2 & QSPI_ODD_DIV_SEL_Msk, 0u);
    // 0x1800 is bits 11 and 12, and both must be on.
    EXPECT_EQ(gates2 & 0x1800u, 0x1800u);
    // The mask covers bits 13 and 14. Expecting 0x2000 means bit 13 is on and bit 14, the
    // synchronous tree clock, is off.
    EXPECT_EQ(gates3 & 0x6000u, 0x2000u);

    EXPECT_EQ(raw_20280024, 0x200000u);
    EXPECT_EQ(raw_46008018, 0x10u);
    // The seed 0x80000001 with 0x10 ORed in gives 0x80000011. A plain write would have lost bits
    // 31 and 0.
    EXPECT_EQ(raw_46008044, 0x80000011u);
    EXPECT_EQ(clk_ens & MCU_ULP_32KHZ_XTAL_CLK_EN, MCU_ULP_32KHZ_XTAL_CLK_EN);

    // The search string includes the colour codes and the line ending, so a change to the log
    // format fails here even if the text stays the same.
    EXPECT_NE(log().find("\033[0;32m[I][VetuHalClock] \033[0mInit OK\r\n"), std::string::npos) << log();
}

/* ---- gates ---- */

TEST(BoardBus, EveryGateSwitchesOneBitOfItsOwnRegister)
{
    // One record per gate, filled on the core and judged afterwards. bit_on and bit_off hold the
    // whole XOR difference, so a stray second bit in the same register shows up as well.
    struct Seen {
        bool was_on;
        int reg_on, reg_off;      /* which register changed (0-2 M4, 3 ULP), -1 none */
        uint32_t bit_on, bit_off; /* the changed bits */
        int changed_registers;    /* registers that changed in either step */
        bool reported_on, reported_off;
    };
    static Seen seen[VetuHalBusMAX];

    fwtest::run_body(
        [] {
            // The index in r is the register number used by reg_on, reg_off and the known table
            // below, so the order of these four reads must match them.
            auto snapshot = [](uint32_t r[4]) {
                r[0] = M4CLK->CLK_ENABLE_SET_REG1;
                r[1] = M4CLK->CLK_ENABLE_SET_REG2;
                r[2] = M4CLK->CLK_ENABLE_SET_REG3;
                r[3] = ULPCLK->ULP_MISC_SOFT_SET_REG;
            };
            for (int id = 0; id < VetuHalBusMAX; id++) {
                VetuHalBus bus = (VetuHalBus)id;
                Seen &s = seen[id];
                uint32_t before[4], on[4], off[4];
                // The starting state decides the order of the two steps. Enabling a gate that is
                // on, or disabling one that is off, is a check failure and would stop the whole
                // run.
                s.was_on = vetu_hal_bus_is_enabled(bus);
                snapshot(before);
                /* A gate that is on at power-on is switched off first. */
                if (s.was_on) {
                    vetu_hal_bus_disable(bus);
                    snapshot(off);
                    s.reported_off = !vetu_hal_bus_is_enabled(bus);
                    // Switching back on second leaves the gate as it was found, so clocks that the
                    // running core may need are off only briefly.
                    vetu_hal_bus_enable(bus);
                    snapshot(on);
                    s.reported_on = vetu_hal_bus_is_enabled(bus);
                } else {
                    vetu_hal_bus_enable(bus);
                    snapshot(on);
                    s.reported_on = vetu_hal_bus_is_enabled(bus);
                    vetu_hal_bus_disable(bus);
                    snapshot(off);
                    s.reported_off = !vetu_hal_bus_is_enabled(bus);
                }
                // -1 survives if no register changes, and then fails the register comparison
                // below. The bit fields are written only when a difference is found.
                s.reg_on = s.reg_off = -1;
                s.changed_registers = 0;
                for (int r = 0; r < 4; r++) {
                    // Each difference compares a step with the state just before it. A gate that
                    // starts on goes before, off, on; the others go before, on, off. For example,
                    // before 0, on 0x40 and off 0 give 0x40 for both differences.
                    uint32_t d_on = on[r] ^ (s.was_on ? off[r] : before[r]);
                    uint32_t d_off = off[r] ^ (s.was_on ? before[r] : on[r]);
                    if (d_on) {
                        s.reg_on = r;
                        s.bit_on = d_on;
                    }
                    if (d_off) {
                        s.reg_off = r;
                        s.bit_off = d_off;
                    }
                    // A register counts once even when both steps changed it, so a correct gate
                    // gives 1. Enabling in one register and disabling in another would give 2.
                    if (d_on || d_off) s.changed_registers++;
                }
            }
        },
        5000);

    // Collects a (register, bit) pair for each gate. The set drops duplicates, so two gates
    // sharing a bit make it smaller than the number of gates.
    std::set<std::pair<int, uint32_t>> distinct;
    uint32_t previous_ulp_bit = 0;
    for (int id = 0; id < VetuHalBusMAX; id++) {
        SCOPED_TRACE("gate " + std::to_string(id));
        const Seen &s = seen[id];
        // Ids are grouped by register: 0-28, 29-55, 56-78, then 79 and up. Id 60 passes the first
        // two limits and stops at the third, giving register 2. A gate inserted in the enum shifts
        // these limits.
        int expected_reg = id <= 28 ? 0 : id <= 55 ? 1 : id <= 78 ? 2 : 3;
        EXPECT_EQ(s.reg_on, expected_reg);
        EXPECT_EQ(s.reg_off, expected_reg);
        EXPECT_EQ(s.changed_registers, 1);
        EXPECT_EQ(s.bit_on, s.bit_off);
        EXPECT_EQ(__builtin_popcount(s.bit_on), 1);
        // The driver's own table must hold the very mask seen changing in the register. This alone
        // would not catch an error in the table, since the driver may follow it; the known
        // positions below are independent of it.
        EXPECT_EQ(s.bit_on, vetu_hal_bus[id]);
        EXPECT_TRUE(s.reported_on);
        EXPECT_TRUE(s.reported_off);
        distinct.insert({s.reg_on, s.bit_on});
        if (expected_reg == 3) {
            // Gate 79 is the first in the ULP register and has no predecessor to compare with, so
            // the ordering check starts at 80.
            if (id > 79) {
                EXPECT_LT(s.bit_on, previous_ulp_bit) << "ULP gates run from bit 31 down";
            }
            previous_ulp_bit = s.bit_on;
        }
    }
    EXPECT_EQ(distinct.size(), (size_t)VetuHalBusMAX);

    struct Known {
        VetuHalBus id;
        int reg;
        int bit;
    };
    // Register and bit positions written out by hand, with samples from all four registers and
    // from both ends of a word. UDMA_HCLK, for instance, must change bit 6 of register 1, a mask
    // of 0x40.
    const Known known[] = {
        {VetuHalBusUSART1_PCLK, 0, 0}, {VetuHalBusHWRNG_PCLK, 0, 22},      {VetuHalBusULPSS_CLK, 0, 31},
        {VetuHalBusUDMA_HCLK, 1, 6},   {VetuHalBusRMII_SOFT_RESET, 1, 31}, {VetuHalBusBUS_CLK, 2, 0},
        {VetuHalBusEGPIO_CLK, 2, 16},  {VetuHalBusICACHE, 2, 27},          {VetuHalBusUlpTOUCH_SENSOR_PCLK, 3, 31},
        {(VetuHalBus)98, 3, 10},       {VetuHalBusUlpEGPIO_CLK_EN, 3, 14}, {VetuHalBusUlpPCM, 3, 0},
    };
    for (const Known &k : known) {
        EXPECT_EQ(seen[k.id].reg_on, k.reg) << (int)k.id;
        // The shift is done on an unsigned 1 because some entries use bit 31, which a signed int
        // could not hold.
        EXPECT_EQ(seen[k.id].bit_on, 1u << k.bit) << (int)k.id;
    }
    // The table above reaches this gate through the number 98; this line ties that number to its
    // enum name.
    EXPECT_EQ((int)VetuHalBusUlpSCLK_UART, 98);
    /* Nothing a driver switches is on before it does. */
    for (VetuHalBus id : {VetuHalBusUSART1_PCLK, VetuHalBusUDMA_HCLK, VetuHalBusHWRNG_PCLK, VetuHalBusEGPIO_CLK,
                          VetuHalBusUlpEGPIO_CLK_EN, VetuHalBusULPSS_CLK, VetuHalBusQEI_PCLK, VetuHalBusMCPWM_PCLK})
        EXPECT_FALSE(seen[id].was_on) << (int)id;
}

// The misuse is a plain function pointer, so the lambdas in the list below must not capture
// anything.
struct BusMisuse {
    const char *name;
    void (*misuse)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BusMisuse. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const BusMisuse &m, std::ostream *os) { *os << m.name; }

class BoardBusMisuse : public ::testing::TestWithParam<BusMisuse> { };

TEST_P(BoardBusMisuse, StopsWithCheckFailure) { expect_check_failure(GetParam().misuse); }

// The last argument turns each name into the test's suffix, so names must be unique and made only
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Gates, BoardBusMisuse,
    ::testing::Values(BusMisuse {"EnableUdmaTwice",
                                 [] {
                                     // The first enable is legal because the gate is off after
                                     // boot, so the second one is the misuse under test.
                                     vetu_hal_bus_enable(VetuHalBusUDMA_HCLK);
                                     vetu_hal_bus_enable(VetuHalBusUDMA_HCLK);
                                 }},
                      BusMisuse {"DisableHwrngWhileOff", [] { vetu_hal_bus_disable(VetuHalBusHWRNG_PCLK); }},
                      BusMisuse {"EnableUlpGateTwice",
                                 [] {
                                     vetu_hal_bus_enable(VetuHalBusUlpSCLK_UART);
                                     vetu_hal_bus_enable(VetuHalBusUlpSCLK_UART);
                                 }},
                      BusMisuse {"DisableUlpGateWhileOff", [] { vetu_hal_bus_disable(VetuHalBusUlpPCM); }},
                      BusMisuse {"EnableIdAbove106", [] { vetu_hal_bus_enable(VetuHalBusMAX); }},
                      BusMisuse {"QueryIdAbove106", [] { vetu_hal_bus_is_enabled((VetuHalBus)200); }}),
    [](const ::testing::TestParamInfo<BusMisuse> &info) { return std::string(info.param.name); });

/* A failing clock call during bring-up is a check failure: here the
 * interface PLL never locks. */
TEST(BoardClock, BringUpStopsWhenAClockCallFails)
{
    expect_check_failure([] {
        // The hold is placed before bring-up starts, so the wait for this PLL can never succeed.
        vchip::clock_hold_pll_unlocked(vchip::ClockPll::Intf, true);
        vetu_hal_clock_init_early();
        vetu_hal_clock_init();
    });
    EXPECT_EQ(log().find("Init OK"), std::string::npos) << log();
    /* It got as far as the interface PLL: the core runs from the SoC PLL. */
    EXPECT_EQ(vchip::core_clock_hz(), 180 * kMHz);
    // The same three steps as in a good bring-up: 180, 40 and 180 MHz. The failure therefore comes
    // after the core has returned to the SoC PLL.
    EXPECT_EQ(vchip::clock_core_history().size(), 3u);
}

/* ---- QSPI flash clock ---- */

TEST(BoardQspiClock, ResultsAndRegistersByCase)
{
    // One call of the clock routine with its expected outcome. A refused call may still have
    // touched registers, which is why touches is kept apart from result.
    struct Case {
        const char *name;
        bool null_block;
        QSPI_CLK_SRC_SEL_T source;
        uint32_t swallow, odd, div;
        rsi_error_t result;
        bool touches;    /* false: the registers stay as they were */
        int sel;         /* -1: unchanged */
        bool configured; /* the divider, swallow and odd selects were written */
        bool sync_on;    /* QSPI_M4_SOC_SYNC afterwards */
    };
    // The cases run in this order on one clock block, and each starts from the registers the last
    // one left. The refused sources carry divider 7 with swallow and odd set, so a premature write
    // would show. Dividers 63 and 64 mark the two sides of the limit.
    static const Case cases[] = {
        {"null block", true, QSPI_SOCPLLCLK, 0, 0, 1, INVALID_PARAMETERS, false, -1, false, false},
        {"divider 64", false, QSPI_SOCPLLCLK, 0, 0, 64, INVALID_PARAMETERS, false, -1, false, false},
        {"interface PLL unlocked", false, QSPI_INTFPLLCLK, 1, 1, 7, ERROR_CLOCK_NOT_ENABLED, true, -1, false, false},
        {"modem PLL unlocked", false, QSPI_MODELPLLCLK2, 1, 1, 7, ERROR_CLOCK_NOT_ENABLED, true, -1, false, false},
        {"unknown source", false, (QSPI_CLK_SRC_SEL_T)5, 1, 1, 7, INVALID_PARAMETERS, true, -1, false, false},
        {"SoC PLL", false, QSPI_SOCPLLCLK, 1, 1, 5, RSI_OK, true, 3, true, false},
        {"tree-gated SoC clock", false, M4_SOCCLKNOSWLSYNCCLKTREEGATED, 0, 0, 2, RSI_OK, true, -1, true, true},
        {"reference clock, divider 63", false, QSPI_ULPREFCLK, 0, 1, 63, RSI_OK, true, 0, true, false},
    };
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    struct Regs {
        uint32_t cfg1, cfg2, gates2, gates3;
    };
    static Regs before[n], after[n];
    static rsi_error_t result[n];
    static uint32_t cycles[n];
    static rsi_error_t present_before[5], present_after[5];
    static rsi_error_t intf_set, intf_result;
    static uint32_t intf_cfg1;

    fwtest::run_body(
        [] {
            auto regs = [](Regs *r) {
                r->cfg1 = M4CLK->CLK_CONFIG_REG1;
                r->cfg2 = M4CLK->CLK_CONFIG_REG2;
                r->gates2 = M4CLK->CLK_ENABLE_SET_REG2;
                r->gates3 = M4CLK->CLK_ENABLE_SET_REG3;
            };
            const CLK_PRESENT_T queries[5] = {SOC_PLL_CLK_PRESENT, INTF_PLL_CLK_PRESENT, I2S_PLL_CLK_PRESENT,
                                              MODEM_PLL_CLK_PRESENT, (CLK_PRESENT_T)7};
            // Asked before the interface PLL is set up, so that the same queries can be seen to
            // change their answer afterwards.
            for (int q = 0; q < 5; q++) present_before[q] = vetu_hal_qspi_flash_check_present(M4CLK, queries[q]);

            for (int i = 0; i < n; i++) {
                const Case &c = cases[i];
                regs(&before[i]);
                // Unsigned subtraction gives the right cycle count even if the counter wraps once
                // during the call: from 0xFFFFFFF0 to 0x10 is 0x20 cycles.
                uint32_t t0 = DWT->CYCCNT;
                result[i] =
                    vetu_hal_qspi_flash_clk_config(c.null_block ? nullptr : M4CLK, c.source, c.swallow, c.odd, c.div);
                cycles[i] = DWT->CYCCNT - t0;
                regs(&after[i]);
            }

            // Must stay after the case loop, because the "interface PLL unlocked" case relies on
            // this PLL not running yet.
            intf_set = RSI_CLK_SetIntfPllFreq(M4CLK, 160 * kMHz, 40 * kMHz);
            for (int q = 0; q < 5; q++) present_after[q] = vetu_hal_qspi_flash_check_present(M4CLK, queries[q]);
            intf_result = vetu_hal_qspi_flash_clk_config(M4CLK, QSPI_INTFPLLCLK, false, false, 1);
            intf_cfg1 = M4CLK->CLK_CONFIG_REG1;
        },
        5000);

    for (int i = 0; i < n; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result[i], c.result);
        if (!c.touches) {
            EXPECT_EQ(after[i].cfg1, before[i].cfg1);
            EXPECT_EQ(after[i].cfg2, before[i].cfg2);
            EXPECT_EQ(after[i].gates2, before[i].gates2);
            EXPECT_EQ(after[i].gates3, before[i].gates3);
            continue;
        }
        /* Whatever happened, the QSPI clocks are on again. */
        EXPECT_EQ(after[i].gates2 & 0x1800u, 0x1800u);
        EXPECT_EQ(after[i].gates3 & 0x2000u, 0x2000u);
        // Bit 14 is on only after the tree-gated case. The reference clock case follows it and
        // expects the bit off, so the routine has to clear it again.
        EXPECT_EQ((after[i].gates3 & 0x4000u) != 0, c.sync_on);
        uint32_t sel = (after[i].cfg1 & QSPI_CLK_SEL_Msk) >> QSPI_CLK_SEL_Pos;
        uint32_t sel_before = (before[i].cfg1 & QSPI_CLK_SEL_Msk) >> QSPI_CLK_SEL_Pos;
        // A negative sel means the selector keeps its earlier value. The SoC PLL case leaves 3,
        // the tree-gated case must keep that 3, and the reference clock case moves it to 0.
        EXPECT_EQ(sel, c.sel < 0 ? sel_before : (uint32_t)c.sel);
        if (c.configured) {
            EXPECT_EQ((after[i].cfg1 & QSPI_CLK_DIV_FAC_Msk) >> QSPI_CLK_DIV_FAC_Pos, c.div);
            EXPECT_EQ((after[i].cfg1 & QSPI_CLK_SWALLOW_SEL_Msk) != 0, c.swallow != 0);
            EXPECT_EQ((after[i].cfg2 & QSPI_ODD_DIV_SEL_Msk) != 0, c.odd != 0);
        } else {
            // A refused source must leave the divider, swallow and odd selects alone. The selector
            // is masked out here because it was compared above.
            EXPECT_EQ(after[i].cfg1 & ~QSPI_CLK_SEL_Msk, before[i].cfg1 & ~QSPI_CLK_SEL_Msk);
            EXPECT_EQ(after[i].cfg2, before[i].cfg2);
        }
        /* A new selector is used only once the switch has completed. */
        if (c.sel >= 0 && (uint32_t)c.sel != sel_before) {
            EXPECT_GE(cycles[i], (uint32_t)vchip::ns_to_cycles(vchip::kClockSwitchNs));
        }
    }

    // Both arrays follow the order of queries. Only the interface PLL entry differs between them.
    // The last entry is the undefined query 7, which is answered with RSI_OK and not refused.
    const rsi_error_t expected_before[5] = {RSI_OK, ERROR_CLOCK_NOT_ENABLED, ERROR_CLOCK_NOT_ENABLED,
                                            ERROR_CLOCK_NOT_ENABLED, RSI_OK};
    const rsi_error_t expected_after[5] = {RSI_OK, RSI_OK, ERROR_CLOCK_NOT_ENABLED, ERROR_CLOCK_NOT_ENABLED, RSI_OK};
    for (int q = 0; q < 5; q++) {
        EXPECT_EQ(present_before[q], expected_before[q]) << q;
        EXPECT_EQ(present_after[q], expected_after[q]) << q;
    }
    EXPECT_EQ(intf_set, RSI_OK);
    EXPECT_EQ(intf_result, RSI_OK);
    EXPECT_EQ((intf_cfg1 & QSPI_CLK_SEL_Msk) >> QSPI_CLK_SEL_Pos, 1u);
}

/* ---- the vendor driver on the model ---- */

TEST(VendorClock, CoreClockSourcesAndPllParameters)
{
    // Holds both the driver's SystemCoreClock and the frequency the model really runs at, so a
    // switch that updates only one of them is noticed.
    struct Seen {
        rsi_error_t result;
        uint32_t system_core_clock, core_hz;
    };
    static Seen to_ref, to_pll_div2, to_pll, pll_off, after_restart;
    static rsi_error_t bad_div, bad_source, null_block;
    static rsi_error_t pll_null, pll_inexact, pll_zero_ref, pll_too_fast, pll_ok;
    static uint32_t pll_ctrl_before, pll_ctrl_after_refused;

    fwtest::run_body(
        [] {
            // The clock call is an argument, so it has finished before this body reads the two
            // frequencies.
            auto note = [](Seen *s, rsi_error_t r) {
                s->result = r;
                s->system_core_clock = SystemCoreClock;
                s->core_hz = vchip::core_clock_hz();
            };
            bad_div = clk_m4_soc_clk_config(M4CLK, M4_ULPREFCLK, 64);
            bad_source = clk_m4_soc_clk_config(M4CLK, (M4_SOC_CLK_SRC_SEL_T)7, 0);
            null_block = clk_m4_soc_clk_config(nullptr, M4_ULPREFCLK, 0);

            note(&to_ref, clk_m4_soc_clk_config(M4CLK, M4_ULPREFCLK, 0));
            // The divider applies to the PLL output: 180 MHz / 2 = 90 MHz. The next call passes 0,
            // which leaves the clock undivided at 180 MHz.
            note(&to_pll_div2, clk_m4_soc_clk_config(M4CLK, M4_SOCPLLCLK, 2));
            note(&to_pll, clk_m4_soc_clk_config(M4CLK, M4_SOCPLLCLK, 0));

            /* Refused parameters leave the PLL running as it was. */
            clk_m4_soc_clk_config(M4CLK, M4_ULPREFCLK, 0);
            // Read once the core is on the reference clock and before the four refused calls, so
            // any write they made to this register would show.
            pll_ctrl_before = M4CLK->SOC_PLL_CTRL_REG;
            pll_null = RSI_CLK_SetSocPllFreq(nullptr, 180 * kMHz, 40 * kMHz);
            // One hertz over a reachable frequency has to be refused, not rounded to 180 MHz.
            pll_inexact = RSI_CLK_SetSocPllFreq(M4CLK, 180 * kMHz + 1, 40 * kMHz);
            pll_zero_ref = RSI_CLK_SetSocPllFreq(M4CLK, 180 * kMHz, 0);
            pll_too_fast = RSI_CLK_SetSocPllFreq(M4CLK, 250 * kMHz, 40 * kMHz);
            pll_ctrl_after_refused = M4CLK->SOC_PLL_CTRL_REG;

            /* A powered-down PLL cannot clock the core. */
            M4CLK->SOC_PLL_CTRL_REG = 0;
            note(&pll_off, clk_m4_soc_clk_config(M4CLK, M4_SOCPLLCLK, 0));

            // Starts the PLL again from a cleared control register. Since 100 MHz is used nowhere
            // earlier, the result cannot be a leftover of the old setting.
            pll_ok = RSI_CLK_SetSocPllFreq(M4CLK, 100 * kMHz, 40 * kMHz);
            note(&after_restart, clk_m4_soc_clk_config(M4CLK, M4_SOCPLLCLK, 0));
        },
        5000);

    EXPECT_EQ(bad_div, INVALID_PARAMETERS);
    EXPECT_EQ(bad_source, INVALID_PARAMETERS);
    EXPECT_EQ(null_block, INVALID_PARAMETERS);

    EXPECT_EQ(to_ref.result, RSI_OK);
    EXPECT_EQ(to_ref.system_core_clock, 40 * kMHz);
    EXPECT_EQ(to_ref.core_hz, 40 * kMHz);
    EXPECT_EQ(to_pll_div2.result, RSI_OK);
    EXPECT_EQ(to_pll_div2.system_core_clock, 90 * kMHz);
    EXPECT_EQ(to_pll_div2.core_hz, 90 * kMHz);
    EXPECT_EQ(to_pll.system_core_clock, 180 * kMHz);
    EXPECT_EQ(to_pll.core_hz, 180 * kMHz);

    EXPECT_EQ(pll_null, INVALID_PARAMETERS);
    EXPECT_EQ(pll_inexact, INVALID_PARAMETERS);
    EXPECT_EQ(pll_zero_ref, INVALID_PARAMETERS);
    EXPECT_EQ(pll_too_fast, INVALID_PARAMETERS);
    EXPECT_EQ(pll_ctrl_after_refused, pll_ctrl_before);

    // The refused switch must leave the core on the reference clock, and SystemCoreClock must
    // still say 40 MHz. A driver that updated the variable before checking the PLL would fail
    // here.
    EXPECT_EQ(pll_off.result, ERROR_CLOCK_NOT_ENABLED);
    EXPECT_EQ(pll_off.core_hz, 40 * kMHz);
    EXPECT_EQ(pll_off.system_core_clock, 40 * kMHz);

    EXPECT_EQ(pll_ok, RSI_OK);
    EXPECT_EQ(after_restart.result, RSI_OK);
    EXPECT_EQ(after_restart.system_core_clock, 100 * kMHz);
    EXPECT_EQ(after_restart.core_hz, 100 * kMHz);
}
