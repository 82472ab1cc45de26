/*
 * The board's start-up groups, in the order the board's devices need: each
 * calls the steps of the devices this board brings up.
 */
#include "vetu_hal.h"

#include "vetu_hal_bus.h"
#include "vetu_hal_clock.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_dma.h"
#include "vetu_hal_interrupt.h"
#include "vetu_hal_memory.h"
#include "vetu_hal_os.h"
#include "vetu_hal_power.h"
#include "vetu_hal_random.h"
#include "vetu_hal_pwm.h"
#include "vetu_hal_resources.h"
#include "vetu_hal_serial_control.h"
#include "sl_mbedtls.h"

/* Before anything else runs: why the chip started. */
extern "C" void vetu_hal_init_super_early(void) { vetu_hal_power_init_super_early(); }

/* Before the scheduler starts. */
extern "C" void vetu_hal_init_early(void)
{
    vetu_hal_cortex_init_early();
    vetu_hal_clock_init_early();
    vetu_hal_bus_init_early();
    vetu_hal_dma_init_early();
    vetu_hal_resources_init_early();
    vetu_hal_os_init();
}

/* On the thread "Init". */
extern "C" void vetu_hal_init(void)
{
    vetu_hal_memory_init();
    vetu_hal_clock_init();
    vetu_hal_random_init();
    vetu_hal_serial_control_init();
    vetu_hal_interrupt_init();
    vetu_hal_resources_init();
    vetu_hal_pwm_init();
    sl_mbedtls_init();
}
