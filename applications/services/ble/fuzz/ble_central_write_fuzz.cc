/*
 * A connected central's writes on the booted firmware, with the six
 * services initialised: write records of every handle, packet type and
 * length field (up to 255, past the record's 240 value bytes) and every
 * value, raised as the controller's write event. What the device sends the
 * other side for a value write is acknowledged, so that the next write is
 * admitted.
 *
 * Input: up to four writes, each a handle byte (1 + byte modulo 0x26, the
 * registered handles and one past), a packet-type byte (modulo 5), a
 * length byte and up to 240 value bytes (fewer when the input ends). What
 * must come of it: no input may stop the system, and the device still
 * answers a GetStatus afterwards.
 */
#include "ble_fuzz_support.h"
#include "rsi_ble_apis.h"
#include "si91x_nwp_ble.h"
#include "vnwp_ble.h"

namespace {

bool start()
{
    if (!ready() || !ble_fuzz_start_services()) return false;
    if (!vnwp::central_connect(0)) return false;
    fwtest::run_ms(50);
    vnwp::central_exchange_mtu(0, 247);
    fwtest::run_ms(50);
    vnwp::central_pair(0);
    fwtest::run_ms(3000, [] { return fwtest::log().find("Notifications enabled") != std::string::npos; });
    return fwtest::log().find("Notifications enabled") != std::string::npos;
}

const fwfuzz::FirmwareBoot kBoot = {[] {
                                        vnwp::BleWorld world;
                                        vnwp::CentralConfig phone;
                                        phone.name = "phone";
                                        world.centrals = {phone};
                                        vnwp::set_ble_world(world);
                                    },
                                    start};

/* Update Requests the device sent since `from`, answered with Response
 * records. */
void acknowledge(size_t from)
{
    for (size_t i = from; i < replies().size(); i++) {
        std::vector<uint8_t> r = replies()[i];
        if (r.size() < 18 || r[8] != BleIntercomFrameSourceService || r[1] != BleServiceCommandUpdate ||
            r[9] != BleIntercomFrameTypeRequest)
            continue;
        uint16_t index = (uint16_t)(r[2] | r[3] << 8);
        std::vector<uint8_t> acks = {0, 0, 0, 0};
        uint32_t count = 0;
        for (size_t at = 18; at + 9 <= r.size();) {
            uint16_t size = (uint16_t)(r[at + 2] | r[at + 3] << 8);
            std::vector<uint8_t> ack(r.begin() + at, r.begin() + at + 9);
            ack[2] = ack[3] = 0;
            ack[4] = BleIntercomFrameTypeResponse;
            acks.insert(acks.end(), ack.begin(), ack.end());
            count++;
            at += 9 + size;
        }
        memcpy(acks.data(), &count, 4);
        deliver(ble_fuzz_frame(BleIntercomFrameSourceService, BleServiceCommandUpdate, index,
                               BleIntercomFrameTypeResponse, acks));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<rsi_ble_event_write_t> writes;
    for (size_t at = 0; writes.size() < 4 && at + 3 <= size;) {
        rsi_ble_event_write_t e = {};
        memcpy(e.dev_addr, vnwp::ble_controller().peer.data(), 6);
        uint16_t handle = (uint16_t)(1 + data[at] % 0x26);
        e.handle[0] = (uint8_t)handle;
        e.handle[1] = (uint8_t)(handle >> 8);
        e.pkt_type = data[at + 1] % 5;
        e.length = data[at + 2];
        at += 3;
        size_t n = std::min({(size_t)e.length, sizeof(e.att_value), size - at});
        memcpy(e.att_value, data + at, n);
        at += n;
        writes.push_back(e);
    }
    if (writes.empty()) return 0;
    fwfuzz::run_on_firmware(
        [&] {
            replies().clear();
            for (const rsi_ble_event_write_t &e : writes) {
                size_t from = replies().size();
                const uint8_t *p = (const uint8_t *)&e;
                vnwp::ble_inject_event(NWP_BLE_CB_GATT_WRITE, 0, std::vector<uint8_t>(p, p + sizeof(e)));
                vTaskDelay(200);
                acknowledge(from);
                vTaskDelay(100);
            }
            deliver(ble_fuzz_frame(BleIntercomFrameSourceSystem, BleCommandGetStatus, 0, 1, {}));
            vTaskDelay(300);
            bool answered = false;
            for (const std::vector<uint8_t> &r : replies()) {
                answered = answered || (r.size() == 14 + sizeof(BleState) && r[1] == BleCommandGetStatus);
            }
            fwfuzz::require(answered, "the device stopped answering after a central's writes");
        },
        kBoot, 30000);
    return 0;
}
