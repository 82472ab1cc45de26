/*
 * The Wi-Fi data path on the booted firmware, with the station joined to
 * the world's open AP, both ways: WifiData's receive callback with
 * payloads of every size from the other side, each to go out on the air as
 * one frame; and frames of every kind from the LAN, IPv6 to lwIP and the
 * rest to the other side.
 *
 * Input: up to eight payloads, each a little-endian 16-bit header (bit 15:
 * from the LAN, else from the other side; the rest modulo 1020, the size)
 * and its bytes (fewer when the input ends first). What must come of each
 * payload from the other side: it reaches the LAN as sent, byte for byte
 * and in order, or it is counted as a transmit drop with its log line; one
 * shorter than an Ethernet header never goes out. Of each frame from the
 * LAN that the AP lets through (for the station, a group or everyone; at
 * least a header): one that is not IPv6 reaches the other side in order,
 * padded with zeros to the Ethernet minimum; IPv6 never does. Nothing is
 * dropped on the way to the other side, and the link stays joined.
 */
#include <cstdio>

#include "wifi_fuzz_device.h"

using namespace wifi_fuzz;

namespace {

constexpr size_t kMaxPayloads = 8;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kEthernetMinimum = 60;

struct Payload {
    bool from_lan;
    std::vector<uint8_t> bytes;
};

/* Once per process: the station joins the open AP. */
void join_open_ap()
{
    WifiRequest r = request_of(WifiRequestTypeConnect);
    memcpy(r.connect_request.credentials.ssid, "VelmoCafe", 9);
    r.connect_request.credentials.security_mode = WifiSecurityModeOpen;
    std::optional<WifiResponse> answer = ask(r, 20000);
    fwfuzz::require(answer && answer->status == WifiStatusOk, "the station did not join the open AP");
}

/* What the AP passes on to the station. */
bool for_the_station(const std::vector<uint8_t> &f)
{
    vnwp::Mac mac = vnwp::station_mac();
    return f.size() >= kEthernetHeader && ((f[0] & 1) || memcmp(f.data(), mac.data(), 6) == 0);
}

bool is_ipv6(const std::vector<uint8_t> &f) { return f.size() >= kEthernetHeader && f[12] == 0x86 && f[13] == 0xDD; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<Payload> payloads;
    for (size_t at = 0; at + 2 <= size && payloads.size() < kMaxPayloads;) {
        uint16_t header = (uint16_t)(data[at] | data[at + 1] << 8);
        size_t n = (size_t)(header & 0x7FFF) % (INTERCOM_FRAME_DATA_SIZE + 1);
        at += 2;
        n = std::min(n, size - at);
        payloads.push_back({(header & 0x8000) != 0, std::vector<uint8_t>(data + at, data + at + n)});
        at += n;
    }

    static bool joined;
    if (!joined) {
        fwfuzz::run_on_firmware([] { join_open_ap(); }, boot(), 60000);
        joined = true;
    }

    /* The LAN's frames leave now, from the controller; they reach the
     * station after their air time, while the work runs. */
    seen().clear();
    std::vector<std::vector<uint8_t>> to_other_side;
    for (const Payload &p : payloads) {
        if (!p.from_lan) continue;
        vnwp::lan_send(p.bytes);
        if (!for_the_station(p.bytes) || is_ipv6(p.bytes)) continue;
        std::vector<uint8_t> expected = p.bytes;
        if (expected.size() < kEthernetMinimum) expected.resize(kEthernetMinimum, 0);
        to_other_side.push_back(expected);
    }

    fwfuzz::run_on_firmware(
        [&] {
            Wifi *wifi = backend();
            fwfuzz::require(wifi->state == WifiBackendStateConnected, "the station is not joined");
            uint32_t tx_drops_before = wifi->tx_drop_count;
            for (const Payload &p : payloads)
                if (!p.from_lan) deliver(IntercomChannelIdWifiData, p.bytes);
            /* Every frame's air time and the link's transfer of what goes
             * to the other side are over well within this. */
            wait_until([&] { return seen().data.size() >= to_other_side.size(); }, 200);
            wait_ms(20);

            /* The station's own frames (lwIP's) may come between ours. */
            size_t at = 0, missing = 0;
            for (const Payload &p : payloads) {
                if (p.from_lan) continue;
                size_t found = at;
                while (found < seen().lan.size() && seen().lan[found] != p.bytes) found++;
                if (found < seen().lan.size()) {
                    fwfuzz::require(p.bytes.size() >= kEthernetHeader, "a frame shorter than its header went out");
                    at = found + 1;
                } else {
                    missing++;
                }
            }
            uint32_t drops = wifi->tx_drop_count - tx_drops_before;
            fwfuzz::require(drops == missing, "a payload neither reached the LAN nor was counted as a drop");
            fwfuzz::require(log_count("TX: Dropped packet (") == drops, "a transmit drop was not logged once");

            /* Frames of the LAN's own hosts (answers to ours) may come
             * between them, but never IPv6. */
            size_t next = 0;
            for (const std::vector<uint8_t> &d : seen().data) {
                fwfuzz::require(!is_ipv6(d), "an IPv6 frame from the LAN reached the other side");
                if (next < to_other_side.size() && d == to_other_side[next]) next++;
            }
            if (next != to_other_side.size()) {
                fprintf(stderr, "expected %zu frames for the other side, matched %zu; got:", to_other_side.size(),
                        next);
                for (const std::vector<uint8_t> &d : seen().data) fprintf(stderr, " %zu", d.size());
                fprintf(stderr, "\n");
                fwfuzz::fail("the LAN's frames other than IPv6 did not reach the other side as sent, padded");
            }
            fwfuzz::require(wifi->rx_drop_count == 0, "a frame for the other side was dropped");
            fwfuzz::require(wifi->state == WifiBackendStateConnected, "the data path ended the link");
        },
        boot(), 60000);
    return 0;
}
