/*
 * The pins: the high-power pads (PAD_CONFIG_REG at 0x46004000), the
 * low-power pads (0x2404A000), the two enhanced GPIO controllers (high-power
 * at 0x46130000, low-power at 0x2404C000) with their 8 interrupt slots each,
 * the always-on pads' control words (0x24048600 + 0x1C), the always-on
 * interrupt block (0x12080000) and the pad-selection words (0x41300610,
 * 0x41300618).
 *
 * What it models:
 * - A pad's level: its output while enabled (controller DIRECTION clear,
 *   always-on OEN clear), else what the outside drives (vchip_gpio.h), else
 *   its pull (P1_P2 / the low-power group's pull field: 1 up reads high,
 *   anything else low). What the controller sees is that level behind the
 *   pad's receiver: with the receiver disabled (PADCONFIG_REN, the
 *   low-power receiver-enable bit, NPSS_GPIO_REN) it sees low.
 * - BIT_LOAD_REG reads the output latch of an output and the receiver of
 *   an input; writes set the latch.
 * - Interrupt slots: GPIO_INTR_CTRL selects pin 16 x PORT_NUMBER +
 *   PIN_NUMBER; an edge of what the controller sees on that pin that
 *   RISE_EDGE_ENABLE / FALL_EDGE_ENABLE allow sets INTERRUPT_STATUS and the
 *   edge's status bit (write ones to clear). A slot starts masked;
 *   MASK_CLEAR (bit 4) unmasks it, MASK_SET (bit 3) masks it; nothing masks
 *   it by itself. While a slot's status is set and it is unmasked its line
 *   is requested: lines 52 + slot for the high-power controller, line 18
 *   for every low-power slot. The request is renewed after every status,
 *   mask or edge change that leaves it standing, as a level-held line is.
 * - Always-on pins 0 to 4: the control word's OEN, OUT and REN as above;
 *   an edge of pin n that bit n (rising) or bit 8 + n (falling) of
 *   NPSS_GPIO_INTR_EDGE_REG allows sets status bit n + 1; pins start
 *   masked; +0x00 masks, +0x04 unmasks, +0x08 clears status, +0x14 reads
 *   the receivers. Unmasked status requests line 21.
 *
 * Where it differs from the chip:
 * - Status latches whether or not the slot is masked; the mask gates only
 *   the line.
 * - NPSS_GPIO_POLARITY, the level-interrupt enables, MODE and the slew and
 *   drive fields are storage: a pin given to a peripheral still behaves as
 *   a plain GPIO here, edges of a level never raise a level interrupt, and
 *   the polarity does not invert anything.
 * - The group interrupts (GPIO_GRP_INTR), PORT_CONFIG, WORD_LOAD_REG and
 *   the pad-selection words are storage: group lines 50, 51 and 19 are never
 *   requested.
 * - ULP_SOC_GPIO_MODE_REG does not route a low-power pad to a high-power
 *   pin: the two are separate pins here.
 * - An output fighting an outside driver wins; no contention is reported.
 * - The clock gates are not consulted.
 * - Everything, the always-on pins included, starts from its power-on state
 *   at every boot (controller pins inputs, receivers off, no pulls; always-on
 *   pads with their output disabled).
 */
#include "vchip_gpio.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "vchip.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kHpPadBase = 0x46004000u;
constexpr uint32_t kUlpPadBase = 0x2404A000u;
constexpr uint32_t kHpEgpioBase = 0x46130000u;
constexpr uint32_t kUlpEgpioBase = 0x2404C000u;
constexpr uint32_t kEgpioSize = 0x2000u;
constexpr uint32_t kNpssPadBase = 0x24048600u;
constexpr uint32_t kNpssIntrBase = 0x12080000u;
constexpr uint32_t kPadSelect[2] = {0x41300610u, 0x41300618u};

constexpr unsigned kCtrlPins = 80;
constexpr unsigned kUlpPads = 16;
constexpr unsigned kUulpPins = 5;
constexpr uint32_t kIntrBase = 0x1200u;
constexpr unsigned kSlots = 8;

constexpr uint32_t kDirectionIn = 1u << 0;
constexpr uint32_t kRiseEnable = 1u << 2, kFallEnable = 1u << 3;
constexpr uint32_t kIntStatus = 1u << 0, kRiseStatus = 1u << 1, kFallStatus = 1u << 2;
constexpr uint32_t kMaskSet = 1u << 3, kMaskClear = 1u << 4;

constexpr uint32_t kPadRen = 1u << 4;
constexpr uint32_t kNpssRen = 1u << 3, kNpssOen = 1u << 4, kNpssOut = 1u << 5;

constexpr int kHpLine0 = 52, kUlpLine = 18, kUulpLine = 21;

/* Plain words. */
class Storage : public Model {
public:
    uint32_t read(uint32_t off, unsigned) override
    {
        auto it = words.find(off);
        return it == words.end() ? 0 : it->second;
    }
    void write(uint32_t off, uint32_t v, unsigned) override { words[off] = v; }
    std::map<uint32_t, uint32_t> words;
};

struct Slot {
    uint32_t ctrl = 0;
    uint32_t status = 0;
    bool masked = true;
};

struct Controller {
    uint32_t config[kCtrlPins] = {};
    uint32_t latch[kCtrlPins] = {};
    Slot slots[kSlots];
    Storage other; /* PORT_CONFIG, WORD_LOAD_REG, GPIO_GRP_INTR */
};

struct PinState {
    std::optional<bool> drive;
    bool pad = false;  /* last level of the pad */
    bool seen = false; /* last level behind the receiver */
};

struct Listener {
    PinDomain domain;
    unsigned pin;
    OwnerId owner;
    std::function<void(bool)> fn;
};

class Pins {
public:
    void reset()
    {
        for (Controller &c : ctrl) {
            for (uint32_t &v : c.config) v = kDirectionIn;
            for (uint32_t &v : c.latch) v = 0;
            for (Slot &s : c.slots) s = Slot();
            c.other.words.clear();
        }
        for (uint32_t &v : hp_pad) v = 0;
        ulp_pad[0] = ulp_pad[1] = ulp_ren = 0;
        for (uint32_t &v : npss) v = kNpssOen;
        npss_mask = 0xFFFFFFFFu;
        npss_status = 0;
        npss_edge = 0;
        listeners.clear();
        for (int d = 0; d < 3; d++) {
            pins[d].assign(kGpioPins[d], PinState());
            for (unsigned p = 0; p < kGpioPins[d]; p++) {
                pins[d][p].pad = pad_level((PinDomain)d, p);
                pins[d][p].seen = receiver((PinDomain)d, p);
            }
        }
    }

    bool output_enabled(PinDomain d, unsigned p) const
    {
        if (d == PinDomain::Uulp) return !(npss[p] & kNpssOen);
        return !(ctrl[(int)d].config[p] & kDirectionIn);
    }

    unsigned pull(PinDomain d, unsigned p) const
    {
        if (d == PinDomain::Hp) return (hp_pad[p] >> 6) & 3;
        if (d == PinDomain::Ulp && p < kUlpPads) {
            unsigned word = p < 8 ? 0 : 1, shift = (p >= 4 && p < 8) ? 8 : 0;
            return (ulp_pad[word] >> (shift + 6)) & 3;
        }
        return 0;
    }

    bool pad_level(PinDomain d, unsigned p) const
    {
        if (output_enabled(d, p)) {
            if (d == PinDomain::Uulp) return (npss[p] & kNpssOut) != 0;
            return (ctrl[(int)d].latch[p] & 1) != 0;
        }
        const auto &drive = pins[(int)d].empty() ? std::optional<bool>() : pins[(int)d][p].drive;
        if (drive) return *drive;
        return pull(d, p) == 1;
    }

    bool receiver_enabled(PinDomain d, unsigned p) const
    {
        switch (d) {
        case PinDomain::Hp: return (hp_pad[p] & kPadRen) != 0;
        case PinDomain::Ulp: return p < kUlpPads && (ulp_ren >> p) & 1;
        case PinDomain::Uulp: return (npss[p] & kNpssRen) != 0;
        }
        return false;
    }

    bool receiver(PinDomain d, unsigned p) const { return receiver_enabled(d, p) && pad_level(d, p); }

    /* Re-evaluates every pin of `d`: listeners for pad changes, edges for
     * receiver changes. */
    void refresh(PinDomain d)
    {
        auto &v = pins[(int)d];
        for (unsigned p = 0; p < v.size(); p++) {
            bool pad = pad_level(d, p), seen = receiver(d, p);
            if (pad != v[p].pad) {
                v[p].pad = pad;
                for (const Listener &l : listeners)
                    if (l.domain == d && l.pin == p && owner_live(l.owner)) l.fn(pad);
            }
            if (seen != v[p].seen) {
                v[p].seen = seen;
                edge(d, p, seen);
            }
        }
        update_line(d);
    }

    void edge(PinDomain d, unsigned p, bool rising)
    {
        if (d == PinDomain::Uulp) {
            uint32_t enable = rising ? (1u << p) : (1u << (8 + p));
            if (npss_edge & enable) npss_status |= 1u << (p + 1);
            return;
        }
        for (Slot &s : ctrl[(int)d].slots) {
            unsigned sel = ((s.ctrl >> 12) & 3) * 16 + ((s.ctrl >> 8) & 0xF);
            if (sel != p) continue;
            if (rising && (s.ctrl & kRiseEnable)) s.status |= kIntStatus | kRiseStatus;
            if (!rising && (s.ctrl & kFallEnable)) s.status |= kIntStatus | kFallStatus;
        }
    }

    void update_line(PinDomain d)
    {
        if (d == PinDomain::Uulp) {
            if (npss_status & ~npss_mask & 0x3Eu) irq_raise(kUulpLine);
            return;
        }
        Controller &c = ctrl[(int)d];
        for (unsigned k = 0; k < kSlots; k++) {
            const Slot &s = c.slots[k];
            if (!(s.status & kIntStatus) || s.masked) continue;
            irq_raise(d == PinDomain::Hp ? kHpLine0 + (int)k : kUlpLine);
        }
    }

    Controller ctrl[2];
    uint32_t hp_pad[kCtrlPins] = {};
    uint32_t ulp_pad[2] = {}, ulp_ren = 0;
    uint32_t npss[kUulpPins] = {};
    uint32_t npss_mask = 0xFFFFFFFFu, npss_status = 0, npss_edge = 0;
    std::vector<PinState> pins[3];
    std::vector<Listener> listeners;
};

Pins g_pins;

class ControllerModel : public Model {
public:
    explicit ControllerModel(PinDomain d) : d_(d) { }
    uint32_t read(uint32_t off, unsigned size) override
    {
        Controller &c = g_pins.ctrl[(int)d_];
        if (off < kCtrlPins * 16) {
            unsigned p = off / 16;
            switch (off % 16) {
            case 0: return c.config[p];
            case 4:
                if (g_pins.output_enabled(d_, p)) return c.latch[p] & 1;
                return g_pins.receiver(d_, p) ? 1 : 0;
            default: return c.other.read(off, size);
            }
        }
        if (off >= kIntrBase && off < kIntrBase + kSlots * 8) {
            const Slot &s = c.slots[(off - kIntrBase) / 8];
            return (off % 8) == 0 ? s.ctrl : (s.status & 7);
        }
        return c.other.read(off, size);
    }
    void write(uint32_t off, uint32_t v, unsigned size) override
    {
        Controller &c = g_pins.ctrl[(int)d_];
        if (off < kCtrlPins * 16) {
            unsigned p = off / 16;
            switch (off % 16) {
            case 0: c.config[p] = v; break;
            case 4: c.latch[p] = v & 1; break;
            default: c.other.write(off, v, size); return;
            }
            g_pins.refresh(d_);
            return;
        }
        if (off >= kIntrBase && off < kIntrBase + kSlots * 8) {
            Slot &s = c.slots[(off - kIntrBase) / 8];
            if ((off % 8) == 0) {
                s.ctrl = v;
            } else {
                s.status &= ~(v & 7);
                if (v & kMaskSet) s.masked = true;
                if (v & kMaskClear) s.masked = false;
            }
            g_pins.update_line(d_);
            return;
        }
        c.other.write(off, v, size);
    }

private:
    PinDomain d_;
};

class HpPadModel : public Model {
public:
    uint32_t read(uint32_t off, unsigned) override { return g_pins.hp_pad[off / 4]; }
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        g_pins.hp_pad[off / 4] = v;
        g_pins.refresh(PinDomain::Hp);
    }
};

class UlpPadModel : public Model {
public:
    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case 0x0: return g_pins.ulp_pad[0];
        case 0x4: return g_pins.ulp_pad[1];
        case 0x8: return g_pins.ulp_ren;
        default: return 0;
        }
    }
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case 0x0: g_pins.ulp_pad[0] = v; break;
        case 0x4: g_pins.ulp_pad[1] = v; break;
        case 0x8: g_pins.ulp_ren = v; break;
        default: return;
        }
        g_pins.refresh(PinDomain::Ulp);
    }
};

/* The always-on pads' control words; the rest of that block is storage. */
class NpssPadModel : public Model {
public:
    uint32_t read(uint32_t off, unsigned size) override
    {
        if (is_pad(off)) return g_pins.npss[(off - 0x1C) / 4];
        return other.read(off, size);
    }
    void write(uint32_t off, uint32_t v, unsigned size) override
    {
        if (!is_pad(off)) {
            other.write(off, v, size);
            return;
        }
        g_pins.npss[(off - 0x1C) / 4] = v;
        g_pins.refresh(PinDomain::Uulp);
    }
    Storage other;

private:
    static bool is_pad(uint32_t off) { return off >= 0x1C && off < 0x1C + 4 * kUulpPins; }
};

class NpssIntrModel : public Model {
public:
    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case 0x00: return g_pins.npss_mask;
        case 0x0C: return g_pins.npss_status;
        case 0x10: return g_pins.npss_edge;
        case 0x14: {
            uint32_t v = 0;
            for (unsigned p = 0; p < kUulpPins; p++)
                if (g_pins.receiver(PinDomain::Uulp, p)) v |= 1u << p;
            return v;
        }
        default: return 0;
        }
    }
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case 0x00: g_pins.npss_mask |= v; break;
        case 0x04: g_pins.npss_mask &= ~v; break;
        case 0x08: g_pins.npss_status &= ~v; break;
        case 0x10: g_pins.npss_edge = v; break;
        default: return;
        }
        g_pins.update_line(PinDomain::Uulp);
    }
};

ControllerModel g_hp_ctrl(PinDomain::Hp), g_ulp_ctrl(PinDomain::Ulp);
HpPadModel g_hp_pad;
UlpPadModel g_ulp_pad;
NpssPadModel g_npss_pad;
NpssIntrModel g_npss_intr;
Storage g_pad_select[2];

void check_pin(PinDomain d, unsigned pin)
{
    if ((int)d < 0 || (int)d > 2 || pin >= kGpioPins[(int)d]) fatal("gpio: no pin %u of domain %u", pin, (unsigned)d);
    if (g_pins.pins[(int)d].empty()) fatal("gpio: pins used before power-on");
}

} // namespace

void power_on_gpio()
{
    g_pins.reset();
    g_npss_pad.other.words.clear();
    bus_map(kHpPadBase, kCtrlPins * 4, &g_hp_pad);
    bus_map(kUlpPadBase, 0x10, &g_ulp_pad);
    bus_map(kHpEgpioBase, kEgpioSize, &g_hp_ctrl);
    bus_map(kUlpEgpioBase, kEgpioSize, &g_ulp_ctrl);
    bus_map(kNpssPadBase, 0x100, &g_npss_pad);
    bus_map(kNpssIntrBase, 0x100, &g_npss_intr);
    for (int i = 0; i < 2; i++) {
        g_pad_select[i].words.clear();
        bus_map(kPadSelect[i], 4, &g_pad_select[i]);
    }
}

void gpio_drive(PinDomain d, unsigned pin, bool level)
{
    check_pin(d, pin);
    g_pins.pins[(int)d][pin].drive = level;
    g_pins.refresh(d);
}

void gpio_release(PinDomain d, unsigned pin)
{
    check_pin(d, pin);
    g_pins.pins[(int)d][pin].drive.reset();
    g_pins.refresh(d);
}

bool gpio_level(PinDomain d, unsigned pin)
{
    check_pin(d, pin);
    return g_pins.pad_level(d, pin);
}

bool gpio_output_enabled(PinDomain d, unsigned pin)
{
    check_pin(d, pin);
    return g_pins.output_enabled(d, pin);
}

unsigned gpio_function(PinDomain d, unsigned pin)
{
    check_pin(d, pin);
    if (d == PinDomain::Uulp) return g_pins.npss[pin] & 7;
    return (g_pins.ctrl[(int)d].config[pin] >> 2) & 0xF;
}

void gpio_on_level(PinDomain d, unsigned pin, std::function<void(bool)> fn, OwnerId owner)
{
    check_pin(d, pin);
    auto &v = g_pins.listeners;
    v.erase(std::remove_if(v.begin(), v.end(), [](const Listener &l) { return !owner_live(l.owner); }), v.end());
    if (owner_live(owner)) v.push_back({d, pin, owner, std::move(fn)});
}

bool gpio_interrupt_masked(PinDomain d, unsigned n)
{
    if (d == PinDomain::Uulp) {
        check_pin(d, n);
        return (g_pins.npss_mask >> (n + 1)) & 1;
    }
    if (n >= kSlots) fatal("gpio: no interrupt slot %u", n);
    return g_pins.ctrl[(int)d].slots[n].masked;
}

} // namespace vchip
