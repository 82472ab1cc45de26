#pragma once
/*
 * Channel WifiData (2): raw Ethernet frames (destination, source, EtherType,
 * payload; no frame check sequence), with no header of their own.
 *
 * Towards the device each payload is one frame, so a frame goes out only if
 * it fits one payload (1019 bytes). From the device a frame longer than
 * 1019 bytes arrives as two payloads, 1019 bytes and the rest, and nothing
 * marks them as such: a payload of exactly 1019 bytes may be a whole frame
 * or the first half of a longer one. For IPv4 the frame's length follows
 * from the IP header (14 + total length); for any other EtherType the
 * reassembler cannot tell and passes the payload on as it came, flagged.
 * The device pads frames below the Ethernet minimum to 60 bytes, with bytes
 * that mean nothing: IPv4 frames are cut back to their own length.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace other_side {

constexpr size_t kWifiDataChunk = 1019; /* one payload */
constexpr size_t kEthernetHeaderSize = 14;
constexpr size_t kEthernetMinFrame = 60; /* without the check sequence */
constexpr size_t kEthernetMaxFrame = 1514;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeArp = 0x0806;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;

/* The EtherType of a frame of at least 14 bytes (big-endian at 12). */
uint16_t ethernet_get_type(std::span<const uint8_t> frame);

/* The frame's own length when its headers say it, else 0: for IPv4, 14 +
 * the IP total length (0 when the frame is too short to hold it, or the
 * length is below a minimal IP header). */
size_t ethernet_get_ipv4_frame_length(std::span<const uint8_t> frame);

/* The payloads the device sends a frame as: the frame when it fits one,
 * else 1019 bytes and the rest. A frame above 2038 bytes throws
 * std::invalid_argument. */
std::vector<std::span<const uint8_t>> wifi_data_split(std::span<const uint8_t> frame);

/* The one payload a frame of ours becomes: at least 14 bytes and at most
 * 1019 (else std::invalid_argument), padded with zeros to 60. */
std::vector<uint8_t> wifi_data_payload_for_device(std::span<const uint8_t> frame);

struct WifiDataFrame {
    std::vector<uint8_t> bytes;
    /* A 1019-byte payload of an EtherType whose length cannot be told: it
     * may be the first half of a longer frame. */
    bool uncertain = false;
};

struct WifiDataCounters {
    uint64_t payloads = 0;
    uint64_t frames = 0;     /* frames given out */
    uint64_t joined = 0;     /* of those, put together from two payloads */
    uint64_t uncertain = 0;  /* of those, flagged as above */
    uint64_t incomplete = 0; /* first halves whose second never came: dropped */
    uint64_t runts = 0;      /* payloads shorter than an Ethernet header: dropped */
    uint64_t bad_length = 0; /* IPv4 frames whose length exceeds two payloads: given out as they came */
};

class WifiDataReassembler {
public:
    /* Takes the device's next payload; frames that it completes go to
     * `out`. */
    void feed(std::span<const uint8_t> payload, std::vector<WifiDataFrame> *out);
    /* Whether a first half is waiting for its second. */
    bool waiting() const { return !first_.empty(); }
    /* Gives up on the waiting first half (its second missed the device's
     * deadline): dropped and counted. */
    void expire();
    const WifiDataCounters &counters() const { return counters_; }

private:
    void emit(std::vector<uint8_t> frame, bool uncertain, std::vector<WifiDataFrame> *out);

    std::vector<uint8_t> first_;
    size_t expected_ = 0; /* the whole frame's length while first_ waits */
    WifiDataCounters counters_;
};

} // namespace other_side
