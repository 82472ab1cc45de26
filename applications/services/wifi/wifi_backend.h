#pragma once
/*
 * The Wi-Fi backend: the other side uses this chip as its Wi-Fi station.
 *
 * Channel WifiControl carries one WifiRequest (100 bytes) per request from
 * the other side and one WifiResponse (1016 bytes) back for each, plus
 * unsolicited BackendInfo responses with the link state. Channel WifiData
 * carries raw Ethernet frames both ways (wifi_backend_net.h).
 *
 * The service "WifiSrv" publishes its hub as the record "wifi"; the hub
 * carries a pointer to the one-byte WifiBackendState each time the state
 * changes, from the service thread, with the hub's lock held.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_WIFI "wifi"

typedef enum : uint8_t {
    WifiBackendStateDisconnected = 0,
    WifiBackendStateConnected = 1,
    WifiBackendStateReconnecting = 2,
    WifiBackendStateMax = 3,
} WifiBackendState;

typedef enum : uint8_t {
    WifiRequestTypeInit = 0,
    WifiRequestTypeScan = 1,
    WifiRequestTypeConnect = 2,
    WifiRequestTypeDisconnect = 3,
    /* Not requests: BackendInfo is the type of the unsolicited state
     * message; Forget and Deinit are not served. */
    WifiRequestTypeBackendInfo = 4,
    WifiRequestTypeForget = 5,
    WifiRequestTypeDeinit = 6,
    WifiRequestTypeMax = 7,
} WifiRequestType;

typedef enum : uint8_t {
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
} WifiStatus;

typedef enum : uint8_t {
    WifiSecurityModeOpen = 0,
    WifiSecurityModeWpa = 1,
    WifiSecurityModeWpa2 = 2,
    WifiSecurityModeWep = 3,
    WifiSecurityModeWpaWpa2Mixed = 4,
    WifiSecurityModeWpa3 = 5,
    WifiSecurityModeWpa3Transition = 6,
    WifiSecurityModeUnsupported = 7,
    WifiSecurityModeMax = 8,
} WifiSecurityMode;

#define WIFI_SSID_FIELD_SIZE 34u
#define WIFI_PASSPHRASE_FIELD_SIZE 64u
#define WIFI_SCAN_RESULTS_MAX 28u

/* ---- WifiControl, other side to this side ---- */

typedef struct {
    char ssid[WIFI_SSID_FIELD_SIZE];             /* NUL-terminated; at most 32 characters are used */
    char passphrase[WIFI_PASSPHRASE_FIELD_SIZE]; /* NUL-terminated within the field */
    WifiSecurityMode security_mode;
} WifiCredentials;

typedef struct {
    WifiCredentials credentials;
} WifiConnectRequest;

typedef struct {
    WifiRequestType type;
    union {
        WifiConnectRequest connect_request;
    };
} WifiRequest;

/* ---- WifiControl, this side to the other side ---- */

typedef struct {
    char ssid[WIFI_SSID_FIELD_SIZE]; /* always NUL-terminated */
    WifiSecurityMode security_mode;
    uint8_t rssi; /* the signal magnitude as the NWP reports it */
} WifiScanResult;

typedef struct {
    WifiScanResult data[WIFI_SCAN_RESULTS_MAX];
    uint8_t count;
} WifiScanResults;

typedef struct {
    WifiBackendState state;
    uint8_t bssid[6];
    int32_t rssi;
    uint16_t channel;
} WifiBackendInfo;

typedef struct {
    WifiRequestType type;
    WifiStatus status;
    union {
        WifiScanResults scan_results;
        WifiBackendInfo backend_info;
        uint8_t hw_address[6];
    };
} WifiResponse;

/* The service thread's entry. */
int32_t wifi_srv(void *arg);

#ifdef __cplusplus
}

static_assert(sizeof(WifiCredentials) == 99, "WifiCredentials size");
static_assert(sizeof(WifiRequest) == 100, "WifiRequest size");
static_assert(offsetof(WifiRequest, connect_request.credentials.ssid) == 1, "WifiRequest.ssid");
static_assert(offsetof(WifiRequest, connect_request.credentials.passphrase) == 35, "WifiRequest.passphrase");
static_assert(offsetof(WifiRequest, connect_request.credentials.security_mode) == 99, "WifiRequest.security_mode");

static_assert(sizeof(WifiScanResult) == 36, "WifiScanResult size");
static_assert(offsetof(WifiScanResult, security_mode) == 34, "WifiScanResult.security_mode");
static_assert(offsetof(WifiScanResult, rssi) == 35, "WifiScanResult.rssi");
static_assert(sizeof(WifiResponse) == 1016, "WifiResponse size");
static_assert(offsetof(WifiResponse, status) == 1, "WifiResponse.status");
static_assert(offsetof(WifiResponse, scan_results.data) == 4, "WifiResponse.scan_results.data");
static_assert(offsetof(WifiResponse, scan_results.data[27]) == 976, "WifiResponse.scan_results.data[27]");
static_assert(offsetof(WifiResponse, scan_results.count) == 1012, "WifiResponse.scan_results.count");
static_assert(offsetof(WifiResponse, backend_info.state) == 4, "WifiResponse.backend_info.state");
static_assert(offsetof(WifiResponse, backend_info.bssid) == 5, "WifiResponse.backend_info.bssid");
static_assert(offsetof(WifiResponse, backend_info.rssi) == 12, "WifiResponse.backend_info.rssi");
static_assert(offsetof(WifiResponse, backend_info.channel) == 16, "WifiResponse.backend_info.channel");
static_assert(offsetof(WifiResponse, hw_address) == 4, "WifiResponse.hw_address");
#endif
