/*
 * The power service. A payload of other than one byte is not a Power
 * message and is ignored, as are types other than 0; nothing is saved or
 * announced before the sleep.
 */
#include "power.h"

#include "core/log.h"
#include "core/record.h"
#include "intercom.h"
#include "power_intercom_i.h"
#include "vetu_hal_power.h"
#include "vetu_hal_resources.h"

#define TAG "Power"

extern "C" void power_intercom_rx(const void *data, size_t data_size, void *context)
{
    (void)context;
    if (data_size != sizeof(PowerIntercomMessage)) {
        VETU_LOG_W(TAG, "Ignored a message of %u bytes", (unsigned)data_size);
        return;
    }
    const PowerIntercomMessage *message = (const PowerIntercomMessage *)data;
    if (message->type != PowerIntercomMessageTypeDeepSleepWithWakeupOnModeSwitchOutOfOffPosition) return;

    VETU_LOG_I(TAG, "Going to deep sleep with wakeup on mode switch out of OFF position");
    vetu_hal_power_sleep_wakeup_clear();
    vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_off, GpioConditionRise);
    vetu_hal_power_deep_sleep();
}

extern "C" void power_startup(void)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    intercom_channel_open(intercom, IntercomChannelIdPower, power_intercom_rx, NULL);
}
