#pragma once
/*
 * CMSIS-Core intrinsics. The chip build issues the instructions; the
 * simulator build asks the virtual core, so that masking, barriers and
 * wait-for-interrupt act on the simulated CPU state.
 */
#include <stdint.h>

#ifndef __STATIC_INLINE
#define __STATIC_INLINE static inline
#endif
#ifndef __STATIC_FORCEINLINE
#define __STATIC_FORCEINLINE __attribute__((always_inline)) static inline
#endif
#ifndef __WEAK
#define __WEAK __attribute__((weak))
#endif
#ifndef __NO_RETURN
#define __NO_RETURN __attribute__((__noreturn__))
#endif
#ifndef __USED
#define __USED __attribute__((used))
#endif
#ifndef __ALIGNED
#define __ALIGNED(x) __attribute__((aligned(x)))
#endif
#ifndef __PACKED
#define __PACKED __attribute__((packed, aligned(1)))
#endif
#ifndef __ASM
#define __ASM __asm
#endif

#ifdef VELMO_SIM
#include "vchip_cpu.h"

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

#else /* chip build: GCC for ARMv7E-M */

__STATIC_FORCEINLINE void __enable_irq(void) { __ASM volatile("cpsie i" : : : "memory"); }
__STATIC_FORCEINLINE void __disable_irq(void) { __ASM volatile("cpsid i" : : : "memory"); }
__STATIC_FORCEINLINE uint32_t __get_PRIMASK(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, primask" : "=r"(r)::"memory");
    return r;
}
__STATIC_FORCEINLINE void __set_PRIMASK(uint32_t v) { __ASM volatile("MSR primask, %0" : : "r"(v) : "memory"); }
__STATIC_FORCEINLINE uint32_t __get_BASEPRI(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, basepri" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE void __set_BASEPRI(uint32_t v) { __ASM volatile("MSR basepri, %0" : : "r"(v) : "memory"); }
__STATIC_FORCEINLINE void __set_BASEPRI_MAX(uint32_t v) { __ASM volatile("MSR basepri_max, %0" : : "r"(v) : "memory"); }
__STATIC_FORCEINLINE uint32_t __get_FAULTMASK(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, faultmask" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE void __set_FAULTMASK(uint32_t v) { __ASM volatile("MSR faultmask, %0" : : "r"(v) : "memory"); }
__STATIC_FORCEINLINE uint32_t __get_IPSR(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, ipsr" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE uint32_t __get_CONTROL(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, control" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE uint32_t __get_MSP(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, msp" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE uint32_t __get_PSP(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, psp" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE void __DSB(void) { __ASM volatile("dsb 0xF" ::: "memory"); }
__STATIC_FORCEINLINE void __ISB(void) { __ASM volatile("isb 0xF" ::: "memory"); }
__STATIC_FORCEINLINE void __DMB(void) { __ASM volatile("dmb 0xF" ::: "memory"); }
__STATIC_FORCEINLINE void __NOP(void) { __ASM volatile("nop"); }
__STATIC_FORCEINLINE void __WFI(void) { __ASM volatile("wfi" ::: "memory"); }
__STATIC_FORCEINLINE void __WFE(void) { __ASM volatile("wfe" ::: "memory"); }
__STATIC_FORCEINLINE void __SEV(void) { __ASM volatile("sev"); }
#define __BKPT(value) __ASM volatile("bkpt " #value)

#endif

__STATIC_FORCEINLINE uint32_t __REV(uint32_t v) { return __builtin_bswap32(v); }
__STATIC_FORCEINLINE uint8_t __CLZ(uint32_t v) { return v == 0 ? 32U : (uint8_t)__builtin_clz(v); }
