#pragma once
/*
 * What the intercom's fuzz targets share: a link object with its status and
 * channels but no serial line, threads or event loop, so that received
 * frames can be handed to the receive handler directly, and a record of
 * what each channel's callback was given. The CRC here is written from the
 * frame's definition, not taken from the firmware, so that a target checks
 * the firmware's validity rule against its own.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/event_flag.h"
#include "core/state.h"
#include "firmware_test.h"
#include "fuzz_boot.h"
#include "intercom_channel.h"
#include "intercom_i.h"
#include "intercom_rx.h"

namespace intercom_fuzz {

/* The last channel has no callback: its frames are dropped with a warning. */
constexpr unsigned kChannelsWithCallback = IntercomChannelIdMax - 1;

struct Delivery {
    unsigned channel;
    std::vector<uint8_t> payload;
};

inline std::vector<Delivery> &deliveries()
{
    static std::vector<Delivery> d;
    return d;
}

inline void on_receive(const void *data, size_t size, void *context)
{
    unsigned channel = (unsigned)(uintptr_t)context;
    fwfuzz::require(size <= INTERCOM_FRAME_DATA_SIZE, "a callback was given more than a frame's payload");
    const uint8_t *bytes = (const uint8_t *)data;
    deliveries().push_back({channel, std::vector<uint8_t>(bytes, bytes + size)});
}

inline Intercom &link()
{
    static Intercom instance;
    return instance;
}

/* Once, on the firmware: the status object. */
inline void setup() { link().state = vetu_state_alloc(sizeof(IntercomStatus)); }

/* Before each input, on the firmware: every channel fresh (not ready, its
 * callback in place), status Ok, nothing delivered. */
inline void reset()
{
    Intercom &ic = link();
    for (unsigned i = 0; i < IntercomChannelIdMax; i++) {
        if (ic.channels[i].flags) vetu_event_flag_free(ic.channels[i].flags);
        intercom_channel_init(&ic.channels[i], &ic);
        if (i < kChannelsWithCallback) intercom_channel_set_callback(&ic.channels[i], on_receive, (void *)(uintptr_t)i);
    }
    intercom_set_status(&ic, IntercomStatusOk);
    deliveries().clear();
}

/* Lines of the log of this input that hold `text`. */
inline size_t log_count(const char *text)
{
    const std::string &log = fwtest::log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

inline bool is_ready(unsigned channel) { return intercom_channel_wait_until_ready(&link().channels[channel], 0); }

inline uint16_t crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint16_t t = (uint16_t)(p[i] ^ (crc >> 8));
        crc = (uint16_t)((crc << 8) ^ t ^ (t << 1) ^ (t << 2));
    }
    return crc;
}

inline uint16_t get_u16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* Writes the check field of a 1024-byte frame for its header and payload;
 * a size above 1019 is left alone (the check cannot cover it). */
inline void seal(uint8_t *frame)
{
    uint16_t size = get_u16(frame + 1);
    if (size > INTERCOM_FRAME_DATA_SIZE) return;
    uint16_t check = crc16(frame, INTERCOM_FRAME_HEADER_SIZE + size);
    frame[1022] = (uint8_t)check;
    frame[1023] = (uint8_t)(check >> 8);
}

inline bool frame_is_valid(const uint8_t *frame)
{
    uint16_t size = get_u16(frame + 1);
    return size <= INTERCOM_FRAME_DATA_SIZE && crc16(frame, INTERCOM_FRAME_HEADER_SIZE + size) == get_u16(frame + 1022);
}

/* A frame received into its own exact-size buffer, so that a read past its
 * end is the address sanitizer's to report. */
struct RxBuffer {
    RxBuffer() : frame(new IntercomFrame) { }
    ~RxBuffer() { delete frame; }
    IntercomFrame *frame;
};

} // namespace intercom_fuzz
