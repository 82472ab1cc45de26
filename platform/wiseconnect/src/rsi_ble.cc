/*
 * The SDK's BLE host API over the host-interface driver (sli_si91x_host.h):
 * each call becomes one command to the processor's BLE controller
 * (si91x_nwp_ble.h) and waits for its answer; the controller's events come
 * back through the driver and are handed to "si91x_async_rx_event", where
 * the registered callback of the event's slot runs with a copy of its
 * record. Callbacks never run inside a caller's rsi_* call.
 */
#include "rsi_ble_apis.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "si91x_nwp.h"
#include "si91x_nwp_ble.h"
#include "sli_si91x_host.h"

namespace {

// Bounds the wait for each command's answer. Every command in this code goes through
// rsi_ble_command, so this one value is how long, in milliseconds, a caller may be held in any of
// the rsi_* calls that send one.
constexpr uint32_t kBleCommandTimeoutMs = 1000;
/* Room for the largest record a callback takes. */
constexpr size_t kMaxRecord = 256;

// One slot per event kind, filled by the four register functions and read by rsi_ble_dispatch. The
// only instance has static storage, so every slot is NULL until it is registered, and an event for
// a NULL slot is dropped. The callback types differ in where they take the status, and that
// decides which call helper the dispatcher uses.
struct RsiBleCallbacks {
    rsi_ble_on_adv_report_event_t adv_report;
    rsi_ble_on_connect_t connect;
    rsi_ble_on_disconnect_t disconnect;
    rsi_ble_on_le_ping_payload_timeout_t le_ping_timeout;
    rsi_ble_on_phy_update_complete_t phy_update;
    rsi_ble_on_data_length_update_t data_length_update;
    rsi_ble_on_enhance_connect_t enhance_connect;
    rsi_ble_on_directed_adv_report_event_t directed_adv_report;
    rsi_ble_on_conn_update_complete_t conn_update;
    rsi_ble_on_remote_conn_params_request_t remote_conn_params_request;
    // This slot and the next belong to rsi_ble_gap_extended_register_callbacks, so registering the
    // other GAP callbacks leaves them as they were.
    rsi_ble_on_remote_features_t remote_features;
    rsi_ble_on_le_more_data_req_t more_data_request;
    // From here to prepare_write_resp the slots are set together by
    // rsi_ble_gatt_register_callbacks.
    rsi_ble_on_profiles_list_resp_t profiles_list_resp;
    rsi_ble_on_profile_resp_t profile_resp;
    rsi_ble_on_char_services_resp_t char_services_resp;
    rsi_ble_on_inc_services_resp_t inc_services_resp;
    rsi_ble_on_att_desc_resp_t att_desc_resp;
    rsi_ble_on_read_resp_t read_resp;
    rsi_ble_on_write_resp_t write_resp;
    rsi_ble_on_gatt_write_event_t gatt_write;
    rsi_ble_on_gatt_prepare_write_event_t prepare_write;
    rsi_ble_on_execute_write_event_t execute_write;
    rsi_ble_on_read_req_event_t read_request;
    rsi_ble_on_mtu_event_t mtu;
    rsi_ble_on_gatt_error_resp_t error_resp;
    rsi_ble_on_gatt_desc_val_event_t desc_value;
    rsi_ble_on_event_profiles_list_t profiles_list;
    rsi_ble_on_event_profile_by_uuid_t profile_by_uuid;
    rsi_ble_on_event_read_by_char_services_t read_by_char_services;
    rsi_ble_on_event_read_by_inc_services_t read_by_inc_services;
    rsi_ble_on_event_read_att_value_t read_att_value;
    // Distinct from read_resp above: it has its own event code and a callback that takes the
    // status and a record, without the extra argument. The same split exists between write_resp
    // and write_resp_event.
    rsi_ble_on_event_read_resp_t read_resp_event;
    rsi_ble_on_event_write_resp_t write_resp_event;
    rsi_ble_on_event_indication_confirmation_t indication_confirmation;
    rsi_ble_on_event_prepare_write_resp_t prepare_write_resp;
    // The remaining slots are the pairing and encryption callbacks, set together by
    // rsi_ble_smp_register_callbacks.
    rsi_bt_on_smp_request_t smp_request;
    rsi_bt_on_smp_response_t smp_response;
    rsi_bt_on_smp_passkey_t smp_passkey;
    rsi_bt_on_smp_failed_t smp_failed;
    rsi_bt_on_encrypt_started_t encrypt_started;
    rsi_bt_on_smp_passkey_display_t smp_passkey_display;
    rsi_bt_on_sc_passkey_t sc_passkey;
    rsi_bt_on_le_ltk_req_event_t le_ltk_request;
    rsi_bt_on_le_security_keys_t le_security_keys;
    rsi_bt_on_client_smp_response_t client_smp_response;
    rsi_bt_on_sc_method_t sc_method;
};

/* Written by the registrations (the firmware's Init), read on the event
 * thread: a slot is one pointer, so a reader sees the old or the new. */
RsiBleCallbacks rsi_ble_callbacks;

// The single way to the driver for all commands here. It returns the driver's status as a signed
// number, and the callers treat 0 as success. Calls that expect an answer pass a zeroed local as
// the response and copy it to the user's pointer only on 0, so a failed command leaves the user's
// memory unchanged.
int32_t rsi_ble_command(uint32_t code, const void *payload, uint32_t length, void *response = NULL,
                        uint32_t capacity = 0)
{
    return (int32_t)sli_si91x_host_command(code, payload, length, response, capacity, NULL, kBleCommandTimeoutMs);
}

// For commands whose whole payload is the peer's address: exactly RSI_DEV_ADDR_LEN bytes are read
// from addr, with no record around them.
int32_t rsi_ble_command_addr(uint32_t code, const uint8_t *addr)
{
    vetu_check(addr);
    return rsi_ble_command(code, addr, RSI_DEV_ADDR_LEN);
}

// For commands that carry an address and a few small numbers. The meaning of a, b, c and d depends
// on the command code: rsi_ble_set_data_len uses c and d for octets and time, while
// rsi_ble_att_error_response uses a, b and c for opcode, error and handle. Callers pass 0 for the
// fields they do not use.
int32_t rsi_ble_link_command(uint32_t code, const uint8_t *addr, uint8_t a, uint8_t b, uint16_t c, uint16_t d)
{
    vetu_check(addr);
    NWP_BleLinkRecord r;
    // Cleared first because the record is sent as raw bytes: any padding or field not set below
    // goes out as zero instead of leftover stack contents.
    memset(&r, 0, sizeof(r));
    memcpy(r.addr, addr, RSI_DEV_ADDR_LEN);
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    return rsi_ble_command(code, &r, sizeof(r));
}

// For commands that carry an attribute value. The payload is an NWP_BleValueRecord directly
// followed by length bytes of data, so its size varies: a 3-byte notification sends
// sizeof(NWP_BleValueRecord) + 3 bytes.
int32_t rsi_ble_value_command(uint32_t code, const uint8_t *addr, uint16_t handle, uint16_t offset, uint8_t type,
                              uint16_t length, const uint8_t *data)
{
    vetu_check(addr);
    // Must come before the copy into buffer, which has room for RSI_BLE_MAX_ATT_VALUE bytes of
    // data and no more. A longer value is refused whole, not cut, and nothing is sent.
    if (length > RSI_BLE_MAX_ATT_VALUE) return (int32_t)NWP_BLE_STATUS_INVALID_PARAMETER;
    // An empty value is legal and may come with a NULL pointer; a NULL pointer with a length above
    // 0 is not.
    vetu_check(length == 0 || data);
    // Sized for the longest value, so it takes that much of the caller's stack however short the
    // data is. It needs no clearing, since only the part written below is sent.
    uint8_t buffer[sizeof(NWP_BleValueRecord) + RSI_BLE_MAX_ATT_VALUE];
    NWP_BleValueRecord r;
    memset(&r, 0, sizeof(r));
    memcpy(r.addr, addr, RSI_DEV_ADDR_LEN);
    r.handle = handle;
    r.offset = offset;
    r.length = length;
    r.type = type;
    // The record is filled as a struct of its own and then copied in, because buffer is a plain
    // byte array without the alignment a record may need.
    memcpy(buffer, &r, sizeof(r));
    if (length) memcpy(buffer + sizeof(r), data, length);
    return rsi_ble_command(code, buffer, (uint32_t)(sizeof(r) + length));
}

/* Calls the slot's callback with the record; a NULL slot drops the event. */
template <typename Record> void rsi_ble_call(void (*cb)(Record *), uint8_t *record)
{
    // cb is a copy of the slot, so the test and the call use the same pointer even if a
    // registration changes the slot in between. Record is deduced from the callback's type, so the
    // compiler cannot tell whether the event really carries that record; the right pairing of code
    // and slot rests on rsi_ble_dispatch.
    if (cb) cb((Record *)record);
}
// For callbacks that take the status before the record, as nearly all the GATT ones do.
template <typename Record> void rsi_ble_call_status(void (*cb)(uint16_t, Record *), uint16_t status, uint8_t *record)
{
    if (cb) cb(status, (Record *)record);
}
// For callbacks that take the status after the record. Picking the wrong one of the two status
// helpers does not compile, because the callback's parameter order no longer matches the template.
template <typename Record>
void rsi_ble_call_then_status(void (*cb)(Record *, uint16_t), uint16_t status, uint8_t *record)
{
    if (cb) cb((Record *)record, status);
}

// Maps the event's slot number to the registered callback and casts the record to that callback's
// type. It runs on the event thread from rsi_ble_deliver_event, and r points to that function's
// local copy, so it is valid only until the callback returns. A new event needs a slot in
// RsiBleCallbacks, an assignment in a register function and a case here.
void rsi_ble_dispatch(uint8_t slot, uint16_t status, uint8_t *r)
{
    const RsiBleCallbacks &c = rsi_ble_callbacks;
    switch (slot) {
    case NWP_BLE_CB_ADV_REPORT: rsi_ble_call(c.adv_report, r); break;
    case NWP_BLE_CB_CONNECT: rsi_ble_call(c.connect, r); break;
    // Disconnect, connection update and the remote parameter request are the three events whose
    // callbacks take the status last.
    case NWP_BLE_CB_DISCONNECT: rsi_ble_call_then_status(c.disconnect, status, r); break;
    case NWP_BLE_CB_LE_PING_TIMEOUT: rsi_ble_call(c.le_ping_timeout, r); break;
    case NWP_BLE_CB_PHY_UPDATE: rsi_ble_call(c.phy_update, r); break;
    case NWP_BLE_CB_DATA_LENGTH_UPDATE: rsi_ble_call(c.data_length_update, r); break;
    case NWP_BLE_CB_ENHANCE_CONNECT: rsi_ble_call(c.enhance_connect, r); break;
    case NWP_BLE_CB_DIRECTED_ADV_REPORT: rsi_ble_call(c.directed_adv_report, r); break;
    case NWP_BLE_CB_CONN_UPDATE: rsi_ble_call_then_status(c.conn_update, status, r); break;
    case NWP_BLE_CB_REMOTE_CONN_PARAM_REQUEST: rsi_ble_call_then_status(c.remote_conn_params_request, status, r); break;
    case NWP_BLE_CB_REMOTE_FEATURES: rsi_ble_call(c.remote_features, r); break;
    case NWP_BLE_CB_MORE_DATA_REQUEST: rsi_ble_call(c.more_data_request, r); break;
    case NWP_BLE_CB_GATT_PROFILES_LIST_RESP: rsi_ble_call_status(c.profiles_list_resp, status, r); break;
    case NWP_BLE_CB_GATT_PROFILE_RESP: rsi_ble_call_status(c.profile_resp, status, r); break;
    case NWP_BLE_CB_GATT_CHAR_SERVICES_RESP: rsi_ble_call_status(c.char_services_resp, status, r); break;
    case NWP_BLE_CB_GATT_INC_SERVICES_RESP: rsi_ble_call_status(c.inc_services_resp, status, r); break;
    case NWP_BLE_CB_GATT_ATT_DESC_RESP: rsi_ble_call_status(c.att_desc_resp, status, r); break;
    // This callback has three parameters and fits none of the helpers, so it is called directly;
    // its middle argument is always 0.
    case NWP_BLE_CB_GATT_READ_RESP:
        if (c.read_resp) c.read_resp(status, 0, (rsi_ble_resp_att_value_t *)r);
        break;
    // Takes no record at all: the callback gets the status and a fixed 0, and whatever the event
    // carried is ignored.
    case NWP_BLE_CB_GATT_WRITE_RESP:
        if (c.write_resp) c.write_resp(status, 0);
        break;
    case NWP_BLE_CB_GATT_WRITE: rsi_ble_call_status(c.gatt_write, status, r); break;
    case NWP_BLE_CB_GATT_PREPARE_WRITE: rsi_ble_call_status(c.prepare_write, status, r); break;
    case NWP_BLE_CB_GATT_EXECUTE_WRITE: rsi_ble_call_status(c.execute_write, status, r); break;
    case NWP_BLE_CB_GATT_READ_REQUEST: rsi_ble_call_status(c.read_request, status, r); break;
    case NWP_BLE_CB_GATT_MTU: rsi_ble_call(c.mtu, r); break;
    case NWP_BLE_CB_GATT_ERROR_RESP: rsi_ble_call_status(c.error_resp, status, r); break;
    case NWP_BLE_CB_GATT_DESC_VALUE: rsi_ble_call_status(c.desc_value, status, r); break;
    case NWP_BLE_CB_GATT_PROFILES_LIST: rsi_ble_call_status(c.profiles_list, status, r); break;
    case NWP_BLE_CB_GATT_PROFILE_BY_UUID: rsi_ble_call_status(c.profile_by_uuid, status, r); break;
    case NWP_BLE_CB_GATT_READ_BY_CHAR_SERVICES: rsi_ble_call_status(c.read_by_char_services, status, r); break;
    case NWP_BLE_CB_GATT_READ_BY_INC_SERVICES: rsi_ble_call_status(c.read_by_inc_services, status, r); break;
    case NWP_BLE_CB_GATT_READ_ATT_VALUE: rsi_ble_call_status(c.read_att_value, status, r); break;
    case NWP_BLE_CB_GATT_READ_RESP_EVENT: rsi_ble_call_status(c.read_resp_event, status, r); break;
    case NWP_BLE_CB_GATT_WRITE_RESP_EVENT: rsi_ble_call_status(c.write_resp_event, status, r); break;
    case NWP_BLE_CB_GATT_INDICATION_CONFIRM: rsi_ble_call_status(c.indication_confirmation, status, r); break;
    case NWP_BLE_CB_GATT_PREPARE_WRITE_RESP: rsi_ble_call_status(c.prepare_write_resp, status, r); break;
    case NWP_BLE_CB_SMP_REQUEST: rsi_ble_call(c.smp_request, r); break;
    case NWP_BLE_CB_SMP_RESPONSE: rsi_ble_call(c.smp_response, r); break;
    case NWP_BLE_CB_SMP_PASSKEY: rsi_ble_call(c.smp_passkey, r); break;
    case NWP_BLE_CB_SMP_FAILED: rsi_ble_call_status(c.smp_failed, status, r); break;
    case NWP_BLE_CB_ENCRYPT_STARTED: rsi_ble_call_status(c.encrypt_started, status, r); break;
    case NWP_BLE_CB_SMP_PASSKEY_DISPLAY: rsi_ble_call(c.smp_passkey_display, r); break;
    case NWP_BLE_CB_SC_PASSKEY: rsi_ble_call(c.sc_passkey, r); break;
    case NWP_BLE_CB_LE_LTK_REQUEST: rsi_ble_call(c.le_ltk_request, r); break;
    case NWP_BLE_CB_LE_SECURITY_KEYS: rsi_ble_call(c.le_security_keys, r); break;
    case NWP_BLE_CB_CLIENT_SMP_RESPONSE: rsi_ble_call(c.client_smp_response, r); break;
    case NWP_BLE_CB_SC_METHOD: rsi_ble_call(c.sc_method, r); break;
    default: break; /* a slot this SDK does not know: dropped */
    }
}

/* On "si91x_async_rx_event": one event, then its buffer is freed. The
 * record is copied into zeroed room of its own, so a callback that reads
 * its whole record never reads past a short one. */
void rsi_ble_deliver_event(void *context)
{
    // The buffer was handed over by rsi_ble_event_sink and belongs to this function now. Its data
    // is laid out as an NWP_PacketHeader, an NWP_BleEventHeader and then the event's record.
    sl_wifi_buffer_t *buffer = (sl_wifi_buffer_t *)context;
    uint16_t available = 0;
    const uint8_t *data = (const uint8_t *)sl_si91x_host_get_buffer_data(buffer, 0, &available);
    NWP_PacketHeader header;
    // Both headers are copied out instead of being read through a cast pointer, so the code does
    // not depend on how the data is aligned.
    memcpy(&header, data, sizeof(header));
    uint32_t length = header.length;
    // The length counts the bytes after the packet header and is held to what the buffer has
    // there: a stated 40 with 30 bytes present becomes 30.
    if (length > (uint32_t)available - sizeof(header)) length = (uint32_t)available - sizeof(header);
    // An event too short for its own header reaches no callback, but its buffer is still freed
    // below.
    if (length >= sizeof(NWP_BleEventHeader)) {
        NWP_BleEventHeader event;
        memcpy(&event, data + sizeof(header), sizeof(event));
        // Aligned to 8 because the callbacks read these bytes through struct pointers. The room is
        // on this thread's stack and is gone after the dispatch, so a callback that wants to keep
        // data must copy it, not store the pointer.
        alignas(8) uint8_t record[kMaxRecord];
        memset(record, 0, sizeof(record));
        // Cannot wrap below zero thanks to the length test above. An event with only its header
        // gives n = 0, and its callback still runs, with a record of all zeros.
        size_t n = length - sizeof(event);
        // A longer record is cut without notice: of 300 bytes the callback sees the first 256.
        // kMaxRecord therefore has to grow with the largest callback record.
        if (n > sizeof(record)) n = sizeof(record);
        memcpy(record, data + sizeof(header) + sizeof(event), n);
        // The slot comes from the event header but the status from the packet header, narrowed to
        // the 16 bits the callbacks take.
        rsi_ble_dispatch(event.callback, (uint16_t)header.status, record);
    }
    // Freed only after the callback has returned, so a slow callback holds its driver buffer, and
    // the event thread, for that long.
    sli_si91x_host_free_buffer(buffer);
}

/* On "sli_wifi_command_engine": BLE events move on to the event thread. */
void rsi_ble_event_sink(sl_wifi_buffer_t *buffer)
{
    // The hand-over is itself the checked expression, so it takes place only as long as vetu_check
    // evaluates its argument. From here the buffer is rsi_ble_deliver_event's to free and must not
    // be touched. osWaitForever sets no time limit on the hand-over.
    vetu_check(sli_si91x_run_on(SliSi91xThreadAsyncRxEvent, rsi_ble_deliver_event, buffer, osWaitForever) ==
               SL_STATUS_OK);
}

} // namespace

extern "C" {

// Replaces all ten slots at once: a NULL argument clears its slot, so a second call must repeat
// the callbacks that should stay.
void rsi_ble_gap_register_callbacks(rsi_ble_on_adv_report_event_t ble_on_adv_report_event,
                                    rsi_ble_on_connect_t ble_on_conn_status_event,
                                    rsi_ble_on_disconnect_t ble_on_disconnect_event,
                                    rsi_ble_on_le_ping_payload_timeout_t timeout_expired_event,
                                    rsi_ble_on_phy_update_complete_t ble_on_phy_update_complete_event,
                                    rsi_ble_on_data_length_update_t ble_on_data_length_update_complete_event,
                                    rsi_ble_on_enhance_connect_t ble_on_enhance_conn_status_event,
                                    rsi_ble_on_directed_adv_report_event_t ble_on_directed_adv_report_event,
                                    rsi_ble_on_conn_update_complete_t ble_on_conn_update_complete_event,
                                    rsi_ble_on_remote_conn_params_request_t ble_on_remote_conn_params_request_event)
{
    RsiBleCallbacks &c = rsi_ble_callbacks;
    c.adv_report = ble_on_adv_report_event;
    c.connect = ble_on_conn_status_event;
    c.disconnect = ble_on_disconnect_event;
    c.le_ping_timeout = timeout_expired_event;
    c.phy_update = ble_on_phy_update_complete_event;
    c.data_length_update = ble_on_data_length_update_complete_event;
    c.enhance_connect = ble_on_enhance_conn_status_event;
    c.directed_adv_report = ble_on_directed_adv_report_event;
    c.conn_update = ble_on_conn_update_complete_event;
    c.remote_conn_params_request = ble_on_remote_conn_params_request_event;
    // Installed after the slots are filled, so that the first event to arrive through the sink
    // finds its callback. Every register function installs the same sink, which lets the firmware
    // call them in any order or leave some out.
    sli_si91x_host_set_ble_event_sink(rsi_ble_event_sink);
}

// Sets only its own two slots and can be called before or after rsi_ble_gap_register_callbacks
// without disturbing it.
void rsi_ble_gap_extended_register_callbacks(rsi_ble_on_remote_features_t ble_on_remote_features_event,
                                             rsi_ble_on_le_more_data_req_t ble_on_le_more_data_req_event)
{
    rsi_ble_callbacks.remote_features = ble_on_remote_features_event;
    rsi_ble_callbacks.more_data_request = ble_on_le_more_data_req_event;
    sli_si91x_host_set_ble_event_sink(rsi_ble_event_sink);
}

// Replaces all the GATT slots together; a NULL argument means that event is dropped. The arguments
// are matched by position, and several names are close to each other, such as ble_on_read_resp and
// ble_on_read_resp_event, which go to different slots.
void rsi_ble_gatt_register_callbacks(
    rsi_ble_on_profiles_list_resp_t ble_on_profiles_list_resp, rsi_ble_on_profile_resp_t ble_on_profile_resp,
    rsi_ble_on_char_services_resp_t ble_on_char_services_resp, rsi_ble_on_inc_services_resp_t ble_on_inc_services_resp,
    rsi_ble_on_att_desc_resp_t ble_on_att_desc_resp, rsi_ble_on_read_resp_t ble_on_read_resp,
    rsi_ble_on_write_resp_t ble_on_write_resp, rsi_ble_on_gatt_write_event_t ble_on_gatt_event,
    rsi_ble_on_gatt_prepare_write_event_t ble_on_gatt_prepare_write_event,
    rsi_ble_on_execute_write_event_t ble_on_execute_write_event, rsi_ble_on_read_req_event_t ble_on_read_req_event,
    rsi_ble_on_mtu_event_t ble_on_mtu_event, rsi_ble_on_gatt_error_resp_t ble_on_gatt_error_resp_event,
    rsi_ble_on_gatt_desc_val_event_t ble_on_gatt_desc_val_resp_event,
    rsi_ble_on_event_profiles_list_t ble_on_profiles_list_event,
    rsi_ble_on_event_profile_by_uuid_t ble_on_profile_by_uuid_event,
    rsi_ble_on_event_read_by_char_services_t ble_on_read_by_char_services_event,
    rsi_ble_on_event_read_by_inc_services_t ble_on_read_by_inc_services_event,
    rsi_ble_on_event_read_att_value_t ble_on_read_att_value_event, rsi_ble_on_event_read_resp_t ble_on_read_resp_event,
    rsi_ble_on_event_write_resp_t ble_on_write_resp_event,
    rsi_ble_on_event_indication_confirmation_t ble_on_indicate_confirmation_event,
    rsi_ble_on_event_prepare_write_resp_t ble_on_prepare_write_resp_event)
{
    RsiBleCallbacks &c = rsi_ble_callbacks;
    c.profiles_list_resp = ble_on_profiles_list_resp;
    c.profile_resp = ble_on_profile_resp;
    c.char_services_resp = ble_on_char_services_resp;
    c.inc_services_resp = ble_on_inc_services_resp;
    c.att_desc_resp = ble_on_att_desc_resp;
    c.read_resp = ble_on_read_resp;
    c.write_resp = ble_on_write_resp;
    // The argument named ble_on_gatt_event is the one that receives NWP_BLE_CB_GATT_WRITE events.
    c.gatt_write = ble_on_gatt_event;
    c.prepare_write = ble_on_gatt_prepare_write_event;
    c.execute_write = ble_on_execute_write_event;
    c.read_request = ble_on_read_req_event;
    c.mtu = ble_on_mtu_event;
    c.error_resp = ble_on_gatt_error_resp_event;
    c.desc_value = ble_on_gatt_desc_val_resp_event;
    c.profiles_list = ble_on_profiles_list_event;
    c.profile_by_uuid = ble_on_profile_by_uuid_event;
    c.read_by_char_services = ble_on_read_by_char_services_event;
    c.read_by_inc_services = ble_on_read_by_inc_services_event;
    c.read_att_value = ble_on_read_att_value_event;
    c.read_resp_event = ble_on_read_resp_event;
    c.write_resp_event = ble_on_write_resp_event;
    c.indication_confirmation = ble_on_indicate_confirmation_event;
    c.prepare_write_resp = ble_on_prepare_write_resp_event;
    sli_si91x_host_set_ble_event_sink(rsi_ble_event_sink);
}

// Replaces all the pairing and encryption slots together, with NULL again meaning that the event
// is dropped. A firmware that leaves out a request callback gets no sign here that the peer is
// waiting for a reply.
void rsi_ble_smp_register_callbacks(
    rsi_bt_on_smp_request_t bt_on_smp_request_event, rsi_bt_on_smp_response_t bt_on_smp_response_event,
    rsi_bt_on_smp_passkey_t bt_on_smp_passkey_event, rsi_bt_on_smp_failed_t bt_on_smp_failed_event,
    rsi_bt_on_encrypt_started_t bt_on_encrypt_started_event,
    rsi_bt_on_smp_passkey_display_t bt_on_smp_passkey_display_event, rsi_bt_on_sc_passkey_t bt_on_sc_passkey_event,
    rsi_bt_on_le_ltk_req_event_t bt_on_le_ltk_req_event, rsi_bt_on_le_security_keys_t bt_on_le_security_keys_event,
    rsi_bt_on_client_smp_response_t bt_on_client_smp_response_event, rsi_bt_on_sc_method_t bt_on_sc_method_event)
{
    RsiBleCallbacks &c = rsi_ble_callbacks;
    c.smp_request = bt_on_smp_request_event;
    c.smp_response = bt_on_smp_response_event;
    c.smp_passkey = bt_on_smp_passkey_event;
    c.smp_failed = bt_on_smp_failed_event;
    c.encrypt_started = bt_on_encrypt_started_event;
    c.smp_passkey_display = bt_on_smp_passkey_display_event;
    c.sc_passkey = bt_on_sc_passkey_event;
    c.le_ltk_request = bt_on_le_ltk_req_event;
    c.le_security_keys = bt_on_le_security_keys_event;
    c.client_smp_response = bt_on_client_smp_response_event;
    c.sc_method = bt_on_sc_method_event;
    sli_si91x_host_set_ble_event_sink(rsi_ble_event_sink);
}

// resp must have room for RSI_DEV_ADDR_LEN bytes. It is written only on success, so the caller has
// to test the status before using the address.
int32_t rsi_bt_get_local_device_address(uint8_t *resp)
{
    vetu_check(resp);
    uint8_t addr[RSI_DEV_ADDR_LEN] = {};
    int32_t status = rsi_ble_command(NWP_CMD_BLE_GET_LOCAL_ADDRESS, NULL, 0, addr, sizeof(addr));
    if (status == 0) memcpy(resp, addr, sizeof(addr));
    return status;
}

int32_t rsi_ble_set_random_address_with_value(const uint8_t *random_addr)
{
    return rsi_ble_command_addr(NWP_CMD_BLE_SET_RANDOM_ADDRESS, random_addr);
}

// l_irk must point to a full key of 16 bytes (128 bits); no length is passed that could be
// checked.
int32_t rsi_ble_set_local_irk_value(const uint8_t *l_irk)
{
    vetu_check(l_irk);
    return rsi_ble_command(NWP_CMD_BLE_SET_LOCAL_IRK, l_irk, 16);
}

// The answer is a single byte, copied to resp only when the status is 0.
int32_t rsi_ble_get_resolving_list_size(uint8_t *resp)
{
    vetu_check(resp);
    uint8_t size = 0;
    int32_t status = rsi_ble_command(NWP_CMD_BLE_GET_RESOLVLIST_SIZE, NULL, 0, &size, sizeof(size));
    if (status == 0) *resp = size;
    return status;
}

// The address and both keys are optional: a NULL pointer leaves its field zero in the record,
// which always has the same size. The process type is passed on unchecked, so it is up to the
// caller to supply the fields that the chosen operation uses.
int32_t rsi_ble_resolvlist(uint8_t process_type, uint8_t remote_dev_addr_type, const uint8_t *remote_dev_address,
                           const uint8_t *peer_irk, const uint8_t *local_irk)
{
    NWP_BleResolvlistRecord r;
    memset(&r, 0, sizeof(r));
    r.process_type = process_type;
    r.peer_addr_type = remote_dev_addr_type;
    if (remote_dev_address) memcpy(r.peer_addr, remote_dev_address, sizeof(r.peer_addr));
    if (peer_irk) memcpy(r.peer_irk, peer_irk, sizeof(r.peer_irk));
    if (local_irk) memcpy(r.local_irk, local_irk, sizeof(r.local_irk));
    return rsi_ble_command(NWP_CMD_BLE_RESOLVLIST, &r, sizeof(r));
}

int32_t rsi_ble_set_addr_resolution_enable(uint8_t enable, uint16_t tout)
{
    // Initialised by position, so the values depend on the order of the record's fields; the 0
    // fills the one between the enable flag and the timeout.
    NWP_BleAddrResolutionRecord r = {enable, 0, tout};
    return rsi_ble_command(NWP_CMD_BLE_SET_ADDR_RESOLUTION, &r, sizeof(r));
}

// Shared by the commands that name a peer by address type and address plus at most one value. It
// is static because, unlike the functions around it, it is not part of the SDK's API.
static int32_t rsi_ble_peer_command(uint32_t code, uint8_t type, const uint8_t *addr, uint8_t value)
{
    vetu_check(addr);
    NWP_BlePeerRecord r;
    memset(&r, 0, sizeof(r));
    r.addr_type = type;
    memcpy(r.addr, addr, sizeof(r.addr));
    r.value = value;
    return rsi_ble_command(code, &r, sizeof(r));
}

int32_t rsi_ble_set_privacy_mode(uint8_t remote_dev_addr_type, const uint8_t *remote_dev_address, uint8_t privacy_mode)
{
    return rsi_ble_peer_command(NWP_CMD_BLE_SET_PRIVACY_MODE, remote_dev_addr_type, remote_dev_address, privacy_mode);
}

int32_t rsi_ble_clear_acceptlist(void) { return rsi_ble_command(NWP_CMD_BLE_CLEAR_ACCEPTLIST, NULL, 0); }

// Takes the address before its type, the reverse of rsi_ble_set_privacy_mode, and the call below
// swaps them. The record's value is not used for this command and goes out as 0.
int32_t rsi_ble_addto_acceptlist(const uint8_t *dev_address, uint8_t dev_addr_type)
{
    return rsi_ble_peer_command(NWP_CMD_BLE_ADD_TO_ACCEPTLIST, dev_addr_type, dev_address, 0);
}

// The parameters are sent as the struct's raw bytes, so the struct's layout is part of the
// command's format. The answer is one signed byte, the selected transmit power; it is always
// requested, but sel_tx_pwr may be NULL if the caller does not want it.
int32_t rsi_ble_set_ae_params(const rsi_ble_ae_adv_params_t *ble_ae_params, int8_t *sel_tx_pwr)
{
    vetu_check(ble_ae_params);
    int8_t power = 0;
    int32_t status = rsi_ble_command(NWP_CMD_BLE_SET_AE_PARAMS, ble_ae_params, sizeof(*ble_ae_params), &power, 1);
    if (status == 0 && sel_tx_pwr) *sel_tx_pwr = power;
    return status;
}

int32_t rsi_ble_ae_set_scan_params(const rsi_ble_ae_set_scan_params_t *ae_scan_params)
{
    vetu_check(ae_scan_params);
    return rsi_ble_command(NWP_CMD_BLE_SET_AE_SCAN_PARAMS, ae_scan_params, sizeof(*ae_scan_params));
}

int32_t rsi_ble_set_ae_data(const rsi_ble_ae_data_t *ble_ae_data)
{
    vetu_check(ble_ae_data);
    // Only the stated length is tested, and too large a value is refused before anything is sent.
    // The command below always carries the whole struct, however few bytes data_len says are used.
    if (ble_ae_data->data_len > RSI_BLE_MAX_AE_DATA) return (int32_t)NWP_BLE_STATUS_INVALID_PARAMETER;
    return rsi_ble_command(NWP_CMD_BLE_SET_AE_DATA, ble_ae_data, sizeof(*ble_ae_data));
}

int32_t rsi_ble_start_ae_advertising(const rsi_ble_ae_adv_enable_t *adv_enable)
{
    vetu_check(adv_enable);
    return rsi_ble_command(NWP_CMD_BLE_START_AE_ADV, adv_enable, sizeof(*adv_enable));
}

// The transmit and receive PHY travel in the record's byte fields a and b, the coded PHY option in
// the 16-bit c.
int32_t rsi_ble_setphy(const uint8_t *remote_dev_address, uint8_t tx_phy, uint8_t rx_phy, uint16_t coded_phy)
{
    return rsi_ble_link_command(NWP_CMD_BLE_SET_PHY, remote_dev_address, tx_phy, rx_phy, coded_phy, 0);
}

// Uses only the two 16-bit fields: 251 octets and a time of 2120 go out as c = 251 and d = 2120,
// with a and b zero.
int32_t rsi_ble_set_data_len(const uint8_t *remote_dev_address, uint16_t tx_octets, uint16_t tx_time)
{
    return rsi_ble_link_command(NWP_CMD_BLE_SET_DATA_LEN, remote_dev_address, 0, 0, tx_octets, tx_time);
}

int32_t rsi_ble_set_wo_resp_notify_buf_info(const uint8_t *dev_addr, uint8_t buf_mode, uint8_t buf_cnt)
{
    return rsi_ble_link_command(NWP_CMD_BLE_SET_NOTIFY_BUF, dev_addr, buf_mode, buf_cnt, 0, 0);
}

// The return value is only the status of the command. The disconnect callback is driven
// separately, by an event on the event thread.
int32_t rsi_ble_disconnect(const uint8_t *remote_dev_address)
{
    return rsi_ble_command_addr(NWP_CMD_BLE_DISCONNECT, remote_dev_address);
}

// Sends the same record as rsi_ble_smp_pair_request, with the I/O capability in a and the MITM
// flag in b; only the command code tells the answer from the request.
int32_t rsi_ble_smp_pair_response(const uint8_t *remote_dev_address, uint8_t io_capability, uint8_t mitm_req)
{
    return rsi_ble_link_command(NWP_CMD_BLE_SMP_PAIR_RESPONSE, remote_dev_address, io_capability, mitm_req, 0, 0);
}

int32_t rsi_ble_smp_pair_request(const uint8_t *remote_dev_address, uint8_t io_capability, uint8_t mitm_req)
{
    return rsi_ble_link_command(NWP_CMD_BLE_SMP_PAIR_REQUEST, remote_dev_address, io_capability, mitm_req, 0, 0);
}

int32_t rsi_ble_ltk_req_reply(const uint8_t *remote_dev_address, uint8_t reply_type, const uint8_t *ltk)
{
    vetu_check(remote_dev_address);
    NWP_BleLtkReplyRecord r;
    memset(&r, 0, sizeof(r));
    memcpy(r.addr, remote_dev_address, sizeof(r.addr));
    r.reply_type = reply_type;
    // Bit 0 of reply_type says that a key is supplied. With a key given, 0x03 sends it and sets
    // has_key, while 0x02 ignores it. With 0x01 and a NULL ltk the command still goes out, with
    // has_key left at 0 and reply_type unchanged.
    if ((reply_type & 0x01) && ltk) {
        r.has_key = 1;
        memcpy(r.ltk, ltk, sizeof(r.ltk));
    }
    return rsi_ble_command(NWP_CMD_BLE_LTK_REQ_REPLY, &r, sizeof(r));
}

// The UUID is passed by value and sent as the whole uuid_t, whichever size of UUID it holds. The
// answer is collected in a local and assigned to p_resp_serv only on success, so after a failure
// the caller's record still has its old contents.
int32_t rsi_ble_add_service(uuid_t serv_uuid, rsi_ble_resp_add_serv_t *p_resp_serv)
{
    vetu_check(p_resp_serv);
    rsi_ble_resp_add_serv_t resp;
    memset(&resp, 0, sizeof(resp));
    int32_t status = rsi_ble_command(NWP_CMD_BLE_ADD_SERVICE, &serv_uuid, sizeof(serv_uuid), &resp, sizeof(resp));
    if (status == 0) *p_resp_serv = resp;
    return status;
}

// The attribute's initial value travels inside the struct, which is sent at full size. A data_len
// above RSI_BLE_MAX_ATT_VALUE returns the invalid parameter status without sending a command.
int32_t rsi_ble_add_attribute(const rsi_ble_req_add_att_t *p_attribute)
{
    vetu_check(p_attribute);
    if (p_attribute->data_len > RSI_BLE_MAX_ATT_VALUE) return (int32_t)NWP_BLE_STATUS_INVALID_PARAMETER;
    return rsi_ble_command(NWP_CMD_BLE_ADD_ATTRIBUTE, p_attribute, sizeof(*p_attribute));
}

// Writes the low byte first, the byte order that Bluetooth attributes use, whatever the CPU's own
// order: 0x2A37 becomes 0x37, 0x2A. dBuf needs room for two bytes.
void rsi_uint16_to_2bytes(uint8_t *dBuf, uint16_t val)
{
    vetu_check(dBuf);
    dBuf[0] = (uint8_t)val;
    dBuf[1] = (uint8_t)(val >> 8);
}

// Note the changed order: read_type comes second here but is the value record's type, after handle
// and offset, in the call below. A length of 0 with NULL data is a valid empty answer.
int32_t rsi_ble_gatt_read_response(const uint8_t *dev_addr, uint8_t read_type, uint16_t handle, uint16_t offset,
                                   uint16_t length, const uint8_t *p_data)
{
    return rsi_ble_value_command(NWP_CMD_BLE_GATT_READ_RESPONSE, dev_addr, handle, offset, read_type, length, p_data);
}

int32_t rsi_ble_gatt_write_response(const uint8_t *dev_addr, uint8_t type)
{
    return rsi_ble_link_command(NWP_CMD_BLE_GATT_WRITE_RESPONSE, dev_addr, type, 0, 0, 0);
}

// The handle needs 16 bits and so travels in c, while the opcode and the error code fill the byte
// fields a and b; the argument order below differs from this function's for that reason.
int32_t rsi_ble_att_error_response(const uint8_t *dev_addr, uint16_t handle, uint8_t req_opcode, uint8_t err_code)
{
    return rsi_ble_link_command(NWP_CMD_BLE_ATT_ERROR_RESPONSE, dev_addr, req_opcode, err_code, handle, 0);
}

int32_t rsi_ble_indicate_confirm(const uint8_t *dev_addr)
{
    return rsi_ble_command_addr(NWP_CMD_BLE_INDICATE_CONFIRM, dev_addr);
}

// Offset and type are not used and go out as 0. The record is the same as for
// rsi_ble_notify_value, and only the command code makes it an indication, which the peer has to
// confirm under the Bluetooth standard.
int32_t rsi_ble_indicate_value(const uint8_t *dev_addr, uint16_t handle, uint16_t data_len, const uint8_t *p_data)
{
    return rsi_ble_value_command(NWP_CMD_BLE_INDICATE_VALUE, dev_addr, handle, 0, 0, data_len, p_data);
}

// A value longer than RSI_BLE_MAX_ATT_VALUE is refused, not split, so the caller has to divide
// long data itself. The data is copied into the command's payload first, so p_data is free for
// reuse on return.
int32_t rsi_ble_notify_value(const uint8_t *dev_addr, uint16_t handle, uint16_t data_len, const uint8_t *p_data)
{
    return rsi_ble_value_command(NWP_CMD_BLE_NOTIFY_VALUE, dev_addr, handle, 0, 0, data_len, p_data);
}

} // extern "C"
