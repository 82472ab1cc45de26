#pragma once
/*
 * The intercom's wire records: the 1024-byte frame with its CRC-16, the
 * channel numbering with the names used in log lines, the meta channel's
 * message, and the link status values.
 *
 * Every record travels as its little-endian memory layout; the frame and the
 * meta message are packed. There is no start marker and no escaping: frame
 * boundaries exist only by counting 1024 bytes from the first frame after
 * the handshake.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Logical channels 0 to 11, and the link's own meta channel 12. */
typedef enum : uint8_t {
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
    IntercomChannelIdMax = 12, /* the meta channel; it has no name */
} IntercomChannelId;

static_assert(sizeof(IntercomChannelId) == 1, "IntercomChannelId size");

#define INTERCOM_FRAME_SIZE 1024u
#define INTERCOM_FRAME_HEADER_SIZE 3u
#define INTERCOM_FRAME_DATA_SIZE 1019u

typedef struct __attribute__((packed)) {
    IntercomChannelId channel_id;
    uint16_t data_size; /* 0 to 1019 */
    /* Only the first `data_size` bytes are meaningful; the rest is whatever
     * the buffer held before, outside the checksum. */
    uint8_t data[INTERCOM_FRAME_DATA_SIZE];
    uint16_t check; /* CRC-16 of the header and the `data_size` payload bytes */
} IntercomFrame;

static_assert(sizeof(IntercomFrame) == INTERCOM_FRAME_SIZE, "IntercomFrame size");
static_assert(__builtin_offsetof(IntercomFrame, channel_id) == 0, "IntercomFrame.channel_id");
static_assert(__builtin_offsetof(IntercomFrame, data_size) == 1, "IntercomFrame.data_size");
static_assert(__builtin_offsetof(IntercomFrame, data) == 3, "IntercomFrame.data");
static_assert(__builtin_offsetof(IntercomFrame, check) == 1022, "IntercomFrame.check");

typedef enum : uint8_t {
    IntercomMetaFrameTypeChannelReady = 0,
    IntercomMetaFrameTypeHeartbeat = 1,
    IntercomMetaFrameTypeMax = 2,
} IntercomMetaFrameType;

static_assert(sizeof(IntercomMetaFrameType) == 1, "IntercomMetaFrameType size");

/* The only payload of the meta channel, always sent with `data_size` 2. */
typedef struct __attribute__((packed)) {
    IntercomMetaFrameType type;
    struct __attribute__((packed)) {
        /* The channel (0 to 11) the sender has opened; 0 for a heartbeat. */
        IntercomChannelId channel_id;
    } channel_ready;
} IntercomMetaFrame;

static_assert(sizeof(IntercomMetaFrame) == 2, "IntercomMetaFrame size");
static_assert(__builtin_offsetof(IntercomMetaFrame, type) == 0, "IntercomMetaFrame.type");
static_assert(__builtin_offsetof(IntercomMetaFrame, channel_ready.channel_id) == 1,
              "IntercomMetaFrame.channel_ready.channel_id");

/* The link status, as the link service publishes it. */
typedef enum : uint8_t {
    IntercomStatusOk = 0,           /* the handshake succeeded; frames flow */
    IntercomStatusUnknown = 1,      /* before the link is synchronised */
    IntercomStatusErrorSync = 2,    /* wake-up, presence or handshake failed */
    IntercomStatusErrorFraming = 3, /* a received frame failed the validity rule */
    IntercomStatusErrorTimeout = 4, /* a transfer or a meta message's slot timed out */
} IntercomStatus;

static_assert(sizeof(IntercomStatus) == 1, "IntercomStatus size");

/* Channel names by id, as log lines show them (channel 1 is "Wifi"). */
extern const char *const intercom_channel_names[IntercomChannelIdMax];

/* CRC-16, polynomial 0x0007, initial value 0, most significant bit first,
 * no reflection, no final XOR. */
uint16_t intercom_crc16(const void *data, size_t size);

/* Builds a frame from at most 1019 bytes of `data`; returns the count
 * taken. The bytes of `data` beyond that count are left as they were. */
size_t intercom_build_frame(IntercomFrame *frame, IntercomChannelId channel_id, const void *data, size_t data_size);

/* The checksum of the frame's header and payload as they are now;
 * `data_size` must be at most 1019. */
uint16_t intercom_frame_get_checksum(const IntercomFrame *frame);

/* `data_size` at most 1019 and the checksum matches `check`. The channel id
 * is not part of the rule. */
bool intercom_frame_is_valid(const IntercomFrame *frame);

/* The name of channel 0 to 11; any other id stops the system. */
const char *intercom_channel_get_name(IntercomChannelId channel_id);

/* Writes the whole frame to the log output, without a line prefix, for
 * diagnosis. */
void intercom_dump_frame(const IntercomFrame *frame);

#ifdef __cplusplus
}
#endif
