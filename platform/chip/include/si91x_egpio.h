#pragma once
/*
 * Pins: the two enhanced GPIO controllers (high-power at 0x46130000, and the
 * low-power subsystem's at 0x2404C000, of the same kind), the pads of both
 * domains, and the always-on pins' interrupt block.
 *
 * A controller pin is selected for an interrupt slot by port and pin
 * number: pin 16 x PORT_NUMBER + PIN_NUMBER.
 */
#include <stdint.h>

#include "vchip_reg.h"

#define EGPIO_PIN_COUNT 80
#define EGPIO_PORT_COUNT 6
#define EGPIO_INTR_COUNT 8
#define EGPIO_GRP_INTR_COUNT 4

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t GPIO_CONFIG_REG; /* +0x0 */
    vreg32_t BIT_LOAD_REG;    /* +0x4 write: output level; read: pin level */
    vreg32_t WORD_LOAD_REG;   /* +0x8 */
    vreg32_t RESERVED;
} EGPIO_PIN_CONFIG_Type;

typedef struct {
    vreg32_t PORT_LOAD_REG;
    vreg32_t PORT_SET_REG;
    vreg32_t PORT_CLEAR_REG;
    vreg32_t PORT_MASKED_LOAD_REG;
    vreg32_t PORT_TOGGLE_REG;
    vreg32_t PORT_READ_REG;
    vreg32_t RESERVED[10];
} EGPIO_PORT_CONFIG_Type;

typedef struct {
    vreg32_t GPIO_INTR_CTRL;   /* +0x0 */
    vreg32_t GPIO_INTR_STATUS; /* +0x4 */
} EGPIO_INTR_Type;

typedef struct {
    vreg32_t GPIO_GRP_INTR_CTRL_REG[8];
    vreg32_t GPIO_GRP_INTR_STS;
    vreg32_t RESERVED[3];
} EGPIO_GPIO_GRP_INTR_Type;

typedef struct {
    EGPIO_PIN_CONFIG_Type PIN_CONFIG[EGPIO_PIN_COUNT];    /* 0x000 */
    EGPIO_PORT_CONFIG_Type PORT_CONFIG[EGPIO_PORT_COUNT]; /* 0x500 */
    vreg32_t RESERVED0[(0x1200 - 0x680) / 4];
    EGPIO_INTR_Type INTR[EGPIO_INTR_COUNT];                       /* 0x1200 */
    EGPIO_GPIO_GRP_INTR_Type GPIO_GRP_INTR[EGPIO_GRP_INTR_COUNT]; /* 0x1240 */
} EGPIO_Type;
VREG_OFFSET_CHECK(EGPIO_Type, PIN_CONFIG[1], 16);
VREG_OFFSET_CHECK(EGPIO_Type, PORT_CONFIG, EGPIO_PIN_COUNT * 16);
VREG_OFFSET_CHECK(EGPIO_Type, INTR, 0x1200);
VREG_OFFSET_CHECK(EGPIO_Type, INTR[1].GPIO_INTR_STATUS, 0x120C);
VREG_OFFSET_CHECK(EGPIO_Type, GPIO_GRP_INTR, 0x1240);

/* High-power pads: one word per pin. */
typedef struct {
    vreg32_t PAD_CONFIG_REG[EGPIO_PIN_COUNT];
} PAD_CONFIG_Type;

/* Low-power pads: configuration words shared by pin groups (pins 0-3 and
 * 4-7 in word 0, at bit offsets 0 and 8; pins 8 and up in word 1, at 0) and
 * a receiver-enable word with one bit per pin. */
typedef struct {
    vreg32_t ULP_PAD_CONFIG_REG[2]; /* 0x0 */
    vreg32_t ULP_PAD_REN_REG;       /* 0x8 */
} ULP_PAD_CONFIG_Type;
VREG_OFFSET_CHECK(ULP_PAD_CONFIG_Type, ULP_PAD_REN_REG, 0x8);

/* The always-on pins' interrupt block. In the mask, unmask, clear and
 * status words always-on pin n is bit n + 1. */
typedef struct {
    vreg32_t NPSS_INTR_MASK_SET_REG;  /* 0x00 write 1: mask; read: the mask */
    vreg32_t NPSS_INTR_MASK_CLR_REG;  /* 0x04 write 1: unmask */
    vreg32_t NPSS_INTR_CLEAR_REG;     /* 0x08 write 1: clear the status */
    vreg32_t NPSS_INTR_STATUS_REG;    /* 0x0C */
    vreg32_t NPSS_GPIO_INTR_EDGE_REG; /* 0x10 bit n: rising edge, bit 8 + n: falling edge */
    vreg32_t NPSS_GPIO_IN_REG;        /* 0x14 bit n: the level of always-on pin n */
} NPSS_INTR_Type;
VREG_OFFSET_CHECK(NPSS_INTR_Type, NPSS_INTR_MASK_CLR_REG, 0x04);
VREG_OFFSET_CHECK(NPSS_INTR_Type, NPSS_INTR_CLEAR_REG, 0x08);
VREG_OFFSET_CHECK(NPSS_INTR_Type, NPSS_INTR_STATUS_REG, 0x0C);
VREG_OFFSET_CHECK(NPSS_INTR_Type, NPSS_GPIO_INTR_EDGE_REG, 0x10);
VREG_OFFSET_CHECK(NPSS_INTR_Type, NPSS_GPIO_IN_REG, 0x14);

#ifdef __cplusplus
}
#endif

#define EGPIO_BASE 0x46130000UL
#define ULP_EGPIO_BASE 0x2404C000UL
#define PAD_CONFIG_BASE 0x46004000UL
#define ULP_PAD_CONFIG_BASE 0x2404A000UL
#define NPSS_INTR_BASE 0x12080000UL
#define EGPIO ((EGPIO_Type *)EGPIO_BASE)
#define ULP_EGPIO ((EGPIO_Type *)ULP_EGPIO_BASE)
#define PAD_CONFIG ((PAD_CONFIG_Type *)PAD_CONFIG_BASE)
#define ULP_PAD_CONFIG ((ULP_PAD_CONFIG_Type *)ULP_PAD_CONFIG_BASE)
#define NPSS_INTR ((NPSS_INTR_Type *)NPSS_INTR_BASE)

/* GPIO_CONFIG_REG */
#define EGPIO_CONFIG_DIRECTION (1UL << 0) /* set: input */
#define EGPIO_CONFIG_MODE_Pos 2U
#define EGPIO_CONFIG_MODE_Msk (0xFUL << EGPIO_CONFIG_MODE_Pos)

/* GPIO_INTR_CTRL */
#define EGPIO_INTR_LEVEL_HIGH_ENABLE (1UL << 0)
#define EGPIO_INTR_LEVEL_LOW_ENABLE (1UL << 1)
#define EGPIO_INTR_RISE_EDGE_ENABLE (1UL << 2)
#define EGPIO_INTR_FALL_EDGE_ENABLE (1UL << 3)
#define EGPIO_INTR_PIN_NUMBER_Pos 8U
#define EGPIO_INTR_PIN_NUMBER_Msk (0xFUL << EGPIO_INTR_PIN_NUMBER_Pos)
#define EGPIO_INTR_PORT_NUMBER_Pos 12U
#define EGPIO_INTR_PORT_NUMBER_Msk (0x3UL << EGPIO_INTR_PORT_NUMBER_Pos)

/* GPIO_INTR_STATUS: the three status bits clear on writing ones; MASK_SET
 * and MASK_CLEAR are write-only strobes. */
#define EGPIO_INTR_INTERRUPT_STATUS (1UL << 0)
#define EGPIO_INTR_RISE_EDGE_STATUS (1UL << 1)
#define EGPIO_INTR_FALL_EDGE_STATUS (1UL << 2)
#define EGPIO_INTR_STATUS_CLEAR_ALL 0x7UL
#define EGPIO_INTR_MASK_SET (1UL << 3)
#define EGPIO_INTR_MASK_CLEAR (1UL << 4)

/* PAD_CONFIG_REG */
#define PADCONFIG_E1_E2_Pos 0U
#define PADCONFIG_E1_E2_Msk (0x3UL << PADCONFIG_E1_E2_Pos)
#define PADCONFIG_REN (1UL << 4)
#define PADCONFIG_SR_Pos 5U
#define PADCONFIG_SR_Msk (1UL << PADCONFIG_SR_Pos)
#define PADCONFIG_P1_P2_Pos 6U
#define PADCONFIG_P1_P2_Msk (0x3UL << PADCONFIG_P1_P2_Pos)

/* ULP_PAD_CONFIG_REG, within a pin group's byte */
#define ULP_PAD_DRIVE_Pos 0U
#define ULP_PAD_DRIVE_Msk (0x3UL << ULP_PAD_DRIVE_Pos)
#define ULP_PAD_SR_Pos 5U
#define ULP_PAD_SR_Msk (1UL << ULP_PAD_SR_Pos)
#define ULP_PAD_PULL_Pos 6U
#define ULP_PAD_PULL_Msk (0x3UL << ULP_PAD_PULL_Pos)

/* Pull field values of both pad kinds. */
#define PAD_PULL_NONE 0U
#define PAD_PULL_UP 1U
#define PAD_PULL_DOWN 2U
