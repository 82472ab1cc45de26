#pragma once
/*
 * For fuzz targets on the booted firmware that feed a service's channel:
 * a payload handed to the receive callback the service registered on the
 * link, as the link's receive thread would, in a buffer of its exact size
 * (a read past it is the address sanitizer's to report), and waits on the
 * harness's thread "Fuzz". Call them from work (fwfuzz::run_on_firmware).
 */
#include <cstdint>
#include <vector>

#include "FreeRTOS.h"
#include "core/record.h"
#include "fuzz_boot.h"
#include "intercom_i.h"
#include "task.h"

namespace fwfuzz {

/* The channel as its service opened it. */
inline IntercomChannel &service_channel(IntercomChannelId id)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_record_close(INTERCOM_RECORD);
    IntercomChannel &ch = intercom->channels[id];
    require(ch.rx_callback != nullptr, "the service has no receive callback on its channel");
    return ch;
}

inline void deliver_to_channel(IntercomChannelId id, const std::vector<uint8_t> &bytes)
{
    IntercomChannel &ch = service_channel(id);
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    ch.rx_callback(exact.empty() ? nullptr : exact.data(), exact.size(), ch.rx_callback_context);
}

/* Waits until `cond` holds, for at most `ms`. */
template <typename Cond> bool wait_until(Cond cond, uint32_t ms)
{
    for (uint32_t t = 0; t < ms; t++) {
        if (cond()) return true;
        vTaskDelay(1);
    }
    return cond();
}

} // namespace fwfuzz
