/*
 * Channel Ble's receive callback and what the service makes of the frames
 * it let through, on the booted firmware: headers that lie about their
 * size, sources, types, commands and service indexes of every value, and
 * frames of every length up to a transfer's.
 *
 * Input: a flags byte (bit 0: hand the frames over back to back, else each
 * one waits 20 ms for the service), then up to six frames, each a
 * little-endian 16-bit length (modulo 1020, a transfer's payload at most)
 * and its bytes (fewer when the input ends first). Each frame is handed to
 * the channel's callback in a buffer of exactly its length, so reading past
 * it is caught. What must come of each: a frame that breaks the header's
 * rules is dropped with one log line and nothing else; a GetStatus request
 * that is let through is answered with the 19-byte status and the request's
 * number. No input may stop the system.
 */
#include "ble_fuzz_support.h"

namespace {

constexpr size_t kMaxFrames = 6;
constexpr size_t kTransferMax = 1019;

const fwfuzz::FirmwareBoot kBoot = {[] {}, ready};

bool is_get_status(const std::vector<uint8_t> &f)
{
    if (ble_frame_check(f.data(), f.size()) != BleFrameOk) return false;
    BleIntercomFrameHeader h;
    memcpy(&h, f.data(), sizeof(h));
    return h.source == BleIntercomFrameSourceSystem && h.frame_type == BleIntercomFrameTypeRequest &&
        h.command == BleCommandGetStatus;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    bool back_to_back = data[0] & 1;
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 1;
    while (frames.size() < kMaxFrames && at + 2 <= size) {
        size_t n = (size_t)(data[at] | data[at + 1] << 8) % (kTransferMax + 1);
        at += 2;
        n = std::min(n, size - at);
        frames.emplace_back(data + at, data + at + n);
        at += n;
    }
    fwfuzz::run_on_firmware(
        [&] {
            replies().clear();
            size_t bad = 0;
            std::vector<uint32_t> status_nums;
            for (const std::vector<uint8_t> &f : frames) {
                if (ble_frame_check(f.data(), f.size()) != BleFrameOk) bad++;
                if (is_get_status(f)) {
                    BleIntercomFrameHeader h;
                    memcpy(&h, f.data(), sizeof(h));
                    status_nums.push_back(h.num);
                }
                deliver(f);
                if (!back_to_back) vTaskDelay(20);
            }
            /* Let the service and the link finish what they were given. */
            vTaskDelay(1500);
            fwfuzz::require(log_count("[W][BLE] \033[0mDropped frame of ") == bad,
                            "a frame that breaks the header's rules must be dropped with one log line");
            for (uint32_t num : status_nums) {
                bool answered = false;
                for (const std::vector<uint8_t> &r : replies()) {
                    BleIntercomFrameHeader h;
                    if (r.size() < sizeof(h)) continue;
                    memcpy(&h, r.data(), sizeof(h));
                    answered = answered ||
                        (h.command == BleCommandGetStatus && h.frame_type == BleIntercomFrameTypeResponse &&
                         h.num == num && h.data_size == sizeof(BleState) && r.size() == sizeof(h) + sizeof(BleState));
                }
                /* A GetStatus that found the mailbox busy is lost by design. */
                if (log_count("Packet lost!") == 0) fwfuzz::require(answered, "a GetStatus request was not answered");
            }
        },
        kBoot, 30000);
    return 0;
}
