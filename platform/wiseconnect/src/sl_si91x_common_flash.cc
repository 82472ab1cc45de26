/*
 * The SDK's common-flash commands over the host-interface driver: a read
 * becomes as many read commands as its length needs, a program or an erase
 * one command. Data to program stays in the caller's memory; the processor
 * copies it when it takes the command.
 */
#include "sl_si91x_common_flash.h"

#include "si91x_nwp_crypto.h"
#include "sli_si91x_host.h"

namespace {

/* A sector erase takes longer than a plain command. */
constexpr uint32_t kCommandTimeoutMs = 2000;

bool sli_flash_in_region(uint32_t address, uint32_t length)
{
    return address < SL_SI91X_COMMON_FLASH_SIZE && length <= SL_SI91X_COMMON_FLASH_SIZE - address;
}

} // namespace

extern "C" sl_status_t sl_si91x_command_to_read_common_flash(uint32_t address, uint32_t length, uint8_t *output_buffer)
{
    if (length == 0 || !output_buffer || !sli_flash_in_region(address, length)) return SL_STATUS_INVALID_PARAMETER;
    for (uint32_t done = 0; done < length;) {
        NWP_FlashReadRecord record = {};
        record.address = address + done;
        record.length = length - done < NWP_FLASH_READ_MAX ? length - done : NWP_FLASH_READ_MAX;
        uint32_t got = 0;
        sl_status_t status = sli_si91x_host_command(NWP_CMD_FLASH_READ, &record, sizeof record, output_buffer + done,
                                                    record.length, &got, kCommandTimeoutMs);
        if (status != SL_STATUS_OK) return status;
        if (got != record.length) return SL_STATUS_FAIL;
        done += record.length;
    }
    return SL_STATUS_OK;
}

extern "C" sl_status_t sl_si91x_command_to_write_common_flash(uint32_t write_address, const uint8_t *write_data,
                                                              uint16_t write_data_length,
                                                              uint8_t flash_sector_erase_enable)
{
    if (write_data_length == 0 || !sli_flash_in_region(write_address, write_data_length)) {
        return SL_STATUS_INVALID_PARAMETER;
    }
    NWP_FlashWriteRecord record = {};
    record.address = write_address;
    record.length = write_data_length;
    if (flash_sector_erase_enable) {
        return sli_si91x_host_command(NWP_CMD_FLASH_ERASE, &record, sizeof record, NULL, 0, NULL, kCommandTimeoutMs);
    }
    if (!write_data) return SL_STATUS_INVALID_PARAMETER;
    record.data_addr = (uint32_t)(uintptr_t)write_data;
    return sli_si91x_host_command(NWP_CMD_FLASH_PROGRAM, &record, sizeof record, NULL, 0, NULL, kCommandTimeoutMs);
}
