/*
 * The Matter channel's receive check: what the other side sends is never
 * trusted to stay within its fields.
 */
#include <string.h>

#include "matter_common.h"

extern "C" MatterDecodeResult matter_decode_frame(const void *data, size_t size, MatterIntercomFrame *frame)
{
    // The exact size is what makes the fixed offsets below readable: the last field, the length at
    // 536, ends at byte 538.
    if (data == NULL || size != sizeof(MatterIntercomFrame)) return MatterDecodeWrongSize;
    uint8_t type = ((const uint8_t *)data)[0];
    switch (type) {
    case MatterIntercomFrameTypeInitialization:
    case MatterIntercomFrameTypeSwitchState:
    case MatterIntercomFrameTypeSwitchStartupMode:
    case MatterIntercomFrameTypeReset:
    case MatterIntercomFrameTypeCommission: break;
    // Types 1 and 6 to 8 are refused here too, although they have names.
    default: return MatterDecodeBadType;
    }
    if (type == MatterIntercomFrameTypeInitialization) {
        uint16_t length;
        // Copied bytewise because `data` need not be aligned: an intercom payload starts at offset
        // 3 of its frame.
        memcpy(&length, (const uint8_t *)data + offsetof(MatterIntercomFrame, initialization.cd.length),
               sizeof(length));
        // A length of 512 passes, 513 does not. Checking ahead of the copy keeps `frame` untouched
        // on refusal.
        if (length > MATTER_CD_MAX) return MatterDecodeBadLength;
    }
    memcpy(frame, data, sizeof(*frame));
    if (type == MatterIntercomFrameTypeInitialization)
        frame->initialization.hardware_version_str[MATTER_HARDWARE_VERSION_STR_SIZE - 1] = '\0';
    return MatterDecodeOk;
}

extern "C" const char *matter_frame_type_name(uint8_t type)
{
    // Indexed by type value, so the order must follow the enumeration.
    static const char *const names[MatterIntercomFrameTypeMax] = {
        "Initialization", "BackendReady", "SwitchState",      "SwitchStartupMode", "Reset",
        "Commission",     "PairingCodes", "CommissionStatus", "FabricCountUpdate"};
    return type < MatterIntercomFrameTypeMax ? names[type] : "Unknown";
}
