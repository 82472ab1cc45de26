/*
 * Core clock and PLL driver on the M4 clock block's registers.
 *
 * A PLL gives ref x PLL_M / PLL_N; the dividers are searched for the
 * smallest PLL_N that gives the frequency exactly. Lock and switch waits
 * are bounded by a number of polls far above what the hardware needs, so a
 * clock that never comes is an error instead of a hang.
 */
#include "rsi_clock.h"

#define RSI_CLK_POLL_LIMIT 1000000U

/* PLL_N and PLL_M for `freq` from `ref`, in a control word with PLL_EN set;
 * 0 when there is none. */
static uint32_t rsi_clk_pll_ctrl(uint32_t freq, uint32_t ref)
{
    if (ref == 0 || freq < RSI_CLK_PLL_MIN_FREQ || freq > RSI_CLK_PLL_MAX_FREQ) return 0;
    for (uint32_t n = 1; n <= (PLL_N_Msk >> PLL_N_Pos); n++) {
        uint64_t num = (uint64_t)freq * n;
        if (num % ref != 0) continue;
        uint64_t m = num / ref;
        if (m >= 1 && m <= (PLL_M_Msk >> PLL_M_Pos)) return PLL_EN | ((uint32_t)m << PLL_M_Pos) | (n << PLL_N_Pos);
    }
    return 0;
}

static bool rsi_clk_wait(const M4CLK_Type *pCLK, uint32_t status_bits)
{
    M4CLK_Type *clk = (M4CLK_Type *)pCLK;
    for (uint32_t i = 0; i < RSI_CLK_POLL_LIMIT; i++) {
        if ((clk->PLL_STAT_REG & status_bits) == status_bits) return true;
    }
    return false;
}

static rsi_error_t rsi_clk_set_pll(const M4CLK_Type *pCLK, vreg32_t *ctrl_reg, uint32_t lock_bit, uint32_t freq,
                                   uint32_t ref)
{
    if (pCLK == NULL) return INVALID_PARAMETERS;
    uint32_t ctrl = rsi_clk_pll_ctrl(freq, ref);
    if (ctrl == 0) return INVALID_PARAMETERS;
    *ctrl_reg = 0; /* power down before the dividers change */
    *ctrl_reg = ctrl;
    return rsi_clk_wait(pCLK, lock_bit) ? RSI_OK : ERROR_CLOCK_NOT_ENABLED;
}

extern "C" rsi_error_t RSI_CLK_SetSocPllFreq(const M4CLK_Type *pCLK, uint32_t socPllFreq, uint32_t pllRefClk)
{
    M4CLK_Type *clk = (M4CLK_Type *)pCLK;
    return rsi_clk_set_pll(pCLK, clk ? &clk->SOC_PLL_CTRL_REG : NULL, SOC_PLL_LOCK, socPllFreq, pllRefClk);
}

extern "C" rsi_error_t RSI_CLK_SetIntfPllFreq(const M4CLK_Type *pCLK, uint32_t intfPllFreq, uint32_t pllRefClk)
{
    M4CLK_Type *clk = (M4CLK_Type *)pCLK;
    return rsi_clk_set_pll(pCLK, clk ? &clk->INTF_PLL_CTRL_REG : NULL, INTF_PLL_LOCK, intfPllFreq, pllRefClk);
}

extern "C" rsi_error_t clk_m4_soc_clk_config(M4CLK_Type *pCLK, M4_SOC_CLK_SRC_SEL_T clkSource, uint32_t divFactor)
{
    if (pCLK == NULL || divFactor > (M4_SOC_CLK_DIV_FAC_Msk >> M4_SOC_CLK_DIV_FAC_Pos)) return INVALID_PARAMETERS;
    switch (clkSource) {
    case M4_ULPREFCLK: break;
    case M4_SOCPLLCLK:
        if (!(pCLK->PLL_STAT_REG & SOC_PLL_LOCK)) return ERROR_CLOCK_NOT_ENABLED;
        break;
    default: return INVALID_PARAMETERS;
    }
    uint32_t cfg = pCLK->CLK_CONFIG_REG5;
    cfg &= ~(M4_SOC_CLK_SEL_Msk | M4_SOC_CLK_DIV_FAC_Msk);
    cfg |= ((uint32_t)clkSource << M4_SOC_CLK_SEL_Pos) | (divFactor << M4_SOC_CLK_DIV_FAC_Pos);
    pCLK->CLK_CONFIG_REG5 = cfg;
    if (!rsi_clk_wait(pCLK, M4_SOC_CLK_SWITCHED)) return ERROR_CLOCK_NOT_ENABLED;
    SystemCoreClockUpdate();
    return RSI_OK;
}
