/*
 * Conversions between the WifiControl records and the NWP SDK's values.
 * Text from either side is read only within its field: neither the other
 * side's request nor the NWP's result promises a terminator.
 */
#include "wifi_backend_util.h"

#include <string.h>

#include "core/check.h"

// Codes are grouped by what the other side can act on, so two NWP codes share
// AuthenticationFailed. A code without a case, a timeout included, comes out as WifiStatusError.
extern "C" WifiStatus wifi_decode_sl_status(sl_status_t status)
{
    switch (status) {
    case SL_STATUS_OK: return WifiStatusOk;
    case SL_STATUS_SI91X_SCAN_NOT_POSSIBLE: return WifiStatusScanNotPossible;
    case SL_STATUS_SI91X_NO_AP_FOUND: return WifiStatusAccessPointNotFound;
    case SL_STATUS_SI91X_AUTHENTICATION_FAILED:
    case SL_STATUS_SI91X_AUTHENTICATION_REJECTED: return WifiStatusAuthenticationFailed;
    default: return WifiStatusError;
    }
}

extern "C" sl_wifi_security_t wifi_encode_security_mode(WifiSecurityMode mode)
{
    switch (mode) {
    case WifiSecurityModeOpen: return SL_WIFI_OPEN;
    case WifiSecurityModeWpa: return SL_WIFI_WPA;
    case WifiSecurityModeWpa2: return SL_WIFI_WPA2;
    case WifiSecurityModeWep: return SL_WIFI_WEP;
    case WifiSecurityModeWpaWpa2Mixed: return SL_WIFI_WPA_WPA2_MIXED;
    case WifiSecurityModeWpa3: return SL_WIFI_WPA3;
    case WifiSecurityModeWpa3Transition: return SL_WIFI_WPA3_TRANSITION;
    case WifiSecurityModeUnsupported: return SL_WIFI_OPEN;
    default: break;
    }
    // Reached for WifiSecurityModeMax (8) and the byte values above it. The mode travels as a raw
    // uint8_t in WifiRequest, so the enumeration alone does not keep such values out.
    vetu_crash("Invalid WifiSecurityMode");
}

extern "C" WifiSecurityMode wifi_decode_security_mode(sl_wifi_security_t security)
{
    switch (security) {
    case SL_WIFI_OPEN: return WifiSecurityModeOpen;
    case SL_WIFI_WPA: return WifiSecurityModeWpa;
    case SL_WIFI_WPA2: return WifiSecurityModeWpa2;
    case SL_WIFI_WEP: return WifiSecurityModeWep;
    case SL_WIFI_WPA_WPA2_MIXED: return WifiSecurityModeWpaWpa2Mixed;
    case SL_WIFI_WPA3: return WifiSecurityModeWpa3;
    case SL_WIFI_WPA3_TRANSITION: return WifiSecurityModeWpa3Transition;
    // The enterprise modes have no counterpart in WifiSecurityMode, so they share the answer for
    // unknown values.
    case SL_WIFI_WPA_ENTERPRISE:
    case SL_WIFI_WPA2_ENTERPRISE:
    case SL_WIFI_WPA3_ENTERPRISE:
    case SL_WIFI_WPA3_TRANSITION_ENTERPRISE:
    default: return WifiSecurityModeUnsupported;
    }
}

extern "C" sl_net_credential_id_t wifi_get_credential_id(WifiSecurityMode mode)
{
    return mode == WifiSecurityModeOpen ? SL_NET_NO_CREDENTIAL_ID : SL_NET_DEFAULT_WIFI_CLIENT_CREDENTIAL_ID;
}

extern "C" void wifi_encode_ssid(sl_wifi_ssid_t *out, const char ssid[WIFI_SSID_FIELD_SIZE])
{
    vetu_check(out);
    // Bounded by the destination, which is shorter than the 34-byte field, so a 33-character name
    // is cut to 32.
    size_t length = strnlen(ssid, sizeof(out->value));
    memset(out->value, 0, sizeof(out->value));
    memcpy(out->value, ssid, length);
    // The length travels beside the text, so a full 32-character name needs no terminator.
    out->length = (uint8_t)length;
}

extern "C" void wifi_copy_ssid(char dst[WIFI_SSID_FIELD_SIZE], const void *src, size_t src_size)
{
    size_t length = strnlen((const char *)src, src_size);
    // One byte stays back for the terminator: a 40-byte name is cut to 33 characters, and the
    // zeroing below supplies the byte after them.
    if (length > WIFI_SSID_FIELD_SIZE - 1) length = WIFI_SSID_FIELD_SIZE - 1;
    memset(dst, 0, WIFI_SSID_FIELD_SIZE);
    memcpy(dst, src, length);
}
