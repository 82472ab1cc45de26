#pragma once
/*
 * The network-processor SDK's status: a 32-bit code, 0 for success and
 * anything else a failure; callers test for 0 and log a failure's code in
 * hexadecimal. The BLE host API returns a signed 32-bit status with the
 * same rule.
 */
#include <stdint.h>

typedef uint32_t sl_status_t;

/* Generic codes. */
#define SL_STATUS_OK ((sl_status_t)0x0000)
#define SL_STATUS_FAIL ((sl_status_t)0x0001)
#define SL_STATUS_INVALID_STATE ((sl_status_t)0x0002)
#define SL_STATUS_NOT_READY ((sl_status_t)0x0003)
#define SL_STATUS_BUSY ((sl_status_t)0x0004)
#define SL_STATUS_IN_PROGRESS ((sl_status_t)0x0005)
#define SL_STATUS_TIMEOUT ((sl_status_t)0x0007)
#define SL_STATUS_NOT_FOUND ((sl_status_t)0x000C)
#define SL_STATUS_NOT_SUPPORTED ((sl_status_t)0x000F)
#define SL_STATUS_NOT_INITIALIZED ((sl_status_t)0x0011)
#define SL_STATUS_ALREADY_INITIALIZED ((sl_status_t)0x0012)
#define SL_STATUS_ALLOCATION_FAILED ((sl_status_t)0x0019)
#define SL_STATUS_INVALID_PARAMETER ((sl_status_t)0x0021)
#define SL_STATUS_NULL_POINTER ((sl_status_t)0x0022)

/* Codes the network processor reports for Wi-Fi commands: 0x10000 plus the
 * processor's own error number. */
#define SL_STATUS_SI91X_ERROR_BASE ((sl_status_t)0x10000)
/* A scan or a join cannot start now (another one is running). */
#define SL_STATUS_SI91X_SCAN_NOT_POSSIBLE ((sl_status_t)0x10002)
/* No access point with the asked SSID is in range. */
#define SL_STATUS_SI91X_NO_AP_FOUND ((sl_status_t)0x10003)
/* The key exchange failed: the passphrase does not match the AP's. */
#define SL_STATUS_SI91X_AUTHENTICATION_FAILED ((sl_status_t)0x10008)
/* The AP refused the association: it does not offer the asked security. */
#define SL_STATUS_SI91X_AUTHENTICATION_REJECTED ((sl_status_t)0x10028)
