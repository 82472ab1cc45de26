/*
 * The rotary encoder on the quadrature-encoder interface. At rest only the
 * counter's first step away from 0 interrupts (it lands on the match value
 * 1, or wraps to 65535); from then on the velocity counter's 10 ms windows
 * drive the reports, until a window sees no step: then the counter goes
 * back to 0 and the block waits for the next first step. Every report hands
 * the counts moved since the previous one to the callback, so a movement's
 * deltas add up to the counts the counter moved.
 */
#include "vetu_hal_qei.h"

#include <stddef.h>

#include "core/check.h"
#include "core/critical.h"
#include "si91x_device.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_interrupt.h"
#include "vetu_hal_resources.h"

/* The events that wake the encoder at rest, and those of a movement. */
#define VETU_HAL_QEI_INTR_MOVE (QEI_POS_CNT_RST_INTR | QEI_POS_CNT_MATCH_INTR)
#define VETU_HAL_QEI_INTR_VELOCITY (QEI_VELOCITY_LESS_INTR | QEI_VELOCITY_COMP_OVER_INTR)

static VetuHalQei vetu_hal_qei = {HalQeiStateIDLE, 0, NULL, NULL};

static void vetu_hal_qei_process(int pos)
{
    if (vetu_hal_qei.state == HalQeiStateIDLE) {
        vetu_hal_qei.pos = 0;
        return;
    }
    int16_t delta = (int16_t)(uint16_t)(pos - vetu_hal_qei.pos);
    if (delta != 0 && vetu_hal_qei.delta_pos_callback != NULL) {
        vetu_hal_qei.delta_pos_callback(delta, vetu_hal_qei.context);
    }
    vetu_hal_qei.pos = pos;
}

static int vetu_hal_qei_position(void) { return (int)(QEI->QEI_POSITION_CNT_REG & 0xFFFFUL); }

static void vetu_qei_irq_callback(void *context)
{
    (void)context;

    if (QEI->QEI_INTR_STS_REG & VETU_HAL_QEI_INTR_MOVE) {
        if (vetu_hal_qei.state == HalQeiStateIDLE) {
            vetu_hal_qei.state = HalQeiStateStart;
            vetu_hal_qei_process(vetu_hal_qei_position());
            QEI->QEI_INTR_MASK_REG = VETU_HAL_QEI_INTR_MOVE;
            QEI->QEI_INTR_UNMASK_REg = VETU_HAL_QEI_INTR_VELOCITY;
            QEI->QEI_CTRL_REG_SET = START_VELOCITY_CNTR;
            QEI->QEI_INTR_ACK_REG = VETU_HAL_QEI_INTR_VELOCITY;
        }
        QEI->QEI_INTR_ACK_REG = VETU_HAL_QEI_INTR_MOVE;
    }

    if (QEI->QEI_INTR_STS_REG & QEI_VELOCITY_COMP_OVER_INTR) {
        vetu_hal_qei.state = HalQeiStateRotation;
        vetu_hal_qei_process(vetu_hal_qei_position());
        QEI->QEI_INTR_ACK_REG = QEI_VELOCITY_COMP_OVER_INTR;
    }

    if (QEI->QEI_INTR_STS_REG & QEI_VELOCITY_LESS_INTR) {
        vetu_hal_qei.state = HalQeiStateIDLE;
        vetu_hal_qei_process(vetu_hal_qei_position());
        QEI->QEI_CTRL_REG_RESET = START_VELOCITY_CNTR;
        QEI->QEI_INTR_ACK_REG = VETU_HAL_QEI_INTR_VELOCITY;
        QEI->QEI_INTR_MASK_REG = VETU_HAL_QEI_INTR_VELOCITY;
        QEI->QEI_POSITION_CNT_REG = 0;
        QEI->QEI_POSITION_CNT_REG = QEI->QEI_POSITION_CNT_REG;
        QEI->QEI_INTR_UNMASK_REg = VETU_HAL_QEI_INTR_MOVE;
    }
}

extern "C" void vetu_hal_qei_init(void)
{
    vetu_hal_gpio_init_ex(&gpio_encoder_a, GpioModeInput, GpioPullUp, GpioSpeedLow, GpioAltFn6SOCPERH_ON_ULP_GPIO_9);
    vetu_hal_gpio_init_ex(&gpio_encoder_b, GpioModeInput, GpioPullUp, GpioSpeedLow, GpioAltFn6SOCPERH_ON_ULP_GPIO_10);
    vetu_hal_gpio_init_ex(&gpio_i_encoder_a, GpioModeInput, GpioPullNo, GpioSpeedLow, GpioAltFn3QEI_PHA);
    vetu_hal_gpio_init_ex(&gpio_i_encoder_b, GpioModeInput, GpioPullNo, GpioSpeedLow, GpioAltFn3QEI_PHB);

    vetu_hal_bus_enable(VetuHalBusQEI_PCLK);

    QEI->QEI_CNTLR_INIT_REG =
        (QEI->QEI_CNTLR_INIT_REG & ~QEI_ENCODING_MODE_Msk) | ((uint32_t)QEI_ENCODING_MODE_X2 << QEI_ENCODING_MODE_Pos);
    QEI->QEI_CLK_FREQ_REG = 511;
    QEI->QEI_DELTA_TIME_REG = 10000; /* the velocity window, microseconds */
    QEI->QEI_POSITION_MATCH_REG = 1;
    QEI->QEI_VELOCITY_REG = 1; /* fewer steps than this in a window: stopped */

    QEI->QEI_INTR_UNMASK_REg = VETU_HAL_QEI_INTR_MOVE;
    QEI->QEI_INTR_MASK_REG = QEI_VELOCITY_COMP_OVER_INTR;

    vetu_hal_interrupt_set_isr(VetuHalInterruptIdQEI, vetu_qei_irq_callback, NULL);
}

extern "C" void vetu_hal_qei_set_delta_pos_callback(VetuHalQeiDeltaPosCallback callback, void *context)
{
    if (callback == NULL) vetu_crash("VetuHalQei callback pointer NULL");

    /* The interrupt must never see the new callback with the old context. */
    __VetuCriticalInfo info = __vetu_critical_enter();
    vetu_hal_qei.delta_pos_callback = callback;
    vetu_hal_qei.context = context;
    __vetu_critical_exit(info);
}
