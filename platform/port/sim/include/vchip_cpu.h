#pragma once
/*
 * The simulated core's special registers and instructions, as the
 * CMSIS-Core intrinsics reach them in the simulator build. Every call is an
 * instrumented point: it costs a few cycles of virtual time, and interrupts
 * that have become deliverable are taken before it returns.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t vchip_cpu_get_ipsr(void);
uint32_t vchip_cpu_get_primask(void);
void vchip_cpu_set_primask(uint32_t v);
uint32_t vchip_cpu_get_basepri(void);
void vchip_cpu_set_basepri(uint32_t v);
void vchip_cpu_set_basepri_max(uint32_t v);
uint32_t vchip_cpu_get_faultmask(void);
void vchip_cpu_set_faultmask(uint32_t v);
uint32_t vchip_cpu_get_control(void);
uint32_t vchip_cpu_get_msp(void);
uint32_t vchip_cpu_get_psp(void);

void vchip_cpu_barrier(void);
void vchip_cpu_nop(void);
void vchip_cpu_wfi(void);
void vchip_cpu_wfe(void);
void vchip_cpu_sev(void);
void vchip_cpu_bkpt(uint32_t imm);

/* An instrumented point of the given cost in cycles, for code that stands
 * for hardware behaviour without a register access (kernel entry points). */
void vchip_point(uint32_t cycles);

#ifdef __cplusplus
}
#endif
