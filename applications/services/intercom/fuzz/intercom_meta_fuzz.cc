/*
 * The meta channel on a sequence of valid frames: whatever the size, type
 * and channel id, a message outside the protocol is logged and dropped, a
 * ChannelReady for channel 0 to 11 marks exactly that channel ready, and
 * the link stays up.
 *
 * Input: records of one length byte (0xFF stands for the largest payload,
 * 1019 bytes) and that many payload bytes, the last one padded with zeros;
 * each record is one meta frame with a correct check field.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "intercom_fuzz_link.h"

using namespace intercom_fuzz;

namespace {

constexpr size_t kMaxFrames = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint8_t>> frames;
    bool ready[IntercomChannelIdMax] = {};
    size_t bad_size = 0, bad_type = 0, bad_channel = 0; /* dropped, each with its log line */
    size_t at = 0;
    while (at < size && frames.size() < kMaxFrames) {
        uint16_t n = data[at] == 0xFF ? (uint16_t)INTERCOM_FRAME_DATA_SIZE : data[at];
        at++;
        std::vector<uint8_t> f(INTERCOM_FRAME_SIZE, 0);
        f[0] = IntercomChannelIdMax;
        f[1] = (uint8_t)n;
        f[2] = (uint8_t)(n >> 8);
        size_t take = size - at < n ? size - at : n;
        memcpy(&f[3], data + at, take);
        at += take;
        seal(f.data());
        if (n != 2)
            bad_size++;
        else if (f[3] >= IntercomMetaFrameTypeMax)
            bad_type++;
        else if (f[3] == IntercomMetaFrameTypeChannelReady && f[4] >= IntercomChannelIdMax)
            bad_channel++;
        else if (f[3] == IntercomMetaFrameTypeChannelReady)
            ready[f[4]] = true;
        frames.push_back(f);
    }

    fwfuzz::run(
        [&] {
            reset();
            RxBuffer rx;
            for (const std::vector<uint8_t> &f : frames) {
                memcpy(rx.frame, f.data(), INTERCOM_FRAME_SIZE);
                fwfuzz::require(intercom_rx_handle_frame(&link(), rx.frame), "a valid meta frame ended the link");
            }
            fwfuzz::require(intercom_get_status(&link()) == IntercomStatusOk, "a meta frame changed the link status");
            fwfuzz::require(deliveries().empty(), "a meta frame reached a channel's callback");
            for (unsigned c = 0; c < IntercomChannelIdMax; c++)
                fwfuzz::require(is_ready(c) == ready[c], "a channel's ready bit disagrees with the meta frames");
            fwfuzz::require(log_count("Invalid meta frame size") == bad_size,
                            "a meta frame's size was not logged once");
            fwfuzz::require(log_count("Invalid IntercomMetaFrameType") == bad_type,
                            "a meta message's unknown type was not logged once");
            fwfuzz::require(log_count("ChannelReady for invalid channel") == bad_channel,
                            "a ChannelReady above 11 was not logged once");
        },
        setup);
    return 0;
}
