#include "intercom_frame.h"

#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/string.h"

const char *const intercom_channel_names[IntercomChannelIdMax] = {
    "Input",        "Wifi",      "WifiData", "StatusLights", "Cli",   "Ble",
    "CryptoBackup", "TlsCrypto", "Matter",   "SlInfo",       "Power", "Debug",
};

/* Byte by byte without a table: the polynomial's low part is x^2 + x + 1,
 * so the table entry of a byte t is t ^ (t << 1) ^ (t << 2). */
extern "C" uint16_t intercom_crc16(const void *data, size_t size)
{
    const uint8_t *bytes = (const uint8_t *)data;
    uint16_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        uint16_t t = (uint16_t)(bytes[i] ^ (crc >> 8));
        crc = (uint16_t)((crc << 8) ^ t ^ (t << 1) ^ (t << 2));
    }
    return crc;
}

extern "C" size_t intercom_build_frame(IntercomFrame *frame, IntercomChannelId channel_id, const void *data,
                                       size_t data_size)
{
    vetu_check(frame);
    size_t taken = data_size > INTERCOM_FRAME_DATA_SIZE ? INTERCOM_FRAME_DATA_SIZE : data_size;
    vetu_check(data || taken == 0);
    if (taken) memcpy(frame->data, data, taken);
    frame->channel_id = channel_id;
    frame->data_size = (uint16_t)taken;
    frame->check = intercom_frame_get_checksum(frame);
    return taken;
}

extern "C" uint16_t intercom_frame_get_checksum(const IntercomFrame *frame)
{
    vetu_check(frame);
    vetu_check(frame->data_size <= INTERCOM_FRAME_DATA_SIZE);
    return intercom_crc16(frame, INTERCOM_FRAME_HEADER_SIZE + frame->data_size);
}

extern "C" bool intercom_frame_is_valid(const IntercomFrame *frame)
{
    vetu_check(frame);
    /* The size comes from the other side: checked before it bounds the
     * checksum. */
    if (frame->data_size > INTERCOM_FRAME_DATA_SIZE) return false;
    return intercom_frame_get_checksum(frame) == frame->check;
}

extern "C" const char *intercom_channel_get_name(IntercomChannelId channel_id)
{
    vetu_assert(channel_id < IntercomChannelIdMax);
    return intercom_channel_names[channel_id];
}

extern "C" void intercom_dump_frame(const IntercomFrame *frame)
{
    vetu_check(frame);
    VetuString *text =
        vetu_string_alloc_printf("chan : %hhu\r\nsize : %hu\r\ndata : \r\n", frame->channel_id, frame->data_size);
    /* The whole payload area, whatever the size says: a frame that failed
     * the checks may have a size that cannot be trusted. */
    for (size_t i = 0; i < INTERCOM_FRAME_DATA_SIZE; i++) {
        if (i != 0 && i % 32 == 0) vetu_string_cat_str(text, "\r\n");
        vetu_string_cat_printf(text, "%02X ", frame->data[i]);
    }
    vetu_string_cat_printf(text, "\r\ncheck: 0x%04X\r\n", frame->check);
    vetu_log_tx((const uint8_t *)vetu_string_get_cstr(text), vetu_string_size(text));
    vetu_string_free(text);
}
