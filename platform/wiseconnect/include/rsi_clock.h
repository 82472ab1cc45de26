#pragma once
/*
 * The vendor's clock driver of the application core: the core clock's
 * source, the SoC and interface PLLs, and the clock-source and PLL-lock
 * enumerations the board's QSPI clock routine uses. Plain register code on
 * the M4 clock block.
 *
 * The enumerations are 32 bits wide, so that any value a caller passes is a
 * value of the type and reaches the driver's range checks.
 */
#include <stddef.h>
#include <stdint.h>

#include "si91x_device.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint32_t {
    RSI_OK = 0,
    INVALID_PARAMETERS = 1,
    ERROR_CLOCK_NOT_ENABLED = 5889,
} rsi_error_t;

/* Sources of the core (M4 SoC) clock; the values are CLK_CONFIG_REG5's
 * M4_SOC_CLK_SEL. */
typedef enum : uint32_t {
    M4_ULPREFCLK = 0,
    M4_SOCPLLCLK = 1,
} M4_SOC_CLK_SRC_SEL_T;

/* Sources of the QSPI flash interface clock. */
typedef enum : uint32_t {
    QSPI_ULPREFCLK = 0,
    QSPI_MODELPLLCLK2 = 1,
    QSPI_INTFPLLCLK = 2,
    QSPI_SOCPLLCLK = 3,
    M4_SOCCLKNOSWLSYNCCLKTREEGATED = 4,
} QSPI_CLK_SRC_SEL_T;

/* The PLLs whose lock can be queried. */
typedef enum : uint32_t {
    SOC_PLL_CLK_PRESENT = 0,
    INTF_PLL_CLK_PRESENT = 1,
    I2S_PLL_CLK_PRESENT = 2,
    MODEM_PLL_CLK_PRESENT = 3,
} CLK_PRESENT_T;

/* Lowest and highest PLL output the dividers are programmed for. */
#define RSI_CLK_PLL_MIN_FREQ 1000000UL
#define RSI_CLK_PLL_MAX_FREQ 200000000UL

/* Switches the core clock to `clkSource` divided by `divFactor` (0 and 1
 * pass it undivided, at most 63), waits for the switch and updates
 * SystemCoreClock. The SoC PLL must be locked (ERROR_CLOCK_NOT_ENABLED
 * otherwise). */
rsi_error_t clk_m4_soc_clk_config(M4CLK_Type *pCLK, M4_SOC_CLK_SRC_SEL_T clkSource, uint32_t divFactor);

/* Programs the SoC / interface PLL for `socPllFreq` / `intfPllFreq` Hz from a
 * reference of `pllRefClk` Hz and waits for its lock. A frequency the
 * dividers cannot give exactly, or outside RSI_CLK_PLL_MIN_FREQ to
 * RSI_CLK_PLL_MAX_FREQ, is INVALID_PARAMETERS and leaves the PLL as it
 * was; a PLL that does not lock is ERROR_CLOCK_NOT_ENABLED. */
rsi_error_t RSI_CLK_SetSocPllFreq(const M4CLK_Type *pCLK, uint32_t socPllFreq, uint32_t pllRefClk);
rsi_error_t RSI_CLK_SetIntfPllFreq(const M4CLK_Type *pCLK, uint32_t intfPllFreq, uint32_t pllRefClk);

#ifdef __cplusplus
}
#endif
