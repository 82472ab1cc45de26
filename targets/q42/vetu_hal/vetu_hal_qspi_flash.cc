/*
 * The QSPI flash interface's clock. Changing it stops the clock of the very
 * flash the firmware runs from, so both routines live in RAM and call
 * nothing outside it: while the QSPI clocks are gated off, not a single
 * instruction may be fetched from flash.
 */
#include "vetu_hal_clock.h"

#include "si91x_device.h"

#define VETU_HAL_RAMFUNC __attribute__((section(".ram_text"), noinline))

/* The QSPI clock gates: QSPI_CLK and QSPI_HCLK in the second enable
 * register, QSPI_CLK_ONEHOT and QSPI_M4_SOC_SYNC in the third. */
#define QSPI_GATE_CLK 0x800UL
#define QSPI_GATE_CLK_HCLK 0x1800UL
#define QSPI_GATE_ONEHOT 0x2000UL
#define QSPI_GATE_M4_SOC_SYNC 0x4000UL

/* QSPI_CLK_SEL values. */
#define QSPI_SEL_ULPREFCLK 0U
#define QSPI_SEL_INTFPLLCLK 1U
#define QSPI_SEL_MODEMPLLCLK2 2U
#define QSPI_SEL_SOCPLLCLK 3U

#define QSPI_DIV_FACTOR_MAX 63U

extern "C" VETU_HAL_RAMFUNC rsi_error_t vetu_hal_qspi_flash_check_present(const M4CLK_Type *pCLK,
                                                                          CLK_PRESENT_T clkPresent)
{
    uint32_t lock;
    switch (clkPresent) {
    case SOC_PLL_CLK_PRESENT: lock = SOC_PLL_LOCK; break;
    case INTF_PLL_CLK_PRESENT: lock = INTF_PLL_LOCK; break;
    case I2S_PLL_CLK_PRESENT: lock = I2S_PLL_LOCK; break;
    case MODEM_PLL_CLK_PRESENT: lock = MODEM_PLL_LOCK; break;
    default: return RSI_OK;
    }
    return (pCLK->PLL_STAT_REG & lock) ? RSI_OK : ERROR_CLOCK_NOT_ENABLED;
}

/* Selects a PLL-driven source if that PLL is locked. */
static inline __attribute__((always_inline)) rsi_error_t vetu_hal_qspi_flash_select_pll(M4CLK_Type *pCLK,
                                                                                        CLK_PRESENT_T pll, uint32_t sel)
{
    if (vetu_hal_qspi_flash_check_present(pCLK, pll) != RSI_OK) return ERROR_CLOCK_NOT_ENABLED;
    pCLK->CLK_CONFIG_REG1 = (pCLK->CLK_CONFIG_REG1 & ~QSPI_CLK_SEL_Msk) | (sel << QSPI_CLK_SEL_Pos);
    return RSI_OK;
}

extern "C" VETU_HAL_RAMFUNC rsi_error_t vetu_hal_qspi_flash_clk_config(M4CLK_Type *pCLK, QSPI_CLK_SRC_SEL_T clkSource,
                                                                       uint32_t swalloEn, uint32_t OddDivEn,
                                                                       uint32_t divFactor)
{
    if (pCLK == NULL || divFactor > QSPI_DIV_FACTOR_MAX) return INVALID_PARAMETERS;

    pCLK->CLK_ENABLE_CLEAR_REG2 = QSPI_GATE_CLK;
    pCLK->CLK_ENABLE_CLEAR_REG3 = QSPI_GATE_ONEHOT | QSPI_GATE_M4_SOC_SYNC;

    rsi_error_t status = RSI_OK;
    switch (clkSource) {
    case QSPI_ULPREFCLK:
        pCLK->CLK_CONFIG_REG1 = (pCLK->CLK_CONFIG_REG1 & ~QSPI_CLK_SEL_Msk) | (QSPI_SEL_ULPREFCLK << QSPI_CLK_SEL_Pos);
        break;
    case QSPI_MODELPLLCLK2:
        status = vetu_hal_qspi_flash_select_pll(pCLK, MODEM_PLL_CLK_PRESENT, QSPI_SEL_MODEMPLLCLK2);
        break;
    case QSPI_INTFPLLCLK:
        status = vetu_hal_qspi_flash_select_pll(pCLK, INTF_PLL_CLK_PRESENT, QSPI_SEL_INTFPLLCLK);
        break;
    case QSPI_SOCPLLCLK: status = vetu_hal_qspi_flash_select_pll(pCLK, SOC_PLL_CLK_PRESENT, QSPI_SEL_SOCPLLCLK); break;
    case M4_SOCCLKNOSWLSYNCCLKTREEGATED: pCLK->CLK_ENABLE_SET_REG3 = QSPI_GATE_M4_SOC_SYNC; break;
    default: status = INVALID_PARAMETERS; break;
    }

    if (status == RSI_OK) {
        while (!(pCLK->PLL_STAT_REG & QSPI_CLK_SWITCHED)) { }
        uint32_t cfg1 = pCLK->CLK_CONFIG_REG1 & ~(QSPI_CLK_DIV_FAC_Msk | QSPI_CLK_SWALLOW_SEL_Msk);
        cfg1 |= (divFactor << QSPI_CLK_DIV_FAC_Pos) | ((swalloEn ? 1UL : 0UL) << QSPI_CLK_SWALLOW_SEL_Pos);
        pCLK->CLK_CONFIG_REG1 = cfg1;
        uint32_t cfg2 = pCLK->CLK_CONFIG_REG2 & ~QSPI_ODD_DIV_SEL_Msk;
        cfg2 |= (OddDivEn ? 1UL : 0UL) << QSPI_ODD_DIV_SEL_Pos;
        pCLK->CLK_CONFIG_REG2 = cfg2;
    }

    pCLK->CLK_ENABLE_SET_REG2 = QSPI_GATE_CLK_HCLK;
    pCLK->CLK_ENABLE_SET_REG3 = QSPI_GATE_ONEHOT;
    return status;
}
