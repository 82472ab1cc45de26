/*
 * System start-up of the application core: the vector table base and the
 * core clock value that drivers read.
 */
#include "si91x_device.h"

extern "C" const uint32_t __Vectors[];

/* The core clock until it is read from the clock block. */
uint32_t SystemCoreClock = 180000000u;

extern "C" void SystemInit(void)
{
    SCB->VTOR = (uint32_t)(uintptr_t)__Vectors;
    __DSB();
}

/* The core clock from the M4 clock block: the selected source (the ULP
 * reference clock or the SoC PLL, which runs at ref x M / N while enabled)
 * and the core's divider. A source that gives no clock leaves the value as
 * it was. */
extern "C" void SystemCoreClockUpdate(void)
{
    uint32_t cfg = M4CLK->CLK_CONFIG_REG5;
    uint32_t source_hz = 0;
    switch ((cfg & M4_SOC_CLK_SEL_Msk) >> M4_SOC_CLK_SEL_Pos) {
    case 0: source_hz = SI91X_REF_CLK_HZ; break;
    case 1: {
        uint32_t pll = M4CLK->SOC_PLL_CTRL_REG;
        uint32_t n = (pll & PLL_N_Msk) >> PLL_N_Pos;
        uint32_t m = (pll & PLL_M_Msk) >> PLL_M_Pos;
        if ((pll & PLL_EN) && n != 0 && m != 0) source_hz = (uint32_t)((uint64_t)SI91X_REF_CLK_HZ * m / n);
        break;
    }
    default: break;
    }
    if (source_hz == 0) return;
    uint32_t div = (cfg & M4_SOC_CLK_DIV_FAC_Msk) >> M4_SOC_CLK_DIV_FAC_Pos;
    SystemCoreClock = div > 1 ? source_hz / div : source_hz;
}
