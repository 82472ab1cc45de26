/*
 * The motor-control PWM block at 0x47070000 (register map in
 * si91x_mcpwm.h): four channels with a period, a counter start value, scale
 * and mode parameters and a control word each, a duty register per
 * channel, the duty-cycle update controls, the common timer selection, the
 * output polarity and the output modes.
 *
 * What it models:
 * - Every register keeps what was written, except two kinds: a channel's
 *   control word (PWM_TIME_PRD_CTRL_REG_CHn) keeps only bits 0 and 1
 *   (PWM_TIME_PRD_CNTR_RST_FRM_REG, PWM_TIME_PRD_BASE_TIMER_EN) and reads
 *   its other bits as zero, and a write of a channel's counter
 *   (PWM_TIME_PRD_STS_REG) is ignored. PWM_DUTYCYCLE_CTRL_SET_REG and
 *   PWM_DUTYCYCLE_CTRL_RESET_REG set and clear bits of one control word
 *   that both read back.
 * - A channel's counter (PWM_TIME_PRD_STS_REG) runs from its start value at
 *   the core clock divided by 2^pre-scale while PWM_TIME_PRD_BASE_TIMER_EN is
 *   set and PWM_TIME_PRD_CNTR_RST_FRM_REG is clear, wrapping at the period;
 *   a held counter reads its start value.
 * - The light a channel gives is the duty over the period of the timer it
 *   runs on (timer 0 for all with PWM_TIME_PRD_USE_0TH_TIMER_ONLY), zero
 *   while the channel is stopped or held (vchip_mcpwm.h).
 *
 * Where it differs from the chip:
 * - The control words' bits other than 0 and 1 are dropped: whatever they
 *   select on the chip is neither kept nor modelled.
 * - A duty write takes effect at once, whether or not the immediate-update
 *   bit is set; the end-of-period update is not modelled.
 * - Post-scale, the base-timer modes other than free-running up-count, the
 *   output modes and the polarity are storage: they change no output.
 * - The block raises no interrupts; the interrupt registers are storage.
 * - The pads are not driven: what a pad shows is the pin model's business,
 *   and a pad given to function 10 there is only that, a function number.
 * - The peripheral clock gate is not consulted.
 */
#include <cstdint>
#include <vector>

#include "vchip.h"
#include "vchip_internal.h"
#include "vchip_mcpwm.h"

namespace vchip {
namespace {

constexpr uint32_t kBase = 0x47070000u;
constexpr uint32_t kSize = 0x1000u;
constexpr uint32_t kTimer0 = 0x10; /* 4 words per channel */
constexpr uint32_t kCtrl0 = 0x50;  /* one word per channel */
constexpr uint32_t kDuty0 = 0x60;  /* one word per channel */
constexpr uint32_t kDutyCtrlSet = 0x70;
constexpr uint32_t kDutyCtrlReset = 0x74;
constexpr uint32_t kCommon = 0x78;
constexpr uint32_t kPolarity = 0x7C;
constexpr uint32_t kOpMode = 0x80;

constexpr uint32_t kCntrRst = 1u << 0;
constexpr uint32_t kTimerEn = 1u << 1;

struct Channel {
    uint32_t period, init, param, ctrl, duty;
    uint64_t run_from; /* cycle the counter last left its start value */
};

class Mcpwm : public Model {
public:
    void reset() { *this = Mcpwm(); }

    bool counting(const Channel &c) const { return (c.ctrl & kTimerEn) && !(c.ctrl & kCntrRst); }

    uint32_t counter(const Channel &c) const
    {
        uint32_t period = c.period & 0xFFFFu;
        if (!counting(c) || period == 0) return c.init & 0xFFFFu;
        unsigned pre = (c.param >> 4) & 0x7u;
        uint64_t ticks = (cycles() - c.run_from) >> pre;
        return (uint32_t)(((c.init & 0xFFFFu) + ticks) % period);
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        if (off < kTimer0) return intr[off / 4];
        if (off < kCtrl0) {
            const Channel &c = ch[(off - kTimer0) / 16];
            switch ((off - kTimer0) % 16) {
            case 0x0: return c.period;
            case 0x4: return c.init;
            case 0x8: return c.param;
            default: return counter(c);
            }
        }
        if (off < kDuty0) return ch[(off - kCtrl0) / 4].ctrl;
        if (off < kDutyCtrlSet) return ch[(off - kDuty0) / 4].duty;
        switch (off) {
        case kDutyCtrlSet:
        case kDutyCtrlReset: return duty_ctrl;
        case kCommon: return common;
        case kPolarity: return polarity;
        case kOpMode: return op_mode;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        writes.push_back({off, v});
        if (off < kTimer0) {
            intr[off / 4] = v;
            return;
        }
        if (off < kCtrl0) {
            Channel &c = ch[(off - kTimer0) / 16];
            switch ((off - kTimer0) % 16) {
            case 0x0: c.period = v; return;
            case 0x4: c.init = v; return;
            case 0x8: c.param = v; return;
            default: return; /* the counter is read only */
            }
        }
        if (off < kDuty0) {
            Channel &c = ch[(off - kCtrl0) / 4];
            bool was = counting(c);
            c.ctrl = v & (kCntrRst | kTimerEn);
            if (!was && counting(c)) c.run_from = cycles();
            return;
        }
        if (off < kDutyCtrlSet) {
            ch[(off - kDuty0) / 4].duty = v;
            return;
        }
        switch (off) {
        case kDutyCtrlSet: duty_ctrl |= v; return;
        case kDutyCtrlReset: duty_ctrl &= ~v; return;
        case kCommon: common = v; return;
        case kPolarity: polarity = v; return;
        case kOpMode: op_mode = v; return;
        default: return;
        }
    }

    uint32_t intr[4] = {};
    Channel ch[4] = {};
    uint32_t duty_ctrl = 0, common = 0, polarity = 0, op_mode = 0;
    std::vector<McpwmWrite> writes;
};

Mcpwm g_mcpwm;

} // namespace

void power_on_mcpwm()
{
    g_mcpwm.reset();
    bus_map(kBase, kSize, &g_mcpwm);
}

McpwmChannel mcpwm_channel(unsigned n)
{
    const Channel &c = g_mcpwm.ch[n & 3u];
    McpwmChannel r;
    r.period = (uint16_t)c.period;
    r.counter_init = (uint16_t)c.init;
    r.duty = (uint16_t)c.duty;
    r.post_scale = (uint8_t)(c.param & 0xFu);
    r.pre_scale = (uint8_t)((c.param >> 4) & 0x7u);
    r.base_mode = (uint8_t)((c.param >> 8) & 0x7u);
    r.running = (c.ctrl & kTimerEn) != 0;
    r.counter_held = (c.ctrl & kCntrRst) != 0;
    r.complementary = (g_mcpwm.op_mode >> (n & 3u)) & 1u;
    return r;
}

bool mcpwm_use_timer0_only() { return (g_mcpwm.common & 1u) != 0; }
uint32_t mcpwm_polarity() { return g_mcpwm.polarity; }
uint32_t mcpwm_duty_ctrl() { return g_mcpwm.duty_ctrl; }

double mcpwm_output_share(unsigned n)
{
    const Channel &c = g_mcpwm.ch[n & 3u];
    if (!g_mcpwm.counting(c)) return 0.0;
    const Channel &timer = mcpwm_use_timer0_only() ? g_mcpwm.ch[0] : c;
    uint32_t period = timer.period & 0xFFFFu;
    if (period == 0) return 0.0;
    double share = (double)(c.duty & 0xFFFFu) / (double)period;
    return share > 1.0 ? 1.0 : share;
}

const std::vector<McpwmWrite> &mcpwm_writes() { return g_mcpwm.writes; }

} // namespace vchip
