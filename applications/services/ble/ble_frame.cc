/*
 * Judges a received frame from its length and header alone and turns the verdict into a short text
 * for messages. The header is copied out only once the length shows it is there, and the first
 * check that fails decides the verdict.
 */
#include "ble_frame.h"

#include <string.h>

BleFrameVerdict ble_frame_check(const void *data, size_t data_size)
{
    if (data == NULL || data_size < sizeof(BleIntercomFrameHeader)) return BleFrameTooShort;
    if (data_size > BLE_INTERCOM_FRAME_RX_MAX) return BleFrameTooLong;
    BleIntercomFrameHeader header;
    memcpy(&header, data, sizeof(header));
    // The length check above keeps this subtraction from wrapping; a 20-byte frame must declare 6.
    if (header.data_size != data_size - sizeof(header)) return BleFrameDataSizeMismatch;
    if (header.source == BleIntercomFrameSourceUnknown) return BleFrameNoSource;
    if (header.frame_type == BleIntercomFrameTypeUnknown) return BleFrameNoType;
    // System frames skip this check, so their index may hold anything.
    if (header.source != BleIntercomFrameSourceSystem && header.service_index >= BleServiceIndexCount) {
        return BleFrameBadServiceIndex;
    }
    return BleFrameOk;
}

const char *ble_frame_verdict_text(BleFrameVerdict verdict)
{
    switch (verdict) {
    case BleFrameOk: return "ok";
    case BleFrameTooShort: return "shorter than its header";
    case BleFrameTooLong: return "longer than 1004 bytes";
    case BleFrameDataSizeMismatch: return "data size disagrees with its length";
    case BleFrameNoSource: return "no source";
    case BleFrameNoType: return "no frame type";
    case BleFrameBadServiceIndex: return "no such service";
    }
    return "?";
}
