/*
 * The power service. A payload of other than one byte is not a Power
 * message and is ignored (with a log line), as are types other than 0;
 * nothing is saved or announced before the sleep.
 *
 * The network processor can only be asked to sleep once it runs: a request
 * that comes before the Wi-Fi service has brought it up (record "wifi")
 * waits for that instead of being refused by the processor, which would
 * stop the system.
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
    vetu_record_open("wifi");
    vetu_hal_power_sleep_wakeup_clear();
    vetu_hal_power_sleep_wakeup_gpio(&gpio_sw_off, GpioConditionRise);
    vetu_hal_power_deep_sleep();
}

extern "C" void power_startup(void)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    intercom_channel_open(intercom, IntercomChannelIdPower, power_intercom_rx, NULL);
}
