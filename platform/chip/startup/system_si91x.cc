/*
 * System start-up of the application core: the vector table base and the
 * core clock value that drivers read.
 */
#include "si91x_device.h"

extern "C" const uint32_t __Vectors[];

/* The core clock until the clock tree is set up. */
uint32_t SystemCoreClock = 180000000u;

extern "C" void SystemInit(void)
{
    SCB->VTOR = (uint32_t)(uintptr_t)__Vectors;
    __DSB();
}

extern "C" void SystemCoreClockUpdate(void)
{
}
