#pragma once
/* The RGB status light on three channels of the motor-control PWM block, at
 * 3 kHz. Used by the status-lights thread only. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clocks the block and sets the three channels up; on the thread "Init".
 * The light stays off and its pins are left alone. */
void vetu_hal_pwm_init(void);

/* One channel's timer: period, independent output, duty 0, free-running,
 * on timer 0's period. Channels 0 to 3; anything else is a check failure. */
void vetu_hal_pwm_channel_config(uint8_t chnlNum);

/* Starts the three channels and hands the pins to the block. */
void vetu_hal_pwm_start(void);

/* Pulls the pins down, then stops the channels and resets their counters. */
void vetu_hal_pwm_stop(void);

/* Levels of the three colours: 0 off, 65535 just under full on. */
void vetu_hal_pwm_set_rgb(uint16_t red, uint16_t green, uint16_t blue);

#ifdef __cplusplus
}
#endif
