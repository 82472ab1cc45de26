/*
 * The quadrature-encoder interface at 0x47060000 (register map in
 * si91x_qei.h) on interrupt line 49.
 *
 * What it models:
 * - A 16-bit position counter moved one step at a time by the encoder
 *   (vchip_qei.h: counts straight in, or phase levels decoded by
 *   QEI_ENCODING_MODE: 0 every edge, 1 the edges of phase A, 2 one count per
 *   cycle, on phase A's edge while B is low; 3 counts like 0). Phase A
 *   leading B counts up. A step that wraps the counter (65535 to 0 or back)
 *   raises the position-counter-reset event (bit 0); a step that lands on
 *   QEI_POSITION_MATCH_REG raises the match event (bit 4).
 * - START_VELOCITY_CNTR (QEI_CTRL_REG_SET / _RESET) runs the velocity
 *   counter: every QEI_DELTA_TIME_REG microseconds of virtual time, counted
 *   from the start, a window ends: QEI_VELOCITY_CNT_REG takes the window's
 *   steps (either direction), bit 5 is raised, and bit 3 too when the steps
 *   were fewer than QEI_VELOCITY_REG. Stopping it drops the running window.
 * - QEI_INTR_STS_REG shows the events whether masked or not;
 *   QEI_INTR_ACK_REG clears them (write ones). The mask starts all set;
 *   QEI_INTR_MASK_REG sets bits, QEI_INTR_UNMASK_REg clears them, both read
 *   the mask. Line 49 is requested while an event is raised and unmasked,
 *   and the request is withdrawn when none is.
 * - A write of QEI_POSITION_CNT_REG sets the counter and raises no event.
 *
 * Where it differs from the chip:
 * - QEI_CLK_FREQ_REG is storage: the window is in microseconds of virtual
 *   time whatever it holds. A window length of 0 ends no window.
 * - The index input, its counter, digital filtering of the phases and the
 *   timer mode are not modelled; the pads do not drive the phases (tests
 *   do, through vchip_qei.h), and the pin multiplexer is not consulted.
 * - The peripheral clock gate is not consulted: the block counts with its
 *   clock gated off.
 */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vchip.h"
#include "vchip_internal.h"
#include "vchip_qei.h"

namespace vchip {
namespace {

constexpr uint32_t kBase = 0x47060000u;
constexpr uint32_t kSize = 0x1000u;
constexpr int kLine = 49;

constexpr uint32_t kStatus = 0x00;
constexpr uint32_t kCtrlSet = 0x04;
constexpr uint32_t kCtrlReset = 0x08;
constexpr uint32_t kInit = 0x0C;
constexpr uint32_t kPos = 0x10;
constexpr uint32_t kMatch = 0x14;
constexpr uint32_t kVelocity = 0x18;
constexpr uint32_t kDeltaTime = 0x1C;
constexpr uint32_t kClkFreq = 0x20;
constexpr uint32_t kVelocityCnt = 0x24;
constexpr uint32_t kIntrSts = 0x28;
constexpr uint32_t kIntrAck = 0x2C;
constexpr uint32_t kIntrMask = 0x30;
constexpr uint32_t kIntrUnmask = 0x34;

constexpr uint32_t kStartVelocity = 1u << 4;
constexpr uint32_t kEvWrap = 1u << 0;
constexpr uint32_t kEvSlow = 1u << 3;
constexpr uint32_t kEvMatch = 1u << 4;
constexpr uint32_t kEvWindow = 1u << 5;
constexpr uint32_t kEvAll = 0x3Fu;

class Qei : public Model {
public:
    void reset()
    {
        if (window_event) cancel(window_event);
        *this = Qei();
    }

    void update_line()
    {
        if (sts & ~mask & kEvAll)
            irq_raise(kLine);
        else
            clear_pending(kExcIrq0 + kLine);
    }

    void step(int dir)
    {
        uint32_t before = pos;
        pos = (pos + (dir > 0 ? 1u : 0xFFFFu)) & 0xFFFFu;
        direction_up = dir > 0;
        if ((dir > 0 && before == 0xFFFFu) || (dir < 0 && before == 0)) sts |= kEvWrap;
        if (pos == (match & 0xFFFFu)) sts |= kEvMatch;
        if (ctrl & kStartVelocity) window_steps++;
        update_line();
    }

    void schedule_window()
    {
        window_event = 0;
        if (!(ctrl & kStartVelocity) || delta_time == 0) return;
        window_event = schedule_in(ns_to_cycles((uint64_t)delta_time * 1000u), [this] {
            window_event = 0;
            velocity_cnt = window_steps;
            window_steps = 0;
            sts |= kEvWindow;
            if (velocity_cnt < velocity) sts |= kEvSlow;
            update_line();
            schedule_window();
        });
    }

    void set_ctrl(uint32_t v)
    {
        bool was = ctrl & kStartVelocity;
        ctrl = v;
        bool now = ctrl & kStartVelocity;
        if (was == now) return;
        if (window_event) cancel(window_event);
        window_event = 0;
        window_steps = 0;
        if (now) schedule_window();
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case kStatus: return direction_up ? 1u : 0u;
        case kCtrlSet:
        case kCtrlReset: return ctrl;
        case kInit: return init;
        case kPos: return pos;
        case kMatch: return match;
        case kVelocity: return velocity;
        case kDeltaTime: return delta_time;
        case kClkFreq: return clk_freq;
        case kVelocityCnt: return velocity_cnt;
        case kIntrSts: return sts;
        case kIntrAck: return 0;
        case kIntrMask:
        case kIntrUnmask: return mask;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        writes.push_back({off, v});
        switch (off) {
        case kCtrlSet: set_ctrl(ctrl | v); return;
        case kCtrlReset: set_ctrl(ctrl & ~v); return;
        case kInit: init = v; return;
        case kPos: pos = v & 0xFFFFu; return;
        case kMatch: match = v; return;
        case kVelocity: velocity = v; return;
        case kDeltaTime: delta_time = v; return;
        case kClkFreq: clk_freq = v; return;
        case kIntrAck: sts &= ~v; break;
        case kIntrMask: mask |= v & kEvAll; break;
        case kIntrUnmask: mask &= ~v; break;
        default: return;
        }
        update_line();
    }

    /* Quarter steps of the phase sequence 00 -> 10 -> 11 -> 01 (A, B). */
    void set_phases(bool a, bool b)
    {
        if (a == phase_a && b == phase_b) return;
        bool a_changed = a != phase_a;
        if (a_changed && b != phase_b) {
            phase_errors++;
            phase_a = a;
            phase_b = b;
            return;
        }
        static const int kOrder[4] = {0, 3, 1, 2}; /* index (a << 1 | b) -> position in the cycle */
        int from = kOrder[(phase_a << 1) | phase_b];
        int to = kOrder[(a << 1) | b];
        int dir = ((to - from + 4) % 4) == 1 ? 1 : -1;
        phase_a = a;
        phase_b = b;
        bool counts;
        switch (init & 3u) {
        case 1: counts = a_changed; break;
        case 2: counts = a_changed && !b; break;
        default: counts = true; break;
        }
        if (counts) step(dir);
    }

    uint32_t ctrl = 0, init = 0, pos = 0, match = 0, velocity = 0, delta_time = 0, clk_freq = 0;
    uint32_t velocity_cnt = 0, window_steps = 0, sts = 0, mask = kEvAll;
    bool direction_up = false, phase_a = false, phase_b = false;
    uint32_t phase_errors = 0;
    EventId window_event = 0;
    std::vector<QeiWrite> writes;
};

Qei g_qei;

void rotate_next(int remaining, uint32_t interval_us)
{
    if (remaining == 0) return;
    schedule_in(ns_to_cycles((uint64_t)interval_us * 1000u), [remaining, interval_us] {
        g_qei.step(remaining > 0 ? 1 : -1);
        rotate_next(remaining > 0 ? remaining - 1 : remaining + 1, interval_us);
    });
}

} // namespace

void power_on_qei()
{
    g_qei.window_event = 0; /* the previous world's events are gone */
    g_qei.reset();
    bus_map(kBase, kSize, &g_qei);
}

void qei_step(int counts)
{
    for (int i = 0; i < std::abs(counts); i++) g_qei.step(counts > 0 ? 1 : -1);
}

void qei_rotate(int counts, uint32_t interval_us) { rotate_next(counts, interval_us); }
void qei_set_phases(bool a, bool b) { g_qei.set_phases(a, b); }
uint32_t qei_phase_errors() { return g_qei.phase_errors; }
uint16_t qei_position() { return (uint16_t)g_qei.pos; }
bool qei_velocity_running() { return (g_qei.ctrl & kStartVelocity) != 0; }
uint32_t qei_status() { return g_qei.sts; }
uint32_t qei_mask() { return g_qei.mask; }

QeiConfig qei_config() { return {g_qei.init & 3u, g_qei.clk_freq, g_qei.delta_time, g_qei.match, g_qei.velocity}; }

const std::vector<QeiWrite> &qei_writes() { return g_qei.writes; }

} // namespace vchip
