#pragma once
/*
 * Conversions between the WifiControl records and the NWP SDK's values.
 */
#include <stddef.h>

#include "sl_net.h"
#include "sl_status.h"
#include "sl_wifi_types.h"
#include "wifi_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 Ok; 0x10002 ScanNotPossible; 0x10003 AccessPointNotFound; 0x10008 and
 * 0x10028 AuthenticationFailed; anything else Error. */
WifiStatus wifi_decode_sl_status(sl_status_t status);

/* A mode above WifiSecurityModeUnsupported has no encoding: callers reject
 * it first (a check failure here). Unsupported is sent as open. */
sl_wifi_security_t wifi_encode_security_mode(WifiSecurityMode mode);

/* The SDK's 0 to 10; any other value (SL_WIFI_SECURITY_UNKNOWN included) is
 * Unsupported. */
WifiSecurityMode wifi_decode_security_mode(sl_wifi_security_t security);

/* SL_NET_NO_CREDENTIAL_ID for Open, SL_NET_DEFAULT_WIFI_CLIENT_CREDENTIAL_ID
 * for every other mode. */
sl_net_credential_id_t wifi_get_credential_id(WifiSecurityMode mode);

/* At most 32 characters of the request's SSID field (34 bytes, read no
 * further than its terminator or its end) into the SDK's SSID value. */
void wifi_encode_ssid(sl_wifi_ssid_t *out, const char ssid[WIFI_SSID_FIELD_SIZE]);

/* Copies a name of at most `src_size` bytes (its terminator, if any, ends
 * it) into a WifiControl SSID field: at most 33 characters, always
 * terminated, the rest of the field zero. */
void wifi_copy_ssid(char dst[WIFI_SSID_FIELD_SIZE], const void *src, size_t src_size);

#ifdef __cplusplus
}
#endif
