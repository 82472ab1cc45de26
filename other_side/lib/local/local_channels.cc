/*
 * Turns local channel messages into bytes and back. A message is a four-byte header (kind,
 * channel, payload length with the low byte first) followed by the payload. LocalParser gathers
 * stream pieces of any size with feed, and next is then called until it returns nothing.
 */
#include "local/local_channels.h"

#include <string>

namespace other_side {

std::vector<uint8_t> local_encode(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload)
{
    // The length field has 16 bits; a larger size would be truncated in the header.
    if (payload.size() > kLocalPayloadMax)
        throw std::invalid_argument("a local message carries at most 65535 bytes, not " +
                                    std::to_string(payload.size()));
    // A payload of 300 bytes (0x012C) is written as 0x2C, 0x01.
    std::vector<uint8_t> m = {(uint8_t)kind, channel, (uint8_t)payload.size(), (uint8_t)(payload.size() >> 8)};
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

std::vector<uint8_t> local_encode_text(LocalKind kind, uint8_t channel, const std::string &text)
{
    return local_encode(kind, channel, {(const uint8_t *)text.data(), text.size()});
}

void LocalParser::feed(const uint8_t *data, size_t size)
{
    /* Drop what has been given out before growing. */
    if (head_ && head_ == buf_.size()) {
        buf_.clear();
        head_ = 0;
    } else if (head_ > 65536) {
        // Consumed bytes are removed only past 64 KiB, which avoids shifting the buffer on every
        // feed.
        buf_.erase(buf_.begin(), buf_.begin() + (ptrdiff_t)head_);
        head_ = 0;
    }
    buf_.insert(buf_.end(), data, data + size);
}

std::optional<LocalMessage> LocalParser::next()
{
    if (buffered() < kLocalHeaderSize) return std::nullopt;
    const uint8_t *h = buf_.data() + head_;
    switch ((LocalKind)h[0]) {
    case LocalKind::Open:
    case LocalKind::Data:
    case LocalKind::Link:
    case LocalKind::Opened:
    case LocalKind::Refused:
    case LocalKind::Ready:
    case LocalKind::Dropped:
    case LocalKind::Remembered:
    case LocalKind::Board: break;
    // Thrown without moving head_, so calling again meets the same bytes and throws again.
    default: throw LocalProtocolError("not a local channel message (kind byte " + std::to_string(h[0]) + ")");
    }
    size_t len = (size_t)(h[2] | h[3] << 8);
    // Nothing is consumed yet; the header is read again once more bytes arrive.
    if (buffered() < kLocalHeaderSize + len) return std::nullopt;
    LocalMessage m {(LocalKind)h[0], h[1], std::vector<uint8_t>(h + kLocalHeaderSize, h + kLocalHeaderSize + len)};
    head_ += kLocalHeaderSize + len;
    return m;
}

} // namespace other_side
