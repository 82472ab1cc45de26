#pragma once
/*
 * Power management of the chip's always-on domain: the MCU power state
 * machine (sleep and wake-up control, the wake-up and reset-cause register,
 * the always-on clock enables) and the always-on pads' control words.
 */
#include <stdint.h>

#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE; /* 0x00 bits 16-29: wake-up source enables */
    vreg32_t MCU_FSM_PERI_CONFIG_REG;             /* 0x04 */
    vreg32_t GPIO_WAKEUP_REGISTER;                /* 0x08 wake-up pins, reset cause */
    vreg32_t RESERVED0[5];
    vreg32_t MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP; /* 0x20 always-on clock enables */
} MCU_FSM_Type;
VREG_OFFSET_CHECK(MCU_FSM_Type, MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE, 0x00);
VREG_OFFSET_CHECK(MCU_FSM_Type, GPIO_WAKEUP_REGISTER, 0x08);
VREG_OFFSET_CHECK(MCU_FSM_Type, MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP, 0x20);

/* Always-on pads 0 to 4, one control word each. */
#define NPSS_GPIO_COUNT 5

typedef struct {
    vreg32_t NPSS_GPIO_CTRLS;
} NPSS_GPIO_CNTRL_Type;

typedef struct {
    vreg32_t RESERVED0[7];
    NPSS_GPIO_CNTRL_Type NPSS_GPIO_CNTRL[NPSS_GPIO_COUNT]; /* 0x1C */
} MCU_NPSS_Type;
VREG_OFFSET_CHECK(MCU_NPSS_Type, NPSS_GPIO_CNTRL, 0x1C);

#ifdef __cplusplus
}
#endif

#define MCU_FSM_BASE 0x24048100UL
#define MCU_NPSS_BASE 0x24048600UL
#define MCU_FSM ((MCU_FSM_Type *)MCU_FSM_BASE)
#define MCU_NPSS ((MCU_NPSS_Type *)MCU_NPSS_BASE)

/* MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE: the wake-up enables, bits 16 to 29
 * (timer, host, wireless, processor, pin, comparator, real-time clock,
 * interrupt controller, low-power subsystem, SDC, alarm, second,
 * millisecond, watchdog). */
#define MCU_FSM_WAKEUP_ENABLES_Msk (0x3FFFUL << 16)
#define GPIO_BASED_WAKEUP (1UL << 20)

/* GPIO_WAKEUP_REGISTER: bit n arms always-on pin n as a wake-up source and,
 * after a wake-up, tells which pin woke the chip; bits 16 and 17 report a
 * power-on and a reset-line reset (read only). */
#define GPIO_WAKEUP_PINS_Msk 0x1FUL
#define GPIO_WAKEUP_POWER_ON_RESET (1UL << 16)
#define GPIO_WAKEUP_RESET_LINE_RESET (1UL << 17)

/* MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP */
#define MCU_ULP_32KHZ_XTAL_CLK_EN (1UL << 18)

/* NPSS_GPIO_CTRLS */
#define NPSS_GPIO_MODE_Pos 0U
#define NPSS_GPIO_MODE_Msk (0x7UL << NPSS_GPIO_MODE_Pos)
#define NPSS_GPIO_REN (1UL << 3)
#define NPSS_GPIO_OEN (1UL << 4) /* set: output disabled */
#define NPSS_GPIO_OUT (1UL << 5)
#define NPSS_GPIO_POLARITY (1UL << 8)
