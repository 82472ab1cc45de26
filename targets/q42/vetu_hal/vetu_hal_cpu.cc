/* The cycle counter and its rate. It wraps at 2^32 (about 23.9 s at
 * 180 MHz); users subtract modulo 2^32. */
#include "si91x_device.h"
#include "vetu_hal_cpu.h"

extern "C" uint32_t vetu_hal_cpu_get_cycle_count(void) { return DWT->CYCCNT; }

extern "C" uint32_t vetu_hal_cpu_get_cycles_per_us(void) { return SystemCoreClock / 1000000U; }
