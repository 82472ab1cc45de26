#pragma once
/* The network processor's firmware version as printed for people. */
#include <stdint.h>

#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t major;
    uint8_t minor;
    uint8_t patch;
    uint8_t build;
    uint8_t security;
    uint8_t rom_id;
    uint8_t chip_id;
    uint8_t customer_id;
} SlRpsNwpVersion;

/* "%x%x.%u.%u.%u.%u.%u.%u": chip and ROM id, major, minor, security,
 * patch, customer id, build. NULL arguments stop the system. */
void sl_rps_format_nwp_version(VetuString *string, const SlRpsNwpVersion *version);

#ifdef __cplusplus
}
#endif
