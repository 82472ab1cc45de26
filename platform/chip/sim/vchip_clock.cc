/*
 * The clock blocks: the M4 clock block at 0x46000000 (gates, selectors and
 * dividers, the SoC, interface, I2S and modem PLLs and their status) and the
 * ULP clock block at 0x24041400 (the low-power gates, the ULP UART clock and
 * the routing of low-power pins to the high-power side), and the three raw
 * words the clock bring-up writes (0x20280024, 0x46008018, 0x46008044).
 *
 * What it models:
 * - Gates: a set register reads back the gates that are on; writing ones
 *   to it switches those on, writing ones to its clear twin (4 bytes above)
 *   switches them off; the clear register reads the same state. The ULP
 *   register ULP_MISC_SOFT_SET_REG is plain read-write.
 * - PLLs: PLL_EN with PLL_N and PLL_M in 1..63 and 1..1023 gives
 *   ref x M / N (reference 40 MHz); the lock bit drops at every write of the
 *   control register and comes up kClockPllLockNs (50 us) of virtual time
 *   later, if the PLL is then enabled with valid dividers.
 * - The core clock: writing a new source into M4_SOC_CLK_SEL drops
 *   M4_SOC_CLK_SWITCHED; kClockSwitchNs (1 us) later the core runs from the
 *   new source (ULP reference clock 40 MHz, or the SoC PLL) divided by
 *   M4_SOC_CLK_DIV_FAC, the virtual core's clock changes to it, and the bit
 *   comes back. A divider change alone takes effect at once.
 * - QSPI_CLK_SEL, USART1_SCLK_SEL and USART2_SCLK_SEL switch the same way,
 *   each with its own *_SWITCHED bit.
 *
 * Where it differs from the chip:
 * - At power-on the core already runs from the SoC PLL at the configured
 *   core clock (PowerOnConfig), locked, as a boot loader leaves it; the
 *   interface, I2S and modem PLLs are off. The gates that are on at
 *   power-on are the core, bus, memory and QSPI flash clocks (register 2:
 *   QSPI_CLK, QSPI_HCLK, ARM_CLK, MEM2_CLK, ROM_CLK; register 3: BUS_CLK,
 *   M4_CORE_CLK, CM_BUS_CLK, MEM1_CLK, MEM3_CLK, QSPI_CLK_ONEHOT); every
 *   other gate, the ULP ones included, is off. Every reset is a power-on of
 *   this block.
 * - A test can hold a PLL unlocked (clock_hold_pll_unlocked) to see a
 *   lock that never comes.
 * - Gates switch no clocks: the other models answer with their gate off.
 * - Reprogramming the SoC PLL while it clocks the core, or switching the
 *   core to a source that does not run, stops the simulator with a message:
 *   on the chip the core would hang or run out of specification.
 * - A QSPI switch to a PLL that is not locked does not complete until that
 *   PLL locks; USART serial clock switches always complete (the sources
 *   behind their selector values are not modelled). Nothing checks that
 *   both clocks of a switch run, as a glitch-free switch would need.
 * - Dividers, swallow and odd-divider selects, and the ULP UART clock
 *   select are storage: no peripheral clock rate is derived from them.
 * - ULP_SOC_GPIO_MODE_REG is storage: pins are not actually routed.
 * - The raw words 0x20280024, 0x46008018 and 0x46008044 are plain storage,
 *   zero at power-on; what they control on the chip is not modelled.
 * - Other offsets of both blocks are plain storage.
 */
#include "vchip_clock.h"

#include <map>

#include "vchip.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kM4Base = 0x46000000u, kM4Size = 0x1000u;
constexpr uint32_t kUlpBase = 0x24041400u, kUlpSize = 0x400u;

constexpr uint32_t kSet1 = 0x00, kClr1 = 0x04, kSet3Clr = 0x14;
constexpr uint32_t kCfg1 = 0x20, kCfg2 = 0x24, kCfg5 = 0x30;
constexpr uint32_t kPllStat = 0x40;
constexpr uint32_t kPllCtrl0 = 0x50, kPllCtrlEnd = 0x60;

constexpr uint32_t kM4SwitchedBit = 1u << 0;
constexpr uint32_t kQspiSwitchedBit = 1u << 9;
constexpr uint32_t kUsart1SwitchedBit = 1u << 10;
constexpr uint32_t kUsart2SwitchedBit = 1u << 11;
constexpr uint32_t kPllLockBit[4] = {1u << 5, 1u << 3, 1u << 4, 1u << 6};

constexpr uint32_t kPllEn = 1u << 31;

/* Gates on at power-on: the core, bus, memory and QSPI flash clocks. */
constexpr uint32_t kGates2AtPowerOn = (1u << 11) | (1u << 12) | (1u << 22) | (1u << 25) | (1u << 27);
constexpr uint32_t kGates3AtPowerOn = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 7) | (1u << 8) | (1u << 13);

uint32_t pll_output(uint32_t ctrl)
{
    uint32_t n = ctrl & 0x3F, m = (ctrl >> 8) & 0x3FF;
    if (!(ctrl & kPllEn) || n == 0 || m == 0) return 0;
    return (uint32_t)((uint64_t)kClockRefHz * m / n);
}

/* A PLL control word giving `hz` from the reference, or 0. */
uint32_t pll_ctrl_for(uint32_t hz)
{
    for (uint32_t n = 1; n <= 63; n++) {
        uint64_t num = (uint64_t)hz * n;
        if (num % kClockRefHz) continue;
        uint64_t m = num / kClockRefHz;
        if (m >= 1 && m <= 1023) return kPllEn | ((uint32_t)m << 8) | n;
    }
    return 0;
}

struct Pll {
    uint32_t ctrl = 0;
    bool locked = false;
    bool held = false; /* kept from locking by a test */
    EventId lock_event = 0;
};

/* One clock selector field and its switched bit. */
struct Switch {
    uint32_t applied = 0; /* the source that drives the clock now */
    uint32_t target = 0;  /* the source last written */
    bool switched = true;
    EventId event = 0;
};

class M4Clock : public Model {
public:
    void reset()
    {
        for (Pll &p : pll) {
            if (p.lock_event) cancel(p.lock_event);
            p = Pll();
        }
        for (Switch *s : {&core, &qspi, &usart1, &usart2}) {
            if (s->event) cancel(s->event);
            *s = Switch();
        }
        qspi_waiting = false;
        other.clear();
        gates[0] = 0;
        gates[1] = kGates2AtPowerOn;
        gates[2] = kGates3AtPowerOn;
        for (uint32_t &c : cfg) c = 0;

        uint32_t hz = core_clock_hz();
        uint32_t ctrl = pll_ctrl_for(hz);
        if (!ctrl) fatal("clock: the power-on core clock cannot come from the SoC PLL");
        pll[0].ctrl = ctrl;
        pll[0].locked = true;
        core.applied = core.target = 1; /* the SoC PLL */
        cfg[4] = 1;
        history.assign(1, hz);
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        if (off <= kSet3Clr) return gates[off / 8];
        if (off >= kCfg1 && off <= kCfg5) return cfg[(off - kCfg1) / 4];
        if (off == kPllStat) return status();
        if (off >= kPllCtrl0 && off < kPllCtrlEnd) return pll[(off - kPllCtrl0) / 4].ctrl;
        auto it = other.find(off);
        return it == other.end() ? 0 : it->second;
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        if (off <= kSet3Clr) {
            uint32_t &g = gates[off / 8];
            if (off % 8 == 0)
                g |= v;
            else
                g &= ~v;
            return;
        }
        if (off >= kCfg1 && off <= kCfg5) {
            uint32_t i = (off - kCfg1) / 4;
            uint32_t old = cfg[i];
            cfg[i] = v;
            if (off == kCfg1) select(qspi, v & 0x7, &M4Clock::qspi_done);
            if (off == kCfg2) {
                select(usart1, v & 0x7, nullptr);
                select(usart2, (v >> 8) & 0x7, nullptr);
            }
            if (off == kCfg5) core_write(old, v);
            return;
        }
        if (off >= kPllCtrl0 && off < kPllCtrlEnd) {
            pll_write((off - kPllCtrl0) / 4, v);
            return;
        }
        if (off == kPllStat) return; /* read only */
        other[off] = v;
    }

    uint32_t pll_hz(int i) const { return pll[i].locked ? pll_output(pll[i].ctrl) : 0; }
    bool pll_locked(int i) const { return pll[i].locked; }

    std::vector<uint32_t> history;

private:
    uint32_t status() const
    {
        uint32_t s = 0;
        for (int i = 0; i < 4; i++)
            if (pll[i].locked) s |= kPllLockBit[i];
        if (core.switched) s |= kM4SwitchedBit;
        if (qspi.switched) s |= kQspiSwitchedBit;
        if (usart1.switched) s |= kUsart1SwitchedBit;
        if (usart2.switched) s |= kUsart2SwitchedBit;
        return s;
    }

    void pll_write(int i, uint32_t v)
    {
        if (i == 0 && (core.applied == 1 || (!core.switched && core.target == 1)))
            fatal("clock: the SoC PLL was reprogrammed while it clocks the core");
        Pll &p = pll[i];
        p.ctrl = v;
        p.locked = false;
        if (p.lock_event) cancel(p.lock_event);
        p.lock_event = 0;
        if (pll_output(v) == 0 || p.held) return;
        p.lock_event = schedule_in(ns_to_cycles(kClockPllLockNs), [this, i] { lock(i); });
    }

public:
    void hold(int i, bool held)
    {
        Pll &p = pll[i];
        p.held = held;
        if (held) {
            if (p.lock_event) cancel(p.lock_event);
            p.lock_event = 0;
            p.locked = false;
        } else if (!p.locked && !p.lock_event && pll_output(p.ctrl) != 0) {
            lock(i);
        }
    }

private:
    void lock(int i)
    {
        pll[i].lock_event = 0;
        pll[i].locked = true;
        if (qspi_waiting) qspi_done();
    }

    /* Starts a switch of `s` to `source` when the selector changes. */
    void select(Switch &s, uint32_t source, void (M4Clock::*done)())
    {
        if (source == s.target) return;
        s.target = source;
        s.switched = false;
        if (s.event) cancel(s.event);
        Switch *sp = &s;
        s.event = schedule_in(ns_to_cycles(kClockSwitchNs), [this, sp, done] {
            sp->event = 0;
            if (done) {
                (this->*done)();
            } else {
                sp->applied = sp->target;
                sp->switched = true;
            }
        });
    }

    bool qspi_source_runs(uint32_t sel) const
    {
        switch (sel) {
        case 0: return true;          /* ULP reference clock */
        case 1: return pll[1].locked; /* interface PLL */
        case 2: return pll[3].locked; /* modem PLL */
        case 3: return pll[0].locked; /* SoC PLL */
        default: return false;
        }
    }

    void qspi_done()
    {
        if (qspi.event) return; /* a newer switch is on its way */
        if (!qspi_source_runs(qspi.target)) {
            qspi_waiting = true;
            return;
        }
        qspi_waiting = false;
        qspi.applied = qspi.target;
        qspi.switched = true;
    }

    uint32_t core_source_hz(uint32_t sel) const
    {
        switch (sel) {
        case 0: return kClockRefHz;
        case 1: return pll_hz(0);
        default: return 0;
        }
    }

    void core_write(uint32_t old, uint32_t v)
    {
        uint32_t sel = v & 0xF;
        if (sel != core.target) {
            core.target = sel;
            core.switched = false;
            if (core.event) cancel(core.event);
            core.event = schedule_in(ns_to_cycles(kClockSwitchNs), [this] {
                core.event = 0;
                core.applied = core.target;
                core.switched = true;
                core_apply();
            });
        } else if (((old ^ v) >> 4) & 0x3F) {
            if (core.switched) core_apply();
        }
    }

    void core_apply()
    {
        uint32_t src = core_source_hz(core.applied);
        if (src == 0) fatal("clock: the core was switched to a clock source that does not run");
        uint32_t div = (cfg[4] >> 4) & 0x3F;
        uint32_t hz = div > 1 ? src / div : src;
        if (hz != core_clock_hz()) set_core_clock_hz(hz);
        history.push_back(hz);
    }

    uint32_t gates[3] = {};
    uint32_t cfg[5] = {};
    Pll pll[4];
    Switch core, qspi, usart1, usart2;
    bool qspi_waiting = false;
    std::map<uint32_t, uint32_t> other;
};

/* Plain read-write words: the ULP clock block, and single raw words. */
class Storage : public Model {
public:
    void reset() { words.clear(); }
    uint32_t read(uint32_t off, unsigned) override
    {
        auto it = words.find(off);
        return it == words.end() ? 0 : it->second;
    }
    void write(uint32_t off, uint32_t v, unsigned) override { words[off] = v; }
    std::map<uint32_t, uint32_t> words;
};

M4Clock g_m4;
Storage g_ulp;
Storage g_raw[3];
constexpr uint32_t kRawWords[3] = {0x20280024u, 0x46008018u, 0x46008044u};

} // namespace

void power_on_clock()
{
    g_m4.reset();
    g_ulp.reset();
    bus_map(kM4Base, kM4Size, &g_m4);
    bus_map(kUlpBase, kUlpSize, &g_ulp);
    for (int i = 0; i < 3; i++) {
        g_raw[i].reset();
        bus_map(kRawWords[i], 4, &g_raw[i]);
    }
}

bool clock_pll_locked(ClockPll pll) { return g_m4.pll_locked((int)pll); }
uint32_t clock_pll_hz(ClockPll pll) { return g_m4.pll_hz((int)pll); }
const std::vector<uint32_t> &clock_core_history() { return g_m4.history; }
void clock_hold_pll_unlocked(ClockPll pll, bool hold) { g_m4.hold((int)pll, hold); }

} // namespace vchip
