/*
 * Brings the link up in one blocking sequence: a pulse on the wake-up line, then presence check
 * and handshake on the serial port, with the outcome published as the link status.
 */
#include "intercom_util.h"

#include "core/kernel.h"
#include "core/log.h"
#include "intercom_sync.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_resources.h"

#define TAG "Intercom"

#define INTERCOM_WAKEUP_PULSE_MS 10u

extern "C" void intercom_wakeup_other_side(void)
{
    vetu_hal_gpio_init(&gpio_u5_irq, GpioModeOutputPushPull, GpioPullUp, GpioSpeedHigh);
    vetu_hal_gpio_write(&gpio_u5_irq, false);
    vetu_delay_ms(INTERCOM_WAKEUP_PULSE_MS);
    vetu_hal_gpio_write(&gpio_u5_irq, true);
    /* Released: nothing drives the line after the pulse. */
    vetu_hal_gpio_init(&gpio_u5_irq, GpioModeInput, GpioPullNo, GpioSpeedLow);
}

extern "C" void intercom_startup_sequence(Intercom *instance)
{
    VETU_LOG_D(TAG, "Waking up other side");
    intercom_wakeup_other_side();
    // The 2000-tick budget starts inside this call, so the wake-up pulse does not use any of it.
    bool synced = intercom_sync_serial(instance->serial);
    intercom_set_status(instance, synced ? IntercomStatusOk : IntercomStatusErrorSync);
}
