#pragma once
/* The processor's cycle counter, its rate, and the system reset. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void vetu_hal_cortex_init_early(void);
__attribute__((noreturn)) void vetu_hal_cortex_system_reset(void);
uint32_t vetu_hal_cpu_get_cycle_count(void);
uint32_t vetu_hal_cpu_get_cycles_per_us(void);

#ifdef __cplusplus
}
#endif
