/*
 * Fits Ethernet frames into link payloads and rebuilds frames from the payloads received. Pieces
 * carry no marker of their own, so feed relies on the IPv4 total length to tell whether a full
 * payload is a whole frame or a first half. A waiting half lives in first_ and its full size in
 * expected_, set and cleared together, so payloads must be fed in arrival order.
 */
#include "channels/wifi_data.h"

#include <string>

namespace other_side {

uint16_t ethernet_get_type(std::span<const uint8_t> frame)
{
    if (frame.size() < kEthernetHeaderSize) throw std::invalid_argument("not an Ethernet frame: too short");
    return (uint16_t)(frame[12] << 8 | frame[13]);
}

// Zero means the length cannot be told: not IPv4, too short, or a total below the 20-byte minimum
// header. Bytes 05 dc give 1500, plus 14 for the Ethernet header: 1514. The result may exceed the
// frame given, which is how feed notices a missing half.
size_t ethernet_get_ipv4_frame_length(std::span<const uint8_t> frame)
{
    if (frame.size() < kEthernetHeaderSize + 4 || ethernet_get_type(frame) != kEtherTypeIpv4) return 0;
    size_t total = (size_t)(frame[16] << 8 | frame[17]);
    if (total < 20) return 0;
    return kEthernetHeaderSize + total;
}

// The spans point into the caller's frame, which must outlive them. The first is a full chunk, the
// size feed expects of a first half.
std::vector<std::span<const uint8_t>> wifi_data_split(std::span<const uint8_t> frame)
{
    if (frame.size() > 2 * kWifiDataChunk)
        throw std::invalid_argument("a frame of " + std::to_string(frame.size()) + " bytes does not fit two payloads");
    if (frame.size() <= kWifiDataChunk) return {frame};
    return {frame.first(kWifiDataChunk), frame.subspan(kWifiDataChunk)};
}

std::vector<uint8_t> wifi_data_payload_for_device(std::span<const uint8_t> frame)
{
    if (frame.size() < kEthernetHeaderSize)
        throw std::invalid_argument("a frame of " + std::to_string(frame.size()) + " bytes has no Ethernet header");
    if (frame.size() > kWifiDataChunk)
        throw std::invalid_argument("a frame of " + std::to_string(frame.size()) +
                                    " bytes does not fit one payload (at most 1019)");
    std::vector<uint8_t> p(frame.begin(), frame.end());
    if (p.size() < kEthernetMinFrame) p.resize(kEthernetMinFrame, 0);
    return p;
}

void WifiDataReassembler::emit(std::vector<uint8_t> frame, bool uncertain, std::vector<WifiDataFrame> *out)
{
    /* Padding added below the minimum is none of the frame's. */
    size_t own = ethernet_get_ipv4_frame_length(frame);
    // A length of 0 or one beyond the data leaves the frame as it came.
    if (own && own < frame.size()) frame.resize(own);
    counters_.frames++;
    if (uncertain) counters_.uncertain++;
    out->push_back({std::move(frame), uncertain});
}

// Does nothing when no half is waiting, so incomplete counts only halves really dropped.
void WifiDataReassembler::expire()
{
    if (first_.empty()) return;
    first_.clear();
    expected_ = 0;
    counters_.incomplete++;
}

void WifiDataReassembler::feed(std::span<const uint8_t> payload, std::vector<WifiDataFrame> *out)
{
    counters_.payloads++;
    if (!first_.empty()) {
        if (first_.size() + payload.size() == expected_) {
            first_.insert(first_.end(), payload.begin(), payload.end());
            counters_.joined++;
            std::vector<uint8_t> whole = std::move(first_);
            // An empty first_ means nothing is waiting, and a move alone does not promise to leave
            // it empty.
            first_.clear();
            expected_ = 0;
            emit(std::move(whole), false, out);
            return;
        }
        /* Not the rest it announced: the second half was lost, and this
         * payload starts a frame of its own. */
        expire();
    }
    if (payload.size() < kEthernetHeaderSize) {
        counters_.runts++;
        return;
    }
    std::vector<uint8_t> frame(payload.begin(), payload.end());
    // Only a full chunk can be a first half; anything shorter is complete.
    if (payload.size() != kWifiDataChunk) {
        emit(std::move(frame), false, out);
        return;
    }
    size_t own = ethernet_get_ipv4_frame_length(payload);
    // Two payloads could never supply this much, so waiting would be pointless.
    if (own > 2 * kWifiDataChunk) {
        counters_.bad_length++;
        emit(std::move(frame), false, out);
    } else if (own > kWifiDataChunk) {
        // With 1019-byte chunks and own at 1514, the next payload must have exactly 495 bytes to
        // be joined.
        first_ = std::move(frame);
        expected_ = own;
    } else {
        /* IPv4 that ends here, or a length nobody can tell. */
        emit(std::move(frame), own == 0, out);
    }
}

} // namespace other_side
