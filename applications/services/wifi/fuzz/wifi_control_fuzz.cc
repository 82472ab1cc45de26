/*
 * WifiControl's receive callback and the service's handling of what it
 * queued, on the booted firmware: payloads of every size, request types
 * that exist and that do not, credentials without terminators, requests
 * that arrive while another one waits.
 *
 * Input: a flags byte (bit 0: hand the payloads over back to back, else
 * each one waits for its answer), a byte of faults of the network
 * processor armed for the input (bits 0 to 5: the next scan start answers
 * a status, the next scan ends with one, the next join fails with one, the
 * next MAC read fails, the next module-state event is lost, the next scan's
 * end is lost; bits 6 and 7 pick the status, success included), then up to
 * four payloads, each a
 * little-endian 16-bit size (modulo 1020, a frame's payload at most) and
 * its bytes (fewer when the input ends first). What must come of each:
 * a payload that is not 100 bytes is dropped with its log line; a request
 * while another waits is dropped with its log line; a request of type
 * BackendInfo is logged and not answered; any other type outside the four
 * requests is logged and answered Error; a request is answered exactly
 * once with its type, a valid status and a response whose contents hold
 * (Init: the station's MAC unless its read failed; Scan: terminated names of the world's APs;
 * Connect: Ok only with an AP's name and, unless it is open, its
 * passphrase). Each input ends disconnected.
 */
#include <map>

#include "wifi_fuzz_device.h"

using namespace wifi_fuzz;

namespace {

constexpr size_t kMaxPayloads = 4;

struct Outcome {
    size_t wrong_size = 0, busy = 0, unsupported = 0;
    std::map<int, size_t> answers; /* expected responses by type */
    std::vector<WifiRequest> accepted;
};

const vnwp::AccessPoint *ap_named(const std::string &ssid)
{
    for (const vnwp::AccessPoint &ap : vnwp::world().access_points)
        if (ap.ssid == ssid) return &ap;
    return nullptr;
}

/* The statuses a fault answers: success, the scan's and the join's own
 * failures, a plain one. */
const uint32_t kFaultStatus[] = {0x0, 0x10002, 0x10003, 0x1};

struct Faults {
    bool mac_read = false;
};

Faults arm_faults(uint8_t faults)
{
    uint32_t status = kFaultStatus[faults >> 6];
    if (faults & 0x01) vnwp::fail_next(NWP_CMD_SCAN, status);
    if (faults & 0x02) vnwp::fail_next_scan(status == 0 ? 0x1 : status);
    if (faults & 0x04) vnwp::fail_next(NWP_CMD_JOIN, status == 0 ? 0x10003 : status);
    if (faults & 0x08) vnwp::fail_next(NWP_CMD_GET_MAC, status == 0 ? 0x1 : status);
    if (faults & 0x10) vnwp::drop_next_event(NWP_EVT_MODULE_STATE);
    if (faults & 0x20) vnwp::drop_next_event(NWP_EVT_SCAN_DONE);
    Faults f;
    f.mac_read = (faults & 0x08) != 0;
    return f;
}

void check_response(const WifiResponse &r, const std::vector<WifiRequest> &accepted, const Faults &faults)
{
    fwfuzz::require(r.status < WifiStatusMax, "a response's status is outside the table");
    switch (r.type) {
    case WifiRequestTypeInit: {
        vnwp::Mac mac = vnwp::station_mac();
        if (r.status == WifiStatusOk) {
            fwfuzz::require(memcmp(r.hw_address, mac.data(), 6) == 0, "Init answered another MAC than the station's");
        } else {
            fwfuzz::require(faults.mac_read, "Init failed without a fault");
            for (uint8_t b : r.hw_address) fwfuzz::require(b == 0, "a failed Init answered a MAC");
        }
        break;
    }
    case WifiRequestTypeScan:
        fwfuzz::require(r.scan_results.count <= WIFI_SCAN_RESULTS_MAX, "a scan answered more results than fit");
        for (unsigned i = 0; i < r.scan_results.count; i++) {
            const WifiScanResult &s = r.scan_results.data[i];
            fwfuzz::require(memchr(s.ssid, 0, sizeof(s.ssid)) != nullptr, "a scan result's name is not terminated");
            fwfuzz::require(s.security_mode < WifiSecurityModeMax, "a scan result's security is outside the table");
            fwfuzz::require(ap_named(s.ssid) != nullptr, "a scan found an AP the world does not have");
        }
        if (r.status != WifiStatusOk) fwfuzz::require(r.scan_results.count == 0, "a failed scan has results");
        break;
    case WifiRequestTypeConnect:
        if (r.status == WifiStatusOk) {
            bool named = false;
            for (const WifiRequest &q : accepted) {
                if (q.type != WifiRequestTypeConnect) continue;
                const WifiCredentials &c = q.connect_request.credentials;
                const vnwp::AccessPoint *ap = ap_named(ssid_of(c.ssid, sizeof(c.ssid)));
                if (ap == nullptr) continue;
                size_t n = strnlen(c.passphrase, sizeof(c.passphrase));
                if (ap->security == vnwp::kOpen || std::string(c.passphrase, n) == ap->passphrase) named = true;
            }
            fwfuzz::require(named, "Connect succeeded without an AP's name and passphrase");
        }
        break;
    case WifiRequestTypeDisconnect: break;
    default: fwfuzz::require(r.status == WifiStatusError, "a request type that is not served was not answered Error");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    bool back_to_back = (data[0] & 1) != 0;
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t at = 2; at + 2 <= size && payloads.size() < kMaxPayloads;) {
        size_t n = (size_t)(data[at] | data[at + 1] << 8) % (INTERCOM_FRAME_DATA_SIZE + 1);
        at += 2;
        n = std::min(n, size - at);
        payloads.emplace_back(data + at, data + at + n);
        at += n;
    }

    /* The first input boots, with no fault armed. */
    static bool booted;
    if (!booted) {
        fwfuzz::run_on_firmware([] {}, boot());
        booted = true;
    }
    Faults faults = arm_faults(data[1]);

    fwfuzz::run_on_firmware(
        [&] {
            seen().clear();
            Wifi *wifi = backend();
            Outcome e;
            for (const std::vector<uint8_t> &p : payloads) {
                if (p.size() != sizeof(WifiRequest)) {
                    e.wrong_size++;
                    deliver(IntercomChannelIdWifiControl, p);
                    continue;
                }
                WifiRequest q;
                memcpy(&q, p.data(), sizeof(q));
                /* Only the service empties the queue, and "Fuzz" runs
                 * above it: what the queue holds now decides. */
                bool accepted = vetu_message_queue_get_count(wifi->request_queue) == 0;
                if (!accepted) {
                    e.busy++;
                } else {
                    e.accepted.push_back(q);
                    if (q.type >= WifiRequestTypeBackendInfo) e.unsupported++;
                    if (q.type != WifiRequestTypeBackendInfo) e.answers[q.type]++;
                }
                size_t before = seen().responses.size();
                deliver(IntercomChannelIdWifiControl, p);
                if (back_to_back || !accepted) continue;
                if (q.type == WifiRequestTypeBackendInfo) {
                    wait_until([&] { return vetu_message_queue_get_count(wifi->request_queue) == 0; }, 1000);
                } else {
                    wait_until([&] { return seen().responses.size() > before; }, 12000);
                }
            }
            size_t expected = 0;
            for (auto &[type, n] : e.answers) expected += n;
            /* Everything answered and nothing pending in the service; then
             * a while longer, for an answer too many to show. */
            wait_until(
                [&] {
                    return seen().responses.size() >= expected &&
                        vetu_message_queue_get_count(wifi->request_queue) == 0 && !wifi->scan_in_progress;
                },
                24000);
            wait_ms(50);

            fwfuzz::require(seen().bad_sizes.empty(), "a WifiControl message that is no WifiResponse went out");
            std::map<int, size_t> got;
            for (const WifiResponse &r : seen().responses) {
                got[r.type]++;
                check_response(r, e.accepted, faults);
            }
            fwfuzz::require(got == e.answers, "the requests were not answered once each");
            for (const WifiResponse &r : seen().infos) {
                fwfuzz::require(r.status < WifiStatusMax && r.backend_info.state < WifiBackendStateMax,
                                "a BackendInfo is outside its tables");
            }
            fwfuzz::require(log_count("Dropped WifiControl payload of ") == e.wrong_size,
                            "a payload of the wrong size was not logged once");
            fwfuzz::require(log_count("Dropped request: another one is waiting") == e.busy,
                            "a request while another waited was not logged once");
            fwfuzz::require(log_count("Unsupported request type: ") == e.unsupported,
                            "a request type that is not served was not logged once");
            disconnect_if_connected();
        },
        boot(), 60000);
    /* A fault the input did not come to stays out of the next. */
    vnwp::clear_failures();
    return 0;
}
