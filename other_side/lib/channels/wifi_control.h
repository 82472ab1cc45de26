#pragma once
/*
 * Channel WifiControl (1): the requests the other side sends to the
 * co-processor's Wi-Fi station and the responses it gets back, including the
 * unsolicited BackendInfo.
 *
 * A request is 100 bytes, a response 1016; both are their packed
 * little-endian memory layouts. One request at a time: the response carries
 * the request's type, and a BackendInfo may arrive before it, so a caller
 * waits for the type it asked for.
 *
 * Decoding never trusts the far end: a payload of the wrong size, a type,
 * status, security mode or state outside its enumeration throws
 * WifiDecodeError; text is read only within its field, terminated or not.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

enum WifiRequestType : uint8_t {
    WifiRequestTypeInit = 0,
    WifiRequestTypeScan = 1,
    WifiRequestTypeConnect = 2,
    WifiRequestTypeDisconnect = 3,
    /* Only as the type of the unsolicited state message; never a request. */
    WifiRequestTypeBackendInfo = 4,
    WifiRequestTypeForget = 5,
    WifiRequestTypeDeinit = 6,
    WifiRequestTypeMax = 7,
};

enum WifiStatus : uint8_t {
    WifiStatusOk = 0,
    WifiStatusError = 1,
    WifiStatusTimeout = 2,
    WifiStatusAlreadyConnected = 3,
    WifiStatusAlreadyDisconnected = 4,
    WifiStatusScanNotPossible = 5,
    WifiStatusAccessPointNotFound = 6,
    WifiStatusAuthenticationFailed = 7,
    WifiStatusConfigurationFailed = 8,
    WifiStatusMax = 9,
};

enum WifiSecurityMode : uint8_t {
    WifiSecurityModeOpen = 0,
    WifiSecurityModeWpa = 1,
    WifiSecurityModeWpa2 = 2,
    WifiSecurityModeWep = 3,
    WifiSecurityModeWpaWpa2Mixed = 4,
    WifiSecurityModeWpa3 = 5,
    WifiSecurityModeWpa3Transition = 6,
    WifiSecurityModeUnsupported = 7,
    WifiSecurityModeMax = 8,
};

enum WifiBackendState : uint8_t {
    WifiBackendStateDisconnected = 0,
    WifiBackendStateConnected = 1,
    WifiBackendStateReconnecting = 2,
    WifiBackendStateMax = 3,
};

constexpr size_t kWifiRequestSize = 100;
constexpr size_t kWifiResponseSize = 1016;
constexpr size_t kWifiSsidField = 34;
constexpr size_t kWifiPassphraseField = 64;
/* What a Connect may carry: the device uses at most 32 characters of the
 * name, and the passphrase needs its terminator within the field. */
constexpr size_t kWifiConnectSsidMax = 32;
constexpr size_t kWifiPassphraseMax = kWifiPassphraseField - 1;
constexpr size_t kWifiScanResultsMax = 28;

/* ---- the wire records ---- */

struct __attribute__((packed)) WifiCredentials {
    char ssid[kWifiSsidField];
    char passphrase[kWifiPassphraseField];
    uint8_t security_mode; /* WifiSecurityMode */
};

struct __attribute__((packed)) WifiRequest {
    uint8_t type;                /* WifiRequestType, 0 to 3 */
    WifiCredentials credentials; /* Connect only */
};
static_assert(sizeof(WifiRequest) == kWifiRequestSize, "WifiRequest size");
static_assert(offsetof(WifiRequest, type) == 0, "WifiRequest.type");
static_assert(offsetof(WifiRequest, credentials) + offsetof(WifiCredentials, ssid) == 1, "WifiRequest.ssid");
static_assert(offsetof(WifiRequest, credentials) + offsetof(WifiCredentials, passphrase) == 35,
              "WifiRequest.passphrase");
static_assert(offsetof(WifiRequest, credentials) + offsetof(WifiCredentials, security_mode) == 99,
              "WifiRequest.security_mode");

struct __attribute__((packed)) WifiScanResult {
    char ssid[kWifiSsidField];
    uint8_t security_mode; /* WifiSecurityMode */
    uint8_t rssi;          /* the signal's magnitude: 45 means -45 dBm */
};
static_assert(sizeof(WifiScanResult) == 36, "WifiScanResult size");
static_assert(offsetof(WifiScanResult, ssid) == 0, "WifiScanResult.ssid");
static_assert(offsetof(WifiScanResult, security_mode) == 34, "WifiScanResult.security_mode");
static_assert(offsetof(WifiScanResult, rssi) == 35, "WifiScanResult.rssi");

struct __attribute__((packed)) WifiScanResults {
    WifiScanResult data[kWifiScanResultsMax];
    uint8_t count; /* valid entries, 0 to 28 */
    uint8_t reserved[3];
};
static_assert(sizeof(WifiScanResults) == 1012, "WifiScanResults size");

struct __attribute__((packed)) WifiBackendInfo {
    uint8_t state; /* WifiBackendState */
    uint8_t bssid[6];
    uint8_t padding;
    int32_t rssi; /* dBm */
    uint16_t channel;
};
static_assert(sizeof(WifiBackendInfo) == 14, "WifiBackendInfo size");

struct __attribute__((packed)) WifiResponse {
    uint8_t type;   /* the WifiRequestType answered; BackendInfo unsolicited */
    uint8_t status; /* WifiStatus */
    uint8_t padding[2];
    union __attribute__((packed)) {
        WifiScanResults scan_results;
        WifiBackendInfo backend_info;
        uint8_t hw_address[6];
    };
};
static_assert(sizeof(WifiResponse) == kWifiResponseSize, "WifiResponse size");
static_assert(offsetof(WifiResponse, type) == 0, "WifiResponse.type");
static_assert(offsetof(WifiResponse, status) == 1, "WifiResponse.status");
static_assert(offsetof(WifiResponse, hw_address) == 4, "WifiResponse.hw_address");
static_assert(offsetof(WifiResponse, scan_results) == 4, "WifiResponse.scan_results");
static_assert(offsetof(WifiResponse, scan_results) + offsetof(WifiScanResults, data) + 36 * 27 == 976,
              "WifiResponse.scan_results.data[27]");
static_assert(offsetof(WifiResponse, scan_results) + offsetof(WifiScanResults, count) == 1012,
              "WifiResponse.scan_results.count");
static_assert(offsetof(WifiResponse, backend_info) + offsetof(WifiBackendInfo, state) == 4,
              "WifiResponse.backend_info.state");
static_assert(offsetof(WifiResponse, backend_info) + offsetof(WifiBackendInfo, bssid) == 5,
              "WifiResponse.backend_info.bssid");
static_assert(offsetof(WifiResponse, backend_info) + offsetof(WifiBackendInfo, rssi) == 12,
              "WifiResponse.backend_info.rssi");
static_assert(offsetof(WifiResponse, backend_info) + offsetof(WifiBackendInfo, channel) == 16,
              "WifiResponse.backend_info.channel");

/* ---- names ---- */

/* The enumerator's name without its prefix ("Wpa2", "AccessPointNotFound");
 * "unknown (N)" outside the enumeration. */
std::string wifi_request_type_get_name(uint8_t type);
std::string wifi_status_get_name(uint8_t status);
std::string wifi_security_mode_get_name(uint8_t mode);
std::string wifi_backend_state_get_name(uint8_t state);
/* The user's words for a status, for messages ("access point not found"). */
std::string wifi_status_describe(uint8_t status);

/* A security mode from its name, any case, with or without dashes
 * ("wpa2", "WPA-WPA2-Mixed", "wpa3transition") or its number; false if none
 * matches. */
bool wifi_security_mode_parse(const std::string &text, WifiSecurityMode *out);

/* ---- requests ---- */

using WifiRequestBytes = std::array<uint8_t, kWifiRequestSize>;

/* Init, Scan or Disconnect: the type, the rest zero. Any other type throws
 * std::invalid_argument (Connect has its own encoder; the others are not
 * requests). */
WifiRequestBytes wifi_encode_request(WifiRequestType type);

/* Connect. The name is 1 to 32 bytes, the passphrase at most 63 (none for
 * Open, where it is not sent), neither with a NUL inside, and the mode one
 * of Open to Wpa3Transition: anything else throws std::invalid_argument
 * with the reason. */
WifiRequestBytes wifi_encode_connect(const std::string &ssid, const std::string &passphrase, WifiSecurityMode mode);

/* ---- responses ---- */

class WifiDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WifiScanEntry {
    std::string ssid; /* up to 33 bytes, as sent (no character set assumed) */
    WifiSecurityMode security_mode;
    uint8_t rssi; /* magnitude as sent */
    int rssi_dbm() const { return -(int)rssi; }
};

struct WifiBackendInfoDecoded {
    WifiBackendState state;
    std::array<uint8_t, 6> bssid;
    int32_t rssi;
    uint16_t channel;
};

struct WifiResponseDecoded {
    WifiRequestType type; /* Init, Scan, Connect, Disconnect or BackendInfo */
    WifiStatus status;
    /* Init */
    std::array<uint8_t, 6> hw_address {};
    /* Scan: the first `count` entries (clamped to 28, see below). */
    std::vector<WifiScanEntry> scan;
    /* The count the device gave when it was above 28, else 0. */
    unsigned scan_count_claimed = 0;
    /* BackendInfo */
    WifiBackendInfoDecoded backend_info {};
};

/* Decodes a WifiControl payload from the device. Throws WifiDecodeError for
 * a size other than 1016, a type that is no response (5 and above), a
 * status above 8, and, in the part that the type says is meaningful, a
 * security mode above 7 or a backend state above 2. A scan count above 28
 * is clamped (the entries end there) and reported in scan_count_claimed. */
WifiResponseDecoded wifi_decode_response(std::span<const uint8_t> payload);

/* "aa:bb:cc:dd:ee:ff" */
std::string wifi_format_mac(const uint8_t mac[6]);

} // namespace other_side
