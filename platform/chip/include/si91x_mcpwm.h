#pragma once
/*
 * Motor-control PWM block of the application core: four channels, each
 * with its own time-period timer and duty-cycle register, and the vendor
 * driver operations the board uses on it (plain register code, so the same
 * text runs on the chip and on the virtual chip's model).
 */
#include <stdint.h>

#include "vchip_reg.h"

extern "C++" {

typedef struct {
    vreg32_t PWM_TIME_PRD_WR_REG;      /* bits 0-15: the period in timer ticks */
    vreg32_t PWM_TIME_PRD_CNTR_WR_REG; /* bits 0-15: the counter's start value */
    vreg32_t PWM_TIME_PRD_PARAM_REG;   /* post-scale, pre-scale, base-timer mode */
    vreg32_t PWM_TIME_PRD_STS_REG;     /* bits 0-15: the counter, read only */
} MCPWM_TIMER_Type;

typedef struct {
    vreg32_t PWM_INTR_STS;                  /* 0x00 */
    vreg32_t PWM_INTR_UNMASK;               /* 0x04 write 1 to unmask */
    vreg32_t PWM_INTR_MASK;                 /* 0x08 write 1 to mask */
    vreg32_t PWM_INTR_ACK;                  /* 0x0C write 1 to clear */
    MCPWM_TIMER_Type PWM_TIMER[4];          /* 0x10 one timer per channel */
    vreg32_t PWM_TIME_PRD_CTRL_REG_CH0;     /* 0x50 */
    vreg32_t PWM_TIME_PRD_CTRL_REG_CH1;     /* 0x54 */
    vreg32_t PWM_TIME_PRD_CTRL_REG_CH2;     /* 0x58 */
    vreg32_t PWM_TIME_PRD_CTRL_REG_CH3;     /* 0x5C */
    vreg32_t PWM_DUTYCYCLE_REG_WR_VALUE[4]; /* 0x60 bits 0-15: the duty in timer ticks */
    vreg32_t PWM_DUTYCYCLE_CTRL_SET_REG;    /* 0x70 write 1 to set a control bit */
    vreg32_t PWM_DUTYCYCLE_CTRL_RESET_REG;  /* 0x74 write 1 to clear it; both read the bits */
    vreg32_t PWM_TIME_PRD_COMMON_REG;       /* 0x78 */
    vreg32_t PWM_OP_POLARITY_REG;           /* 0x7C bit 0 the L outputs, bit 1 the H outputs */
    vreg32_t PWM_OP_MODE_REG;               /* 0x80 bit n: channel n complementary */
} MCPWM_Type;
VREG_OFFSET_CHECK(MCPWM_Type, PWM_TIMER, 0x10);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_TIME_PRD_CTRL_REG_CH0, 0x50);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_TIME_PRD_CTRL_REG_CH3, 0x5C);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_DUTYCYCLE_REG_WR_VALUE, 0x60);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_DUTYCYCLE_CTRL_SET_REG, 0x70);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_DUTYCYCLE_CTRL_RESET_REG, 0x74);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_TIME_PRD_COMMON_REG, 0x78);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_OP_POLARITY_REG, 0x7C);
VREG_OFFSET_CHECK(MCPWM_Type, PWM_OP_MODE_REG, 0x80);

#define MCPWM_BASE (0x47070000UL)
#define MCPWM ((MCPWM_Type *)MCPWM_BASE)

#define MCPWM_CHANNELS 4U

/* PWM_TIME_PRD_CTRL_REG_CHn */
#define PWM_TIME_PRD_CNTR_RST_FRM_REG (1UL << 0) /* hold the counter at its start value */
#define PWM_TIME_PRD_BASE_TIMER_EN (1UL << 1)    /* the timer runs */

/* PWM_TIME_PRD_PARAM_REG */
#define PWM_TIME_PRD_POST_SCALE_Pos 0U /* bits 0-3 */
#define PWM_TIME_PRD_PRE_SCALE_Pos 4U  /* bits 4-6 */
#define PWM_TIME_PRD_BASE_MODE_Pos 8U  /* bits 8-10 */
#define PWM_TIME_PRD_POST_SCALE_Msk (0xFUL << PWM_TIME_PRD_POST_SCALE_Pos)
#define PWM_TIME_PRD_PRE_SCALE_Msk (0x7UL << PWM_TIME_PRD_PRE_SCALE_Pos)
#define PWM_TIME_PRD_BASE_MODE_Msk (0x7UL << PWM_TIME_PRD_BASE_MODE_Pos)

/* PWM_DUTYCYCLE_CTRL_*: bit n makes a duty write of channel n take effect
 * at once instead of at the end of the running period. */
#define IMDT_DUTYCYCLE_UPDATE_EN (1UL << 0)

/* PWM_TIME_PRD_COMMON_REG */
#define PWM_TIME_PRD_USE_0TH_TIMER_ONLY (1UL << 0)

/* ---- vendor driver operations ---- */

#define MCPWM_OK 0U
#define MCPWM_INVALID_PARAMETERS 1U

/* Period and start value of channel `chnlNum`'s timer. */
static inline uint32_t mcpwm_set_time_period(MCPWM_Type *pwm, uint8_t chnlNum, uint16_t period, uint16_t initVal)
{
    if (chnlNum >= MCPWM_CHANNELS) return MCPWM_INVALID_PARAMETERS;
    pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_WR_REG = period;
    pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_CNTR_WR_REG = initVal;
    return MCPWM_OK;
}

/* Output mode of a channel: 0 independent H and L outputs, 1 complementary. */
static inline uint32_t mcpwm_set_output_mode(MCPWM_Type *pwm, uint8_t mode, uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS || mode > 1) return MCPWM_INVALID_PARAMETERS;
    uint32_t v = pwm->PWM_OP_MODE_REG;
    v = mode ? (v | (1UL << chnlNum)) : (v & ~(1UL << chnlNum));
    pwm->PWM_OP_MODE_REG = v;
    return MCPWM_OK;
}

/* Counting mode of a channel's timer: 0 free-running up-count. */
static inline uint32_t mcpwm_set_base_timer_mode(MCPWM_Type *pwm, uint8_t mode, uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS || mode > 7) return MCPWM_INVALID_PARAMETERS;
    uint32_t v = pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_PARAM_REG;
    v = (v & ~PWM_TIME_PRD_BASE_MODE_Msk) | ((uint32_t)mode << PWM_TIME_PRD_BASE_MODE_Pos);
    pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_PARAM_REG = v;
    return MCPWM_OK;
}

/* Polarity of all L and all H outputs: 1 active high. */
static inline void mcpwm_set_output_polarity(MCPWM_Type *pwm, uint8_t polL, uint8_t polH)
{
    pwm->PWM_OP_POLARITY_REG = (uint32_t)(polL & 1U) | ((uint32_t)(polH & 1U) << 1);
}

/* Post-scale (0-15) and pre-scale (0-7) of a channel's timer. */
static inline uint32_t mcpwm_period_control_config(MCPWM_Type *pwm, uint32_t postScale, uint32_t preScale,
                                                   uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS || postScale > 15 || preScale > 7) return MCPWM_INVALID_PARAMETERS;
    uint32_t v = pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_PARAM_REG;
    v &= ~(PWM_TIME_PRD_POST_SCALE_Msk | PWM_TIME_PRD_PRE_SCALE_Msk);
    v |= (postScale << PWM_TIME_PRD_POST_SCALE_Pos) | (preScale << PWM_TIME_PRD_PRE_SCALE_Pos);
    pwm->PWM_TIMER[chnlNum].PWM_TIME_PRD_PARAM_REG = v;
    return MCPWM_OK;
}

static inline vreg32_t *mcpwm_ctrl_reg(MCPWM_Type *pwm, uint8_t chnlNum)
{
    switch (chnlNum) {
    case 0: return &pwm->PWM_TIME_PRD_CTRL_REG_CH0;
    case 1: return &pwm->PWM_TIME_PRD_CTRL_REG_CH1;
    case 2: return &pwm->PWM_TIME_PRD_CTRL_REG_CH2;
    default: return &pwm->PWM_TIME_PRD_CTRL_REG_CH3;
    }
}

static inline uint32_t mcpwm_start(MCPWM_Type *pwm, uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS) return MCPWM_INVALID_PARAMETERS;
    *mcpwm_ctrl_reg(pwm, chnlNum) |= PWM_TIME_PRD_BASE_TIMER_EN;
    return MCPWM_OK;
}

static inline uint32_t mcpwm_stop(MCPWM_Type *pwm, uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS) return MCPWM_INVALID_PARAMETERS;
    *mcpwm_ctrl_reg(pwm, chnlNum) &= ~PWM_TIME_PRD_BASE_TIMER_EN;
    return MCPWM_OK;
}

/* Puts the counter back to its start value and holds it there until
 * PWM_TIME_PRD_CNTR_RST_FRM_REG is cleared again. */
static inline uint32_t mcpwm_counter_reset(MCPWM_Type *pwm, uint8_t chnlNum)
{
    if (chnlNum >= MCPWM_CHANNELS) return MCPWM_INVALID_PARAMETERS;
    *mcpwm_ctrl_reg(pwm, chnlNum) |= PWM_TIME_PRD_CNTR_RST_FRM_REG;
    return MCPWM_OK;
}

} /* extern "C++" */
