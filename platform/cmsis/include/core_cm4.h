/*
 * Overlays the Cortex-M4 system registers with structs at fixed addresses and drives them through
 * small inline helpers. The interrupt helpers take an IRQn_Type whose sign picks the path: numbers
 * from 0 up go to the NVIC, negative ones are core exceptions, whose priorities live in the SCB.
 * The enable, pending and active helpers ignore negative numbers or return 0 for them. The vector
 * helpers follow whatever table SCB->VTOR points at, so VTOR must be set before they are used.
 */
#pragma once
/*
 * CMSIS-Core for the Cortex-M4: the core's register blocks and the NVIC,
 * SCB and SysTick helpers, under their usual names. The device header
 * defines IRQn_Type and __NVIC_PRIO_BITS before including this file.
 *
 * Register cells are vreg*_t (see vchip_reg.h): volatile words on the chip,
 * model-backed cells in the simulator, with the same layout in both.
 */
#include <stdint.h>
#include "cmsis_compiler.h"
#include "vchip_reg.h"

#ifndef __NVIC_PRIO_BITS
#error "the device header must define __NVIC_PRIO_BITS"
#endif

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    /* The reserved arrays only pad to the next bank: 8 words of ISER end at 0x20, and 24 reserved
       words bring ICER to 0x80. */
    vreg32_t ISER[8U];
    vreg32_t RESERVED0[24U];
    vreg32_t ICER[8U];
    vreg32_t RESERVED1[24U];
    vreg32_t ISPR[8U];
    vreg32_t RESERVED2[24U];
    vreg32_t ICPR[8U];
    vreg32_t RESERVED3[24U];
    vreg32_t IABR[8U];
    vreg32_t RESERVED4[56U];
    vreg8_t IP[240U];
    vreg32_t RESERVED5[644U];
    vreg32_t STIR;
} NVIC_Type;
VREG_OFFSET_CHECK(NVIC_Type, ICER, 0x080);
VREG_OFFSET_CHECK(NVIC_Type, ISPR, 0x100);
VREG_OFFSET_CHECK(NVIC_Type, ICPR, 0x180);
VREG_OFFSET_CHECK(NVIC_Type, IABR, 0x200);
VREG_OFFSET_CHECK(NVIC_Type, IP, 0x300);
VREG_OFFSET_CHECK(NVIC_Type, STIR, 0xE00);

typedef struct {
    vreg32_t CPUID;
    vreg32_t ICSR;
    vreg32_t VTOR;
    vreg32_t AIRCR;
    vreg32_t SCR;
    vreg32_t CCR;
    union {
        /* Two names for the same twelve bytes, the priorities of exceptions 4 to 15. */
        vreg8_t SHP[12U];
        vreg8_t SHPR[12U];
    };
    vreg32_t SHCSR;
    vreg32_t CFSR;
    vreg32_t HFSR;
    vreg32_t DFSR;
    vreg32_t MMFAR;
    vreg32_t BFAR;
    vreg32_t AFSR;
    vreg32_t PFR[2U];
    vreg32_t DFR;
    vreg32_t ADR;
    vreg32_t MMFR[4U];
    vreg32_t ISAR[5U];
    vreg32_t RESERVED0[5U];
    vreg32_t CPACR;
} SCB_Type;
VREG_OFFSET_CHECK(SCB_Type, SHPR, 0x18);
VREG_OFFSET_CHECK(SCB_Type, SHCSR, 0x24);
VREG_OFFSET_CHECK(SCB_Type, CFSR, 0x28);
VREG_OFFSET_CHECK(SCB_Type, MMFAR, 0x34);
VREG_OFFSET_CHECK(SCB_Type, BFAR, 0x38);
VREG_OFFSET_CHECK(SCB_Type, CPACR, 0x88);

typedef struct {
    /* Reading CTRL clears COUNTFLAG, so a poll consumes the event. */
    vreg32_t CTRL;
    vreg32_t LOAD;
    vreg32_t VAL;
    vreg32_t CALIB;
} SysTick_Type;

typedef struct {
    vreg32_t CTRL;
    vreg32_t CYCCNT;
    vreg32_t CPICNT;
    vreg32_t EXCCNT;
    vreg32_t SLEEPCNT;
    vreg32_t LSUCNT;
    vreg32_t FOLDCNT;
    vreg32_t PCSR;
} DWT_Type;

typedef struct {
    vreg32_t DHCSR;
    vreg32_t DCRSR;
    vreg32_t DCRDR;
    vreg32_t DEMCR;
} CoreDebug_Type;

#ifdef __cplusplus
}
#endif

#define SCS_BASE (0xE000E000UL)
#define DWT_BASE (0xE0001000UL)
#define CoreDebug_BASE (0xE000EDF0UL)
#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)

#define SCB ((SCB_Type *)SCB_BASE)
#define SysTick ((SysTick_Type *)SysTick_BASE)
#define NVIC ((NVIC_Type *)NVIC_BASE)
#define DWT ((DWT_Type *)DWT_BASE)
#define CoreDebug ((CoreDebug_Type *)CoreDebug_BASE)

/* SCB */
#define SCB_ICSR_NMIPENDSET_Msk (1UL << 31)
/* The pend and unpend bits are separate and act on a written 1; a written 0 changes nothing. */
#define SCB_ICSR_PENDSVSET_Msk (1UL << 28)
#define SCB_ICSR_PENDSVCLR_Msk (1UL << 27)
#define SCB_ICSR_PENDSTSET_Msk (1UL << 26)
#define SCB_ICSR_PENDSTCLR_Msk (1UL << 25)
#define SCB_ICSR_ISRPENDING_Msk (1UL << 22)
#define SCB_ICSR_VECTPENDING_Pos 12U
#define SCB_ICSR_VECTPENDING_Msk (0x1FFUL << 12)
#define SCB_ICSR_RETTOBASE_Msk (1UL << 11)
/* An exception number, not an IRQn: 0 in thread mode, 15 for SysTick, 16 for interrupt 0. */
#define SCB_ICSR_VECTACTIVE_Msk (0x1FFUL)
#define SCB_AIRCR_VECTKEY_Pos 16U
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFUL << 16)
#define SCB_AIRCR_PRIGROUP_Pos 8U
#define SCB_AIRCR_PRIGROUP_Msk (7UL << 8)
#define SCB_AIRCR_SYSRESETREQ_Msk (1UL << 2)
#define SCB_AIRCR_VECTCLRACTIVE_Msk (1UL << 1)
#define SCB_SHCSR_USGFAULTENA_Msk (1UL << 18)
#define SCB_SHCSR_BUSFAULTENA_Msk (1UL << 17)
#define SCB_SHCSR_MEMFAULTENA_Msk (1UL << 16)
#define SCB_SCR_SLEEPDEEP_Msk (1UL << 2)

/* SysTick */
#define SysTick_CTRL_COUNTFLAG_Msk (1UL << 16)
#define SysTick_CTRL_CLKSOURCE_Msk (1UL << 2)
#define SysTick_CTRL_TICKINT_Msk (1UL << 1)
#define SysTick_CTRL_ENABLE_Msk (1UL << 0)
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFUL)

/* DWT and debug */
#define DWT_CTRL_CYCCNTENA_Msk (1UL << 0)
#define CoreDebug_DHCSR_C_DEBUGEN_Msk (1UL << 0)
/* Gates the DWT block, so it must be set before CYCCNT can be started. */
#define CoreDebug_DEMCR_TRCENA_Msk (1UL << 24)
#define CoreDebug_DEMCR_MON_EN_Msk (1UL << 16)

/* NVIC helpers */

__STATIC_INLINE void NVIC_SetPriorityGrouping(uint32_t group)
{
    uint32_t v = SCB->AIRCR;
    /* The key field reads back as a different value from the one a write needs, so it is cleared
       together with the old grouping. */
    v &= ~(SCB_AIRCR_VECTKEY_Msk | SCB_AIRCR_PRIGROUP_Msk);
    /* The core ignores a write to AIRCR that lacks this key. */
    v |= (0x5FAUL << SCB_AIRCR_VECTKEY_Pos) | ((group & 7UL) << SCB_AIRCR_PRIGROUP_Pos);
    SCB->AIRCR = v;
}

__STATIC_INLINE uint32_t NVIC_GetPriorityGrouping(void)
{
    return ((uint32_t)SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) >> SCB_AIRCR_PRIGROUP_Pos;
}

__STATIC_INLINE void NVIC_EnableIRQ(IRQn_Type irq)
{
    /* Bit irq % 32 of word irq / 32: interrupt 37 is bit 5 of ISER[1]. Zeros written here have no
       effect, so no read-modify-write is needed and other interrupts keep their state. */
    if ((int32_t)irq >= 0) NVIC->ISER[(uint32_t)irq >> 5] = 1UL << ((uint32_t)irq & 31U);
}

__STATIC_INLINE uint32_t NVIC_GetEnableIRQ(IRQn_Type irq)
{
    if ((int32_t)irq < 0) return 0;
    return ((uint32_t)NVIC->ISER[(uint32_t)irq >> 5] >> ((uint32_t)irq & 31U)) & 1U;
}

__STATIC_INLINE void NVIC_DisableIRQ(IRQn_Type irq)
{
    if ((int32_t)irq >= 0) {
        NVIC->ICER[(uint32_t)irq >> 5] = 1UL << ((uint32_t)irq & 31U);
        /* The barriers make the disable take effect before the caller goes on, so the handler
           can't still start after the return. */
        __DSB();
        __ISB();
    }
}

__STATIC_INLINE uint32_t NVIC_GetPendingIRQ(IRQn_Type irq)
{
    if ((int32_t)irq < 0) return 0;
    return ((uint32_t)NVIC->ISPR[(uint32_t)irq >> 5] >> ((uint32_t)irq & 31U)) & 1U;
}

__STATIC_INLINE void NVIC_SetPendingIRQ(IRQn_Type irq)
{
    if ((int32_t)irq >= 0) NVIC->ISPR[(uint32_t)irq >> 5] = 1UL << ((uint32_t)irq & 31U);
}

__STATIC_INLINE void NVIC_ClearPendingIRQ(IRQn_Type irq)
{
    if ((int32_t)irq >= 0) NVIC->ICPR[(uint32_t)irq >> 5] = 1UL << ((uint32_t)irq & 31U);
}

__STATIC_INLINE uint32_t NVIC_GetActive(IRQn_Type irq)
{
    if ((int32_t)irq < 0) return 0;
    return ((uint32_t)NVIC->IABR[(uint32_t)irq >> 5] >> ((uint32_t)irq & 31U)) & 1U;
}

/* Priorities are stored in the top __NVIC_PRIO_BITS of each byte. */
__STATIC_INLINE void NVIC_SetPriority(IRQn_Type irq, uint32_t priority)
{
    /* With 6 priority bits, priority 3 is stored as 3 << 2 = 12. Bits that don't fit in the byte
       are dropped, so the priority must stay below 1 << __NVIC_PRIO_BITS. A lower number is more
       urgent. */
    uint8_t v = (uint8_t)((priority << (8U - __NVIC_PRIO_BITS)) & 0xFFUL);
    if ((int32_t)irq >= 0)
        NVIC->IP[(uint32_t)irq] = v;
    else
        SCB->SHPR[((uint32_t)irq & 0xFUL) - 4UL] = v;
}

__STATIC_INLINE uint32_t NVIC_GetPriority(IRQn_Type irq)
{
    uint32_t v;
    if ((int32_t)irq >= 0)
        v = NVIC->IP[(uint32_t)irq];
    else
        v = SCB->SHPR[((uint32_t)irq & 0xFUL) - 4UL];
    return v >> (8U - __NVIC_PRIO_BITS);
}

/* Packs a preemption level and a subpriority into the value NVIC_SetPriority takes; group must
   match the grouping in force. With 6 priority bits and group 5 there are 2 preemption and 4 sub
   bits, so levels 1 and 3 give (1 << 4) | 3 = 19. */
__STATIC_INLINE uint32_t NVIC_EncodePriority(uint32_t group, uint32_t preempt, uint32_t sub)
{
    uint32_t g = group & 7UL;
    uint32_t pre_bits = ((7UL - g) > __NVIC_PRIO_BITS) ? __NVIC_PRIO_BITS : (7UL - g);
    uint32_t sub_bits = ((g + __NVIC_PRIO_BITS) < 7UL) ? 0UL : (g - 7UL + __NVIC_PRIO_BITS);
    return ((preempt & ((1UL << pre_bits) - 1UL)) << sub_bits) | (sub & ((1UL << sub_bits) - 1UL));
}

__STATIC_INLINE void NVIC_SetVector(IRQn_Type irq, uint32_t vector)
{
    uint32_t *vectors = (uint32_t *)(uintptr_t)(uint32_t)SCB->VTOR;
    /* The first 16 entries belong to the initial stack pointer and the core exceptions: SysTick
       (-1) is entry 15, interrupt 0 is entry 16. The table VTOR points at must be writable, that
       is, in RAM. */
    vectors[(int32_t)irq + 16] = vector;
}

__STATIC_INLINE uint32_t NVIC_GetVector(IRQn_Type irq)
{
    uint32_t *vectors = (uint32_t *)(uintptr_t)(uint32_t)SCB->VTOR;
    return vectors[(int32_t)irq + 16];
}

__NO_RETURN __STATIC_INLINE void NVIC_SystemReset(void)
{
    /* Lets outstanding memory writes finish before the reset is requested. */
    __DSB();
    SCB->AIRCR = (0x5FAUL << SCB_AIRCR_VECTKEY_Pos) | ((uint32_t)SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) |
        SCB_AIRCR_SYSRESETREQ_Msk;
    __DSB();
    /* The reset isn't immediate, so the core is held here until it happens. */
    for (;;) __NOP();
}

__STATIC_INLINE uint32_t SysTick_Config(uint32_t ticks)
{
    /* A count of 0 wraps to 0xFFFFFFFF and is refused too; the largest accepted count is
       0x1000000. */
    if ((ticks - 1UL) > SysTick_LOAD_RELOAD_Msk) return 1UL;
    /* The counter passes through 0, so a period of 180000 clocks needs a reload of 179999. */
    SysTick->LOAD = ticks - 1UL;
    /* The lowest priority, so the tick doesn't preempt other handlers. IRQn -1 lands in SHPR[15 -
       4], the last byte. */
    NVIC_SetPriority(SysTick_IRQn, (1UL << __NVIC_PRIO_BITS) - 1UL);
    /* Clearing the current value makes the first period start from LOAD, which is why LOAD is
       written before and the enable comes last. */
    SysTick->VAL = 0UL;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    return 0UL;
}
