/*
 * The RGB status light: red on channel 0, green on 2, blue on 3 of the
 * motor-control PWM block (channel 1 is not wired). All three run on timer
 * 0's period of SystemCoreClock / 3000 ticks, so a level is simply a share
 * of that period.
 */
#include "vetu_hal_pwm.h"

#include "core/check.h"
#include "si91x_device.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_resources.h"

#define VETU_HAL_PWM_FREQUENCY_HZ 3000U

static const uint8_t vetu_hal_pwm_channels[] = {0, 2, 3};

/* Timer ticks of one period, kept to the 16-bit period register. */
static uint16_t vetu_hal_pwm_period(void) { return (uint16_t)(SystemCoreClock / VETU_HAL_PWM_FREQUENCY_HZ); }

static void vetu_hal_pwm_set_duty(uint8_t chnlNum, uint16_t duty)
{
    uint32_t v = MCPWM->PWM_DUTYCYCLE_REG_WR_VALUE[chnlNum];
    MCPWM->PWM_DUTYCYCLE_REG_WR_VALUE[chnlNum] = (v & 0xFFFF0000UL) | duty;
}

extern "C" void vetu_hal_pwm_channel_config(uint8_t chnlNum)
{
    vetu_check(chnlNum < MCPWM_CHANNELS);

    mcpwm_set_time_period(MCPWM, chnlNum, vetu_hal_pwm_period(), 0);
    mcpwm_set_output_mode(MCPWM, 0, chnlNum);
    vetu_hal_pwm_set_duty(chnlNum, 0);
    mcpwm_set_base_timer_mode(MCPWM, 0, chnlNum);
    MCPWM->PWM_TIME_PRD_COMMON_REG |= PWM_TIME_PRD_USE_0TH_TIMER_ONLY;
}

extern "C" void vetu_hal_pwm_init(void)
{
    vetu_hal_bus_enable(VetuHalBusMCPWM_PCLK);

    mcpwm_set_output_polarity(MCPWM, 1, 1);
    for (uint8_t ch : vetu_hal_pwm_channels) vetu_hal_pwm_channel_config(ch);
    for (uint8_t ch : vetu_hal_pwm_channels) mcpwm_period_control_config(MCPWM, 0, 0, ch);
    for (uint8_t i = 0; i < sizeof(vetu_hal_pwm_channels); i++) {
        MCPWM->PWM_DUTYCYCLE_CTRL_SET_REG = 1;
        MCPWM->PWM_DUTYCYCLE_CTRL_RESET_REG = 1;
    }
}

extern "C" void vetu_hal_pwm_start(void)
{
    MCPWM->PWM_TIME_PRD_CTRL_REG_CH0 &= ~PWM_TIME_PRD_CNTR_RST_FRM_REG;
    MCPWM->PWM_TIME_PRD_CTRL_REG_CH2 &= ~PWM_TIME_PRD_CNTR_RST_FRM_REG;
    MCPWM->PWM_TIME_PRD_CTRL_REG_CH3 &= ~PWM_TIME_PRD_CNTR_RST_FRM_REG;
    for (uint8_t ch : vetu_hal_pwm_channels) mcpwm_start(MCPWM, ch);

    vetu_hal_gpio_init_ex(&gpio_pwm_red, GpioModeOutputPushPull, GpioPullNo, GpioSpeedLow, GpioAltFn10PWM_0H);
    vetu_hal_gpio_init_ex(&gpio_pwm_green, GpioModeOutputPushPull, GpioPullNo, GpioSpeedLow, GpioAltFn10PWM_2H);
    vetu_hal_gpio_init_ex(&gpio_pwm_blue, GpioModeOutputPushPull, GpioPullNo, GpioSpeedLow, GpioAltFn10PWM_3H);
}

extern "C" void vetu_hal_pwm_stop(void)
{
    /* The pins first, so that a light being stopped goes dark at once
     * rather than holding whatever level its output had. */
    vetu_hal_gpio_init_ex(&gpio_pwm_red, GpioModeInput, GpioPullDown, GpioSpeedLow, GpioAltFnUnused);
    vetu_hal_gpio_init_ex(&gpio_pwm_green, GpioModeInput, GpioPullDown, GpioSpeedLow, GpioAltFnUnused);
    vetu_hal_gpio_init_ex(&gpio_pwm_blue, GpioModeInput, GpioPullDown, GpioSpeedLow, GpioAltFnUnused);

    for (uint8_t ch : vetu_hal_pwm_channels) {
        mcpwm_stop(MCPWM, ch);
        mcpwm_counter_reset(MCPWM, ch);
    }
}

extern "C" void vetu_hal_pwm_set_rgb(uint16_t red, uint16_t green, uint16_t blue)
{
    uint32_t period = vetu_hal_pwm_period();
    vetu_hal_pwm_set_duty(0, (uint16_t)((period * red) >> 16));
    vetu_hal_pwm_set_duty(2, (uint16_t)((period * green) >> 16));
    vetu_hal_pwm_set_duty(3, (uint16_t)((period * blue) >> 16));
}
