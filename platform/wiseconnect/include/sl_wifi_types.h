#pragma once
/*
 * The network-processor SDK's Wi-Fi types and constants: the boot
 * configuration, security modes, scan configuration and results, client
 * configuration, events and their records. The calls are in sl_wifi.h, the
 * network manager in sl_net.h, the interfaces and packet buffers in
 * sl_si91x_sdk.h.
 *
 * Records the processor fills or reads have a fixed layout, checked below.
 */
#include <stddef.h>
#include <stdint.h>

#include "sl_si91x_sdk.h"
#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- addresses and names ---- */

typedef struct {
    uint8_t octet[6];
} sl_mac_address_t;

/* A network name: `length` bytes of `value`, no terminator needed. */
typedef struct {
    uint8_t value[32];
    uint8_t length;
} sl_wifi_ssid_t;

/* ---- boot configuration ---- */

typedef enum : uint8_t {
    SL_WIFI_BAND_MODE_2_4GHZ = 1,
    SL_WIFI_BAND_MODE_5GHZ = 2,
    SL_WIFI_BAND_MODE_DUAL = 3,
} sl_wifi_band_mode_t;

typedef enum : uint8_t {
    SL_WIFI_DEFAULT_REGION = 0,
    SL_WIFI_REGION_US = 1,
    SL_WIFI_REGION_EU = 2,
    SL_WIFI_REGION_JP = 3,
    SL_WIFI_REGION_WORLD_DOMAIN = 4,
} sl_wifi_region_code_t;

/* Operating modes of the processor's Wi-Fi (boot_config.oper_mode). */
typedef enum : uint16_t {
    SL_WIFI_CLIENT_MODE = 0,
    SL_WIFI_ACCESS_POINT_MODE = 6,
} sl_wifi_operation_mode_t;

/* Which radios share the processor (boot_config.coex_mode). */
typedef enum : uint16_t {
    SL_WIFI_SYSTEM_WLAN_MODE = 0,
    SL_WIFI_SYSTEM_BLE_MODE = 12,
    SL_WIFI_SYSTEM_WLAN_BLE_MODE = 13,
} sl_wifi_coex_mode_t;

/* Bit 0 of tcp_ip_feature_bit_map: TCP/IP bypass. The processor runs no IP
 * stack of its own; every received data frame goes to the host's
 * sl_si91x_host_process_data_frame and the host sends frames with
 * sl_wifi_send_raw_data_frame. */
#define SL_WIFI_TCP_IP_FEAT_BYPASS ((uint32_t)1u << 0)
/* Bit 31 of tcp_ip_feature_bit_map: ext_tcp_ip_feature_bit_map is valid. */
#define SL_WIFI_TCP_IP_FEAT_EXTENSION_VALID ((uint32_t)1u << 31)

/* The processor's boot flags. Only the bypass bit has a meaning the host
 * relies on; the processor keeps the others as given. */
typedef struct {
    sl_wifi_operation_mode_t oper_mode;
    sl_wifi_coex_mode_t coex_mode;
    uint32_t feature_bit_map;
    uint32_t tcp_ip_feature_bit_map;
    uint32_t custom_feature_bit_map;
    uint32_t ext_custom_feature_bit_map;
    uint32_t bt_feature_bit_map;
    uint32_t ext_tcp_ip_feature_bit_map;
    uint32_t ble_feature_bit_map;
    uint32_t ble_ext_feature_bit_map;
    uint32_t config_feature_bit_map;
} sl_wifi_boot_configuration_t;

/* Shares of the processor's buffer pool for transmit, receive and its own
 * use. */
typedef struct {
    uint8_t tx_ratio_in_buffer_pool;
    uint8_t rx_ratio_in_buffer_pool;
    uint8_t global_ratio_in_buffer_pool;
} sl_wifi_buffer_configuration_t;

/* Handed to sl_net_init / sl_wifi_init when the processor boots: 60 bytes. */
typedef struct {
    uint8_t boot_option;
    const sl_mac_address_t *mac_address; /* NULL: the processor's own address */
    sl_wifi_band_mode_t band;
    sl_wifi_region_code_t region_code;
    sl_wifi_boot_configuration_t boot_config;
    sl_wifi_buffer_configuration_t ta_pool;
    uint8_t efuse_data_type;
    uint8_t nwp_fw_image_number;
} sl_wifi_device_configuration_t;

/* ---- security ---- */

/* Security of a network, two bytes. */
typedef enum : uint16_t {
    SL_WIFI_OPEN = 0,
    SL_WIFI_WPA = 1,
    SL_WIFI_WPA2 = 2,
    SL_WIFI_WEP = 3,
    SL_WIFI_WPA_ENTERPRISE = 4,
    SL_WIFI_WPA2_ENTERPRISE = 5,
    SL_WIFI_WPA_WPA2_MIXED = 6,
    SL_WIFI_WPA3 = 7,
    SL_WIFI_WPA3_TRANSITION = 8,
    SL_WIFI_WPA3_ENTERPRISE = 9,
    SL_WIFI_WPA3_TRANSITION_ENTERPRISE = 10,
    SL_WIFI_SECURITY_UNKNOWN = 0xFFFF,
} sl_wifi_security_t;

typedef enum : uint8_t {
    SL_WIFI_DEFAULT_ENCRYPTION = 0,
    SL_WIFI_NO_ENCRYPTION = 1,
    SL_WIFI_WEP_ENCRYPTION = 2,
    SL_WIFI_TKIP_ENCRYPTION = 3,
    SL_WIFI_CCMP_ENCRYPTION = 4,
} sl_wifi_encryption_t;

/* The identifier under which a credential is stored (sl_net_set_credential). */
typedef uint32_t sl_wifi_credential_id_t;

/* ---- scanning ---- */

typedef enum : uint8_t {
    SL_WIFI_SCAN_TYPE_ACTIVE = 0,
    SL_WIFI_SCAN_TYPE_PASSIVE = 1,
    /* Results are kept in the SDK's stored-results database and fetched
     * with sl_wifi_get_stored_scan_results after the completion event. */
    SL_WIFI_SCAN_TYPE_EXTENDED = 2,
} sl_wifi_scan_type_t;

/* Bit n of channel_bitmap_2g4 selects 2.4 GHz channel n + 1. */
#define SL_WIFI_SCAN_ALL_2_4GHZ_CHANNELS ((uint16_t)0x3FFF)

typedef struct {
    sl_wifi_scan_type_t type;
    uint8_t lp_mode;             /* low-power scanning: 0 off */
    uint16_t channel_bitmap_2g4; /* 0 also means all channels */
    uint32_t flags;
    uint32_t periodic_scan_interval; /* 0: one scan, no repetition */
} sl_wifi_scan_configuration_t;

/* One stored scan result, 44 bytes. */
typedef struct {
    uint8_t rf_channel;
    uint8_t rssi; /* signal magnitude: 45 means -45 dBm */
    uint8_t bssid[6];
    sl_wifi_security_t security_mode; /* 0 to 10, or SL_WIFI_SECURITY_UNKNOWN */
    /* Up to 33 characters, NUL-terminated when shorter than the field. A
     * reader must not expect a terminator within the field. */
    uint8_t ssid[34];
} sl_wifi_extended_scan_result_t;

/* Where sl_wifi_get_stored_scan_results puts its results. A NULL filter
 * passes every result; a set filter keeps only results whose channel,
 * security mode or at least that signal (rssi at most the filter's value)
 * match. */
typedef struct {
    sl_wifi_extended_scan_result_t *scan_results;
    uint16_t array_length;  /* entries available in scan_results */
    uint16_t *result_count; /* receives the number of results found */
    const uint8_t *channel_filter;
    const sl_wifi_security_t *security_mode_filter;
    const uint8_t *rssi_filter;
} sl_wifi_extended_scan_result_parameters_t;

/* ---- joining ---- */

/* How the station joins: one network, its security and the stored
 * credential holding its passphrase. */
typedef struct {
    sl_wifi_ssid_t ssid;
    uint8_t channel;        /* 0: any channel */
    sl_mac_address_t bssid; /* all zero: any access point */
    sl_wifi_security_t security;
    sl_wifi_encryption_t encryption;
    uint32_t client_options;
    sl_wifi_credential_id_t credential_id; /* 0: none (open network) */
} sl_wifi_client_configuration_t;

/* Behaviour of the station after it has joined (set once after boot). */
typedef struct {
    /* Joins tried again after the link to the AP was lost; 0xFFFFFFFF: for
     * ever. */
    uint32_t max_retry_attempts;
    /* Seconds between two such tries. */
    uint32_t scan_interval;
    /* Beacons missed in a row before the link counts as lost. */
    uint32_t beacon_missed_count;
    /* 1: a first join (sl_wifi_connect) is also tried again by the
     * processor; 0: sl_wifi_connect fails at the first failed try. */
    uint32_t first_time_retry_enable;
} sl_wifi_advanced_client_configuration_t;

/* What sl_wifi_get_interface_info reports of the client interface. */
typedef struct {
    uint16_t wlan_state;     /* 1 associated, 0 not */
    uint16_t channel_number; /* 0 when not associated */
    uint8_t ssid[34];        /* NUL-terminated when shorter than the field */
    uint8_t mac_address[6];  /* the station's */
    uint8_t bssid[6];        /* the AP's; zero when not associated */
    sl_wifi_security_t security;
} sl_wifi_interface_info_t;

/* ---- events ---- */

/* An event is its group in bits 16 to 30 and its number in the group in
 * the low 16 bits; bit 31 marks a failure indication, whose data is the
 * 32-bit sl_status_t of the failure. */
typedef uint32_t sl_wifi_event_t;

#define SL_WIFI_EVENT_FAIL_INDICATION ((sl_wifi_event_t)1u << 31)
#define SL_WIFI_EVENT_GROUP(event) ((sl_wifi_event_group_t)(((event) & ~SL_WIFI_EVENT_FAIL_INDICATION) >> 16))

typedef enum {
    SL_WIFI_SCAN_RESULT_EVENTS = 0,
    SL_WIFI_JOIN_EVENTS = 1,
    SL_WIFI_RX_PACKET_EVENTS = 2,
    SL_WIFI_CLIENT_CONNECTED_EVENTS = 3,
    SL_WIFI_CLIENT_DISCONNECTED_EVENTS = 4,
    SL_WIFI_STATS_RESPONSE_EVENTS = 5,
    SL_WIFI_EVENT_GROUP_COUNT = 6,
} sl_wifi_event_group_t;

/* A scan has finished (group SL_WIFI_SCAN_RESULT_EVENTS). For an extended
 * scan the data is NULL and its length 0: the results are in the stored
 * database. With SL_WIFI_EVENT_FAIL_INDICATION the scan failed and the
 * data is its 4-byte sl_status_t. */
#define SL_WIFI_SCAN_RESULT_EVENT ((sl_wifi_event_t)0x00000)
/* The station joined or failed to (group SL_WIFI_JOIN_EVENTS). */
#define SL_WIFI_JOIN_EVENT ((sl_wifi_event_t)0x10000)
/* The processor's link state changed (group SL_WIFI_STATS_RESPONSE_EVENTS):
 * the data is one sl_wifi_module_state_stats_response_t, 14 bytes. */
#define SL_WIFI_STATS_MODULE_STATE_EVENT ((sl_wifi_event_t)0x50004)

/* The module-state record, as the processor sends it: 14 bytes, packed. */
typedef struct __attribute__((packed)) {
    uint32_t timestamp;  /* the processor's clock, in ms */
    uint8_t state_code;  /* group in the high nibble, see below */
    uint8_t reason_code; /* reason in bits 0 to 6; bit 7 is a flag of the processor's */
    uint8_t channel;
    uint8_t rssi; /* signal magnitude */
    uint8_t bssid[6];
} sl_wifi_module_state_stats_response_t;

/*
 * Module states: state_code & SL_WIFI_MODULE_STATE_GROUP_MASK is the group,
 * reason_code & SL_WIFI_MODULE_REASON_MASK the reason. The processor reports:
 *   ASSOCIATED, reason 0: a join succeeded (after sl_wifi_connect returned
 *     OK, and after each successful join the processor tries on its own).
 *   UNASSOCIATED, NO_RESPONSE or BEACON_LOST: the link to the AP was lost
 *     (beacon_missed_count beacons missed); the processor then tries again
 *     every scan_interval seconds, max_retry_attempts times.
 *   IDLE, AP_NOT_FOUND or NO_RESPONSE: one such retry found no AP or got no
 *     answer; the retries go on.
 *   IDLE, AUTH_FAILURE: the AP deauthenticated the station; the retries
 *     begin.
 *   UNASSOCIATED, AUTH_FAILURE or HANDSHAKE_FAILURE: a join (first or retry)
 *     was refused (security mismatch) or its key exchange failed (wrong
 *     passphrase, for example after the AP changed its own).
 *   UNASSOCIATED, AP_NOT_FOUND: a first join found no AP.
 *   UNASSOCIATED, USER_DEASSOCIATION: sl_wifi_disconnect left the network
 *     (or stopped the retries).
 *   UNASSOCIATED, UNKNOWN: any other failure.
 * Other groups (scanning, joining) are progress reports.
 */
#define SL_WIFI_MODULE_STATE_GROUP_MASK ((uint8_t)0xF0)
#define SL_WIFI_MODULE_STATE_IDLE ((uint8_t)0x00)
#define SL_WIFI_MODULE_STATE_SCANNING ((uint8_t)0x10)
#define SL_WIFI_MODULE_STATE_JOINING ((uint8_t)0x20)
#define SL_WIFI_MODULE_STATE_ASSOCIATED ((uint8_t)0x80)
#define SL_WIFI_MODULE_STATE_UNASSOCIATED ((uint8_t)0x90)

#define SL_WIFI_MODULE_REASON_MASK ((uint8_t)0x7F)
#define SL_WIFI_MODULE_REASON_NONE ((uint8_t)0x00)
#define SL_WIFI_MODULE_REASON_NO_RESPONSE ((uint8_t)0x01)
#define SL_WIFI_MODULE_REASON_AUTH_FAILURE ((uint8_t)0x02)
#define SL_WIFI_MODULE_REASON_AP_NOT_FOUND ((uint8_t)0x03)
#define SL_WIFI_MODULE_REASON_USER_DEASSOCIATION ((uint8_t)0x06)
#define SL_WIFI_MODULE_REASON_HANDSHAKE_FAILURE ((uint8_t)0x08)
#define SL_WIFI_MODULE_REASON_UNKNOWN ((uint8_t)0x0F)
#define SL_WIFI_MODULE_REASON_BEACON_LOST ((uint8_t)0x10)
/* Set in reason_code while the processor retries on its own. */
#define SL_WIFI_MODULE_REASON_FLAG_RETRYING ((uint8_t)0x80)

/* An event callback (sli_wifi_set_callback): runs on "si91x_async_rx_event",
 * one event at a time. `data` is valid only during the call. The result is
 * the callback's verdict on the event; the SDK ignores it. */
typedef sl_status_t (*sl_wifi_callback_function_t)(sl_wifi_event_t event, void *data, uint32_t data_length,
                                                   void *optional_arg);

/* The handler handed to sl_wifi_init: receives every event with the
 * processor's buffer; sl_wifi_default_event_handler passes each one to the
 * callback registered for its group. */
typedef sl_status_t (*sl_wifi_event_handler_t)(sl_wifi_event_t event, sl_wifi_buffer_t *buffer);

/* An opaque device context; the firmware passes NULL. */
typedef struct sl_wifi_device_context sl_wifi_device_context_t;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(sl_wifi_security_t) == 2, "sl_wifi_security_t is two bytes");
static_assert(sizeof(sl_wifi_ssid_t) == 33, "sl_wifi_ssid_t layout");

static_assert(sizeof(sl_wifi_device_configuration_t) == 60, "sl_wifi_device_configuration_t is 60 bytes");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_option) == 0, "boot_option");
static_assert(offsetof(sl_wifi_device_configuration_t, mac_address) == 4, "mac_address");
static_assert(offsetof(sl_wifi_device_configuration_t, band) == 8, "band");
static_assert(offsetof(sl_wifi_device_configuration_t, region_code) == 9, "region_code");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config) == 12, "boot_config");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.oper_mode) == 12, "oper_mode");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.coex_mode) == 14, "coex_mode");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.feature_bit_map) == 16, "feature_bit_map");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.tcp_ip_feature_bit_map) == 20, "tcp_ip");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.custom_feature_bit_map) == 24, "custom");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.ext_custom_feature_bit_map) == 28, "ext_custom");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.bt_feature_bit_map) == 32, "bt");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.ext_tcp_ip_feature_bit_map) == 36, "ext_tcp_ip");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.ble_feature_bit_map) == 40, "ble");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.ble_ext_feature_bit_map) == 44, "ble_ext");
static_assert(offsetof(sl_wifi_device_configuration_t, boot_config.config_feature_bit_map) == 48, "config");
static_assert(offsetof(sl_wifi_device_configuration_t, ta_pool) == 52, "ta_pool");
static_assert(offsetof(sl_wifi_device_configuration_t, efuse_data_type) == 55, "efuse_data_type");
static_assert(offsetof(sl_wifi_device_configuration_t, nwp_fw_image_number) == 56, "nwp_fw_image_number");

static_assert(sizeof(sl_wifi_extended_scan_result_t) == 44, "sl_wifi_extended_scan_result_t is 44 bytes");
static_assert(offsetof(sl_wifi_extended_scan_result_t, rssi) == 1, "rssi");
static_assert(offsetof(sl_wifi_extended_scan_result_t, bssid) == 2, "bssid");
static_assert(offsetof(sl_wifi_extended_scan_result_t, security_mode) == 8, "security_mode");
static_assert(offsetof(sl_wifi_extended_scan_result_t, ssid) == 10, "ssid");

static_assert(sizeof(sl_wifi_module_state_stats_response_t) == 14, "module-state record is 14 bytes");
static_assert(offsetof(sl_wifi_module_state_stats_response_t, state_code) == 4, "state_code");
static_assert(offsetof(sl_wifi_module_state_stats_response_t, reason_code) == 5, "reason_code");
static_assert(offsetof(sl_wifi_module_state_stats_response_t, channel) == 6, "channel");
static_assert(offsetof(sl_wifi_module_state_stats_response_t, rssi) == 7, "rssi");
static_assert(offsetof(sl_wifi_module_state_stats_response_t, bssid) == 8, "bssid");
#endif
