#pragma once
/*
 * The intercom's wire records as the other side sees them: the 1024-byte
 * frame, its checksum and validity rule, the channel numbering with the
 * names the firmware uses in its log, the meta channel's message and the
 * link status values.
 *
 * Every record is sent as its little-endian memory layout; the frame and
 * the meta message are packed. The names are the firmware's own, inside
 * this library's namespace, so that a program can hold both ends.
 */
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace other_side {

static_assert(std::endian::native == std::endian::little, "wire records are little-endian memory layouts");

/* ---- channels ---- */

enum IntercomChannelId : uint8_t {
    IntercomChannelIdInput = 0,
    IntercomChannelIdWifiControl = 1,
    IntercomChannelIdWifiData = 2,
    IntercomChannelIdStatusLights = 3,
    IntercomChannelIdCli = 4,
    IntercomChannelIdBle = 5,
    IntercomChannelIdCryptoBackup = 6,
    IntercomChannelIdTlsCrypto = 7,
    IntercomChannelIdMatter = 8,
    IntercomChannelIdSlInfo = 9,
    IntercomChannelIdPower = 10,
    IntercomChannelIdDebug = 11,
    /* The link's own meta channel; it has no name. */
    IntercomChannelIdMax = 12,
};

/* Number of payload channels (0 to 11). */
constexpr unsigned kIntercomChannelCount = IntercomChannelIdMax;

/* The channel's name as log lines give it ("Wifi" for channel 1). An id
 * above 11 throws std::out_of_range: the meta channel has no name. */
const char *intercom_channel_get_name(uint8_t channel_id);

/* A name for any id, for diagnostics: the channel's name, "meta" for 12,
 * "channel N" above. */
std::string intercom_channel_describe(uint8_t channel_id);

/* ---- the frame ---- */

constexpr size_t kIntercomFrameSize = 1024;
constexpr size_t kIntercomFrameDataSize = 1019;

struct __attribute__((packed)) IntercomFrame {
    uint8_t channel_id; /* IntercomChannelId, or 12 for the meta channel */
    uint16_t data_size; /* payload bytes, 0 to 1019 */
    uint8_t data[kIntercomFrameDataSize];
    uint16_t check; /* CRC-16 over bytes 0 to 2 + data_size */
};
static_assert(sizeof(IntercomFrame) == kIntercomFrameSize, "IntercomFrame size");
static_assert(offsetof(IntercomFrame, channel_id) == 0, "IntercomFrame.channel_id");
static_assert(offsetof(IntercomFrame, data_size) == 1, "IntercomFrame.data_size");
static_assert(offsetof(IntercomFrame, data) == 3, "IntercomFrame.data");
static_assert(offsetof(IntercomFrame, check) == 1022, "IntercomFrame.check");

/* CRC-16, polynomial 0x0007, most significant bit first, no reflection,
 * initial value `crc` (0 for a fresh computation), no final XOR. */
uint16_t intercom_crc16(const void *data, size_t size, uint16_t crc = 0);

/* Takes at most 1019 bytes of the payload into `frame` with the channel id,
 * the taken count and the checksum, and returns the taken count. Bytes of
 * `data` past the taken count are left as they were. */
size_t intercom_build_frame(IntercomFrame *frame, uint8_t channel_id, const void *data, size_t data_size);

/* The checksum of the frame's current contents; `data_size` must be at most
 * 1019 (larger values are taken as 1019, never read past the frame). */
uint16_t intercom_frame_get_checksum(const IntercomFrame *frame);

/* The validity rule on reception: a data_size of 1020 or more is invalid
 * without looking at the checksum; otherwise valid exactly when the
 * computed checksum equals `check`. The channel id does not count. */
bool intercom_frame_is_valid(const IntercomFrame *frame);

/* The frame as the firmware dumps a received frame for diagnosis: channel
 * and size, all 1019 data bytes 32 to a line, then the received check. */
std::string intercom_dump_frame(const IntercomFrame &frame);

/* ---- the meta channel ---- */

enum IntercomMetaFrameType : uint8_t {
    IntercomMetaFrameTypeChannelReady = 0,
    IntercomMetaFrameTypeHeartbeat = 1,
    IntercomMetaFrameTypeMax = 2,
};

struct __attribute__((packed)) IntercomMetaFrameChannelReady {
    uint8_t channel_id; /* the channel the sender has opened, 0 to 11 */
};

struct __attribute__((packed)) IntercomMetaFrame {
    uint8_t type;                                /* IntercomMetaFrameType */
    IntercomMetaFrameChannelReady channel_ready; /* Heartbeat: 0 */
};
static_assert(sizeof(IntercomMetaFrame) == 2, "IntercomMetaFrame size");
static_assert(offsetof(IntercomMetaFrame, type) == 0, "IntercomMetaFrame.type");
static_assert(offsetof(IntercomMetaFrame, channel_ready.channel_id) == 1, "IntercomMetaFrame.channel_ready");

/* A meta message on channel 12 with data_size 2. */
void intercom_build_meta_frame(IntercomFrame *frame, IntercomMetaFrameType type, uint8_t channel_id);

/* "ChannelReady Wifi", "Heartbeat", or the raw values of anything else. */
std::string intercom_meta_describe(const IntercomMetaFrame &meta);

/* ---- link status ---- */

enum IntercomStatus : uint8_t {
    IntercomStatusOk = 0,
    IntercomStatusUnknown = 1,
    IntercomStatusErrorSync = 2,
    IntercomStatusErrorFraming = 3,
    IntercomStatusErrorTimeout = 4,
};

/* "Ok", "Unknown", "ErrorSync", "ErrorFraming", "ErrorTimeout", or
 * "Invalid" for any other value. */
const char *intercom_status_get_name(IntercomStatus status);

} // namespace other_side
