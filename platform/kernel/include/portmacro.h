/*
 * Fixes the kernel's word, tick and stack types and maps its generic port names onto a few
 * functions.
 */
#pragma once
/* Port layer of the kernel for the Cortex-M4F (virtual or real). */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t StackType_t;
typedef long BaseType_t;
typedef unsigned long UBaseType_t;
typedef uint32_t TickType_t;

#define portMAX_DELAY ((TickType_t)0xFFFFFFFFUL)
#define portTICK_TYPE_IS_ATOMIC 1
#define portSTACK_GROWTH (-1)
/* 1000 / 1000 gives 1 ms per tick; the integer division would give 0 for a tick rate above 1000
   Hz. */
#define portTICK_PERIOD_MS ((TickType_t)1000 / configTICK_RATE_HZ)
#define portBYTE_ALIGNMENT 8

void vPortEnterCritical(void);
void vPortExitCritical(void);
uint32_t ulPortRaiseBASEPRI(void);
void vPortSetBASEPRI(uint32_t v);
void vPortYield(void);
void vPortYieldFromISR(BaseType_t switch_required);
BaseType_t xPortIsInsideInterrupt(void);

#define portENTER_CRITICAL() vPortEnterCritical()
#define portEXIT_CRITICAL() vPortExitCritical()
/* Keep the returned mask and pass it to the matching clear, so that an inner section restores the
   outer one's level instead of unmasking early. */
#define portSET_INTERRUPT_MASK_FROM_ISR() ulPortRaiseBASEPRI()
#define portCLEAR_INTERRUPT_MASK_FROM_ISR(x) vPortSetBASEPRI(x)
#define portDISABLE_INTERRUPTS() ((void)ulPortRaiseBASEPRI())
/* BASEPRI 0 masks nothing, whatever was set before, so this pair does not nest. */
#define portENABLE_INTERRUPTS() vPortSetBASEPRI(0)
#define portYIELD() vPortYield()
#define portYIELD_WITHIN_API() vPortYield()
#define portEND_SWITCHING_ISR(x) vPortYieldFromISR(x)
#define portYIELD_FROM_ISR(x) vPortYieldFromISR(x)

void xPortSysTickHandler(void);
void xPortPendSVHandler(void);
void vPortSVCHandler(void);

#ifdef __cplusplus
}
#endif
