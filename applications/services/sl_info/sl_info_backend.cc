/*
 * The chip-information reporter. Each record is cleared before it is
 * filled, so the bytes after a terminator are zero rather than whatever the
 * stack held. Nothing is gathered before the other side has announced the
 * channel (the first send would wait for that anyway): an other side that
 * never opens it costs no queries of the network processor and no memory.
 */
#include "sl_info.h"

#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/record.h"
#include "intercom_channel.h"
#include "sl_info_common_i.h"
#include "vetu_hal_info.h"

#define TAG "SlInfo"

static void sl_info_copy(char *to, const char *from)
{
    size_t n = strnlen(from, SL_INFO_TEXT_MAX);
    memcpy(to, from, n);
    to[n] = '\0';
}

extern "C" void sl_info_property_callback(const char *key, const char *value, bool last, void *context)
{
    vetu_assert(context);
    IntercomChannel *channel = (IntercomChannel *)context;
    SlInfoIntercomFrame record;
    memset(&record, 0, sizeof record);
    sl_info_copy(record.key, key);
    sl_info_copy(record.value, value);
    record.is_last = last ? 1 : 0;
    vetu_check(intercom_tx(channel, &record, sizeof record, VetuWaitForever) == sizeof record);
}

extern "C" void sl_info_send_data(IntercomChannel *info_channel)
{
    vetu_hal_info_get(sl_info_property_callback, '_', info_channel);
}

extern "C" void sl_info_on_system_start(void)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    IntercomChannel *channel = intercom_channel_open(intercom, IntercomChannelIdSlInfo, NULL, NULL);
    intercom_channel_wait_until_ready(channel, VetuWaitForever);
    VETU_LOG_D(TAG, "Sending info ...");
    sl_info_send_data(channel);
    VETU_LOG_D(TAG, "Info sent");
    vetu_record_close(INTERCOM_RECORD);
}
