#pragma once
/*
 * The network-processor SDK's status: a 32-bit code, 0 for success and
 * anything else a failure; callers test for 0 and log a failure's code in
 * hexadecimal. The BLE host API returns a signed 32-bit status with the
 * same rule.
 */
#include <stdint.h>

typedef uint32_t sl_status_t;

#define SL_STATUS_OK ((sl_status_t)0x0000)
#define SL_STATUS_FAIL ((sl_status_t)0x0001)
#define SL_STATUS_IN_PROGRESS ((sl_status_t)0x0005)
#define SL_STATUS_TIMEOUT ((sl_status_t)0x0007)
#define SL_STATUS_NOT_SUPPORTED ((sl_status_t)0x000F)
#define SL_STATUS_NOT_INITIALIZED ((sl_status_t)0x0011)
#define SL_STATUS_ALREADY_INITIALIZED ((sl_status_t)0x0012)
#define SL_STATUS_INVALID_PARAMETER ((sl_status_t)0x0021)
