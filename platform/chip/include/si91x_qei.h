#pragma once
/*
 * Quadrature-encoder interface of the application core: a 16-bit position
 * counter driven by the two phases, a position-match compare, and a
 * velocity counter that counts the steps of each time window.
 */
#include <stdint.h>

#include "vchip_reg.h"

extern "C++" {

typedef struct {
    vreg32_t QEI_STATUS_REG;         /* 0x00 bit 0 the last step's direction (1 up), read only */
    vreg32_t QEI_CTRL_REG_SET;       /* 0x04 write 1 to set a control bit */
    vreg32_t QEI_CTRL_REG_RESET;     /* 0x08 write 1 to clear it; both read the bits */
    vreg32_t QEI_CNTLR_INIT_REG;     /* 0x0C bits 0-1 QEI_ENCODING_MODE */
    vreg32_t QEI_POSITION_CNT_REG;   /* 0x10 bits 0-15 the position counter */
    vreg32_t QEI_POSITION_MATCH_REG; /* 0x14 bits 0-15 the compare value */
    vreg32_t QEI_VELOCITY_REG;       /* 0x18 the velocity threshold, steps per window */
    vreg32_t QEI_DELTA_TIME_REG;     /* 0x1C the velocity window in microseconds */
    vreg32_t QEI_CLK_FREQ_REG;       /* 0x20 */
    vreg32_t QEI_VELOCITY_CNT_REG;   /* 0x24 steps of the last completed window, read only */
    vreg32_t QEI_INTR_STS_REG;       /* 0x28 events, whether masked or not */
    vreg32_t QEI_INTR_ACK_REG;       /* 0x2C write 1 to clear an event */
    vreg32_t QEI_INTR_MASK_REG;      /* 0x30 write 1 to mask; reads the mask */
    vreg32_t QEI_INTR_UNMASK_REg;    /* 0x34 write 1 to unmask; reads the mask */
} QEI_Type;
VREG_OFFSET_CHECK(QEI_Type, QEI_CTRL_REG_SET, 0x04);
VREG_OFFSET_CHECK(QEI_Type, QEI_CNTLR_INIT_REG, 0x0C);
VREG_OFFSET_CHECK(QEI_Type, QEI_POSITION_CNT_REG, 0x10);
VREG_OFFSET_CHECK(QEI_Type, QEI_CLK_FREQ_REG, 0x20);
VREG_OFFSET_CHECK(QEI_Type, QEI_INTR_STS_REG, 0x28);
VREG_OFFSET_CHECK(QEI_Type, QEI_INTR_UNMASK_REg, 0x34);

#define QEI_BASE (0x47060000UL)
#define QEI ((QEI_Type *)QEI_BASE)

/* The block's interrupt line. */
#define QEI_IRQ_LINE 49U

/* QEI_CNTLR_INIT_REG */
#define QEI_ENCODING_MODE_Pos 0U
#define QEI_ENCODING_MODE_Msk (0x3UL << QEI_ENCODING_MODE_Pos)
#define QEI_ENCODING_MODE_X4 0U /* every edge of either phase counts */
#define QEI_ENCODING_MODE_X2 1U /* the edges of phase A count */
#define QEI_ENCODING_MODE_X1 2U /* one count per full quadrature cycle */

/* QEI_CTRL_REG_SET / QEI_CTRL_REG_RESET */
#define START_VELOCITY_CNTR (1UL << 4)

/* QEI_INTR_* */
#define QEI_POS_CNT_RST_INTR (1UL << 0)        /* the counter wrapped */
#define QEI_VELOCITY_LESS_INTR (1UL << 3)      /* a window counted fewer steps than the threshold */
#define QEI_POS_CNT_MATCH_INTR (1UL << 4)      /* the counter reached the match value */
#define QEI_VELOCITY_COMP_OVER_INTR (1UL << 5) /* a velocity window completed */

} /* extern "C++" */
