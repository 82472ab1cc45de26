#pragma once
/*
 * The clock tree of the application core: the core clock value before the
 * scheduler starts, the tree's bring-up on the thread "Init" (core at
 * 180 MHz from the SoC PLL, interface PLL at 160 MHz for the QSPI flash
 * clock, the 1 kHz system tick, the 32 kHz crystal), and the routine that
 * moves the QSPI flash clock to another source.
 */
#include <stdint.h>

#include "rsi_clock.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Recomputes SystemCoreClock from the clock block. */
void vetu_hal_clock_init_early(void);
/* The bring-up; a failing clock call is a check failure. */
void vetu_hal_clock_init(void);

/* Moves the QSPI flash clock to `clkSource`, divided by `divFactor` (at most
 * 63), with the swallow and odd-divider selects. A NULL block or a divider
 * above 63 is INVALID_PARAMETERS and touches nothing; a source whose PLL is
 * not locked is ERROR_CLOCK_NOT_ENABLED, an unknown source
 * INVALID_PARAMETERS; in every other case the QSPI clocks are gated on again
 * when it returns. Runs from RAM: the flash interface's clock stops while it
 * runs. */
rsi_error_t vetu_hal_qspi_flash_clk_config(M4CLK_Type *pCLK, QSPI_CLK_SRC_SEL_T clkSource, uint32_t swalloEn,
                                           uint32_t OddDivEn, uint32_t divFactor);
/* RSI_OK if the queried PLL is locked, ERROR_CLOCK_NOT_ENABLED if not; RSI_OK
 * for a query that names no PLL. Runs from RAM. */
rsi_error_t vetu_hal_qspi_flash_check_present(const M4CLK_Type *pCLK, CLK_PRESENT_T clkPresent);

#ifdef __cplusplus
}
#endif
