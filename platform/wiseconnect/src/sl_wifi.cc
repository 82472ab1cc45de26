/*
 * The SDK's Wi-Fi calls and its network manager, over the host-interface
 * driver (sli_si91x_host.h): each call that asks the processor becomes one
 * command and waits for its answer; events come back on
 * "si91x_async_rx_event" through the event handler given at init. The
 * stored scan results, the profiles and the credentials are the SDK's own,
 * on this core.
 */
#include <string.h>

#include "core/check.h"
#include "si91x_nwp.h"
#include "sl_net.h"
#include "sl_wifi.h"
#include "sli_si91x_host.h"

namespace {

/* How long a plain command may take before the SDK gives up on it. */
constexpr uint32_t kCommandTimeoutMs = 1000;
// Used for the boot command in sl_wifi_init alone, which gets five times the wait of a plain
// command.
constexpr uint32_t kBootTimeoutMs = 5000;
/* The scan results kept; a scan that finds more keeps the first. */
constexpr uint32_t kMaxStoredResults = NWP_SCAN_MAX_RESULTS;
// Credentials stay until they are replaced under the same id; no call here frees a slot, so a
// fifth id is refused.
constexpr uint32_t kMaxCredentials = 4;
// With one profile, 0 is the only profile id that passes the range checks.
constexpr uint32_t kMaxProfiles = 1;

// What sli_wifi_set_callback registers for one event group; a null function means that events of
// the group are dropped quietly.
struct Callback {
    sl_wifi_callback_function_t function;
    void *arg;
};

// One stored secret, found by its id. The 64 bytes of data match the longest credential
// sl_net_set_credential accepts, and length says how many of them count.
struct Credential {
    bool used;
    sl_net_credential_id_t id;
    sl_net_credential_type_t type;
    uint8_t length;
    uint8_t data[64];
};

struct WifiState {
    bool initialized;
    sl_wifi_event_handler_t handler;
    Callback callbacks[SL_WIFI_EVENT_GROUP_COUNT];
    sl_wifi_extended_scan_result_t results[kMaxStoredResults];
    uint32_t result_count;
    Credential credentials[kMaxCredentials];
    bool profile_set[kMaxProfiles];
    sl_net_wifi_client_profile_t profiles[kMaxProfiles];
};

// Shared by the callers' threads, the command engine, which stores scan results, and the async
// event thread, which reads the handler and callbacks. Being static it starts as zeros: not
// initialized, no results and free slots. Writers of results, callbacks, credentials and profiles
// lock the scheduler, so these calls belong in threads, not in interrupt handlers.
WifiState sl_wifi_state;

// The two client interfaces are treated alike; the commands sent to the processor do not say which
// one was meant.
bool sl_wifi_is_client(sl_wifi_interface_t interface)
{
    return interface == SL_WIFI_CLIENT_INTERFACE || interface == SL_WIFI_CLIENT_2_4GHZ_INTERFACE;
}

/* Runs on "si91x_async_rx_event": one event, then its buffer is freed. */
void sl_wifi_deliver_event(void *context)
{
    sl_wifi_buffer_t *buffer = (sl_wifi_buffer_t *)context;
    NWP_PacketHeader header;
    // Reads back the header that sl_wifi_event_sink rewrote, so the code is already the SDK's
    // event code.
    memcpy(&header, sl_si91x_host_get_buffer_data(buffer, 0, NULL), sizeof header);
    // A null handler given to sl_wifi_init falls back to the default one, which looks up the
    // callback of the event's group.
    sl_wifi_event_handler_t handler = sl_wifi_state.handler ? sl_wifi_state.handler : sl_wifi_default_event_handler;
    handler((sl_wifi_event_t)header.code, buffer);
    // The buffer ends here whatever the handler returns, so a handler or callback must copy any
    // data it wants to keep.
    sli_si91x_host_free_buffer(buffer);
}

/* On "sli_wifi_command_engine": an event packet of the processor becomes
 * the SDK's event, its header rewritten to carry the SDK's event code and
 * its data; the database of a finished scan is stored before the event is
 * delivered, so the callback finds it. */
void sl_wifi_event_sink(sl_wifi_buffer_t *buffer)
{
    uint16_t available = 0;
    uint8_t *data = (uint8_t *)sl_si91x_host_get_buffer_data(buffer, 0, &available);
    NWP_PacketHeader header;
    memcpy(&header, data, sizeof header);
    uint8_t *payload = data + sizeof header;
    sl_wifi_event_t event;
    switch (header.code) {
    case NWP_EVT_SCAN_DONE: {
        event = SL_WIFI_SCAN_RESULT_EVENT;
        if (header.status != SL_STATUS_OK) {
            // A failed scan keeps the results stored before it; only a successful one replaces
            // them.
            event |= SL_WIFI_EVENT_FAIL_INDICATION;
            // The status becomes the event's data, so the callback gets the reason for the
            // failure. There is room for it even in an empty event, because the host driver
            // allocates at least 60 bytes past the header.
            memcpy(payload, &header.status, sizeof header.status);
            header.length = sizeof header.status;
            break;
        }
        // The division drops an incomplete record at the end, and the limit below keeps the copy
        // inside results.
        uint32_t count = header.length / sizeof(sl_wifi_extended_scan_result_t);
        if (count > kMaxStoredResults) count = kMaxStoredResults;
        // Records and count change together under the lock, so a reader in another thread does not
        // see a new count with old records.
        int32_t lock = osKernelLock();
        memcpy(sl_wifi_state.results, payload, count * sizeof(sl_wifi_extended_scan_result_t));
        sl_wifi_state.result_count = count;
        osKernelRestoreLock(lock);
        // A finished scan is delivered without data: the callback gets a null pointer and length
        // 0, and fetches the records with sl_wifi_get_stored_scan_results.
        header.length = 0;
        break;
    }
    // Payload and length go on unchanged; only the code in the header is replaced.
    case NWP_EVT_MODULE_STATE: event = SL_WIFI_STATS_MODULE_STATE_EVENT; break;
    // The sink owns the buffer, so an event it does not know must be freed here or it would leak.
    default: sli_si91x_host_free_buffer(buffer); return;
    }
    header.code = event;
    // The delivering thread gets nothing but the buffer, so the new code and length have to be
    // written back into it.
    memcpy(data, &header, sizeof header);
    // Hands the buffer over to the other thread, which frees it; it must not be touched after
    // this. The wait has no limit, so a full queue holds up the command engine rather than losing
    // the event.
    vetu_check(sli_si91x_run_on(SliSi91xThreadAsyncRxEvent, sl_wifi_deliver_event, buffer, osWaitForever) ==
               SL_STATUS_OK);
}

// Sends a command once sl_wifi_init has succeeded. The answer's length is not passed on, so
// callers start their response records at zero and fields that an answer does not fill stay zero.
sl_status_t sl_wifi_command(uint32_t code, const void *payload, uint32_t length, void *response, uint32_t capacity,
                            uint32_t timeout_ms = kCommandTimeoutMs)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    return sli_si91x_host_command(code, payload, length, response, capacity, NULL, timeout_ms);
}

const Credential *sl_net_find_credential(sl_net_credential_id_t id)
{
    for (const Credential &c : sl_wifi_state.credentials) {
        // The used flag has to be tested too, because an unused slot holds zeros and would
        // otherwise match id 0.
        if (c.used && c.id == id) return &c;
    }
    return NULL;
}

} // namespace

extern "C" {

// The values are given by position, so they depend on the order of the fields in
// sl_wifi_scan_configuration_t.
const sl_wifi_scan_configuration_t default_wifi_scan_configuration = {
    SL_WIFI_SCAN_TYPE_ACTIVE, 0, SL_WIFI_SCAN_ALL_2_4GHZ_CHANNELS, 0, 0,
};

// Starts the host driver, then boots the processor with the caller's configuration. The order
// matters: sli_si91x_host_command refuses commands until the driver has started. No call here
// clears the initialized flag again, so a second call after success gets
// SL_STATUS_ALREADY_INITIALIZED.
sl_status_t sl_wifi_init(const sl_wifi_device_configuration_t *configuration, sl_wifi_device_context_t *device_context,
                         sl_wifi_event_handler_t event_handler)
{
    (void)device_context;
    if (sl_wifi_state.initialized) return SL_STATUS_ALREADY_INITIALIZED;
    if (!configuration) return SL_STATUS_NULL_POINTER;
    sl_status_t status = sli_si91x_host_start(sl_wifi_event_sink);
    if (status != SL_STATUS_OK) return status;
    NWP_BootRecord boot = {};
    memcpy(boot.configuration, configuration, sizeof boot.configuration);
    /* The host's pointer means nothing to the processor: the address it
     * names travels by value. */
    memset(boot.configuration + offsetof(sl_wifi_device_configuration_t, mac_address), 0, sizeof(void *));
    // Without an address has_mac stays 0 from the zeroed record.
    if (configuration->mac_address) {
        boot.has_mac = 1;
        memcpy(boot.mac, configuration->mac_address->octet, sizeof boot.mac);
    }
    // Set before the boot command, so that an event arriving during the boot already finds its
    // handler.
    sl_wifi_state.handler = event_handler;
    // Goes to the host driver directly, since sl_wifi_command would refuse it while initialized is
    // still false.
    status = sli_si91x_host_command(NWP_CMD_BOOT, &boot, sizeof boot, NULL, 0, NULL, kBootTimeoutMs);
    if (status != SL_STATUS_OK) return status;
    // Set only after the boot has succeeded. After a failure the call may be made again; the host
    // driver keeps the mutexes and semaphores it already has.
    sl_wifi_state.initialized = true;
    return SL_STATUS_OK;
}

// Passes an event to the callback of its group. Data and length come from the header in the
// buffer; with no buffer or an empty payload the callback gets a null pointer and 0. The
// callback's own return value is ignored.
sl_status_t sl_wifi_default_event_handler(sl_wifi_event_t event, sl_wifi_buffer_t *buffer)
{
    sl_wifi_event_group_t group = SL_WIFI_EVENT_GROUP(event);
    if ((uint32_t)group >= SL_WIFI_EVENT_GROUP_COUNT) return SL_STATUS_INVALID_PARAMETER;
    Callback cb = sl_wifi_state.callbacks[group];
    if (!cb.function) return SL_STATUS_OK;
    void *data = NULL;
    uint32_t length = 0;
    if (buffer) {
        NWP_PacketHeader header;
        memcpy(&header, sl_si91x_host_get_buffer_data(buffer, 0, NULL), sizeof header);
        length = header.length;
        if (length) data = sl_si91x_host_get_buffer_data(buffer, sizeof header, NULL);
    }
    cb.function(event, data, length, cb.arg);
    return SL_STATUS_OK;
}

// Works before sl_wifi_init as well, so callbacks can be in place before the first event. A null
// function removes the group's callback, and reserved must be null.
sl_status_t sli_wifi_set_callback(sl_wifi_event_group_t group, sl_wifi_callback_function_t function, void *reserved,
                                  void *optional_arg)
{
    if ((uint32_t)group >= SL_WIFI_EVENT_GROUP_COUNT || reserved) return SL_STATUS_INVALID_PARAMETER;
    // No other thread runs between the two stores, which change the function and its argument as a
    // pair.
    int32_t lock = osKernelLock();
    sl_wifi_state.callbacks[group].function = function;
    sl_wifi_state.callbacks[group].arg = optional_arg;
    osKernelRestoreLock(lock);
    return SL_STATUS_OK;
}

sl_status_t sl_wifi_set_advanced_client_configuration(sl_wifi_interface_t interface,
                                                      const sl_wifi_advanced_client_configuration_t *configuration)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!configuration) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    NWP_ClientConfigRecord r;
    r.max_retry_attempts = configuration->max_retry_attempts;
    r.scan_interval_s = configuration->scan_interval;
    r.beacon_missed_count = configuration->beacon_missed_count;
    r.first_time_retry_enable = configuration->first_time_retry_enable;
    return sl_wifi_command(NWP_CMD_CLIENT_CONFIG, &r, sizeof r, NULL, 0);
}

// The answer goes straight into the caller's structure, so its contents count only when the call
// returns SL_STATUS_OK.
sl_status_t sl_wifi_get_mac_address(sl_wifi_interface_t interface, sl_mac_address_t *mac)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!mac) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    return sl_wifi_command(NWP_CMD_GET_MAC, NULL, 0, mac->octet, sizeof mac->octet);
}

// Returns when the processor has answered the request, not when the scan is over; the end comes as
// SL_WIFI_SCAN_RESULT_EVENT.
sl_status_t sl_wifi_start_scan(sl_wifi_interface_t interface, const sl_wifi_ssid_t *optional_ssid,
                               const sl_wifi_scan_configuration_t *configuration)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!configuration) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    NWP_ScanRecord r = {};
    if (optional_ssid) {
        // A longer name is cut to the field's size rather than refused, which also bounds the copy
        // below. Without a name the length stays 0.
        r.ssid_length = optional_ssid->length > sizeof r.ssid ? sizeof r.ssid : optional_ssid->length;
        memcpy(r.ssid, optional_ssid->value, r.ssid_length);
    }
    r.type = configuration->type;
    r.channel_bitmap = configuration->channel_bitmap_2g4;
    r.periodic_interval = configuration->periodic_scan_interval;
    return sl_wifi_command(NWP_CMD_SCAN, &r, sizeof r, NULL, 0);
}

// Copies the stored results that pass the filters. The count returned covers all matches, not just
// those copied: with 12 matches and room for 5, five are written and the count is 12. An
// array_length of 0 with a null array is therefore a way to ask how many there are.
sl_status_t sl_wifi_get_stored_scan_results(sl_wifi_interface_t interface,
                                            sl_wifi_extended_scan_result_parameters_t *parameters)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!parameters || !parameters->result_count || (!parameters->scan_results && parameters->array_length)) {
        return SL_STATUS_NULL_POINTER;
    }
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    uint16_t found = 0;
    // Keeps a scan that finishes meanwhile from replacing the records during the walk.
    int32_t lock = osKernelLock();
    for (uint32_t i = 0; i < sl_wifi_state.result_count; i++) {
        const sl_wifi_extended_scan_result_t &r = sl_wifi_state.results[i];
        // A null filter pointer lets all records through; filters that are given must all match.
        if (parameters->channel_filter && r.rf_channel != *parameters->channel_filter) continue;
        if (parameters->security_mode_filter && r.security_mode != *parameters->security_mode_filter) continue;
        // Keeps records at or below the given value: a filter of 60 keeps 45 and 60 and drops 72.
        if (parameters->rssi_filter && r.rssi > *parameters->rssi_filter) continue;
        if (found < parameters->array_length) parameters->scan_results[found] = r;
        found++;
    }
    osKernelRestoreLock(lock);
    *parameters->result_count = found;
    return SL_STATUS_OK;
}

// Resetting the count is enough, because readers go no further than result_count; the old records
// stay in memory until overwritten.
void sli_wifi_flush_scan_results_database(void)
{
    int32_t lock = osKernelLock();
    sl_wifi_state.result_count = 0;
    osKernelRestoreLock(lock);
}

// Joins a network and blocks until the processor answers or timeout_ms runs out. The credential is
// looked up by id at this moment, so it must be stored with sl_net_set_credential before the call.
sl_status_t sl_wifi_connect(sl_wifi_interface_t interface, const sl_wifi_client_configuration_t *configuration,
                            uint32_t timeout_ms)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!configuration) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    NWP_JoinRecord r = {};
    r.ssid_length = configuration->ssid.length > sizeof r.ssid ? sizeof r.ssid : configuration->ssid.length;
    memcpy(r.ssid, configuration->ssid.value, r.ssid_length);
    r.channel = configuration->channel;
    memcpy(r.bssid, configuration->bssid.octet, sizeof r.bssid);
    r.security = configuration->security;
    r.encryption = configuration->encryption;
    // With SL_NET_NO_CREDENTIAL_ID the passphrase length stays 0, as for an open network.
    if (configuration->credential_id != SL_NET_NO_CREDENTIAL_ID) {
        const Credential *c = sl_net_find_credential(configuration->credential_id);
        /* No credential under that id: the join goes out without one and
         * a secured network refuses it. */
        if (c) {
            r.passphrase_length = c->length;
            memcpy(r.passphrase, c->data, c->length);
        }
    }
    r.timeout_ms = timeout_ms;
    // The same limit goes to the processor in the record and bounds the wait here, in place of the
    // one second of a plain command.
    return sl_wifi_command(NWP_CMD_JOIN, &r, sizeof r, NULL, 0, timeout_ms);
}

sl_status_t sl_wifi_disconnect(sl_wifi_interface_t interface)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    return sl_wifi_command(NWP_CMD_LEAVE, NULL, 0, NULL, 0);
}

sl_status_t sl_wifi_get_interface_info(sl_wifi_interface_t interface, sl_wifi_interface_info_t *info)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!info) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    NWP_InterfaceRecord r = {};
    sl_status_t status = sl_wifi_command(NWP_CMD_INTERFACE_INFO, NULL, 0, &r, sizeof r);
    if (status != SL_STATUS_OK) return status;
    // Clears fields that the processor's record does not supply, so the caller sees no leftovers.
    // On an error info is not touched.
    memset(info, 0, sizeof *info);
    info->wlan_state = r.wlan_state;
    info->channel_number = r.channel;
    memcpy(info->ssid, r.ssid, sizeof info->ssid);
    memcpy(info->mac_address, r.mac, sizeof info->mac_address);
    memcpy(info->bssid, r.bssid, sizeof info->bssid);
    info->security = (sl_wifi_security_t)r.security;
    return SL_STATUS_OK;
}

sl_status_t sl_wifi_get_signal_strength(sl_wifi_interface_t interface, int32_t *rssi)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!rssi) return SL_STATUS_NULL_POINTER;
    if (!sl_wifi_is_client(interface)) return SL_STATUS_INVALID_PARAMETER;
    // The answer lands in a local first, so *rssi keeps its old value when the command fails.
    int32_t value = 0;
    sl_status_t status = sl_wifi_command(NWP_CMD_SIGNAL, NULL, 0, &value, sizeof value);
    if (status == SL_STATUS_OK) *rssi = value;
    return status;
}

// Sends one frame without waiting for a command's answer. The result comes from the host driver:
// SL_STATUS_NOT_READY when not associated, SL_STATUS_BUSY when the processor has no buffer, in
// which case the frame may be tried again.
sl_status_t sl_wifi_send_raw_data_frame(sl_wifi_interface_t interface, const void *data, uint16_t data_length)
{
    if (!sl_wifi_state.initialized) return SL_STATUS_NOT_INITIALIZED;
    if (!data) return SL_STATUS_NULL_POINTER;
    // Both ends are allowed: 14 and 1514 bytes pass, 13 and 1515 do not.
    if (!sl_wifi_is_client(interface) || data_length < 14 || data_length > 1514) return SL_STATUS_INVALID_PARAMETER;
    return sli_si91x_host_send_frame(data, data_length);
}

/* ---- the network manager ---- */

sl_status_t sl_net_set_credential(sl_net_credential_id_t id, sl_net_credential_type_t type, const void *credential,
                                  uint32_t credential_length)
{
    if (!credential) return SL_STATUS_NULL_POINTER;
    if (id == SL_NET_NO_CREDENTIAL_ID) return SL_STATUS_INVALID_PARAMETER;
    bool fits;
    // The length depends on the type: a PSK takes 1 to 64 bytes, a PMK exactly 32, a WEP key 5 or
    // 13. None exceeds the slot's 64 bytes, so the copy below fits.
    switch (type) {
    case SL_NET_WIFI_PSK: fits = credential_length >= 1 && credential_length <= 64; break;
    case SL_NET_WIFI_PMK: fits = credential_length == 32; break;
    case SL_NET_WIFI_WEP: fits = credential_length == 5 || credential_length == 13; break;
    default: fits = false; break;
    }
    if (!fits) return SL_STATUS_INVALID_PARAMETER;
    Credential *slot = NULL;
    int32_t lock = osKernelLock();
    // The id is looked for in all slots before a free one is taken; otherwise a free slot ahead of
    // the old entry would leave two entries with the same id.
    for (Credential &c : sl_wifi_state.credentials) {
        if (c.used && c.id == id) slot = &c;
    }
    for (Credential &c : sl_wifi_state.credentials) {
        if (!slot && !c.used) slot = &c;
    }
    if (slot) {
        // Clears the whole slot, so that a shorter credential leaves no tail of the one it
        // replaces.
        memset(slot, 0, sizeof *slot);
        slot->used = true;
        slot->id = id;
        slot->type = type;
        slot->length = (uint8_t)credential_length;
        memcpy(slot->data, credential, credential_length);
    }
    osKernelRestoreLock(lock);
    return slot ? SL_STATUS_OK : SL_STATUS_ALLOCATION_FAILED;
}

// Stores a copy of the profile; nothing is sent to the processor until the interface is brought
// up.
sl_status_t sl_net_set_profile(sl_net_interface_t interface, sl_net_profile_id_t profile_id,
                               const sl_net_profile_t *profile)
{
    if (!profile) return SL_STATUS_NULL_POINTER;
    if (interface != SL_NET_WIFI_CLIENT_INTERFACE || (uint32_t)profile_id >= kMaxProfiles) {
        return SL_STATUS_INVALID_PARAMETER;
    }
    int32_t lock = osKernelLock();
    // The generic pointer is read as a full sl_net_wifi_client_profile_t, so the caller must pass
    // one of that type.
    memcpy(&sl_wifi_state.profiles[profile_id], profile, sizeof(sl_net_wifi_client_profile_t));
    sl_wifi_state.profile_set[profile_id] = true;
    osKernelRestoreLock(lock);
    return SL_STATUS_OK;
}

sl_status_t sl_net_get_profile(sl_net_interface_t interface, sl_net_profile_id_t profile_id, sl_net_profile_t *profile)
{
    if (!profile) return SL_STATUS_NULL_POINTER;
    if (interface != SL_NET_WIFI_CLIENT_INTERFACE || (uint32_t)profile_id >= kMaxProfiles) {
        return SL_STATUS_INVALID_PARAMETER;
    }
    // Tells a profile that was never set from one that holds zeros. The flag is never cleared once
    // set, so it can be tested ahead of the lock.
    if (!sl_wifi_state.profile_set[profile_id]) return SL_STATUS_NOT_FOUND;
    int32_t lock = osKernelLock();
    memcpy(profile, &sl_wifi_state.profiles[profile_id], sizeof(sl_net_wifi_client_profile_t));
    osKernelRestoreLock(lock);
    return SL_STATUS_OK;
}

// Picks the hook by interface and passes the arguments on unchanged. The hooks are weak further
// down, so a strong definition elsewhere takes the call without a change here.
sl_status_t sl_net_init(sl_net_interface_t interface, const void *configuration, void *network_context,
                        sl_net_event_handler_t event_handler)
{
    switch (interface) {
    case SL_NET_WIFI_CLIENT_INTERFACE:
        return sl_net_wifi_client_init(interface, configuration, network_context, event_handler);
    case SL_NET_WIFI_AP_INTERFACE: return sl_net_wifi_ap_init(interface, configuration, network_context, event_handler);
    default: return SL_STATUS_INVALID_PARAMETER;
    }
}

sl_status_t sl_net_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id)
{
    switch (interface) {
    case SL_NET_WIFI_CLIENT_INTERFACE: return sl_net_wifi_client_up(interface, profile_id);
    case SL_NET_WIFI_AP_INTERFACE: return sl_net_wifi_ap_up(interface, profile_id);
    default: return SL_STATUS_INVALID_PARAMETER;
    }
}

sl_status_t sl_net_down(sl_net_interface_t interface)
{
    switch (interface) {
    case SL_NET_WIFI_CLIENT_INTERFACE: return sl_net_wifi_client_down(interface);
    case SL_NET_WIFI_AP_INTERFACE: return sl_net_wifi_ap_down(interface);
    default: return SL_STATUS_INVALID_PARAMETER;
    }
}

/* The SDK's own network-manager hooks, for a firmware that brings none:
 * the firmware's definitions replace them. */
__attribute__((weak)) sl_status_t sl_net_wifi_client_init(sl_net_interface_t interface, const void *configuration,
                                                          void *context, sl_net_event_handler_t event_handler)
{
    (void)interface;
    (void)context;
    (void)event_handler;
    // The caller's event handler is not used: events go through the default handler to the
    // callbacks set with sli_wifi_set_callback.
    return sl_wifi_init((const sl_wifi_device_configuration_t *)configuration, NULL, sl_wifi_default_event_handler);
}

// Joins with the stored profile, so sl_net_set_profile has to come first; without it the call ends
// with SL_STATUS_NOT_FOUND and no command is sent.
__attribute__((weak)) sl_status_t sl_net_wifi_client_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id)
{
    sl_net_wifi_client_profile_t profile;
    sl_status_t status = sl_net_get_profile(interface, profile_id, &profile);
    if (status != SL_STATUS_OK) return status;
    // Allows the join two minutes, and blocks the caller for as long as that.
    return sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &profile.config, 120000);
}

__attribute__((weak)) sl_status_t sl_net_wifi_client_down(sl_net_interface_t interface)
{
    (void)interface;
    return sl_wifi_disconnect(SL_WIFI_CLIENT_INTERFACE);
}

// The default access-point hooks refuse the request, as this driver has client commands only.
__attribute__((weak)) sl_status_t sl_net_wifi_ap_init(sl_net_interface_t interface, const void *configuration,
                                                      void *context, sl_net_event_handler_t event_handler)
{
    (void)interface;
    (void)configuration;
    (void)context;
    (void)event_handler;
    return SL_STATUS_NOT_SUPPORTED;
}

__attribute__((weak)) sl_status_t sl_net_wifi_ap_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id)
{
    (void)interface;
    (void)profile_id;
    return SL_STATUS_NOT_SUPPORTED;
}

__attribute__((weak)) sl_status_t sl_net_wifi_ap_down(sl_net_interface_t interface)
{
    (void)interface;
    return SL_STATUS_NOT_SUPPORTED;
}

} // extern "C"

// sl_wifi_event_sink copies the records as raw bytes and gets their number by dividing by this
// size, so a difference would shift the records after the first. Only the size is checked: the
// order of the fields must be kept equal by hand.
static_assert(sizeof(sl_wifi_extended_scan_result_t) == sizeof(NWP_ScanResultRecord),
              "the processor's scan records are the SDK's stored results");
