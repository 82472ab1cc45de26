#pragma once
/*
 * Clock blocks of the application core: the M4 clock block (peripheral clock
 * gates, clock selectors and dividers, the four PLLs and their status) and
 * the ULP clock block of the low-power subsystem (its gates, the ULP UART's
 * clock and the routing of low-power pins to the high-power side).
 *
 * Every gate has a set register, which reads back the gates that are on,
 * and, in the M4 block, a clear register 4 bytes above it; writing ones to
 * either switches those gates and leaves the others alone.
 *
 * A PLL runs at ref x PLL_M / PLL_N while PLL_EN is set; its lock bit in
 * PLL_STAT_REG comes up a short while after it was programmed. Clock
 * selectors switch over to their new source in hardware: the selector's
 * *_SWITCHED bit in PLL_STAT_REG drops at the write and comes back once the
 * new source drives the clock.
 */
#include <stdint.h>

#include "vchip_reg.h"

/* The board's reference crystal, which feeds the PLLs and the ULP reference
 * clock. */
#define SI91X_REF_CLK_HZ 40000000UL

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t CLK_ENABLE_SET_REG1;   /* 0x00 gates 0-28 of the board's gate list */
    vreg32_t CLK_ENABLE_CLEAR_REG1; /* 0x04 */
    vreg32_t CLK_ENABLE_SET_REG2;   /* 0x08 gates 29-55 */
    vreg32_t CLK_ENABLE_CLEAR_REG2; /* 0x0C */
    vreg32_t CLK_ENABLE_SET_REG3;   /* 0x10 gates 56-78 */
    vreg32_t CLK_ENABLE_CLEAR_REG3; /* 0x14 */
    vreg32_t RESERVED0[2];
    vreg32_t CLK_CONFIG_REG1; /* 0x20 QSPI clock */
    vreg32_t CLK_CONFIG_REG2; /* 0x24 USART1/USART2 serial clocks, QSPI odd divider */
    vreg32_t CLK_CONFIG_REG3; /* 0x28 */
    vreg32_t CLK_CONFIG_REG4; /* 0x2C ULP subsystem clock */
    vreg32_t CLK_CONFIG_REG5; /* 0x30 the core's (M4 SoC) clock */
    vreg32_t RESERVED1[3];
    vreg32_t PLL_STAT_REG; /* 0x40 PLL locks and clock-switch status, read only */
    vreg32_t RESERVED2[3];
    vreg32_t SOC_PLL_CTRL_REG;   /* 0x50 */
    vreg32_t INTF_PLL_CTRL_REG;  /* 0x54 */
    vreg32_t I2S_PLL_CTRL_REG;   /* 0x58 */
    vreg32_t MODEM_PLL_CTRL_REG; /* 0x5C */
} M4CLK_Type;
VREG_OFFSET_CHECK(M4CLK_Type, CLK_ENABLE_SET_REG1, 0x00);
VREG_OFFSET_CHECK(M4CLK_Type, CLK_ENABLE_CLEAR_REG1, 0x04);
VREG_OFFSET_CHECK(M4CLK_Type, CLK_ENABLE_CLEAR_REG2, 0x08 + 4);
VREG_OFFSET_CHECK(M4CLK_Type, CLK_ENABLE_CLEAR_REG3, 0x10 + 4);
VREG_OFFSET_CHECK(M4CLK_Type, CLK_CONFIG_REG1, 0x20);
VREG_OFFSET_CHECK(M4CLK_Type, CLK_CONFIG_REG5, 0x30);
VREG_OFFSET_CHECK(M4CLK_Type, PLL_STAT_REG, 0x40);
VREG_OFFSET_CHECK(M4CLK_Type, SOC_PLL_CTRL_REG, 0x50);
VREG_OFFSET_CHECK(M4CLK_Type, MODEM_PLL_CTRL_REG, 0x5C);

typedef struct {
    vreg32_t ULP_MISC_SOFT_SET_REG; /* 0x00 gates 79-106, bit 31 down to bit 0; read-write */
    vreg32_t ULP_UART_CLK_GEN_REG;  /* 0x04 */
    vreg32_t RESERVED0[22];
    vreg32_t ULP_SOC_GPIO_MODE_REG[16]; /* 0x60 word 24 + n: low-power pin n seen on the high-power side */
} ULPCLK_Type;
VREG_OFFSET_CHECK(ULPCLK_Type, ULP_MISC_SOFT_SET_REG, 0x00);
VREG_OFFSET_CHECK(ULPCLK_Type, ULP_UART_CLK_GEN_REG, 0x04);
VREG_OFFSET_CHECK(ULPCLK_Type, ULP_SOC_GPIO_MODE_REG, 24 * 4);

#ifdef __cplusplus
}
#endif

#define M4CLK_BASE 0x46000000UL
#define ULPCLK_BASE 0x24041400UL
#define M4CLK ((M4CLK_Type *)M4CLK_BASE)
#define ULPCLK ((ULPCLK_Type *)ULPCLK_BASE)

/* CLK_CONFIG_REG1 */
#define QSPI_CLK_SEL_Pos 0U
#define QSPI_CLK_SEL_Msk (0x7UL << QSPI_CLK_SEL_Pos)
#define QSPI_CLK_DIV_FAC_Pos 3U
#define QSPI_CLK_DIV_FAC_Msk (0x3FUL << QSPI_CLK_DIV_FAC_Pos)
#define QSPI_CLK_SWALLOW_SEL_Pos 9U
#define QSPI_CLK_SWALLOW_SEL_Msk (1UL << QSPI_CLK_SWALLOW_SEL_Pos)

/* CLK_CONFIG_REG2 */
#define USART1_SCLK_SEL_Pos 0U
#define USART1_SCLK_SEL_Msk (0x7UL << USART1_SCLK_SEL_Pos)
#define USART1_SCLK_DIV_FAC_Pos 4U
#define USART1_SCLK_DIV_FAC_Msk (0xFUL << USART1_SCLK_DIV_FAC_Pos)
#define USART2_SCLK_SEL_Pos 8U
#define USART2_SCLK_SEL_Msk (0x7UL << USART2_SCLK_SEL_Pos)
#define USART2_SCLK_DIV_FAC_Pos 12U
#define USART2_SCLK_DIV_FAC_Msk (0xFUL << USART2_SCLK_DIV_FAC_Pos)
#define QSPI_ODD_DIV_SEL_Pos 28U
#define QSPI_ODD_DIV_SEL_Msk (1UL << QSPI_ODD_DIV_SEL_Pos)

/* CLK_CONFIG_REG4 */
#define ULPSS_CLK_DIV_FAC_Pos 0U
#define ULPSS_CLK_DIV_FAC_Msk (0x3FUL << ULPSS_CLK_DIV_FAC_Pos)

/* CLK_CONFIG_REG5: source 0 the ULP reference clock, 1 the SoC PLL; the
 * divider passes the source through at 0 and 1 and divides by n above. */
#define M4_SOC_CLK_SEL_Pos 0U
#define M4_SOC_CLK_SEL_Msk (0xFUL << M4_SOC_CLK_SEL_Pos)
#define M4_SOC_CLK_DIV_FAC_Pos 4U
#define M4_SOC_CLK_DIV_FAC_Msk (0x3FUL << M4_SOC_CLK_DIV_FAC_Pos)

/* PLL_STAT_REG */
#define M4_SOC_CLK_SWITCHED (1UL << 0)
#define INTF_PLL_LOCK (1UL << 3)
#define I2S_PLL_LOCK (1UL << 4)
#define SOC_PLL_LOCK (1UL << 5)
#define MODEM_PLL_LOCK (1UL << 6)
#define QSPI_CLK_SWITCHED (1UL << 9)
#define USART1_SCLK_SWITCHED (1UL << 10)
#define USART2_SCLK_SWITCHED (1UL << 11)

/* *_PLL_CTRL_REG */
#define PLL_N_Pos 0U
#define PLL_N_Msk (0x3FUL << PLL_N_Pos)
#define PLL_M_Pos 8U
#define PLL_M_Msk (0x3FFUL << PLL_M_Pos)
#define PLL_EN (1UL << 31)

/* ULP_SOC_GPIO_MODE_REG */
#define ULP_SOC_GPIO_MODE_Msk 0x7UL

/* ULP_UART_CLK_GEN_REG */
#define ULP_UART_CLK_SEL_Pos 0U
#define ULP_UART_CLK_SEL_Msk (0xFUL << ULP_UART_CLK_SEL_Pos)
