/*
 * The link's receive handler on a sequence of frames as they arrive on the
 * line: the validity rule (size, CRC), the dispatch to every channel id
 * (the eleven with a callback, the one without, the meta channel, the ids
 * that do not exist) and the end of the link at the first invalid frame.
 *
 * Input: one byte whose bit i asks for frame i's check field to be made
 * right (so that mutations get past the CRC), then up to eight 1024-byte
 * frames, the last one padded with zeros. What the handler did is checked
 * against what the frames say: which callback got which bytes, which
 * channels the meta channel marked ready, where the link ended.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "intercom_fuzz_link.h"

using namespace intercom_fuzz;

namespace {

constexpr size_t kMaxFrames = 8;

struct Expected {
    std::vector<Delivery> deliveries;
    bool ready[IntercomChannelIdMax] = {};
    size_t handled = 0;                          /* frames the handler accepted */
    size_t no_callback = 0, invalid_channel = 0; /* dropped, each with its log line */
    bool ended = false;                          /* an invalid frame ended the link */
};

Expected expect(const std::vector<std::vector<uint8_t>> &frames)
{
    Expected e;
    for (const std::vector<uint8_t> &f : frames) {
        if (!frame_is_valid(f.data())) {
            e.ended = true;
            break;
        }
        e.handled++;
        unsigned channel = f[0];
        uint16_t size = get_u16(&f[1]);
        if (channel < kChannelsWithCallback) {
            e.deliveries.push_back({channel, std::vector<uint8_t>(f.begin() + 3, f.begin() + 3 + size)});
        } else if (channel < IntercomChannelIdMax) {
            e.no_callback++;
        } else if (channel > IntercomChannelIdMax) {
            e.invalid_channel++;
        } else if (channel == IntercomChannelIdMax && size == 2 && f[3] == IntercomMetaFrameTypeChannelReady &&
                   f[4] < IntercomChannelIdMax) {
            e.ready[f[4]] = true;
        }
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    uint8_t seal_mask = data[0];
    data++;
    size--;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < size && frames.size() < kMaxFrames; at += INTERCOM_FRAME_SIZE) {
        std::vector<uint8_t> f(INTERCOM_FRAME_SIZE, 0);
        memcpy(f.data(), data + at, size - at < INTERCOM_FRAME_SIZE ? size - at : INTERCOM_FRAME_SIZE);
        if (seal_mask & (1u << frames.size())) seal(f.data());
        frames.push_back(f);
    }
    Expected e = expect(frames);

    fwfuzz::run(
        [&] {
            reset();
            RxBuffer rx;
            size_t handled = 0;
            bool ended = false;
            for (const std::vector<uint8_t> &f : frames) {
                memcpy(rx.frame, f.data(), INTERCOM_FRAME_SIZE);
                if (!intercom_rx_handle_frame(&link(), rx.frame)) {
                    ended = true;
                    break;
                }
                handled++;
            }
            fwfuzz::require(handled == e.handled && ended == e.ended, "the handler's validity rule disagrees");
            fwfuzz::require(intercom_get_status(&link()) == (ended ? IntercomStatusErrorFraming : IntercomStatusOk),
                            "the link status after the frames is wrong");
            const std::vector<Delivery> &got = deliveries();
            fwfuzz::require(got.size() == e.deliveries.size(), "a callback count differs from the frames sent");
            for (size_t i = 0; i < got.size(); i++) {
                fwfuzz::require(got[i].channel == e.deliveries[i].channel, "a payload went to the wrong channel");
                fwfuzz::require(got[i].payload == e.deliveries[i].payload, "a callback got other bytes than sent");
            }
            for (unsigned c = 0; c < IntercomChannelIdMax; c++)
                fwfuzz::require(is_ready(c) == e.ready[c], "a channel's ready bit disagrees with the meta frames");
            fwfuzz::require(log_count("Receive callback is NOT set") == e.no_callback,
                            "a frame for a channel without a callback was not logged once");
            fwfuzz::require(log_count("Frame for invalid channel") == e.invalid_channel,
                            "a frame for a channel that does not exist was not logged once");
            fwfuzz::require(log_count("chan : ") == (e.ended ? 1u : 0u), "the invalid frame was not dumped once");
        },
        setup);
    return 0;
}
