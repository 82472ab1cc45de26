#pragma once
/*
 * The simulator build's half of cmsis_compiler.h (included by it, after its
 * attribute macros): each intrinsic asks the virtual core, so that masking,
 * barriers and wait-for-interrupt act on the simulated CPU state.
 */
#include "vchip_cpu.h"

/* The image runs from host memory: there is no RAM-resident code section. */
#define VELMO_RAM_CODE

__STATIC_FORCEINLINE void __enable_irq(void) { vchip_cpu_set_primask(0); }
__STATIC_FORCEINLINE void __disable_irq(void) { vchip_cpu_set_primask(1); }
__STATIC_FORCEINLINE uint32_t __get_PRIMASK(void) { return vchip_cpu_get_primask(); }
__STATIC_FORCEINLINE void __set_PRIMASK(uint32_t v) { vchip_cpu_set_primask(v); }
__STATIC_FORCEINLINE uint32_t __get_BASEPRI(void) { return vchip_cpu_get_basepri(); }
__STATIC_FORCEINLINE void __set_BASEPRI(uint32_t v) { vchip_cpu_set_basepri(v); }
__STATIC_FORCEINLINE void __set_BASEPRI_MAX(uint32_t v) { vchip_cpu_set_basepri_max(v); }
__STATIC_FORCEINLINE uint32_t __get_FAULTMASK(void) { return vchip_cpu_get_faultmask(); }
__STATIC_FORCEINLINE void __set_FAULTMASK(uint32_t v) { vchip_cpu_set_faultmask(v); }
__STATIC_FORCEINLINE uint32_t __get_IPSR(void) { return vchip_cpu_get_ipsr(); }
__STATIC_FORCEINLINE uint32_t __get_CONTROL(void) { return vchip_cpu_get_control(); }
__STATIC_FORCEINLINE uint32_t __get_MSP(void) { return vchip_cpu_get_msp(); }
__STATIC_FORCEINLINE uint32_t __get_PSP(void) { return vchip_cpu_get_psp(); }
__STATIC_FORCEINLINE void __DSB(void) { vchip_cpu_barrier(); }
__STATIC_FORCEINLINE void __ISB(void) { vchip_cpu_barrier(); }
__STATIC_FORCEINLINE void __DMB(void) { vchip_cpu_barrier(); }
__STATIC_FORCEINLINE void __NOP(void) { vchip_cpu_nop(); }
__STATIC_FORCEINLINE void __WFI(void) { vchip_cpu_wfi(); }
__STATIC_FORCEINLINE void __WFE(void) { vchip_cpu_wfe(); }
__STATIC_FORCEINLINE void __SEV(void) { vchip_cpu_sev(); }
#define __BKPT(value) vchip_cpu_bkpt(value)
