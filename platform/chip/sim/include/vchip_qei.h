#pragma once
/* The quadrature-encoder model as tests and the simulator drive it: turn
 * the encoder (phase levels, or counts straight into the counter), and see
 * its counter, its configuration and what the firmware wrote. */
#include <cstdint>
#include <vector>

namespace vchip {

/* `counts` single steps of the counter at once (negative: backwards), each
 * raising the events a step raises. */
void qei_step(int counts);
/* `counts` steps, one every `interval_us` of virtual time, the first one
 * `interval_us` from now. */
void qei_rotate(int counts, uint32_t interval_us);
/* The phases' levels; a change of one phase is a quarter of a quadrature
 * cycle, counted as the encoding mode says. Phase A leading B counts up. */
void qei_set_phases(bool a, bool b);
/* Phase changes in which both phases changed at once: not counted. */
uint32_t qei_phase_errors();

uint16_t qei_position();
bool qei_velocity_running();
uint32_t qei_status();
/* 1 = masked. */
uint32_t qei_mask();

struct QeiConfig {
    uint32_t encoding_mode, clk_freq, delta_time_us, position_match, velocity_threshold;
};
QeiConfig qei_config();

/* Every register write since power-on, in order. */
struct QeiWrite {
    uint32_t offset, value;
};
const std::vector<QeiWrite> &qei_writes();

} // namespace vchip
