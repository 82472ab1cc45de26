#pragma once
/*
 * Interrupt registry of the board: drivers install the handlers of five
 * interrupt lines here, each at a pre-emption level of its own, and the
 * registry counts the cycles spent in them. Also the exception set-up and
 * the names of the exceptions for the crash report.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    VetuHalInterruptIdTimer0 = 0,
    VetuHalInterruptIdTimer1 = 1,
    VetuHalInterruptIdTimer2 = 2,
    VetuHalInterruptIdTimer3 = 3,
    VetuHalInterruptIdQEI = 4,
    VetuHalInterruptIdMax = 5,
} VetuHalInterruptId;

/* The line's pre-emption level is 10 minus the priority: Lowest runs at 13,
 * Highest at 7. KamiSama (level 4) is above the kernel's critical sections:
 * its handler runs even inside them and must not call kernel services. */
typedef enum : int8_t {
    VetuHalInterruptPriorityLowest = -3,
    VetuHalInterruptPriorityLower = -2,
    VetuHalInterruptPriorityLow = -1,
    VetuHalInterruptPriorityNormal = 0,
    VetuHalInterruptPriorityHigh = 1,
    VetuHalInterruptPriorityHigher = 2,
    VetuHalInterruptPriorityHighest = 3,
    VetuHalInterruptPriorityKamiSama = 6,
} VetuHalInterruptPriority;

/* Runs in interrupt context. */
typedef void (*VetuHalInterruptISR)(void *context);

/* Exception set-up: SVCall and PendSV priorities, the configurable faults
 * enabled. Runs on the thread "Init". */
void vetu_hal_interrupt_init(void);

/* Installs `isr` with `context` in slot `index` at `priority` and enables
 * the slot's line; a NULL `isr` removes the slot's handler and disables the
 * line. A slot takes one handler at a time: remove before installing again. */
void vetu_hal_interrupt_set_isr_ex(VetuHalInterruptId index, VetuHalInterruptPriority priority, VetuHalInterruptISR isr,
                                   void *context);
/* The same at VetuHalInterruptPriorityNormal. */
void vetu_hal_interrupt_set_isr(VetuHalInterruptId index, VetuHalInterruptISR isr, void *context);

/* Cycles spent in the registry's handlers and the system tick, modulo 2^32. */
uint32_t vetu_hal_interrupt_get_time_in_isr_total(void);

/* The name of an exception number (2 to 15 system exceptions, 16 + n line
 * n), or NULL for a number without a name. */
const char *vetu_hal_interrupt_get_name(uint8_t exception_number);

#ifdef __cplusplus
}
#endif
