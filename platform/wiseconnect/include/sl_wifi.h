#pragma once
/*
 * The network-processor SDK's Wi-Fi calls.
 *
 * Conventions of every call here:
 * - The result is an sl_status_t, SL_STATUS_OK (0) for success. Before
 *   sl_wifi_init has booted the processor every call but sl_wifi_init
 *   returns SL_STATUS_NOT_INITIALIZED. A NULL pointer where a record is
 *   required gives SL_STATUS_NULL_POINTER; an interface the call does not
 *   serve gives SL_STATUS_INVALID_PARAMETER.
 * - Calls that ask the processor something block the calling thread until
 *   it answers (time passes, as with a real processor); if it never
 *   answers, the call returns SL_STATUS_TIMEOUT after the SDK's command
 *   time-out. They may be called from any firmware thread, but not from the
 *   SDK's own threads (event callbacks, the data-frame hook): the answer
 *   travels on those.
 * - The client interface may be named SL_WIFI_CLIENT_INTERFACE or
 *   SL_WIFI_CLIENT_2_4GHZ_INTERFACE; both mean the one station.
 * - Events reach the callbacks of sli_wifi_set_callback on the thread
 *   "si91x_async_rx_event", in the order the processor raised them.
 */
#include <stdint.h>

#include "sl_si91x_sdk.h"
#include "sl_status.h"
#include "sl_wifi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start ---- */

/* Starts the SDK's threads (if not yet running) and boots the processor with
 * `configuration`, which is copied; returns once the processor is up. The
 * firmware passes NULL as `device_context` and sl_wifi_default_event_handler
 * as `event_handler`. SL_STATUS_ALREADY_INITIALIZED when the processor is
 * already booted; a failing boot returns the processor's status and leaves
 * the SDK uninitialised. */
sl_status_t sl_wifi_init(const sl_wifi_device_configuration_t *configuration, sl_wifi_device_context_t *device_context,
                         sl_wifi_event_handler_t event_handler);

/* The SDK's own event handler: delivers each event to the callback
 * registered for its group (on "si91x_async_rx_event"); an event whose
 * group has no callback is dropped. */
sl_status_t sl_wifi_default_event_handler(sl_wifi_event_t event, sl_wifi_buffer_t *buffer);

/* Registers `function` for every event of `group`, replacing an earlier
 * registration; NULL removes it. `function` later receives `optional_arg`.
 * `reserved` must be NULL. No wait; works before sl_wifi_init as well. */
sl_status_t sli_wifi_set_callback(sl_wifi_event_group_t group, sl_wifi_callback_function_t function, void *reserved,
                                  void *optional_arg);

/* Sets how the station behaves after joining (retries after a lost link,
 * missed beacons); the values are copied and apply from the next join.
 * Blocks until the processor took them. */
sl_status_t sl_wifi_set_advanced_client_configuration(sl_wifi_interface_t interface,
                                                      const sl_wifi_advanced_client_configuration_t *configuration);

/* The station's MAC address. Blocks until the processor answered. */
sl_status_t sl_wifi_get_mac_address(sl_wifi_interface_t interface, sl_mac_address_t *mac);

/* ---- scanning ---- */

/* The SDK's scan configuration: every 2.4 GHz channel, active, one scan. */
extern const sl_wifi_scan_configuration_t default_wifi_scan_configuration;

/* Starts a scan for every network (`optional_ssid` NULL) or one name.
 * For the extended type: SL_STATUS_IN_PROGRESS when the processor accepted
 * it; the scan then runs for a while (seconds) and its end is reported by a
 * SL_WIFI_SCAN_RESULT_EVENT to the SL_WIFI_SCAN_RESULT_EVENTS callback, with
 * SL_WIFI_EVENT_FAIL_INDICATION and the status as data when it failed. The
 * results found replace the stored database. Any other result means no scan
 * was started and no event follows: SL_STATUS_SI91X_SCAN_NOT_POSSIBLE while
 * a scan or a join is running, other codes for other failures. Blocks only
 * for the processor's acceptance. */
sl_status_t sl_wifi_start_scan(sl_wifi_interface_t interface, const sl_wifi_ssid_t *optional_ssid,
                               const sl_wifi_scan_configuration_t *configuration);

/* Copies the stored results of the last extended scan, in the order found,
 * into `parameters->scan_results`: at most `array_length` entries;
 * `*result_count` receives the number of stored results that pass the
 * filters, which may exceed `array_length` (only `array_length` are
 * written). The database stays as it is. No wait (the database is the
 * SDK's). */
sl_status_t sl_wifi_get_stored_scan_results(sl_wifi_interface_t interface,
                                            sl_wifi_extended_scan_result_parameters_t *parameters);

/* Empties the stored database. No wait; any time. */
void sli_wifi_flush_scan_results_database(void);

/* ---- joining ---- */

/* Joins the network of `configuration` (copied), using the credential
 * stored under its credential_id (sl_net_set_credential); blocks until the
 * station has associated and finished the key exchange, or failed, or
 * `timeout_ms` passed. One try: the processor does not retry a first join
 * unless first_time_retry_enable was set. Results:
 *   SL_STATUS_OK: associated; an ASSOCIATED module-state event follows;
 *   SL_STATUS_SI91X_NO_AP_FOUND: no AP with that SSID in range;
 *   SL_STATUS_SI91X_AUTHENTICATION_FAILED: wrong passphrase;
 *   SL_STATUS_SI91X_AUTHENTICATION_REJECTED: the AP does not offer that security;
 *   SL_STATUS_SI91X_SCAN_NOT_POSSIBLE: a scan or join is running;
 *   SL_STATUS_TIMEOUT: no result within `timeout_ms`;
 * each failure also raises the UNASSOCIATED module-state event of its
 * reason (see sl_wifi_types.h). Joining while associated leaves the old
 * network first. */
sl_status_t sl_wifi_connect(sl_wifi_interface_t interface, const sl_wifi_client_configuration_t *configuration,
                            uint32_t timeout_ms);

/* Leaves the network and stops the processor's own retries; blocks until
 * done. SL_STATUS_OK also when the station was not associated; if it was
 * associated or retrying, an UNASSOCIATED / USER_DEASSOCIATION module-state
 * event follows. */
sl_status_t sl_wifi_disconnect(sl_wifi_interface_t interface);

/* The client interface's state: channel_number and bssid of the AP while
 * associated, zero otherwise (still SL_STATUS_OK). Blocks for the answer. */
sl_status_t sl_wifi_get_interface_info(sl_wifi_interface_t interface, sl_wifi_interface_info_t *info);

/* The signal of the associated AP in dBm (negative, -45 for a good link);
 * SL_STATUS_NOT_READY when not associated. Blocks for the answer. */
sl_status_t sl_wifi_get_signal_strength(sl_wifi_interface_t interface, int32_t *rssi);

/* ---- data frames (TCP/IP bypass) ---- */

/* Sends one Ethernet frame (destination MAC to the end of the payload, no
 * frame check sequence; 14 to 1514 bytes) over the air; the frame is copied
 * before the call returns. Any firmware thread, concurrently from several;
 * blocks only until the processor took the frame. SL_STATUS_OK;
 * SL_STATUS_NOT_READY when the station is not associated (the frame is
 * dropped); SL_STATUS_INVALID_PARAMETER for a length outside 14 to 1514;
 * SL_STATUS_BUSY when the processor has no buffer for it. Received frames
 * come the other way, through sl_si91x_host_process_data_frame
 * (sl_si91x_sdk.h). */
sl_status_t sl_wifi_send_raw_data_frame(sl_wifi_interface_t interface, const void *data, uint16_t data_length);

#ifdef __cplusplus
}
#endif
