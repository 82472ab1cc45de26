#pragma once
/*
 * What the Wi-Fi fuzz targets share: one boot of the whole firmware in the
 * built-in radio world (its times shortened, so that an input costs little
 * virtual time), the other side's link engine on its line with both Wi-Fi
 * channels announced, and what reached the other side and the LAN.
 *
 * A target hands its payloads to the channel's own receive callback, as
 * the link's receive thread would, from the harness's thread "Fuzz": the
 * callback and its context are the ones the service registered on the
 * link. Each payload sits in a buffer of its own exact size, so that a read
 * past it is the address sanitizer's to report.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "core/record.h"
#include "firmware_test.h"
#include "fuzz_boot.h"
#include "fuzz_channels.h"
#include "intercom_i.h"
#include "link_vchip.h"
#include "task.h"
#include "vnwp.h"
#include "wifi_backend.h"
#include "wifi_backend_i.h"

namespace wifi_fuzz {

namespace os = other_side;

struct Seen {
    std::vector<WifiResponse> responses;    /* WifiControl, not BackendInfo */
    std::vector<WifiResponse> infos;        /* BackendInfo */
    std::vector<size_t> bad_sizes;          /* WifiControl payloads that are no WifiResponse */
    std::vector<vnwp::Frame> lan;           /* frames of the station on the LAN */
    std::vector<std::vector<uint8_t>> data; /* WifiData payloads */
    void clear() { *this = Seen(); }
};

inline Seen &seen()
{
    static Seen s;
    return s;
}

inline std::optional<os::LinkVchipAdapter> &wire()
{
    static std::optional<os::LinkVchipAdapter> w;
    return w;
}

/* The built-in world with short scans and joins. */
inline vnwp::WorldConfig world()
{
    vnwp::WorldConfig w = vnwp::default_world();
    w.timing.scan_ms = 20;
    w.timing.join_ms = 10;
    return w;
}

inline void on_event(const os::LinkEvent &event)
{
    const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
    if (f == nullptr) return;
    std::span<const uint8_t> p = f->payload();
    if (f->channel_id() == os::IntercomChannelIdWifiData) {
        seen().data.emplace_back(p.begin(), p.end());
        return;
    }
    if (f->channel_id() != os::IntercomChannelIdWifiControl) return;
    if (p.size() != sizeof(WifiResponse)) {
        seen().bad_sizes.push_back(p.size());
        return;
    }
    WifiResponse r;
    memcpy(&r, p.data(), sizeof(r));
    (r.type == WifiRequestTypeBackendInfo ? seen().infos : seen().responses).push_back(r);
}

inline bool boot_ready()
{
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    wire().emplace(cfg, on_event);
    wire()->open_channel(os::IntercomChannelIdWifiControl);
    wire()->open_channel(os::IntercomChannelIdWifiData);
    vnwp::add_lan_listener([](const vnwp::Frame &f, bool from_station) {
        if (from_station) seen().lan.push_back(f);
    });
    /* Ready once the link is up with both channels announced both ways and
     * the service has published its record (its start is over). */
    auto ready = [] {
        const os::LinkEngine &e = wire()->engine();
        return e.status() == os::IntercomStatusOk && e.peer_channel_ready(os::IntercomChannelIdWifiControl) &&
            e.peer_channel_ready(os::IntercomChannelIdWifiData) &&
            fwtest::log().find("[Nvm] \033[0mInit OK") != std::string::npos;
    };
    fwtest::run_ms(15000, ready);
    return ready();
}

inline const fwfuzz::FirmwareBoot &boot()
{
    static const fwfuzz::FirmwareBoot b = {[] { vnwp::set_world(world()); }, boot_ready};
    return b;
}

/* From work: the channel as the service opened it. */
inline IntercomChannel &channel(IntercomChannelId id) { return fwfuzz::service_channel(id); }

inline Wifi *backend() { return (Wifi *)channel(IntercomChannelIdWifiControl).rx_callback_context; }

/* From work: hands `bytes` to the channel's callback in a buffer of their
 * exact size. */
inline void deliver(IntercomChannelId id, const std::vector<uint8_t> &bytes) { fwfuzz::deliver_to_channel(id, bytes); }

using fwfuzz::wait_until;

inline void wait_ms(uint32_t ms) { vTaskDelay(ms); }

/* Lines of this input's log that hold `text`. */
inline size_t log_count(const std::string &text)
{
    const std::string &log = fwtest::log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

/* The first at most 32 characters of an SSID field, up to its terminator. */
inline std::string ssid_of(const char *field, size_t size)
{
    return std::string(field, strnlen(field, std::min<size_t>(size, 32)));
}

inline WifiRequest request_of(WifiRequestType type)
{
    WifiRequest r;
    memset(&r, 0, sizeof(r));
    r.type = type;
    return r;
}

inline std::vector<uint8_t> bytes_of(const WifiRequest &r)
{
    const uint8_t *p = (const uint8_t *)&r;
    return std::vector<uint8_t>(p, p + sizeof(r));
}

/* From work: sends `r` and waits for its answer; the answer, if any. */
inline std::optional<WifiResponse> ask(const WifiRequest &r, uint32_t ms = 8000)
{
    size_t before = seen().responses.size();
    deliver(IntercomChannelIdWifiControl, bytes_of(r));
    if (!wait_until([&] { return seen().responses.size() > before; }, ms)) return std::nullopt;
    return seen().responses[before];
}

/* From work: leaves the AP if the station is on one, so that the next input
 * starts where this one did. */
inline void disconnect_if_connected()
{
    if (backend()->state == WifiBackendStateDisconnected) return;
    std::optional<WifiResponse> r = ask(request_of(WifiRequestTypeDisconnect));
    fwfuzz::require(r && r->type == WifiRequestTypeDisconnect && r->status == WifiStatusOk,
                    "Disconnect of a connected station was not answered Ok");
    fwfuzz::require(backend()->state == WifiBackendStateDisconnected, "Disconnect left the station connected");
}

} // namespace wifi_fuzz
