#pragma once
/*
 * What the BLE fuzz targets share: the other side's engine on the link
 * (every Ble frame the device sends is kept), the run until the link and
 * NVM are up, handing a frame to channel Ble's receive callback in a
 * buffer of exactly its length, and counting log lines.
 */
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "FreeRTOS.h"
#include "ble_frame.h"
#include "build/build_info.h"
#include "core/record.h"
#include "firmware_test.h"
#include "fuzz_boot.h"
#include "intercom_i.h"
#include "link_vchip.h"
#include "task.h"

namespace {

namespace os = other_side;

std::vector<std::vector<uint8_t>> &replies()
{
    static std::vector<std::vector<uint8_t>> r;
    return r;
}

std::optional<os::LinkVchipAdapter> &wire()
{
    static std::optional<os::LinkVchipAdapter> w;
    return w;
}

bool ready()
{
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    wire().emplace(cfg, [](const os::LinkEvent &event) {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr || f->channel_id() != os::IntercomChannelIdBle) return;
        std::span<const uint8_t> p = f->payload();
        replies().emplace_back(p.begin(), p.end());
    });
    wire()->open_channel(os::IntercomChannelIdBle);
    auto up = [] {
        const os::LinkEngine &e = wire()->engine();
        return e.status() == os::IntercomStatusOk && e.peer_channel_ready(os::IntercomChannelIdBle) &&
            fwtest::log().find("[Nvm] \033[0mInit OK") != std::string::npos;
    };
    fwtest::run_ms(15000, up);
    return up();
}

/* Hands the frame to channel Ble's callback as the link would. */
void deliver(const std::vector<uint8_t> &frame)
{
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_record_close(INTERCOM_RECORD);
    IntercomChannel &ch = intercom->channels[IntercomChannelIdBle];
    fwfuzz::require(ch.rx_callback != nullptr, "the BLE service has no receive callback on its channel");
    std::vector<uint8_t> exact(frame);
    exact.shrink_to_fit();
    ch.rx_callback(exact.empty() ? nullptr : exact.data(), exact.size(), ch.rx_callback_context);
}

size_t log_count(const char *text)
{
    size_t n = 0;
    const std::string &log = fwtest::log();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

/* A frame from the other side: header and data. */
std::vector<uint8_t> ble_fuzz_frame(uint8_t source, uint8_t command, uint16_t index, uint8_t type,
                                    const std::vector<uint8_t> &data, uint8_t result = 1)
{
    BleIntercomFrameHeader h = {};
    h.result = result;
    h.command = command;
    h.service_index = index;
    h.source = (BleIntercomFrameSource)source;
    h.frame_type = (BleIntercomFrameType)type;
    h.data_size = (uint32_t)data.size();
    std::vector<uint8_t> b(sizeof(h));
    memcpy(b.data(), &h, sizeof(h));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

/* On the controller: sends `frame` and runs until the device sends a frame
 * with its command and type Response. */
bool ble_fuzz_ask(const std::vector<uint8_t> &frame)
{
    size_t from = replies().size();
    wire()->send(os::IntercomChannelIdBle, frame.data(), frame.size());
    auto answered = [&] {
        for (size_t i = from; i < replies().size(); i++) {
            const std::vector<uint8_t> &r = replies()[i];
            if (r.size() >= 14 && r[1] == frame[1] && r[9] == BleIntercomFrameTypeResponse) return true;
        }
        return false;
    };
    fwtest::run_ms(5000, answered);
    return answered();
}

/* On the controller, once the link is up: the system Init, the six
 * services initialised without values, Enable. */
bool ble_fuzz_start_services()
{
    const std::vector<uint8_t> no_records = {0, 0, 0, 0};
    if (!ble_fuzz_ask(ble_fuzz_frame(BleIntercomFrameSourceSystem, BleCommandInit, 0, 1, {}))) return false;
    for (uint16_t i = 0; i < BleServiceIndexCount; i++) {
        if (!ble_fuzz_ask(ble_fuzz_frame(BleIntercomFrameSourceService, BleServiceCommandInit, i, 1, no_records)))
            return false;
    }
    return ble_fuzz_ask(ble_fuzz_frame(BleIntercomFrameSourceSystem, BleCommandEnable, 0, 1, {}));
}

} // namespace
