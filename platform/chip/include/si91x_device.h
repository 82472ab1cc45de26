#pragma once
/*
 * Device header of the application core: interrupt numbers, the core's
 * configuration and the peripheral register blocks, on the register cells
 * of vchip_reg.h so that the same text serves the chip and the simulator.
 */
#include <stdint.h>

#define __CM4_REV 0x0001U
#define __MPU_PRESENT 1U
#define __NVIC_PRIO_BITS 6U
#define __Vendor_SysTickConfig 0U
#define __FPU_PRESENT 1U

/* Number of external interrupt lines of the application core. */
#define SI91X_IRQ_COUNT 80

typedef enum IRQn {
    NonMaskableInt_IRQn = -14,
    HardFault_IRQn = -13,
    MemoryManagement_IRQn = -12,
    BusFault_IRQn = -11,
    UsageFault_IRQn = -10,
    SVCall_IRQn = -5,
    DebugMonitor_IRQn = -4,
    PendSV_IRQn = -2,
    SysTick_IRQn = -1,
    IRQ000_IRQn = 0,
    IRQ_LAST_IRQn = SI91X_IRQ_COUNT - 1
} IRQn_Type;

#include "core_cm4.h"
#include "si91x_hwrng.h"

#ifdef __cplusplus
#include "si91x_clock.h"
#include "si91x_egpio.h"
#include "si91x_flash.h"
#include "si91x_mcpwm.h"
#include "si91x_power.h"
#include "si91x_qei.h"
#include "si91x_uart.h"
#endif

extern uint32_t SystemCoreClock;
#ifdef __cplusplus
extern "C" {
#endif
void SystemInit(void);
void SystemCoreClockUpdate(void);
#ifdef __cplusplus
}
#endif
