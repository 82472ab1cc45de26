/*
 * Wraps the ARMv7E-M interrupt masks, special registers, barriers and hints as forced-inline
 * functions, one instruction each. The mask setters and the barriers clobber memory, so the
 * compiler keeps the accesses of a critical section inside it. No nesting is counted here: code
 * that may run already masked has to read the mask first and write that value back.
 */
#pragma once
/*
 * The chip build's half of cmsis_compiler.h (included by it, after its
 * attribute macros): GCC for ARMv7E-M.
 */

/* Places a function in the RAM-resident code (the linker script's
 * .ram_code section), so that it stays usable while the flash is busy; never
 * inlined into flash-resident callers. */
#define VELMO_RAM_CODE __attribute__((section(".ram_code"), noinline))

__STATIC_FORCEINLINE void __enable_irq(void) { __ASM volatile("cpsie i" : : : "memory"); }
__STATIC_FORCEINLINE void __disable_irq(void) { __ASM volatile("cpsid i" : : : "memory"); }
/* Reads 1 while interrupts are masked; restoring this value, rather than calling __enable_irq,
   keeps an outer critical section masked. */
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
/* Zero turns this masking off instead of masking everything. */
__STATIC_FORCEINLINE void __set_BASEPRI(uint32_t v) { __ASM volatile("MSR basepri, %0" : : "r"(v) : "memory"); }
/* The core takes the write only if it tightens the mask: with BASEPRI at 0x40, 0x80 is ignored and
   0x20 is taken. */
__STATIC_FORCEINLINE void __set_BASEPRI_MAX(uint32_t v) { __ASM volatile("MSR basepri_max, %0" : : "r"(v) : "memory"); }
__STATIC_FORCEINLINE uint32_t __get_FAULTMASK(void)
{
    uint32_t r;
    __ASM volatile("MRS %0, faultmask" : "=r"(r));
    return r;
}
__STATIC_FORCEINLINE void __set_FAULTMASK(uint32_t v) { __ASM volatile("MSR faultmask, %0" : : "r"(v) : "memory"); }
/* Zero means thread mode; otherwise it is the active exception's number. */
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
/* The argument is stringized unexpanded, so it must be a literal number: __BKPT(0) assembles "bkpt
   0". */
#define __BKPT(value) __ASM volatile("bkpt " #value)
