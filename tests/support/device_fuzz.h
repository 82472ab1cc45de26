#pragma once
/*
 * What the device services' fuzz targets share: one boot of the whole
 * firmware on its board with the other side's link engine announcing
 * `channels`, and a channel's own receive callback to hand payloads to
 * from "Fuzz", each in a buffer of its exact size (a read past it is the
 * address sanitizer's to report).
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "core/record.h"
#include "firmware_test.h"
#include "fuzz_boot.h"
#include "intercom_i.h"
#include "link_vchip.h"
#include "task.h"
#include "vchip_mcpwm.h"

namespace device_fuzz {

namespace os = other_side;

inline std::optional<os::LinkVchipAdapter> &wire()
{
    static std::optional<os::LinkVchipAdapter> w;
    return w;
}

/* The firmware booted with `channel` announced by the other side, ready
 * once the device has announced it too and its start is over. */
inline fwfuzz::FirmwareBoot boot_with(uint8_t channel)
{
    static uint8_t g_channel;
    g_channel = channel;
    return {{}, [] {
                os::LinkConfig cfg;
                cfg.git_hash = os::build_git_hash();
                wire().emplace(cfg);
                wire()->open_channel(g_channel);
                auto ready = [] {
                    return wire()->engine().status() == os::IntercomStatusOk &&
                        wire()->engine().peer_channel_ready(g_channel) &&
                        fwtest::log().find("[Nvm] \033[0mInit OK") != std::string::npos;
                };
                fwtest::run_ms(15000, ready);
                return ready();
            }};
}

/* From work: hands `bytes` to the channel's callback, as the link's
 * receive thread would. */
inline void deliver(IntercomChannelId id, const std::vector<uint8_t> &bytes)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_record_close(INTERCOM_RECORD);
    IntercomChannel &ch = intercom->channels[id];
    fwfuzz::require(ch.rx_callback != nullptr, "the service has no receive callback on its channel");
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    ch.rx_callback(exact.empty() ? nullptr : exact.data(), exact.size(), ch.rx_callback_context);
}

/* Whether the status light's PWM is running, as the chip's PWM shows it. */
inline bool light_running() { return vchip::mcpwm_channel(0).running; }

/* Lines of this input's log that hold `text`. */
inline size_t log_count(const std::string &text)
{
    const std::string &log = fwtest::log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

/* The input cut into payloads: a size byte, then that many bytes (fewer
 * when the input ends first). */
inline std::vector<std::vector<uint8_t>> payloads(const uint8_t *data, size_t size, size_t max_payloads)
{
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < size && out.size() < max_payloads) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        out.emplace_back(data + at, data + at + n);
        at += n;
    }
    return out;
}

} // namespace device_fuzz
