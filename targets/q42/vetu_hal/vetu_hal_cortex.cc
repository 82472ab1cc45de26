/* The processor core: cycle counter set-up and the system reset. */
#include "si91x_device.h"
#include "vetu_hal_cpu.h"

extern "C" void vetu_hal_cortex_init_early(void)
{
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk | CoreDebug_DEMCR_MON_EN_Msk;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
    DWT->CYCCNT = 0;
}

extern "C" void vetu_hal_cortex_system_reset(void) { NVIC_SystemReset(); }
