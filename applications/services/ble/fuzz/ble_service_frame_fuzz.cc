/*
 * The service-frame decoder on the booted firmware, with the six services
 * initialised: service data of every shape (counts, record sizes and
 * indexes that lie, records cut anywhere, values of every size) for every
 * service, command, frame type and result byte, each frame handed to
 * channel Ble's callback in a buffer of exactly its length, so that
 * reading past it is caught under the sanitizer.
 *
 * Input: byte 0 the service index (modulo 6), byte 1 the command, byte 2
 * the frame type, byte 3 the result byte (bit 0); the rest is the service
 * data (at most a frame's 990 bytes). What must come of it: no input may
 * stop the system, and the device still answers a GetStatus afterwards.
 */
#include "ble_fuzz_support.h"

namespace {

constexpr size_t kDataMax = 1004 - sizeof(BleIntercomFrameHeader);

bool start() { return ready() && ble_fuzz_start_services(); }

const fwfuzz::FirmwareBoot kBoot = {[] {}, start};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    std::vector<uint8_t> body(data + 4, data + std::min(size, 4 + kDataMax));
    uint8_t type = data[2] % 3 ? data[2] % 3 : 1;
    std::vector<uint8_t> frame =
        ble_fuzz_frame(BleIntercomFrameSourceService, data[1], data[0] % BleServiceIndexCount, type, body, data[3] & 1);
    fwfuzz::run_on_firmware(
        [&] {
            replies().clear();
            deliver(frame);
            vTaskDelay(300);
            std::vector<uint8_t> status = ble_fuzz_frame(BleIntercomFrameSourceSystem, BleCommandGetStatus, 0, 1, {});
            deliver(status);
            vTaskDelay(300);
            bool answered = false;
            for (const std::vector<uint8_t> &r : replies()) {
                answered = answered || (r.size() == 14 + sizeof(BleState) && r[1] == BleCommandGetStatus);
            }
            fwfuzz::require(answered, "the device stopped answering after a service frame");
        },
        kBoot, 30000);
    return 0;
}
