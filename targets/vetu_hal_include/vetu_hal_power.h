#pragma once
/*
 * Why the chip started, the chip reset, and the wake-up sources of deep
 * sleep (always-on pins only).
 */
#include <stdint.h>

#include "vetu_hal_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    VetuHalPowerResetSourceUnknown = 0,
    VetuHalPowerResetSourcePowerOn = 1,
    VetuHalPowerResetSourceResetLine = 2,
    VetuHalPowerResetSourceWakeup = 3,
} VetuHalPowerResetSource;

typedef struct {
    VetuHalPowerResetSource reset_source;
} VetuHalPower;

/* The very first board step: decodes and stores the reset source, and
 * drops the wake-up pins the previous sleep was armed with. */
void vetu_hal_power_init_super_early(void);
VetuHalPowerResetSource vetu_hal_power_get_reset_source(void);

/* Resets the chip. */
__attribute__((noreturn)) void vetu_hal_power_reset(void);

/* Clears every wake-up source. */
void vetu_hal_power_sleep_wakeup_clear(void);
/* Arms always-on pin `wakeup_pin` to wake the chip on `wakeup_condition`. */
void vetu_hal_power_sleep_wakeup_gpio(const GpioPin *wakeup_pin, GpioCondition wakeup_condition);

/* Puts the whole chip, network processor included, into deep sleep without
 * memory retention; a wake-up is a fresh boot. Does not return: a refusal
 * stops the system. Threads only. */
__attribute__((noreturn)) void vetu_hal_power_deep_sleep(void);

#ifdef __cplusplus
}
#endif
