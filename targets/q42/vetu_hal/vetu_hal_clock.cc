/*
 * Clock tree bring-up on the thread "Init". The core leaves the SoC PLL for
 * the reference clock while that PLL is reprogrammed, then runs from it at
 * 180 MHz; the interface PLL then feeds the QSPI flash clock at 160 MHz.
 */
#include "vetu_hal_clock.h"

#include "core/check.h"
#include "core/log.h"
#include "si91x_device.h"

#define TAG "VetuHalClock"

#define VETU_HAL_CLOCK_REF_HZ 40000000UL
#define VETU_HAL_CLOCK_SOC_PLL_HZ 180000000UL
#define VETU_HAL_CLOCK_INTF_PLL_HZ 160000000UL

extern "C" void vetu_hal_clock_init_early(void) { SystemCoreClockUpdate(); }

extern "C" void vetu_hal_clock_init(void)
{
    vetu_check(clk_m4_soc_clk_config(M4CLK, M4_ULPREFCLK, 0) == RSI_OK);

    VREG32_AT(0x20280024UL) = 0x200000UL;
    VREG32_AT(0x46008018UL) = 0x10UL;
    VREG32_AT(0x46008044UL) |= 0x10UL;

    vetu_check(RSI_CLK_SetSocPllFreq(M4CLK, VETU_HAL_CLOCK_SOC_PLL_HZ, VETU_HAL_CLOCK_REF_HZ) == RSI_OK);
    vetu_check(clk_m4_soc_clk_config(M4CLK, M4_SOCPLLCLK, 0) == RSI_OK);

    /* 1 kHz from the core clock: 179,999 at 180 MHz. Lowest priority until
     * the tree is complete. */
    uint32_t reload = SystemCoreClock / 1000u - 1u;
    if (reload <= SysTick_LOAD_RELOAD_Msk) {
        SysTick->LOAD = reload;
        NVIC_SetPriority(SysTick_IRQn, (1UL << __NVIC_PRIO_BITS) - 1UL);
        SysTick->VAL = 0;
        SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    }

    vetu_check(RSI_CLK_SetIntfPllFreq(M4CLK, VETU_HAL_CLOCK_INTF_PLL_HZ, VETU_HAL_CLOCK_REF_HZ) == RSI_OK);
    vetu_check(vetu_hal_qspi_flash_clk_config(M4CLK, QSPI_INTFPLLCLK, false, false, 1) == RSI_OK);

    NVIC_SetPriority(SysTick_IRQn, NVIC_EncodePriority(NVIC_GetPriorityGrouping(), 15, 0));

    MCU_FSM->MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP |= MCU_ULP_32KHZ_XTAL_CLK_EN;

    vetu_log_print_format(VetuLogLevelInfo, TAG, "Init OK");
}
