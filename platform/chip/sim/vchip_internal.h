#pragma once
/* Interface between the virtual core and the models of the core's own
 * system-control space (NVIC, SCB, SysTick, DWT, debug). */
#include <cstdint>

namespace vchip {

constexpr int kIrqLines = 80;
constexpr uint8_t kPrioMask = 0xFC; /* six implemented priority bits */

void core_set_enabled(int exc, bool en);
bool core_is_enabled(int exc);
void core_set_prio(int exc, uint8_t p);
uint8_t core_prio(int exc);
void core_set_prigroup(uint32_t g);
uint32_t core_prigroup();
uint32_t core_ipsr();
bool core_any_other_active(int except);
int core_vect_pending();
bool core_any_irq_pending();
[[noreturn]] void core_request_reset();

void models_power_on();

} // namespace vchip

uint32_t vchip_scb_vtor();
bool vchip_debugger_attached();
