#pragma once
/* The motor-control PWM model as tests see it: each channel's timer and
 * duty, the block's common settings, and what the firmware wrote. */
#include <cstdint>
#include <vector>

namespace vchip {

struct McpwmChannel {
    uint16_t period;       /* PWM_TIME_PRD_WR_REG */
    uint16_t counter_init; /* PWM_TIME_PRD_CNTR_WR_REG */
    uint16_t duty;         /* low 16 bits of PWM_DUTYCYCLE_REG_WR_VALUE */
    uint8_t post_scale, pre_scale, base_mode;
    bool running;       /* PWM_TIME_PRD_BASE_TIMER_EN */
    bool counter_held;  /* PWM_TIME_PRD_CNTR_RST_FRM_REG */
    bool complementary; /* output mode 1 */
};
McpwmChannel mcpwm_channel(unsigned ch);
/* Every channel runs on timer 0's period (PWM_TIME_PRD_USE_0TH_TIMER_ONLY). */
bool mcpwm_use_timer0_only();
/* PWM_OP_POLARITY_REG: bit 0 L outputs, bit 1 H outputs. */
uint32_t mcpwm_polarity();
/* The duty-cycle control bits (PWM_DUTYCYCLE_CTRL_SET_REG). */
uint32_t mcpwm_duty_ctrl();
/* The share of the period channel `ch`'s H output is active: 0 while the
 * channel is stopped or its counter held, else duty / period of the timer
 * the channel runs on, at most 1. */
double mcpwm_output_share(unsigned ch);

struct McpwmWrite {
    uint32_t offset, value;
};
/* Every register write since power-on, in order. */
const std::vector<McpwmWrite> &mcpwm_writes();

} // namespace vchip
