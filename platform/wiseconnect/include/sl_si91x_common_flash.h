#pragma once
/*
 * The network processor's common flash: a region of its own flash that the
 * application core reads and writes through two commands. It is
 * SL_SI91X_COMMON_FLASH_SIZE bytes from address 0, erased in sectors of
 * SL_SI91X_COMMON_FLASH_SECTOR_SIZE bytes to 0xFF; programming only clears
 * bits, so bytes are programmed once after an erase. Its contents survive
 * resets and power cycles.
 *
 * Both return 0 on success; SL_STATUS_INVALID_PARAMETER for zero bytes, a
 * NULL buffer where one is needed, or a range outside the region;
 * SL_STATUS_NOT_INITIALIZED before the processor was started; or the
 * processor's status.
 */
#include <stdint.h>

#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SL_SI91X_COMMON_FLASH_SIZE 0x5000u
#define SL_SI91X_COMMON_FLASH_SECTOR_SIZE 0x1000u

/* Reads `length` bytes from `address`; long reads take several commands. */
sl_status_t sl_si91x_command_to_read_common_flash(uint32_t address, uint32_t length, uint8_t *output_buffer);

/* With `flash_sector_erase_enable` 0: programs `write_data_length` bytes of
 * `write_data` at `write_address`. With 1: erases every sector that the
 * `write_data_length` bytes from `write_address` touch; `write_data` is not
 * used. */
sl_status_t sl_si91x_command_to_write_common_flash(uint32_t write_address, const uint8_t *write_data,
                                                   uint16_t write_data_length, uint8_t flash_sector_erase_enable);

#ifdef __cplusplus
}
#endif
