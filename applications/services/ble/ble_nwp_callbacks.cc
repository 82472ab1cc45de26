/*
 * The SDK's BLE callbacks, on its thread "si91x_async_rx_event": fourteen
 * copy their record and queue it for the worker, two act at once on the
 * transmitter (an indication's confirmation, a free notification buffer),
 * and the rest only say they are not implemented.
 */
#include <string.h>

#include "ble_worker.h"
#include "core/check.h"
#include "core/log.h"
#include "rsi_ble_apis.h"

#define TAG "BleNWP"

// NULL until ble_nwp_core_config_callbacks stores the processor; an event that arrives before that
// is dropped. The pointer is borrowed: this side never frees it.
static BleIncomingNwpEventProcessor *event_processor;
// Borrowed in the same way. The two callbacks that use it test it for NULL first and otherwise
// leave the transmitter alone.
static BleTransmitter *transport;

// Common path of the callbacks that hand over a record. The pointer is untyped here, so the
// compiler cannot tell whether type, size and record belong together: each caller must give the
// size of its own parameter's struct and the matching event type, or the worker would misread the
// bytes.
static void ble_nwp_queue(BleIncomingNwpEventType type, uint32_t size, const void *record)
{
    if (event_processor == NULL) return;
    ble_incoming_nwp_event_processor_spawn_event(event_processor, type, size, record);
}

// Carries no dummy suffix, yet it only logs like the stubs further down, so advertising reports do
// not reach the worker from here.
static void rsi_ble_gap_on_adv_report_event(rsi_ble_event_adv_report_t *rec)
{
    (void)rec;
    // __func__ gives the callback's own name, so the same format string in each stub still tells
    // which event arrived.
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// This is how the worker learns of a new connection, since the plain connection status slot is
// registered as NULL below.
static void rsi_ble_gap_on_enhance_connect_event(rsi_ble_event_enhance_conn_status_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeConnected, sizeof(rsi_ble_event_enhance_conn_status_t), rec);
}

static void rsi_ble_gap_on_phy_update_complete_event(rsi_ble_event_phy_update_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypePhyUpdateComplete, sizeof(rsi_ble_event_phy_update_t), rec);
}

static void rsi_ble_gap_on_data_length_update_event(rsi_ble_event_data_length_update_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeDataLengthChange, sizeof(rsi_ble_event_data_length_update_t), rec);
}

// Registered through the extended GAP call, apart from the other GAP events.
static void rsi_ble_gap_ext_on_remote_features_event(rsi_ble_event_remote_features_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeReceiveRemoteFeatures, sizeof(rsi_ble_event_remote_features_t), rec);
}

static void rsi_ble_gatt_on_mtu_event(rsi_ble_event_mtu_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeMtu, sizeof(rsi_ble_event_mtu_t), rec);
}

// Has the same signature as rsi_ble_smp_on_client_response_dummy, so the compiler would accept the
// two swapped. Only the argument order at registration keeps this one, which queues, in the right
// slot.
static void rsi_ble_smp_on_response(rsi_bt_event_smp_resp_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeSmpResponse, sizeof(rsi_bt_event_smp_resp_t), rec);
}

// The key request is only queued; this callback returns without having given the peer's link a
// key.
static void rsi_ble_smp_on_le_ltk_req_event(rsi_bt_event_le_ltk_request_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeSmpLtkRequest, sizeof(rsi_bt_event_le_ltk_request_t), rec);
}

static void rsi_ble_smp_on_le_security_keys(rsi_bt_event_le_security_keys_t *rec)
{
    ble_nwp_queue(BleIncomingNwpEventTypeSmpSecurityKeys, sizeof(rsi_bt_event_le_security_keys_t), rec);
}

// event_id goes no further, so the worker must take what it needs, such as the attribute handle,
// from the record.
static void rsi_ble_gatt_on_write_event(uint16_t event_id, rsi_ble_event_write_t *rec)
{
    (void)event_id;
    // The size is that of the whole SDK struct, not of the bytes the peer wrote: a one-byte write
    // is passed on with the same size as a full one.
    ble_nwp_queue(BleIncomingNwpEventTypeWrite, sizeof(rsi_ble_event_write_t), rec);
}

// The read is not answered here; the callback returns as soon as the request has been handed to
// the queue.
static void rsi_ble_gatt_read_request_event(uint16_t event_id, rsi_ble_read_req_t *rec)
{
    (void)event_id;
    ble_nwp_queue(BleIncomingNwpEventTypeReadRequest, sizeof(rsi_ble_read_req_t), rec);
}

// The status is dropped, so the event type and the record are all the worker gets about the start
// of encryption.
static void rsi_ble_smp_on_encrypt_started(uint16_t status, rsi_bt_event_encryption_enabled_t *rec)
{
    (void)status;
    ble_nwp_queue(BleIncomingNwpEventTypeSmpEncryptStarted, sizeof(rsi_bt_event_encryption_enabled_t), rec);
}

// A failure has its own event type, so the worker can tell it from a success without the status
// that is dropped here.
static void rsi_ble_smp_on_failed(uint16_t status, rsi_bt_event_smp_failed_t *rec)
{
    (void)status;
    ble_nwp_queue(BleIncomingNwpEventTypeSmpPairingFailed, sizeof(rsi_bt_event_smp_failed_t), rec);
}

// The record comes first and the reason second, the reverse of the GATT and SMP callbacks that
// take two arguments. The reason stops here and is not queued with the record.
static void rsi_ble_gap_on_disconnect_event(rsi_ble_event_disconnect_t *rec, uint16_t reason)
{
    (void)reason;
    ble_nwp_queue(BleIncomingNwpEventTypeDisconnected, sizeof(rsi_ble_event_disconnect_t), rec);
}

// A non-zero status is queued just like zero, because only the record is passed on.
static void rsi_ble_gap_on_conn_update_complete_event(rsi_ble_event_conn_update_t *rec, uint16_t status)
{
    (void)status;
    ble_nwp_queue(BleIncomingNwpEventTypeConnUpdate, sizeof(rsi_ble_event_conn_update_t), rec);
}

// A non-zero status is logged but does not stop the call below: the transmitter is told that the
// indication is done whatever its outcome.
static void rsi_ble_gatt_on_event_indicate_confirmation_event(uint16_t event_status,
                                                              rsi_ble_set_att_resp_t *rsi_ble_event_set_att_rsp)
{
    (void)rsi_ble_event_set_att_rsp;
    if (event_status != 0) VETU_LOG_W(TAG, "Indicate_CB: %d", (int)event_status);
    if (transport) ble_transmitter_indication_done(transport);
}

// The record is ignored, so the transmitter hears only that it may go on, not for which device or
// how many buffers are free.
static void rsi_ble_gap_ext_on_le_more_data_request_event(rsi_ble_event_le_dev_buf_ind_t *rsi_ble_more_data_evt)
{
    (void)rsi_ble_more_data_evt;
    if (transport) ble_transmitter_need_more_data(transport);
}

// The stubs from here down to the registration function discard their arguments and log. An event
// in such a slot leaves a trace in the log but changes no state.
static void rsi_ble_gap_on_le_ping_timeout_dummy(rsi_ble_event_le_ping_time_out_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gap_on_directed_adv_report_dummy(rsi_ble_event_directedadv_report_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gap_on_remote_conn_params_request_dummy(rsi_ble_event_remote_conn_param_req_t *rec, uint16_t status)
{
    (void)rec;
    (void)status;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_profiles_list_resp_dummy(uint16_t status, rsi_ble_resp_profiles_list_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_profile_resp_dummy(uint16_t status, profile_descriptors_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_char_services_resp_dummy(uint16_t status, rsi_ble_resp_char_services_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_inc_services_resp_dummy(uint16_t status, rsi_ble_resp_inc_services_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_att_desc_resp_dummy(uint16_t status, rsi_ble_resp_att_descs_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_read_resp_dummy(uint16_t status, uint16_t resp_id, rsi_ble_resp_att_value_t *rec)
{
    (void)status;
    (void)resp_id;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// Unlike the response stubs before it, this one gets no record, only a status and an id.
static void rsi_ble_gatt_on_write_resp_dummy(uint16_t status, uint16_t resp_id)
{
    (void)status;
    (void)resp_id;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// Prepare and execute are the two steps of a queued ATT write, used for values too long for one
// packet. Both are only logged; the plain write event is the one that leads to the queue.
static void rsi_ble_gatt_on_prepare_write_event_dummy(uint16_t event_id, rsi_ble_event_prepare_write_t *rec)
{
    (void)event_id;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_execute_write_event_dummy(uint16_t event_id, rsi_ble_execute_write_t *rec)
{
    (void)event_id;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_error_resp_dummy(uint16_t status, rsi_ble_event_error_resp_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_desc_val_event_dummy(uint16_t status, rsi_ble_event_gatt_desc_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// The event stubs from here on fill slots of their own beside the similarly named response stubs
// above. Their parameters differ, so one cannot stand in for the other.
static void rsi_ble_gatt_on_profiles_list_event_dummy(uint16_t status, rsi_ble_event_profiles_list_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_profile_by_uuid_event_dummy(uint16_t status, rsi_ble_event_profile_by_uuid_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_read_by_char_services_event_dummy(uint16_t status, rsi_ble_event_read_by_type1_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_read_by_inc_services_event_dummy(uint16_t status, rsi_ble_event_read_by_type2_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_read_att_value_event_dummy(uint16_t status, rsi_ble_event_read_by_type3_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_read_resp_event_dummy(uint16_t status, rsi_ble_event_att_value_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// Has the same signature as the indication confirmation callback, which is its neighbour in the
// registration call. The compiler would not notice a swap of the two, and the transmitter would
// then no longer hear of confirmations.
static void rsi_ble_gatt_on_write_resp_event_dummy(uint16_t status, rsi_ble_set_att_resp_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_gatt_on_prepare_write_resp_event_dummy(uint16_t status, rsi_ble_event_prepare_write_resp_t *rec)
{
    (void)status;
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_smp_on_request_dummy(rsi_bt_event_smp_req_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// This and the next two stubs neither supply, show nor confirm a passkey; they only log that one
// came up.
static void rsi_ble_smp_on_passkey_dummy(rsi_bt_event_smp_passkey_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_smp_on_passkey_display_dummy(rsi_bt_event_smp_passkey_display_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_smp_on_sc_passkey_dummy(rsi_bt_event_sc_passkey_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_smp_on_client_response_dummy(rsi_bt_event_smp_resp_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

static void rsi_ble_smp_on_sc_method_dummy(rsi_bt_event_sc_method_t *rec)
{
    (void)rec;
    VETU_LOG_W(TAG, "%s - not implemented!", __func__);
}

// Stores the two targets, then hands the SDK its callback tables. Both objects must stay alive as
// long as callbacks can arrive, because nothing here unregisters them or sets the pointers back to
// NULL. A second call replaces both targets.
void ble_nwp_core_config_callbacks(BleIncomingNwpEventProcessor *event_processor_instance,
                                   BleTransmitter *transport_instance)
{
    vetu_check(event_processor_instance);
    vetu_check(transport_instance);
    // Both pointers are set before the first registration, since a callback may run on the SDK's
    // thread as soon as it is registered and would lose its event while they are NULL.
    event_processor = event_processor_instance;
    transport = transport_instance;
    // The arguments are positional. The NULL in the second slot stands for the plain connection
    // status event; connections are taken from the enhanced event in the seventh slot instead.
    rsi_ble_gap_register_callbacks(rsi_ble_gap_on_adv_report_event, NULL, rsi_ble_gap_on_disconnect_event,
                                   rsi_ble_gap_on_le_ping_timeout_dummy, rsi_ble_gap_on_phy_update_complete_event,
                                   rsi_ble_gap_on_data_length_update_event, rsi_ble_gap_on_enhance_connect_event,
                                   rsi_ble_gap_on_directed_adv_report_dummy, rsi_ble_gap_on_conn_update_complete_event,
                                   rsi_ble_gap_on_remote_conn_params_request_dummy);
    rsi_ble_gap_extended_register_callbacks(rsi_ble_gap_ext_on_remote_features_event,
                                            rsi_ble_gap_ext_on_le_more_data_request_event);
    // Four of these 23 slots do more than log: write, read request, MTU and indication
    // confirmation. A new handler must take the exact position of the stub it replaces.
    rsi_ble_gatt_register_callbacks(
        rsi_ble_gatt_on_profiles_list_resp_dummy, rsi_ble_gatt_on_profile_resp_dummy,
        rsi_ble_gatt_on_char_services_resp_dummy, rsi_ble_gatt_on_inc_services_resp_dummy,
        rsi_ble_gatt_on_att_desc_resp_dummy, rsi_ble_gatt_on_read_resp_dummy, rsi_ble_gatt_on_write_resp_dummy,
        rsi_ble_gatt_on_write_event, rsi_ble_gatt_on_prepare_write_event_dummy,
        rsi_ble_gatt_on_execute_write_event_dummy, rsi_ble_gatt_read_request_event, rsi_ble_gatt_on_mtu_event,
        rsi_ble_gatt_on_error_resp_dummy, rsi_ble_gatt_on_desc_val_event_dummy,
        rsi_ble_gatt_on_profiles_list_event_dummy, rsi_ble_gatt_on_profile_by_uuid_event_dummy,
        rsi_ble_gatt_on_read_by_char_services_event_dummy, rsi_ble_gatt_on_read_by_inc_services_event_dummy,
        rsi_ble_gatt_on_read_att_value_event_dummy, rsi_ble_gatt_on_read_resp_event_dummy,
        rsi_ble_gatt_on_write_resp_event_dummy, rsi_ble_gatt_on_event_indicate_confirmation_event,
        rsi_ble_gatt_on_prepare_write_resp_event_dummy);
    // Five slots queue an event: response, failure, encryption started, long term key request and
    // security keys. The rest are stubs.
    rsi_ble_smp_register_callbacks(rsi_ble_smp_on_request_dummy, rsi_ble_smp_on_response, rsi_ble_smp_on_passkey_dummy,
                                   rsi_ble_smp_on_failed, rsi_ble_smp_on_encrypt_started,
                                   rsi_ble_smp_on_passkey_display_dummy, rsi_ble_smp_on_sc_passkey_dummy,
                                   rsi_ble_smp_on_le_ltk_req_event, rsi_ble_smp_on_le_security_keys,
                                   rsi_ble_smp_on_client_response_dummy, rsi_ble_smp_on_sc_method_dummy);
}
