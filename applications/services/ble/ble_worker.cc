/*
 * The worker: its thread and event loop, the queue of radio events and the
 * handlers that drive the device. Everything here runs on "BleWorker"
 * except the API calls, which the service thread makes, and the event
 * queueing, which the SDK's callbacks do.
 */
#include "ble_worker.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/string.h"

#define TAG "BleWorker"
#define TAG_EVENT "BleEvent"
#define TAG_GAP "BleGAPEvent"
#define TAG_GATT "BleGATTEvent"
#define TAG_SMP "BleSMPEvent"

#define BLE_WORKER_STACK_SIZE 3072
// One bit on one flag object reports both the thread's start and the end of a bond removal, so
// each of those API calls clears it before asking.
#define BLE_WORKER_FLAG_DONE 0x01
#define BLE_EVENT_QUEUE_SIZE 20
// The longest a put waits for a free slot before the event is dropped.
#define BLE_EVENT_PUT_TIMEOUT_MS 100
/* How long a stop or a bond removal waits for the radio's disconnection
 * event before it takes the link for gone. */
#define BLE_DISCONNECT_GUARD_MS 5000
// These two handles matter to the log alone; the write is processed in the same way whatever its
// handle.
#define BLE_HANDLE_SUBSCRIBED 0x001D
#define BLE_HANDLE_SESSION 0x001F
// Six two-digit bytes, five colons and the terminator: 12 + 5 + 1 = 18.
#define BLE_REMOTE_ADDRESS_SIZE_TEXT 18

// False marks the event as failed in the log and has no other effect. The data belongs to the
// event and is freed after the call, so a handler must not keep the pointer.
typedef bool (*BleWorkerEventHandler)(uint32_t data_size, const void *data, BleWorker *worker);

// Set as the last step of ble_worker_init and kept when the thread stops, so that a later start
// finds the same worker.
static BleWorker *ble_worker_instance;

/* ---- the event processor ---- */

static BleIncomingNwpEvent *ble_incoming_nwp_event_alloc(BleIncomingNwpEventType type, uint32_t data_size,
                                                         const void *data)
{
    vetu_check(type > BleIncomingNwpEventTypeUnknown && type < BleIncomingNwpEventTypeCount);
    BleIncomingNwpEvent *event = (BleIncomingNwpEvent *)malloc(sizeof(BleIncomingNwpEvent));
    event->type = type;
    event->data_size = data_size;
    event->data = NULL;
    if (data_size) {
        vetu_check(data);
        event->data = malloc(data_size);
        memcpy(event->data, data, data_size);
    }
    return event;
}

static void ble_incoming_nwp_event_free(BleIncomingNwpEvent *event)
{
    if (event->data) {
        /* Key records pass through here: nothing of them stays behind. */
        memset(event->data, 0, event->data_size);
        free(event->data);
    }
    free(event);
}

BleIncomingNwpEventProcessor *ble_incoming_nwp_event_processor_alloc(void *context)
{
    vetu_check(context);
    BleIncomingNwpEventProcessor *instance =
        (BleIncomingNwpEventProcessor *)malloc(sizeof(BleIncomingNwpEventProcessor));
    // Events are refused until the loop has subscribed the queue; otherwise they would pile up
    // with nobody to handle them.
    instance->run = false;
    instance->lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    instance->event_loop = NULL;
    // The slots hold pointers. The queue owns an event from a successful put until the handler or
    // the flush takes it out.
    instance->event_queue = vetu_message_queue_alloc(BLE_EVENT_QUEUE_SIZE, sizeof(BleIncomingNwpEvent *));
    instance->context = context;
    return instance;
}

// The lock is the same one held while an event is queued. Once a call with false returns, no put
// is under way and none can begin, which makes the flush that follows final.
void ble_incoming_nwp_event_processor_set_run_guard(BleIncomingNwpEventProcessor *instance, bool new_run)
{
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    instance->run = new_run;
    vetu_check(vetu_mutex_release(instance->lock) == VetuStatusOk);
}

static bool ble_event_handler_dummy(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_cmd_exit(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_cmd_forget_paired(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_connected(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_disconnected(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_phy_update_complete(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_connection_update(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_length_change(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gap_receive_remote_features(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gatt_read_request_event(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gatt_write_event(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_gatt_mtu(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_smp_response(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_smp_encrypt_started(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_smp_ltk_request(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_smp_security_keys(uint32_t data_size, const void *data, BleWorker *worker);
static bool ble_event_handler_smp_pairing_failed(uint32_t data_size, const void *data, BleWorker *worker);

// Indexed directly by event type, so the entries must stand in the order of the enum and a new
// type needs its entry at the matching place. Entries 0 and 11 are the dummy, which halts the
// system when such an event arrives.
static const BleWorkerEventHandler event_handlers[BleIncomingNwpEventTypeCount] = {
    ble_event_handler_dummy,
    ble_event_handler_cmd_exit,
    ble_event_handler_cmd_forget_paired,
    ble_event_handler_gap_connected,
    ble_event_handler_gap_disconnected,
    ble_event_handler_gap_phy_update_complete,
    ble_event_handler_gap_connection_update,
    ble_event_handler_gap_length_change,
    ble_event_handler_gap_receive_remote_features,
    ble_event_handler_gatt_read_request_event,
    ble_event_handler_gatt_write_event,
    ble_event_handler_dummy,
    ble_event_handler_gatt_mtu,
    ble_event_handler_smp_response,
    ble_event_handler_smp_encrypt_started,
    ble_event_handler_smp_ltk_request,
    ble_event_handler_smp_security_keys,
    ble_event_handler_smp_pairing_failed,
};

// Takes events until the queue is empty, in the order they came. An event spawned by a handler
// during this loop is picked up by the same loop, after those already waiting. Success or not,
// each event is wiped and freed here.
static void ble_incoming_nwp_event_processor_queue_handler(VetuEventLoopObject *object, void *context)
{
    (void)object;
    BleIncomingNwpEventProcessor *instance = (BleIncomingNwpEventProcessor *)context;
    BleIncomingNwpEvent *event = NULL;
    while (vetu_message_queue_get(instance->event_queue, &event, 0) == VetuStatusOk) {
        vetu_check(event->type > BleIncomingNwpEventTypeUnknown && event->type < BleIncomingNwpEventTypeCount);
        if (!event_handlers[event->type](event->data_size, event->data, (BleWorker *)instance->context)) {
            VETU_LOG_W(TAG_EVENT, "Failed event: %d, sz: %d", (int)event->type, (int)event->data_size);
        }
        ble_incoming_nwp_event_free(event);
    }
}

// Frees what was never handled; dropping the pointers alone would leak the copies.
static void ble_incoming_nwp_event_processor_flush_pending(BleIncomingNwpEventProcessor *instance)
{
    BleIncomingNwpEvent *event = NULL;
    while (vetu_message_queue_get(instance->event_queue, &event, 0) == VetuStatusOk) {
        ble_incoming_nwp_event_free(event);
    }
}

void ble_incoming_nwp_event_processor_subscribe(BleIncomingNwpEventProcessor *instance, VetuEventLoop *event_loop)
{
    vetu_check(instance);
    vetu_check(event_loop);
    instance->event_loop = event_loop;
    vetu_event_loop_subscribe_message_queue(event_loop, instance->event_queue, VetuEventLoopEventIn,
                                            ble_incoming_nwp_event_processor_queue_handler, instance);
    // Opened last: an event is accepted only when the subscription that will handle it exists.
    ble_incoming_nwp_event_processor_set_run_guard(instance, true);
}

// The order matters. The guard is closed first so that nothing new comes in, the queue is then
// emptied, and the subscription goes last. Flushing before closing the guard could leave an event
// behind for the next start.
void ble_incoming_nwp_event_processor_unsubscribe(BleIncomingNwpEventProcessor *instance, VetuEventLoop *event_loop)
{
    vetu_check(instance);
    ble_incoming_nwp_event_processor_set_run_guard(instance, false);
    ble_incoming_nwp_event_processor_flush_pending(instance);
    vetu_event_loop_unsubscribe(event_loop, (VetuEventLoopObject *)instance->event_queue);
    instance->event_loop = NULL;
}

// Called from the SDK's callbacks, the API and the worker itself. The caller keeps its buffer, as
// the event holds a copy. Nothing is returned: a discarded event shows in the log alone.
void ble_incoming_nwp_event_processor_spawn_event(BleIncomingNwpEventProcessor *instance, BleIncomingNwpEventType type,
                                                  uint32_t data_size, const void *data)
{
    vetu_check(instance);
    // Held across both the test of run and the put, so that a stop cannot slip in between and
    // flush the queue before this event lands in it.
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    if (!instance->run) {
        VETU_LOG_W(TAG_EVENT, "Processor stopped, discard event: %d", (int)type);
    } else {
        BleIncomingNwpEvent *event = ble_incoming_nwp_event_alloc(type, data_size, data);
        if (vetu_message_queue_put(instance->event_queue, &event, BLE_EVENT_PUT_TIMEOUT_MS) != VetuStatusOk) {
            /* The worker is stuck: the event is dropped, not the SDK's thread. */
            VETU_LOG_W(TAG_EVENT, "Queue full, discard event: %d", (int)type);
            ble_incoming_nwp_event_free(event);
        }
    }
    vetu_check(vetu_mutex_release(instance->lock) == VetuStatusOk);
}

/* ---- handlers ---- */

static void ble_worker_spawn(BleWorker *worker, BleIncomingNwpEventType type)
{
    ble_incoming_nwp_event_processor_spawn_event(worker->event_proc, type, 0, NULL);
}

static bool ble_event_handler_dummy(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    (void)worker;
    vetu_crash("Unknown event!");
    return false;
}

// The timer starts only while a disconnection is still awaited. Any other state means that the
// command has already ended and has nothing to wait for.
static void ble_worker_arm_disconnect_guard(BleWorker *worker)
{
    BleDeviceState state = ble_device_get_state(worker->device);
    if (state == BleDeviceStateStopping || state == BleDeviceStateForgetting) {
        vetu_event_loop_timer_start(worker->disconnect_guard, BLE_DISCONNECT_GUARD_MS);
    }
}

/* The disconnection event did not come: the link is taken for gone, as if
 * it had, so that Disable and ForgetPairing are answered. */
static void ble_worker_disconnect_guard_callback(void *context)
{
    BleWorker *worker = (BleWorker *)context;
    BleDeviceState state = ble_device_get_state(worker->device);
    // Checked again when the timer fires, because the state may have moved on since it was
    // started.
    if (state != BleDeviceStateStopping && state != BleDeviceStateForgetting) return;
    VETU_LOG_W(TAG, "No disconnection in %d ms, the link is taken for gone", BLE_DISCONNECT_GUARD_MS);
    // Closes the link as the disconnection handler would, then queues the command again. The
    // second run finds no link to wait for and can complete. The state was read before the close,
    // so the choice of command rests on what was being waited for.
    ble_device_connection_close(worker->device);
    ble_worker_spawn(
        worker, state == BleDeviceStateStopping ? BleIncomingNwpEventTypeExit : BleIncomingNwpEventTypeForgetPaired);
}

// May run twice for one stop. With a link open, the first run leaves the device in Stopping and
// starts the guard; the disconnection or the guard then queues this command again, and that run
// ends the loop. Ending the loop lets the thread finish, which is what ble_worker_stop waits for.
static bool ble_event_handler_cmd_exit(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    if (ble_device_stop(worker->device)) {
        vetu_event_loop_stop(worker->event_loop);
    } else if (ble_device_get_state(worker->device) == BleDeviceStateError) {
        /* The disconnect was refused: no disconnection event will come to
         * end the stop, so the worker ends now (the device goes Idle). */
        ble_device_stop(worker->device);
        vetu_event_loop_stop(worker->event_loop);
    } else {
        ble_worker_arm_disconnect_guard(worker);
    }
    return true;
}

// The command structure lives on the stack of the waiting API call. Its result is written before
// the flag is set, and it is not touched afterwards, because the caller may return at once.
// Without a waiting caller this does nothing.
static void ble_worker_complete_pending(BleWorker *worker, bool result)
{
    BleWorkerCmdEventData *pending = worker->pending_command;
    worker->pending_command = NULL;
    if (pending) {
        pending->result = result;
        vetu_event_flag_set(pending->api_lock, BLE_WORKER_FLAG_DONE);
    }
}

// Like the exit command, this may run twice. While the state is Forgetting, the caller stays
// blocked and pending_command stays set; the run after the disconnection gives the answer.
static bool ble_event_handler_cmd_forget_paired(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    bool result = ble_device_forget_paired(worker->device);
    BleDeviceState state = ble_device_get_state(worker->device);
    if (state == BleDeviceStateForgetting) {
        ble_worker_arm_disconnect_guard(worker);
        return true;
    }
    ble_worker_complete_pending(worker, result);
    /* A refused disconnect leaves the peer connected: the other side is not
     * told of a disconnection that did not happen. */
    if (state != BleDeviceStateConnected) ble_worker_invoke_disconnect_callback(worker);
    return true;
}

// Opens the link first, as the context for the timings exists only after that. The connect
// callback is not called here: it is handed over once encryption has started.
static bool ble_event_handler_gap_connected(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    const rsi_ble_event_enhance_conn_status_t *event = (const rsi_ble_event_enhance_conn_status_t *)data;
    if (!ble_device_connection_open(worker->device, BleDeviceAddressTypeOrigin, event->dev_addr)) return false;
    BleConnectionTimings timings = {event->conn_interval, event->conn_latency, event->supervision_timeout};
    BleConnectionContext *connection = ble_device_get_connection_context(worker->device);
    ble_connection_set_timings(connection, &timings);
    VetuString *text = vetu_string_alloc();
    ble_device_base_format_address(ble_connection_get_peer(connection), BleDeviceAddressTypeOrigin, text);
    VETU_LOG_I(TAG_GAP, "Connected, address : %s", vetu_string_get_cstr(text));
    vetu_string_free(text);
    return true;
}

static bool ble_event_handler_gap_disconnected(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    const rsi_ble_event_disconnect_t *event = (const rsi_ble_event_disconnect_t *)data;
    const uint8_t *a = event->dev_addr;
    // The radio stores the address lowest byte first, so it is printed from index 5 down: 01 02 03
    // 04 05 06 appears as 06:05:04:03:02:01.
    VETU_LOG_I(TAG_GAP, "Disconnect, address : %02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
    // The awaited event has come. A timer left running could fire during a later stop or bond
    // removal and cut its wait short.
    vetu_event_loop_timer_stop(worker->disconnect_guard);
    bool closed = ble_device_connection_close(worker->device);
    // Read after the close, which may change the state. A stop or a bond removal in progress is
    // resumed by queueing its command again; the disconnect callback is then not called from here,
    // and the forget command makes that report itself.
    switch (ble_device_get_state(worker->device)) {
    case BleDeviceStateStopping: ble_worker_spawn(worker, BleIncomingNwpEventTypeExit); break;
    case BleDeviceStateForgetting: ble_worker_spawn(worker, BleIncomingNwpEventTypeForgetPaired); break;
    default:
        /* A stray disconnection (no link was open) changes nothing to report. */
        if (closed || ble_device_get_state(worker->device) == BleDeviceStateError) {
            ble_worker_invoke_disconnect_callback(worker);
        }
        break;
    }
    return closed;
}

/* The radio's link reports need the link; one without it is refused. */
static BleConnectionContext *ble_worker_connection(BleWorker *worker, const char *handler)
{
    VETU_LOG_I(TAG_GAP, "%s", handler);
    return ble_device_get_connection_context(worker->device);
}

static bool ble_event_handler_gap_phy_update_complete(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    BleConnectionContext *connection = ble_worker_connection(worker, __func__);
    if (!connection) return false;
    const rsi_ble_event_phy_update_t *event = (const rsi_ble_event_phy_update_t *)data;
    ble_connection_set_phy(connection, event->TxPhy, event->RxPhy);
    VETU_LOG_I(TAG_GAP, "Tx Phy rate = 0x%x and Rx Phy rate = 0x%x", event->TxPhy, event->RxPhy);
    return true;
}

static bool ble_event_handler_gap_connection_update(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    BleConnectionContext *connection = ble_worker_connection(worker, __func__);
    if (!connection) return false;
    const rsi_ble_event_conn_update_t *event = (const rsi_ble_event_conn_update_t *)data;
    // Filled by position: interval, latency, supervision timeout, in the order used when the link
    // was opened.
    BleConnectionTimings timings = {event->conn_interval, event->conn_latency, event->timeout};
    ble_connection_set_timings(connection, &timings);
    VETU_LOG_I(TAG_GAP,
               "Connection parameters update completed \r\n Connection interval = %d, Latency = %d, Supervision "
               "Timeout = %d",
               event->conn_interval, event->conn_latency, event->timeout);
    return true;
}

static bool ble_event_handler_gap_length_change(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    BleConnectionContext *connection = ble_worker_connection(worker, __func__);
    if (!connection) return false;
    const rsi_ble_event_data_length_update_t *event = (const rsi_ble_event_data_length_update_t *)data;
    // Filled by position: transmit octets and time first, then receive octets and time.
    BleConnectionDataLength length = {event->MaxTxOctets, event->MaxTxTime, event->MaxRxOctets, event->MaxRxTime};
    ble_connection_set_data_length(connection, &length);
    return true;
}

static bool ble_event_handler_gap_receive_remote_features(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    BleConnectionContext *connection = ble_worker_connection(worker, __func__);
    if (!connection) return false;
    const rsi_ble_event_remote_features_t *event = (const rsi_ble_event_remote_features_t *)data;
    ble_device_base_set_features(ble_connection_get_peer(connection), event->remote_features);
    return true;
}

// Passes the request on with its type and offset, since a long value is read in several parts and
// the answer depends on both.
static bool ble_event_handler_gatt_read_request_event(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    const rsi_ble_read_req_t *event = (const rsi_ble_read_req_t *)data;
    return ble_device_process_read_request(worker->device, event->dev_addr, event->type, event->handle, event->offset);
}

static bool ble_event_handler_gatt_write_event(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    const rsi_ble_event_write_t *event = (const rsi_ble_event_write_t *)data;
    // The handle comes as two bytes, low byte first: 0x1D, 0x00 gives 0x001D, and 0x34, 0x12 gives
    // 0x1234.
    uint16_t handle = (uint16_t)(event->handle[0] | event->handle[1] << 8);
    // Packet type 2 alone reaches the device. The others are logged or ignored and count as failed
    // events.
    switch (event->pkt_type) {
    case 2: {
        if (handle == BLE_HANDLE_SUBSCRIBED) VETU_LOG_W(TAG_GATT, "Subscribed!");
        if (handle == BLE_HANDLE_SESSION) VETU_LOG_W(TAG_GATT, "Session modified!");
        /* The record's length is the radio's: never more than its buffer. */
        uint16_t length = event->length;
        if (length > sizeof(event->att_value)) {
            VETU_LOG_W(TAG_GATT, "Write of %u bytes dropped", (unsigned)length);
            return false;
        }
        return ble_device_process_write_request(worker->device, event->dev_addr, handle, length, event->att_value);
    }
    case 1: VETU_LOG_W(TAG_GATT, "CMD event"); return false;
    case 3: VETU_LOG_W(TAG_GATT, "Notification event"); return false;
    case 4: VETU_LOG_W(TAG_GATT, "Indication event"); return false;
    default: return false;
    }
}

// Needs no connection context, unlike the link reports above; the size is handed to the device
// itself.
static bool ble_event_handler_gatt_mtu(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    const rsi_ble_event_mtu_t *event = (const rsi_ble_event_mtu_t *)data;
    ble_device_set_mtu(worker->device, event->mtu_size);
    return true;
}

static bool ble_event_handler_smp_response(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    VETU_LOG_I(TAG_SMP, "%s", __func__);
    if (!ble_device_get_connection_context(worker->device)) return false;
    // A device that already has a bond does not offer its capabilities for a new one; it drops the
    // link instead. The bond has to be removed through the forget command before another pairing
    // can go ahead.
    if (ble_device_is_paired(worker->device)) {
        VETU_LOG_W(TAG_SMP, "Device is paired, remove previous pairing!");
        ble_device_disconnect(worker->device);
    } else {
        ble_device_response_pairing_capabilities(worker->device);
    }
    return true;
}

// The point at which a connection becomes known outside: ble_worker_invoke_connect_callback is
// passed on here with the worker as its context. The encryption data is handled first, so the keys
// are in place before the connection is reported.
static bool ble_event_handler_smp_encrypt_started(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    VETU_LOG_I(TAG_SMP, "%s", __func__);
    if (!ble_device_get_connection_context(worker->device)) return false;
    ble_device_handle_encryption_start(worker->device, (const rsi_bt_event_encryption_enabled_t *)data);
    ble_device_connection_update(worker->device, worker->event_loop, ble_worker_invoke_connect_callback, worker);
    return true;
}

static bool ble_event_handler_smp_ltk_request(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    VETU_LOG_I(TAG_SMP, "%s", __func__);
    if (!ble_device_get_connection_context(worker->device)) return false;
    // Pairing is requested only when the response went out and there is no bond yet. With a bond,
    // the stored key is what the peer asked for and nothing more is needed.
    if (ble_device_send_encryption_response(worker->device) && !ble_device_is_paired(worker->device)) {
        ble_device_request_pairing(worker->device);
    }
    return true;
}

// The new keys replace those in memory first, because enabling resolution reads them from the
// record. They are written to NVM only if the radio accepts them; otherwise the stored record
// keeps its former contents. Both failures are logged and the event still counts as handled.
static bool ble_event_handler_smp_security_keys(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    VETU_LOG_I(TAG_SMP, "%s", __func__);
    BleSecurityData *security = ble_device_get_security_data(worker->device);
    ble_security_set_rpa_data(security, (const rsi_bt_event_le_security_keys_t *)data);
    if (ble_security_rpa_enable(security)) {
        if (ble_security_save_data(security)) {
            VETU_LOG_I(TAG_SMP, "RPA keys saved");
        } else {
            VETU_LOG_W(TAG_SMP, "Failed to save Security");
        }
    }
    return true;
}

// Without a pairing the link is of no use, so it is closed; the rest follows from the
// disconnection event.
static bool ble_event_handler_smp_pairing_failed(uint32_t data_size, const void *data, BleWorker *worker)
{
    (void)data_size;
    (void)data;
    VETU_LOG_I(TAG_SMP, "%s", __func__);
    return ble_device_disconnect(worker->device);
}

/* ---- the thread ---- */

static int32_t ble_worker_thread_callback(void *context)
{
    BleWorker *worker = (BleWorker *)context;
    VETU_LOG_I(TAG, "Worker Thread Start");
    worker->event_loop = vetu_event_loop_alloc();
    worker->disconnect_guard = vetu_event_loop_timer_alloc(worker->event_loop, ble_worker_disconnect_guard_callback,
                                                           VetuEventLoopTimerTypeOnce, worker);
    // Before the event processor, so that an event which enables notifications finds the
    // transmitter already tied to the loop.
    ble_transmitter_subscribe(worker->transport, worker->event_loop);
    ble_incoming_nwp_event_processor_subscribe(worker->event_proc, worker->event_loop);
    ble_device_start(worker->device);
    // Releases ble_worker_start. By now events are accepted and the device has been started, so
    // the caller may send commands at once; they wait in the queue until the loop runs.
    vetu_event_flag_set(worker->api_lock, BLE_WORKER_FLAG_DONE);
    vetu_event_loop_run(worker->event_loop);
    ble_incoming_nwp_event_processor_unsubscribe(worker->event_proc, worker->event_loop);
    ble_transmitter_unsubscribe(worker->transport, worker->event_loop);
    // The timer belongs to the loop and is freed before it.
    vetu_event_loop_timer_free(worker->disconnect_guard);
    worker->disconnect_guard = NULL;
    vetu_event_loop_free(worker->event_loop);
    worker->event_loop = NULL;
    return 0;
}

/* ---- the API ---- */

BleWorker *ble_worker_init(BleConnectionStateChanged connect_callback, void *ctx)
{
    vetu_check(connect_callback);
    vetu_check(ctx);
    BleWorker *worker = (BleWorker *)malloc(sizeof(BleWorker));
    // Leaves the loop, the timer and the pending command null until the thread or an API call sets
    // them.
    memset(worker, 0, sizeof(*worker));
    worker->thread = vetu_thread_alloc_ex("BleWorker", BLE_WORKER_STACK_SIZE, ble_worker_thread_callback, worker);
    worker->api_lock = vetu_event_flag_alloc();
    worker->event_proc = ble_incoming_nwp_event_processor_alloc(worker);
    worker->transport = ble_transmitter_alloc();
    // The device is built on the transport, so the transport has to exist first.
    worker->device = ble_device_alloc(worker->transport);
    worker->on_connection_changed_cb = connect_callback;
    worker->on_connection_changed_ctx = ctx;
    ble_device_set_name(worker->device, "Velmo");
    // The callbacks come after the event processor and the transport they are given. Events that
    // arrive before the thread runs are discarded by the run guard.
    ble_nwp_core_config_callbacks(worker->event_proc, worker->transport);
    ble_worker_instance = worker;
    return worker;
}

bool ble_worker_exists(void) { return ble_worker_instance != NULL; }

BleDeviceState ble_worker_device_state(void)
{
    vetu_check(ble_worker_instance);
    return ble_device_get_state(ble_worker_instance->device);
}

static bool ble_worker_running(const BleWorker *worker)
{
    return vetu_thread_get_state(worker->thread) == VetuThreadStateRunning;
}

// Returns once the thread has set itself up, or at once if it is not in the Stopped state.
void ble_worker_start(void)
{
    BleWorker *worker = ble_worker_instance;
    vetu_check(worker);
    if (vetu_thread_get_state(worker->thread) != VetuThreadStateStopped) return;
    // The flag may still be set from an earlier command. Left so, it would end the wait before the
    // thread is ready.
    vetu_event_flag_clear(worker->api_lock, BLE_WORKER_FLAG_DONE);
    vetu_thread_start(worker->thread);
    vetu_event_flag_wait(worker->api_lock, BLE_WORKER_FLAG_DONE, VetuFlagWaitAny, VetuWaitForever);
}

// Asks the worker to end and waits until its thread has finished, which includes a disconnection
// if a link is open. That is bounded by the guard of 5 s. Nothing happens when there is no worker
// or it is not running.
void ble_worker_stop(void)
{
    BleWorker *worker = ble_worker_instance;
    if (worker == NULL || !ble_worker_running(worker)) return;
    ble_worker_spawn(worker, BleIncomingNwpEventTypeExit);
    vetu_thread_join(worker->thread);
    VETU_LOG_I(TAG, "BLE Stopped");
}

// Blocks until the worker has removed the bond, which may first need a disconnection. The result
// comes back through the structure on this stack, which is why the wait has no timeout: leaving
// early would let the worker write to a dead frame.
bool ble_worker_forget_pairing(void)
{
    BleWorker *worker = ble_worker_instance;
    vetu_check(worker);
    if (!ble_worker_running(worker)) {
        /* No worker loop to take the request: with no link to wait for, the
         * bond is removed here and now. */
        return ble_device_forget_paired(worker->device);
    }
    BleWorkerCmdEventData command = {worker->api_lock, false};
    vetu_event_flag_clear(worker->api_lock, BLE_WORKER_FLAG_DONE);
    // Published before the event is queued, as the worker may handle it at once and must find
    // where to put the answer.
    worker->pending_command = &command;
    ble_worker_spawn(worker, BleIncomingNwpEventTypeForgetPaired);
    vetu_event_flag_wait(worker->api_lock, BLE_WORKER_FLAG_DONE, VetuFlagWaitAny, VetuWaitForever);
    return command.result;
}

bool ble_worker_pairing_exists(void)
{
    BleWorker *worker = ble_worker_instance;
    vetu_check(worker);
    return ble_device_is_paired(worker->device);
}

void ble_worker_set_name(const char *new_name)
{
    BleWorker *worker = ble_worker_instance;
    vetu_check(worker);
    vetu_check(new_name);
    ble_device_set_name(worker->device, new_name);
}

bool ble_worker_register_service(BleServiceObject *service)
{
    BleWorker *worker = ble_worker_instance;
    // Sending, confirming and registering tolerate a missing worker, unlike the calls that check
    // for one and halt.
    if (worker == NULL) return false;
    return ble_device_register_service(worker->device, service);
}

// Runs on the caller's thread and does not pass through the event queue. Handle 0 means none in
// the transport and an empty chunk carries nothing, so both are refused here.
bool ble_worker_send(uint16_t handle, uint16_t data_size, const uint8_t *data, uint8_t cccd_value)
{
    BleWorker *worker = ble_worker_instance;
    if (worker == NULL || handle == 0 || data_size == 0) return false;
    return ble_device_send_data(worker->device, handle, data_size, data, cccd_value);
}

void ble_worker_receive_confirm(uint16_t handle, uint16_t cccd_value)
{
    BleWorker *worker = ble_worker_instance;
    if (worker == NULL) return;
    ble_device_receive_confirm(worker->device, handle, cccd_value);
}

// Takes a void pointer so that it can be handed over as a plain callback. The link may be gone by
// the time it is called, in which case nothing is reported.
void ble_worker_invoke_connect_callback(void *instance)
{
    BleWorker *worker = (BleWorker *)instance;
    BleConnectionContext *connection = ble_device_get_connection_context(worker->device);
    if (!connection) return;
    char address[BLE_REMOTE_ADDRESS_SIZE_TEXT];
    memset(address, 0, sizeof(address));
    VetuString *text = vetu_string_alloc();
    ble_device_base_format_address(ble_connection_get_peer(connection), BleDeviceAddressTypeOrigin, text);
    // Copies 17 characters at most; the last byte stays 0 from the memset, so the text is
    // terminated even if it was cut. The buffer is on this stack: the receiver must copy the
    // address if it needs it after the callback.
    strncpy(address, vetu_string_get_cstr(text), sizeof(address) - 1);
    vetu_string_free(text);
    worker->on_connection_changed_cb(worker->on_connection_changed_ctx, true, address);
}

// The link is already closed, so there is no peer to name. The callback gets an empty string
// rather than a null pointer.
void ble_worker_invoke_disconnect_callback(BleWorker *instance)
{
    char address[BLE_REMOTE_ADDRESS_SIZE_TEXT];
    memset(address, 0, sizeof(address));
    instance->on_connection_changed_cb(instance->on_connection_changed_ctx, false, address);
}
