/*
 * The Wi-Fi backend: the service thread, the other side's requests, the
 * NWP's events and the link state.
 *
 * Everything here but the two kinds of callbacks runs on "WifiSrv". The
 * WifiControl receive callback (link receive thread) and the SDK's event
 * callbacks ("si91x_async_rx_event") only copy into the service's queues;
 * the service's loop takes from them one item at a time.
 */
#include "wifi_backend.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "network.h"
#include "sl_net.h"
#include "sl_wifi.h"
#include "wifi_backend_i.h"
#include "wifi_backend_net.h"
#include "wifi_backend_util.h"
#include "wifi_config.h"

#define TAG "Wifi"

// Room for events that arrive while the service thread is busy, for example inside the retry loop
// of a Connect.
#define WIFI_EVENT_QUEUE_SIZE 16
// This wait is spent on the SDK's event thread, so it also bounds how long a full queue can hold
// that thread up for one event.
#define WIFI_EVENT_PUT_TIMEOUT_MS 200
#define WIFI_INFO_POLL_INTERVAL_MS 15000
#define WIFI_CONNECT_TRIES 3
#define WIFI_CONNECT_RETRY_DELAY_MS 250
/* A scan takes seconds; its end is an event of the NWP, and one that is
 * lost must not leave the other side waiting for good. */
#define WIFI_SCAN_TIMEOUT_MS 10000

// Contract of a handler: `response` comes zeroed and the handler fills in only its own payload,
// since the caller sets type and status. Returning SL_STATUS_IN_PROGRESS means that the answer is
// sent later by someone else; with any other status the caller answers at once.
typedef sl_status_t (*WifiRequestHandler)(Wifi *wifi, const WifiRequest *request, WifiResponse *response);

// The retry limit is the largest 32-bit value because reconnecting is left to the NWP: after a
// lost link nothing here calls sl_net_up() again until the other side sends a new Connect.
static const sl_wifi_advanced_client_configuration_t wifi_advanced_client_configuration = {
    .max_retry_attempts = 0xFFFFFFFF,
    .scan_interval = 5,
    .beacon_missed_count = 40,
    .first_time_retry_enable = 0,
};

/* ---- state ---- */

static void wifi_set_state(Wifi *wifi, WifiBackendState state)
{
    // Subscribers hear of changes only; setting the state it already has publishes nothing.
    if (wifi->state == state) return;
    wifi->state = state;
    // The message is a pointer to the live field, so the new state has to be stored before this
    // call.
    vetu_pubsub_publish(wifi->event_pubsub, &wifi->state);
}

// Sends the whole fixed-size structure whatever the type of the answer, and waits without limit
// for room on the link. The service loop stands still meanwhile, and a short send is fatal.
static void wifi_send_response(Wifi *wifi, const WifiResponse *response)
{
    size_t sent = intercom_tx(wifi->intercom_ch_control, response, sizeof(*response), VetuWaitForever);
    vetu_check(sent == sizeof(*response));
}

/* ---- BackendInfo ---- */

static void wifi_backend_info_callback(void *context)
{
    // Runs both from the periodic timer and as a pended callback. It reads the state when it runs,
    // not when it was requested.
    Wifi *wifi = (Wifi *)context;
    WifiResponse response;
    memset(&response, 0, sizeof(response));
    response.type = WifiRequestTypeBackendInfo;
    response.backend_info.state = wifi->state;

    // Without a connection this stays OK, so a disconnected or reconnecting station gives a
    // successful report with BSSID, channel and RSSI all zero.
    sl_status_t status = SL_STATUS_OK;
    if (wifi->state == WifiBackendStateConnected) {
        sl_wifi_interface_info_t info;
        memset(&info, 0, sizeof(info));
        status = sl_wifi_get_interface_info(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &info);
        if (status != SL_STATUS_OK) {
            VETU_LOG_E(TAG, "Failed to get wireless info: %lX", (unsigned long)status);
        } else {
            // Filled in before the RSSI is asked for: if only that second query fails, the report
            // carries an error status but still has the BSSID and channel.
            memcpy(response.backend_info.bssid, info.bssid, sizeof(response.backend_info.bssid));
            response.backend_info.channel = info.channel_number;
            int32_t rssi = 0;
            status = sl_wifi_get_signal_strength(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &rssi);
            if (status != SL_STATUS_OK) {
                VETU_LOG_E(TAG, "Failed to get RSSI: %lX", (unsigned long)status);
            } else {
                response.backend_info.rssi = rssi;
            }
        }
    }
    response.status = wifi_decode_sl_status(status);
    wifi_send_response(wifi, &response);
}

static void wifi_start_info_polling(Wifi *wifi)
{
    // The timer's first report is due only after a full interval of 15 s; the pended callback
    // below gives the other side one without that wait.
    vetu_event_loop_timer_start(wifi->info_timer, WIFI_INFO_POLL_INTERVAL_MS);
    vetu_event_loop_pend_callback(wifi->event_loop, wifi_backend_info_callback, wifi);
}

static void wifi_stop_info_polling(Wifi *wifi)
{
    // Stopping still ends with one last report, so that the other side learns of the state the
    // link was left in.
    vetu_event_loop_timer_stop(wifi->info_timer);
    vetu_event_loop_pend_callback(wifi->event_loop, wifi_backend_info_callback, wifi);
}

/* ---- requests ---- */

static sl_status_t wifi_init_request_handler(Wifi *wifi, const WifiRequest *request, WifiResponse *response)
{
    (void)wifi;
    (void)request;
    VETU_LOG_D(TAG, "Init");
    sl_mac_address_t mac;
    memset(&mac, 0, sizeof(mac));
    sl_status_t status = sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &mac);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to get MAC address: %lX", (unsigned long)status);
    } else {
        // Reached on success only; after a failure the address in the answer stays all zero from
        // the caller's memset.
        memcpy(response->hw_address, mac.octet, sizeof(response->hw_address));
    }
    return status;
}

static sl_status_t wifi_scan_request_handler(Wifi *wifi, const WifiRequest *request, WifiResponse *response)
{
    (void)request;
    (void)response;
    VETU_LOG_D(TAG, "Scan");
    sl_wifi_scan_configuration_t configuration = default_wifi_scan_configuration;
    // The extended type makes the SDK keep the results in its own store, from which the scan's end
    // handler fetches them with sl_wifi_get_stored_scan_results().
    configuration.type = SL_WIFI_SCAN_TYPE_EXTENDED;
    sl_status_t status = sl_wifi_start_scan(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, NULL, &configuration);
    // In progress is the one good outcome here. It also tells wifi_request_queue_callback() to
    // send no answer yet.
    if (status == SL_STATUS_IN_PROGRESS) {
        // Setting the flag after the start is early enough: the scan's end passes through
        // event_queue, which this same thread empties only after the handler has returned.
        wifi->scan_in_progress = true;
        vetu_event_loop_timer_start(wifi->scan_timer, WIFI_SCAN_TIMEOUT_MS);
        return status;
    }
    VETU_LOG_E(TAG, "Failed to initiate scan: %lX", (unsigned long)status);
    /* A start that reports success has started nothing the backend will
     * hear of: the other side gets a failed scan, not an empty one. */
    return status == SL_STATUS_OK ? SL_STATUS_FAIL : status;
}

static sl_status_t wifi_connect_request_handler(Wifi *wifi, const WifiRequest *request, WifiResponse *response)
{
    (void)response;
    VETU_LOG_D(TAG, "Connect");
    const WifiCredentials *credentials = &request->connect_request.credentials;

    /* The other side's fields are checked before anything reaches the SDK. */
    size_t passphrase_length = strnlen(credentials->passphrase, sizeof(credentials->passphrase));
    // strnlen() returns the full field size only if there is no terminator in it. The check
    // applies to open networks too, where the passphrase is otherwise unused.
    if (passphrase_length == sizeof(credentials->passphrase)) {
        VETU_LOG_E(TAG, "Invalid Connect request: passphrase not terminated");
        return SL_STATUS_INVALID_PARAMETER;
    }
    if (credentials->security_mode >= WifiSecurityModeMax) {
        VETU_LOG_E(TAG, "Invalid Connect request: security mode %u", (unsigned)credentials->security_mode);
        return SL_STATUS_INVALID_PARAMETER;
    }

    sl_net_wifi_client_profile_t profile;
    memset(&profile, 0, sizeof(profile));
    wifi_encode_ssid(&profile.config.ssid, credentials->ssid);
    profile.config.security = wifi_encode_security_mode(credentials->security_mode);
    // The profile names the credential by this ID, and the passphrase is stored under the same ID
    // below; the two must stay equal for the join to find its key.
    profile.config.credential_id = wifi_get_credential_id(credentials->security_mode);

    sl_status_t status = sl_net_set_profile(SL_NET_WIFI_CLIENT_INTERFACE, SL_NET_PROFILE_ID_0, &profile);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to set Wifi profile: %lX", (unsigned long)status);
        return status;
    }

    // An open network has no passphrase to store, so the profile alone is enough.
    if (credentials->security_mode != WifiSecurityModeOpen) {
        status = sl_net_set_credential(profile.config.credential_id, SL_NET_WIFI_PSK, credentials->passphrase,
                                       (uint32_t)passphrase_length);
        if (status != SL_STATUS_OK) {
            VETU_LOG_E(TAG, "Failed to set Wifi passphrase: %lX", (unsigned long)status);
            return status;
        }
    }

    // Blocks the service thread: three failed tries add 3 x 250 ms = 750 ms of delay to the time
    // sl_net_up() itself takes, as the delay follows the last failure too. Events from the NWP
    // wait in event_queue meanwhile. Only the status of the last try is reported.
    for (int attempt = 0; attempt < WIFI_CONNECT_TRIES; attempt++) {
        status = sl_net_up(SL_NET_WIFI_CLIENT_INTERFACE, SL_NET_PROFILE_ID_0);
        if (status == SL_STATUS_OK) break;
        vetu_delay_ms(WIFI_CONNECT_RETRY_DELAY_MS);
    }
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to bring Wifi interface UP: %lX", (unsigned long)status);
        return status;
    }
    // Set before the loop can get to the association event queued during the join, so that event
    // finds the state Connected and just starts the polling.
    wifi_set_state(wifi, WifiBackendStateConnected);
    return SL_STATUS_OK;
}

// Shared by the Disconnect request and by the handling of refused credentials during a reconnect.
// If the interface does not go down, the state stays as it was and nothing is published.
static sl_status_t wifi_disconnect(Wifi *wifi)
{
    sl_status_t status = sl_net_down(SL_NET_WIFI_CLIENT_INTERFACE);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to bring Wifi interface DOWN: %lX", (unsigned long)status);
        return status;
    }
    wifi_set_state(wifi, WifiBackendStateDisconnected);
    return SL_STATUS_OK;
}

static sl_status_t wifi_disconnect_request_handler(Wifi *wifi, const WifiRequest *request, WifiResponse *response)
{
    (void)request;
    (void)response;
    VETU_LOG_D(TAG, "Disconnect");
    return wifi_disconnect(wifi);
}

/* By WifiRequestType; the types that are not requests have no handler. */
static const WifiRequestHandler wifi_request_handlers[WifiRequestTypeMax] = {
    wifi_init_request_handler,
    wifi_scan_request_handler,
    wifi_connect_request_handler,
    wifi_disconnect_request_handler,
    NULL,
    NULL,
    NULL,
};

static void wifi_request_queue_callback(VetuEventLoopObject *object, void *context)
{
    (void)object;
    Wifi *wifi = (Wifi *)context;
    WifiRequest request;
    // Cannot wait or fail in normal running: the loop calls this when the queue holds an item, and
    // this is its only reader. Taking the item frees the single slot, so one more request can
    // queue while this one is handled.
    vetu_check(vetu_message_queue_get(wifi->request_queue, &request, 0) == VetuStatusOk);

    WifiResponse response;
    memset(&response, 0, sizeof(response));
    // The range check has to come first, since the type is a number from the other side and is
    // used as an index into the table.
    if (request.type >= WifiRequestTypeMax || wifi_request_handlers[request.type] == NULL) {
        VETU_LOG_W(TAG, "Unsupported request type: %u", (unsigned)request.type);
        /* An answer of type BackendInfo would read as a state report. */
        if (request.type == WifiRequestTypeBackendInfo) return;
        // The unknown type is echoed with an error, so that the sender can tell which request was
        // refused.
        response.type = request.type;
        response.status = WifiStatusError;
        wifi_send_response(wifi, &response);
        return;
    }

    sl_status_t status = wifi_request_handlers[request.type](wifi, &request, &response);
    // Only a started scan gets here; its answer comes from wifi_scan_finished_event_handler() or
    // wifi_scan_timeout_callback().
    if (status == SL_STATUS_IN_PROGRESS) return;
    response.type = request.type;
    response.status = wifi_decode_sl_status(status);
    wifi_send_response(wifi, &response);
}

/* The link's receive thread: copy, never wait. */
static void wifi_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    Wifi *wifi = (Wifi *)context;
    // The queue copies sizeof(WifiRequest) bytes from `data` without knowing its size, so a
    // shorter payload would be read past its end.
    if (data_size != sizeof(WifiRequest)) {
        VETU_LOG_W(TAG, "Dropped WifiControl payload of %u bytes", (unsigned)data_size);
        return;
    }
    // With a queue of one and no wait, a request sent while A is handled and B is waiting is
    // dropped. Its sender gets no answer, only the log tells of it.
    if (vetu_message_queue_put(wifi->request_queue, data, 0) != VetuStatusOk) {
        VETU_LOG_W(TAG, "Dropped request: another one is waiting");
    }
}

/* ---- scan completion ---- */

static void wifi_scan_finished_event_handler(Wifi *wifi, const WifiScanFinishedEvent *event)
{
    // The flag settles who answers: whichever of the scan's end and the timeout is handled first
    // clears it and responds, and the other then finds it clear and sends nothing. Both run on the
    // service loop, so it needs no lock.
    if (!wifi->scan_in_progress) {
        VETU_LOG_W(TAG, "BUG: Unexpected scan response from NWP");
        return;
    }
    wifi->scan_in_progress = false;
    vetu_event_loop_timer_stop(wifi->scan_timer);

    WifiResponse response;
    memset(&response, 0, sizeof(response));
    response.type = WifiRequestTypeScan;
    response.status = wifi_decode_sl_status(event->status);
    // A failed scan is answered without results; the count stays zero from the memset.
    if (event->status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Scan finished with error: 0x%lX", (unsigned long)event->status);
        wifi_send_response(wifi, &response);
        return;
    }

    // Temporary array in the SDK's format; the entries are converted into the response one by one
    // and the array is freed before the answer is sent.
    sl_wifi_extended_scan_result_t *results =
        (sl_wifi_extended_scan_result_t *)malloc(WIFI_SCAN_RESULTS_MAX * sizeof(sl_wifi_extended_scan_result_t));
    uint16_t count = 0;
    sl_wifi_extended_scan_result_parameters_t parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.scan_results = results;
    parameters.array_length = WIFI_SCAN_RESULTS_MAX;
    parameters.result_count = &count;
    sl_status_t status = sl_wifi_get_stored_scan_results(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &parameters);
    // A failed fetch may have left a count behind; with zero the loop is skipped and the answer
    // carries just the error.
    if (status != SL_STATUS_OK) count = 0;
    // Keeps the loop inside `results`, which has exactly this many entries, whatever count the SDK
    // reports.
    if (count > WIFI_SCAN_RESULTS_MAX) count = WIFI_SCAN_RESULTS_MAX;
    for (uint16_t i = 0; i < count; i++) {
        WifiScanResult *out = &response.scan_results.data[i];
        wifi_copy_ssid(out->ssid, results[i].ssid, sizeof(results[i].ssid));
        out->security_mode = wifi_decode_security_mode(results[i].security_mode);
        out->rssi = results[i].rssi;
    }
    response.status = wifi_decode_sl_status(status);
    response.scan_results.count = (uint8_t)count;
    // Drops the SDK's stored results only now that they are copied, so that they do not linger
    // into a later scan.
    sli_wifi_flush_scan_results_database();
    free(results);
    wifi_send_response(wifi, &response);
}

/* The scan's end did not come: the other side gets its answer all the
 * same. An end that comes after this is unexpected and logged as such. */
static void wifi_scan_timeout_callback(void *context)
{
    Wifi *wifi = (Wifi *)context;
    // The end may have been handled already; then the answer is out and a second one must not
    // follow.
    if (!wifi->scan_in_progress) return;
    wifi->scan_in_progress = false;
    VETU_LOG_E(TAG, "Scan did not finish in %d ms", WIFI_SCAN_TIMEOUT_MS);
    WifiResponse response;
    memset(&response, 0, sizeof(response));
    response.type = WifiRequestTypeScan;
    response.status = WifiStatusTimeout;
    wifi_send_response(wifi, &response);
}

/* ---- module states ---- */

/* Only from Connected: the NWP retries on its own meanwhile. */
static bool wifi_start_reconnecting(Wifi *wifi)
{
    // The result tells the caller whether this call made the change. A second loss event while
    // already reconnecting returns false and does not take the netif down again.
    if (wifi->state != WifiBackendStateConnected) return false;
    wifi_set_state(wifi, WifiBackendStateReconnecting);
    // Undone by wifi_net_tcpip_netif_up() when the NWP reports the association again.
    wifi_net_tcpip_netif_down(wifi);
    return true;
}

static void wifi_log_unhandled_reason_code(uint8_t group, uint8_t reason)
{
    VETU_LOG_E(TAG, "BUG: Unhandled module state 0x%hhX | 0x%hhX, please report", group, reason);
}

// Handles group 0x90. Whatever the reason, it ends by stopping the polling, so each such event
// gives the other side a report even if the state did not change.
static void wifi_module_stats_unassociated(Wifi *wifi, uint8_t group, uint8_t reason)
{
    switch (reason) {
    case 1:
    case 16:
        // Has an effect only when Connected; during a join or while already reconnecting the event
        // is just logged.
        wifi_start_reconnecting(wifi);
        VETU_LOG_D(TAG, "No response from AP, current state: %d", (int)wifi->state);
        break;
    case 2:
    case 8:
        // Refused credentials end a reconnect, since more retries with the same ones would be
        // refused too. In the other states this is only logged; a join that fails for this reason
        // is answered by the Connect handler.
        if (wifi->state == WifiBackendStateReconnecting) {
            wifi_disconnect(wifi);
            VETU_LOG_W(TAG, "AP credentials were changed, disconnecting");
        } else {
            VETU_LOG_T(TAG, "Authentication error");
        }
        break;
    case 3:
        // A missing AP ends only a reconnect; during a first join the state is still Disconnected
        // and needs no change.
        if (wifi->state == WifiBackendStateReconnecting) wifi_set_state(wifi, WifiBackendStateDisconnected);
        VETU_LOG_D(TAG, "AP not found, current state: %d", (int)wifi->state);
        break;
    case 6:
        if (wifi->state != WifiBackendStateDisconnected) {
            VETU_LOG_W(TAG, "Deassociation by user request while disconnected");
        }
        break;
    case 15:
        if (wifi->state != WifiBackendStateDisconnected) {
            VETU_LOG_W(TAG, "Unknown error while connected/reconnecting");
        }
        break;
    default:
        // A reason not known here is treated as a lost link, so a connected station does not go on
        // claiming a connection.
        wifi_start_reconnecting(wifi);
        wifi_log_unhandled_reason_code(group, reason);
        break;
    }
    // After the switch, so that the last report is requested once the state has been settled.
    wifi_stop_info_polling(wifi);
}

// Handles group 0x00. Unlike the unassociated group, it stops the polling and sends a report only
// if the event really ended a connection.
static void wifi_module_stats_idle(Wifi *wifi, uint8_t group, uint8_t reason)
{
    switch (reason) {
    case 0: break;
    case 1:
        // Reasons 1 and 3 are expected while the NWP looks for the AP again, so they are logged
        // only in the other states.
        if (wifi->state != WifiBackendStateReconnecting) {
            VETU_LOG_W(TAG, "No response from AP while connected/disconnected");
        }
        break;
    case 2:
        // The polling stops once per lost link: if state group 0x90 has already moved the station
        // to Reconnecting, this is false and no further report is sent.
        if (wifi_start_reconnecting(wifi)) wifi_stop_info_polling(wifi);
        VETU_LOG_W(TAG, "Forcefully disconnected from AP");
        break;
    case 3:
        if (wifi->state != WifiBackendStateReconnecting) {
            VETU_LOG_W(TAG, "AP not found while connected/disconnected");
        }
        break;
    default:
        if (wifi_start_reconnecting(wifi)) wifi_stop_info_polling(wifi);
        wifi_log_unhandled_reason_code(group, reason);
        break;
    }
}

static void wifi_module_stats_event_handler(Wifi *wifi, const WifiModuleStatsEvent *event)
{
    // The state is selected by the high four bits alone and the reason by the low seven: state
    // code 0x82 falls into group 0x80, and reason code 0x83 is read as 3.
    uint8_t group = event->state_code & 0xF0;
    uint8_t reason = event->reason_code & 0x7F;
    switch (group) {
    case 0x80:
        // Only a reconnect is completed here. After a Connect request the state has been set by
        // the handler, and the netif is left alone.
        if (wifi->state == WifiBackendStateReconnecting) {
            // The netif goes up before the state is published, so that subscribers are not told of
            // a connection whose netif is still down.
            wifi_net_tcpip_netif_up(wifi);
            wifi_set_state(wifi, WifiBackendStateConnected);
        } else if (wifi->state == WifiBackendStateDisconnected) {
            VETU_LOG_W(TAG, "Association while disconnected");
        }
        wifi_start_info_polling(wifi);
        break;
    case 0x90: wifi_module_stats_unassociated(wifi, group, reason); break;
    case 0x00: wifi_module_stats_idle(wifi, group, reason); break;
    default: VETU_LOG_T(TAG, "Module state: 0x%hhX, reason: 0x%hhX", group, reason); break;
    }
}

static void wifi_event_queue_callback(VetuEventLoopObject *object, void *context)
{
    (void)object;
    Wifi *wifi = (Wifi *)context;
    WifiEvent event;
    // Empties the queue in one go, in the order of arrival; with a timeout of zero the loop ends
    // at the first empty read.
    while (vetu_message_queue_get(wifi->event_queue, &event, 0) == VetuStatusOk) {
        switch (event.type) {
        case WifiEventTypeScanFinished: wifi_scan_finished_event_handler(wifi, &event.scan_finished); break;
        case WifiEventTypeModuleStats: wifi_module_stats_event_handler(wifi, &event.module_stats); break;
        default: vetu_crash("Invalid WifiEventType");
        }
    }
}

/* ---- the SDK's callbacks, on its event thread ---- */

static bool wifi_send_event(Wifi *wifi, const WifiEvent *event)
{
    // A timeout means that the queue stayed full for 200 ms: the event is lost and the caller logs
    // it. Any other error is a programming mistake and stops the system.
    VetuStatus status = vetu_message_queue_put(wifi->event_queue, event, WIFI_EVENT_PUT_TIMEOUT_MS);
    if (status == VetuStatusErrorTimeout) return false;
    vetu_check(status == VetuStatusOk);
    return true;
}

static sl_status_t wifi_scan_callback(sl_wifi_event_t event, void *data, uint32_t data_length, void *optional_arg)
{
    Wifi *wifi = (Wifi *)optional_arg;
    bool failed = (event & SL_WIFI_EVENT_FAIL_INDICATION) != 0;
    // The failure bit is masked off before comparing, so a failed scan still matches and reaches
    // the service. Other events of the scan group are not queued.
    if ((event & ~SL_WIFI_EVENT_FAIL_INDICATION) != SL_WIFI_SCAN_RESULT_EVENT) return failed ? SL_STATUS_FAIL : 0;

    WifiEvent item;
    memset(&item, 0, sizeof(item));
    item.type = WifiEventTypeScanFinished;
    // Success carries no results with it; the service thread fetches them from the SDK when it
    // handles this event.
    item.scan_finished.status = SL_STATUS_OK;
    if (failed) {
        /* A failure without its status still is a failure. */
        sl_status_t status = SL_STATUS_FAIL;
        // The data may be absent or too short to hold a status, in which case SL_STATUS_FAIL from
        // above stands.
        if (data != NULL && data_length >= sizeof(status)) memcpy(&status, data, sizeof(status));
        item.scan_finished.status = status;
    }
    if (!wifi_send_event(wifi, &item)) VETU_LOG_E(TAG, "BUG: %s failed to deliver event", "wifi_scan_callback");
    return failed ? SL_STATUS_FAIL : SL_STATUS_OK;
}

static sl_status_t wifi_stats_callback(sl_wifi_event_t event, void *data, uint32_t data_length, void *optional_arg)
{
    Wifi *wifi = (Wifi *)optional_arg;
    // A failed statistics event brings no module state, so nothing is queued for it.
    if (event & SL_WIFI_EVENT_FAIL_INDICATION) return SL_STATUS_FAIL;
    if (event != SL_WIFI_STATS_MODULE_STATE_EVENT) return SL_STATUS_OK;

    vetu_assert(data != NULL);
    // The copy below takes the full structure, so the payload must be exactly that size.
    vetu_assert(data_length == sizeof(sl_wifi_module_state_stats_response_t));
    sl_wifi_module_state_stats_response_t stats;
    memcpy(&stats, data, sizeof(stats));

    WifiEvent item;
    memset(&item, 0, sizeof(item));
    item.type = WifiEventTypeModuleStats;
    item.module_stats.state_code = stats.state_code;
    item.module_stats.reason_code = stats.reason_code;
    if (!wifi_send_event(wifi, &item)) VETU_LOG_E(TAG, "BUG: %s failed to deliver event", "wifi_stats_callback");
    return SL_STATUS_OK;
}

/* ---- start ---- */

static sl_status_t wifi_init_driver(Wifi *wifi)
{
    // The order matters: the other calls need a driver that is up, and the callbacks have to be in
    // place before the first scan or join. The first failure ends the sequence, and then
    // wifi_net_tcpip_init() is not called.
    sl_status_t status = sl_net_init(SL_NET_WIFI_CLIENT_INTERFACE, &wifi_config_client, NULL, NULL);
    if (status != SL_STATUS_OK) return status;
    status =
        sl_wifi_set_advanced_client_configuration(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &wifi_advanced_client_configuration);
    if (status != SL_STATUS_OK) return status;
    // `wifi` comes back as the callback's optional_arg, which is how the callbacks reach the event
    // queue.
    status = sli_wifi_set_callback(SL_WIFI_SCAN_RESULT_EVENTS, wifi_scan_callback, NULL, wifi);
    if (status != SL_STATUS_OK) return status;
    status = sli_wifi_set_callback(SL_WIFI_STATS_RESPONSE_EVENTS, wifi_stats_callback, NULL, wifi);
    if (status != SL_STATUS_OK) return status;
    sl_mac_address_t mac;
    memset(&mac, 0, sizeof(mac));
    status = sl_wifi_get_mac_address(SL_WIFI_CLIENT_2_4GHZ_INTERFACE, &mac);
    if (status != SL_STATUS_OK) return status;
    // Last, because the network interface is given the station's own MAC address.
    wifi_net_tcpip_init(wifi, mac.octet);
    return SL_STATUS_OK;
}

static Wifi *wifi_alloc(void)
{
    Wifi *wifi = (Wifi *)malloc(sizeof(Wifi));
    wifi->event_loop = vetu_event_loop_alloc();
    wifi->event_queue = vetu_message_queue_alloc(WIFI_EVENT_QUEUE_SIZE, sizeof(WifiEvent));
    wifi->request_queue = vetu_message_queue_alloc(1, sizeof(WifiRequest));
    wifi->event_pubsub = vetu_pubsub_alloc();
    wifi->info_timer =
        vetu_event_loop_timer_alloc(wifi->event_loop, wifi_backend_info_callback, VetuEventLoopTimerTypePeriodic, wifi);
    wifi->scan_timer =
        vetu_event_loop_timer_alloc(wifi->event_loop, wifi_scan_timeout_callback, VetuEventLoopTimerTypeOnce, wifi);
    // Both semaphores start with no token, so the first acquire waits until someone has released
    // them.
    wifi->tcpip_lock = vetu_semaphore_alloc(1, 0);
    wifi->ipv6_ready_semaphore = vetu_semaphore_alloc(1, 0);
    wifi->state = WifiBackendStateDisconnected;

    vetu_record_open(RECORD_NETWORK);

    vetu_event_loop_subscribe_message_queue(wifi->event_loop, wifi->event_queue, VetuEventLoopEventIn,
                                            wifi_event_queue_callback, wifi);
    vetu_event_loop_subscribe_message_queue(wifi->event_loop, wifi->request_queue, VetuEventLoopEventIn,
                                            wifi_request_queue_callback, wifi);

    // The channels open only after the queues and timers exist, because the receive callbacks run
    // on another thread and may come right after the open. A request that arrives before the loop
    // runs waits in request_queue.
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    wifi->intercom_ch_control =
        intercom_channel_open(intercom, IntercomChannelIdWifiControl, wifi_intercom_rx_callback, wifi);
    wifi->intercom_ch_data =
        intercom_channel_open(intercom, IntercomChannelIdWifiData, wifi_net_intercom_rx_callback, wifi);

    sl_status_t status = wifi_init_driver(wifi);
    // A failed driver start does not stop the service: the record is still published and the loop
    // still runs, so requests are answered with whatever status the SDK gives.
    if (status != SL_STATUS_OK) VETU_LOG_E(TAG, "Failed to initialise Wifi: %lX", (unsigned long)status);

    // Clients get the pubsub, not the Wifi structure: through this record they can follow state
    // changes but not make requests. It is created last, when the setup above is over.
    vetu_record_create(RECORD_WIFI, wifi->event_pubsub);
    return wifi;
}

extern "C" int32_t wifi_srv(void *arg)
{
    (void)arg;
    // Allocation, driver start and loop all run on this one thread, so the handlers can share the
    // state and scan flag among themselves without a lock.
    Wifi *wifi = wifi_alloc();
    vetu_event_loop_run(wifi->event_loop);
    return 0;
}
