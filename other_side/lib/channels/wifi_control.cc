/*
 * Translates between Wi-Fi control values and their fixed-size wire records, and between
 * enumerators and text. Requests are validated before a zeroed record is filled, so unused bytes
 * go out as zero. Responses are copied into a record whose type selects the union member to read,
 * and values are range-checked before they become enumerators. The functions share only constant
 * name tables, and no state passes from one call to the next.
 */
#include "channels/wifi_control.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace other_side {
namespace {

// The position of a name is its enumerator's value, so a new enumerator needs its name at the same
// index.
const char *const kRequestTypeNames[] = {"Init", "Scan", "Connect", "Disconnect", "BackendInfo", "Forget", "Deinit"};
const char *const kStatusNames[] = {"Ok",
                                    "Error",
                                    "Timeout",
                                    "AlreadyConnected",
                                    "AlreadyDisconnected",
                                    "ScanNotPossible",
                                    "AccessPointNotFound",
                                    "AuthenticationFailed",
                                    "ConfigurationFailed"};
// Parallel to kStatusNames: both are indexed by WifiStatus and must grow together.
const char *const kStatusWords[] = {"ok",
                                    "error",
                                    "timed out",
                                    "already connected",
                                    "already disconnected",
                                    "scan not possible",
                                    "access point not found",
                                    "authentication failed",
                                    "configuration failed"};
// Also read by wifi_security_mode_parse, which loops up to WifiSecurityModeMax and so needs an
// entry for each mode.
const char *const kSecurityNames[] = {"Open",         "Wpa",  "Wpa2",           "Wep",
                                      "WpaWpa2Mixed", "Wpa3", "Wpa3Transition", "Unsupported"};
const char *const kStateNames[] = {"Disconnected", "Connected", "Reconnecting"};

// N is deduced from the table itself, which keeps the bound in step with its entries: with nine
// status names, 8 gives the last one and 9 gives "unknown (9)".
template <size_t N> std::string name_of(const char *const (&names)[N], uint8_t value)
{
    if (value < N) return names[value];
    return "unknown (" + std::to_string(value) + ")";
}

/* The text of a fixed field: up to its first NUL, never past its end. */
std::string field_text(const char *field, size_t size)
{
    // The search is bounded by size because a full field may lack a NUL; reading on to one would
    // run into the next field. Without a NUL the whole field is the text.
    const void *nul = memchr(field, '\0', size);
    return std::string(field, nul ? (size_t)((const char *)nul - field) : size);
}

// Brings user input and table names to one spelling: "WPA/WPA2-Mixed" and "WpaWpa2Mixed" both
// become "wpawpa2mixed". Spaces are kept, so they prevent a match.
std::string folded(const std::string &text)
{
    std::string s;
    for (char c : text)
        if (c != '-' && c != '_' && c != '/') s += (char)tolower((unsigned char)c);
    return s;
}

} // namespace

std::string wifi_request_type_get_name(uint8_t type) { return name_of(kRequestTypeNames, type); }
std::string wifi_status_get_name(uint8_t status) { return name_of(kStatusNames, status); }
std::string wifi_security_mode_get_name(uint8_t mode) { return name_of(kSecurityNames, mode); }
std::string wifi_backend_state_get_name(uint8_t state) { return name_of(kStateNames, state); }
std::string wifi_status_describe(uint8_t status) { return name_of(kStatusWords, status); }

// Leaves *out untouched on false. "Unsupported" and "7" parse too; it is wifi_encode_connect that
// refuses that mode.
bool wifi_security_mode_parse(const std::string &text, WifiSecurityMode *out)
{
    std::string t = folded(text);
    if (t.empty()) return false;
    if (isdigit((unsigned char)t[0])) {
        // No mode name starts with a digit, so a leading digit settles that this is a number: "7"
        // is accepted, while "8", "12" and "2x" fail here.
        if (t.size() != 1 || t[0] > '7') return false;
        *out = (WifiSecurityMode)(t[0] - '0');
        return true;
    }
    for (uint8_t i = 0; i < WifiSecurityModeMax; i++) {
        if (t == folded(kSecurityNames[i])) {
            *out = (WifiSecurityMode)i;
            return true;
        }
    }
    return false;
}

WifiRequestBytes wifi_encode_request(WifiRequestType type)
{
    // A list of what is allowed, so Forget and Deinit are refused although they have enumerators
    // and names.
    if (type != WifiRequestTypeInit && type != WifiRequestTypeScan && type != WifiRequestTypeDisconnect)
        throw std::invalid_argument("not a request without arguments: " + wifi_request_type_get_name(type));
    WifiRequestBytes bytes {};
    bytes[0] = type;
    return bytes;
}

WifiRequestBytes wifi_encode_connect(const std::string &ssid, const std::string &passphrase, WifiSecurityMode mode)
{
    if (ssid.empty()) throw std::invalid_argument("the network name is empty");
    // The limit is below the 34-byte field, so even a 32-byte name is followed by two zero bytes.
    if (ssid.size() > kWifiConnectSsidMax)
        throw std::invalid_argument("the network name has " + std::to_string(ssid.size()) + " bytes; at most " +
                                    std::to_string(kWifiConnectSsidMax));
    // A NUL inside would cut the name short for a reader that stops at the first one, as
    // field_text does.
    if (ssid.find('\0') != std::string::npos) throw std::invalid_argument("the network name contains a NUL");
    if (passphrase.size() > kWifiPassphraseMax)
        throw std::invalid_argument("the passphrase has " + std::to_string(passphrase.size()) + " bytes; at most " +
                                    std::to_string(kWifiPassphraseMax));
    if (passphrase.find('\0') != std::string::npos) throw std::invalid_argument("the passphrase contains a NUL");
    /* Unsupported is what the device reports for networks it cannot join;
     * it would join them as open ones. */
    if (mode >= WifiSecurityModeUnsupported)
        throw std::invalid_argument("security mode " + wifi_security_mode_get_name(mode) + " cannot be joined");
    // The zeroing supplies the terminators, since the copies below bring none; a 63-byte
    // passphrase leaves just the last byte of its field for it.
    WifiRequest req {};
    req.type = WifiRequestTypeConnect;
    memcpy(req.credentials.ssid, ssid.data(), ssid.size());
    // For Open the field stays zero even if a passphrase was given, though its length and content
    // were still checked above.
    if (mode != WifiSecurityModeOpen) memcpy(req.credentials.passphrase, passphrase.data(), passphrase.size());
    req.credentials.security_mode = mode;
    // Needs no initial value: the packed record is exactly as long as the array, so the copy fills
    // it.
    WifiRequestBytes bytes;
    memcpy(bytes.data(), &req, sizeof req);
    return bytes;
}

WifiResponseDecoded wifi_decode_response(std::span<const uint8_t> payload)
{
    if (payload.size() != kWifiResponseSize)
        throw WifiDecodeError("a Wi-Fi response has " + std::to_string(kWifiResponseSize) + " bytes, not " +
                              std::to_string(payload.size()));
    WifiResponse r;
    memcpy(&r, payload.data(), sizeof r);
    // The bound is BackendInfo, not WifiRequestTypeMax: 5 and 6 are valid enumerators but not
    // accepted as responses.
    if (r.type > WifiRequestTypeBackendInfo)
        throw WifiDecodeError("a Wi-Fi response of type " + wifi_request_type_get_name(r.type));
    if (r.status >= WifiStatusMax) throw WifiDecodeError("a Wi-Fi response with status " + std::to_string(r.status));
    WifiResponseDecoded d;
    d.type = (WifiRequestType)r.type;
    d.status = (WifiStatus)r.status;
    // The status is not consulted here, so the type's part is decoded even after a failure;
    // callers look at d.status before relying on it.
    switch (d.type) {
    case WifiRequestTypeInit: memcpy(d.hw_address.data(), r.hw_address, 6); break;
    case WifiRequestTypeScan: {
        unsigned count = r.scan_results.count;
        // Keeps the loop inside data. A count of 30 yields 28 entries and scan_count_claimed 30; a
        // count of 28 leaves the claim at 0.
        if (count > kWifiScanResultsMax) {
            d.scan_count_claimed = count;
            count = kWifiScanResultsMax;
        }
        for (unsigned i = 0; i < count; i++) {
            const WifiScanResult &e = r.scan_results.data[i];
            // One bad mode discards the whole response, including entries already decoded. Records
            // past the count are never examined.
            if (e.security_mode >= WifiSecurityModeMax)
                throw WifiDecodeError("scan result " + std::to_string(i) + " has security mode " +
                                      std::to_string(e.security_mode));
            d.scan.push_back({field_text(e.ssid, sizeof e.ssid), (WifiSecurityMode)e.security_mode, e.rssi});
        }
        break;
    }
    case WifiRequestTypeBackendInfo: {
        const WifiBackendInfo &b = r.backend_info;
        // Checked before the cast, so that d never holds a state outside the enumeration.
        if (b.state >= WifiBackendStateMax) throw WifiDecodeError("a backend state of " + std::to_string(b.state));
        d.backend_info.state = (WifiBackendState)b.state;
        memcpy(d.backend_info.bssid.data(), b.bssid, 6);
        d.backend_info.rssi = b.rssi;
        d.backend_info.channel = b.channel;
        break;
    }
    default: break; /* Connect and Disconnect carry their status only */
    }
    return d;
}

std::string wifi_format_mac(const uint8_t mac[6])
{
    // Six pairs of digits and five colons make 17 characters, plus the NUL.
    char buf[18];
    snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

} // namespace other_side
