#pragma once
/* The network processor's facts about itself: its firmware's version (the
 * BLE controller's public address is the BLE part's). */
#include <stdint.h>

#include "si91x_nwp.h"

/* None; response: NWP_FirmwareVersionRecord. */
#define NWP_CMD_FIRMWARE_VERSION 0x09u

typedef struct {
    uint8_t chip_id;
    uint8_t rom_id;
    uint8_t major;
    uint8_t minor;
    uint8_t security_version;
    uint8_t patch_num;
    uint8_t customer_id;
    uint8_t reserved;
    uint16_t build_num;
    uint8_t reserved2[2];
} NWP_FirmwareVersionRecord;
static_assert(sizeof(NWP_FirmwareVersionRecord) == 12, "NWP_FirmwareVersionRecord size");
