/*
 * Builds, checks and prints the link's fixed-size frames and the two-byte messages of its meta
 * channel. Building a meta message goes through the general frame builder, which cuts the payload
 * to fit and computes the checksum last. The validity check recomputes that same checksum, so
 * sender and receiver agree on the bytes it covers. Nothing here keeps state between calls.
 */
#include "link/intercom_frame.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace other_side {

namespace {

// Indexed by channel id, so the order must follow IntercomChannelId.
const char *const intercom_channel_names[kIntercomChannelCount] = {
    "Input",        "Wifi",      "WifiData", "StatusLights", "Cli",   "Ble",
    "CryptoBackup", "TlsCrypto", "Matter",   "SlInfo",       "Power", "Debug",
};

constexpr size_t kHeaderSize = offsetof(IntercomFrame, data);

} // namespace

const char *intercom_channel_get_name(uint8_t channel_id)
{
    if (channel_id >= kIntercomChannelCount) throw std::out_of_range("intercom channel id above 11");
    return intercom_channel_names[channel_id];
}

std::string intercom_channel_describe(uint8_t channel_id)
{
    if (channel_id < kIntercomChannelCount) return intercom_channel_names[channel_id];
    if (channel_id == IntercomChannelIdMax) return "meta";
    return "channel " + std::to_string(channel_id);
}

uint16_t intercom_crc16(const void *data, size_t size, uint16_t crc)
{
    /* x^16 + x^2 + x + 1: the polynomial's low terms span three bits, so
     * a byte's table entry is t ^ t << 1 ^ t << 2 and no table is needed. */
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; i++) {
        // `t` is a single byte, so its shifts reach bit 9 at most and need no further reduction; t
        // = 1 gives 1 ^ 2 ^ 4 = 7, the polynomial itself.
        uint16_t t = (uint16_t)(p[i] ^ (crc >> 8));
        crc = (uint16_t)((crc << 8) ^ t ^ (t << 1) ^ (t << 2));
    }
    return crc;
}

size_t intercom_build_frame(IntercomFrame *frame, uint8_t channel_id, const void *data, size_t data_size)
{
    // A longer payload is cut, not refused: of 1500 bytes 1019 are taken, and the caller has to
    // send the other 481 in another frame.
    size_t taken = data_size < kIntercomFrameDataSize ? data_size : kIntercomFrameDataSize;
    if (taken) memcpy(frame->data, data, taken);
    frame->data_size = (uint16_t)taken;
    frame->channel_id = channel_id;
    // Has to be last, as the checksum covers the id and size set above.
    frame->check = intercom_frame_get_checksum(frame);
    return taken;
}

uint16_t intercom_frame_get_checksum(const IntercomFrame *frame)
{
    size_t size = frame->data_size;
    if (size > kIntercomFrameDataSize) size = kIntercomFrameDataSize;
    return intercom_crc16(frame, kHeaderSize + size);
}

bool intercom_frame_is_valid(const IntercomFrame *frame)
{
    // Needed although the checksum clamps the size: with data_size 1020 the clamped checksum could
    // still match `check`.
    if (frame->data_size > kIntercomFrameDataSize) return false;
    return intercom_frame_get_checksum(frame) == frame->check;
}

std::string intercom_dump_frame(const IntercomFrame &frame)
{
    char buf[64];
    std::string out;
    // Enough for the whole text: 1019 * 3 digits and spaces, 31 line breaks of two characters and
    // about 50 for the rest make some 3170.
    out.reserve(3200);
    snprintf(buf, sizeof buf, "chan : %hhu\r\nsize : %hu\r\ndata : \r\n", frame.channel_id,
             (unsigned short)frame.data_size);
    out += buf;
    // Runs over the full data area whatever data_size says, so a frame with an impossible size can
    // be dumped too.
    for (size_t i = 0; i < kIntercomFrameDataSize; i++) {
        if (i && i % 32 == 0) out += "\r\n";
        snprintf(buf, sizeof buf, "%02X ", frame.data[i]);
        out += buf;
    }
    snprintf(buf, sizeof buf, "\r\ncheck: 0x%04X\r\n", (unsigned)frame.check);
    out += buf;
    return out;
}

void intercom_build_meta_frame(IntercomFrame *frame, IntercomMetaFrameType type, uint8_t channel_id)
{
    IntercomMetaFrame meta {};
    meta.type = type;
    // The argument counts only for ChannelReady; a Heartbeat carries 0 whatever is passed.
    meta.channel_ready.channel_id = type == IntercomMetaFrameTypeChannelReady ? channel_id : 0;
    intercom_build_frame(frame, IntercomChannelIdMax, &meta, sizeof meta);
}

std::string intercom_meta_describe(const IntercomMetaFrame &meta)
{
    switch (meta.type) {
    case IntercomMetaFrameTypeChannelReady:
        return "ChannelReady " + intercom_channel_describe(meta.channel_ready.channel_id);
    case IntercomMetaFrameTypeHeartbeat: return "Heartbeat";
    // `type` is a raw byte from the wire, so values outside the enum get here: type 7 with channel
    // 3 gives "type 7 (3)".
    default: return "type " + std::to_string(meta.type) + " (" + std::to_string(meta.channel_ready.channel_id) + ")";
    }
}

const char *intercom_status_get_name(IntercomStatus status)
{
    switch (status) {
    case IntercomStatusOk: return "Ok";
    case IntercomStatusUnknown: return "Unknown";
    case IntercomStatusErrorSync: return "ErrorSync";
    case IntercomStatusErrorFraming: return "ErrorFraming";
    case IntercomStatusErrorTimeout: return "ErrorTimeout";
    }
    // Reached when a number outside the enum was cast to IntercomStatus.
    return "Invalid";
}

} // namespace other_side
