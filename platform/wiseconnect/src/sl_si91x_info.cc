/* The processor's firmware version: one command. */
#include <string.h>

#include "si91x_nwp_info.h"
#include "sl_wifi_firmware.h"
#include "sli_si91x_host.h"

// Asks the processor for its version record and copies it field by field into the caller's
// structure, with this limit on the wait.
#define SL_SI91X_INFO_TIMEOUT_MS 1000u

extern "C" sl_status_t sl_wifi_get_firmware_version(sl_wifi_firmware_version_t *version)
{
    if (!version) return SL_STATUS_NULL_POINTER;
    NWP_FirmwareVersionRecord record = {};
    uint32_t length = 0;
    sl_status_t status = sli_si91x_host_command(NWP_CMD_FIRMWARE_VERSION, NULL, 0, &record, sizeof record, &length,
                                                SL_SI91X_INFO_TIMEOUT_MS);
    if (status != SL_STATUS_OK) return status;
    // An answer of another size would leave fields of the record unset or cut off. The caller's
    // structure is written only after this check, so it stays untouched on an error.
    if (length != sizeof record) return SL_STATUS_FAIL;
    version->chip_id = record.chip_id;
    version->rom_id = record.rom_id;
    version->major = record.major;
    version->minor = record.minor;
    version->security_version = record.security_version;
    version->patch_num = record.patch_num;
    version->customer_id = record.customer_id;
    version->build_num = record.build_num;
    return SL_STATUS_OK;
}
