#pragma once
/* The network processor's firmware version and the BLE controller's
 * address. */
#include <stdint.h>

#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t chip_id;
    uint8_t rom_id;
    uint8_t major;
    uint8_t minor;
    uint8_t security_version;
    uint8_t patch_num;
    uint8_t customer_id;
    uint16_t build_num;
} sl_wifi_firmware_version_t;

/* Needs the processor booted (sl_wifi_init); waits for its answer. */
sl_status_t sl_wifi_get_firmware_version(sl_wifi_firmware_version_t *version);

#ifdef __cplusplus
}
#endif
