/*
 * The BLE service core: the service thread, the channel Ble and the routing
 * of its frames. The receive callback runs on the link's receive thread and
 * only checks a frame, copies it into the mailbox (System) or hands it to
 * its service object (Service), and raises an event; everything else runs
 * on "BleSrv".
 */
#include "ble.h"

#include <stdlib.h>
#include <string.h>

#include "ble_i.h"
#include "ble_service_config.h"
#include "core/check.h"
#include "core/log.h"
#include "core/record.h"

#define TAG "BLE"
#define BLE_MAILBOX_WAIT_MS 100
#define BLE_LOCK_WAIT_MS 100
#define BLE_TX_TIMEOUT_MS 1000

bool ble_send_frame(Ble *ble, const void *frame, size_t size)
{
    if (ble->intercom_ch == NULL) return false;
    return intercom_tx(ble->intercom_ch, frame, size, BLE_TX_TIMEOUT_MS) == size;
}

void ble_set_service_post_process_callback(Ble *ble, BleServicePostProcessCallback callback)
{
    ble->service_post_process_callback = callback;
}

/* The six service objects of the catalogue, created before the channel
 * opens. */
static void ble_allocate_services(Ble *instance)
{
    for (int i = 0; i < BleServiceIndexCount; i++) {
        instance->services[i] = ble_service_alloc(&service_config[i], instance->service_queue, NULL);
    }
}

/* The link's receive thread: the payload is valid only during the call. */
static void ble_backend_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    Ble *ble = (Ble *)context;
    BleFrameVerdict verdict = ble_frame_check(data, data_size);
    if (verdict != BleFrameOk) {
        VETU_LOG_W(TAG, "Dropped frame of %u bytes: %s", (unsigned)data_size, ble_frame_verdict_text(verdict));
        return;
    }
    BleIntercomFrameHeader header;
    memcpy(&header, data, sizeof(header));
    if (header.source == BleIntercomFrameSourceSystem) {
        if (vetu_semaphore_acquire(ble->mailbox_lock, BLE_MAILBOX_WAIT_MS) == VetuStatusOk) {
            memset(&ble->mailbox, 0, sizeof(ble->mailbox));
            memcpy(&ble->mailbox, data, data_size);
            vetu_event_loop_set_custom_event(ble->event_loop, BleEventTypeFrameReceived);
        } else {
            VETU_LOG_W(TAG, "Packet lost!");
            vetu_event_loop_set_custom_event(ble->event_loop, BleEventTypeFrameLost);
        }
        return;
    }
    BleServiceObject *service = ble->services[header.service_index];
    if (service == NULL) {
        VETU_LOG_W(TAG, "Dropped frame for service %u: not available", (unsigned)header.service_index);
        return;
    }
    ble_service_process_mailbox(service, (const uint8_t *)data, data_size);
}

static void ble_custom_event_handler_init(Ble *instance)
{
    if (instance->channel_open) {
        /* The link reports Ok once per run; a second report opens nothing. */
        return;
    }
    /* The service objects exist before the channel is announced, so that no
     * frame can reach an index that is still empty. */
    ble_allocate_services(instance);
    instance->intercom_ch =
        intercom_channel_open(instance->intercom, IntercomChannelIdBle, ble_backend_intercom_rx_callback, instance);
    /* No frame reaches a service before the channel is open, and a service
     * sends only in answer to one. */
    for (int i = 0; i < BleServiceIndexCount; i++) instance->services[i]->intercom_ch = instance->intercom_ch;
    instance->channel_open = true;
}

static void ble_custom_event_callback(uint32_t events, void *context)
{
    Ble *ble = (Ble *)context;
    if (vetu_mutex_acquire(ble->ble_lock, BLE_LOCK_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG, "Unable to lock BLE");
        /* A copied frame whose event is dropped would hold the mailbox for
         * good: it is dropped with its event. */
        if (events & BleEventTypeFrameReceived) vetu_semaphore_release(ble->mailbox_lock);
        return;
    }
    if (events & BleEventTypeIntercomInit) ble_custom_event_handler_init(ble);
    if (events & BleEventTypeIntercomDeinit) {
        ble_command_engine_unblock_with_result(ble->engine, NULL, 0, false);
        ble_command_engine_put_command_no_wait(ble->engine, BleCommandDeinit, NULL, 0);
    }
    if (events & BleEventTypeFrameReceived) {
        ble_command_engine_run(ble->engine, &ble->mailbox);
        vetu_check(vetu_semaphore_release(ble->mailbox_lock) == VetuStatusOk);
    }
    if (events & BleEventTypeFrameLost) ble_command_engine_unblock_with_result(ble->engine, NULL, 0, false);
    vetu_check(vetu_mutex_release(ble->ble_lock) == VetuStatusOk);
}

static void ble_event_loop_msg_queue_handler(VetuEventLoopObject *object, void *context)
{
    (void)object;
    Ble *ble = (Ble *)context;
    void *message = NULL;
    vetu_check(vetu_message_queue_get(ble->service_queue, &message, 0) == VetuStatusOk);
    BleServiceObjectResult result = ble_service_process((BleServiceObjectMessage *)message);
    if (ble->service_post_process_callback) {
        ble->service_post_process_callback(result.service, result.result, ble);
    }
}

static void ble_intercom_state_callback(const void *item, void *context)
{
    Ble *ble = (Ble *)context;
    IntercomStatus status = *(const IntercomStatus *)item;
    if (status == IntercomStatusOk) {
        vetu_event_loop_set_custom_event(ble->event_loop, BleEventTypeIntercomInit);
    } else if (status != IntercomStatusUnknown) {
        vetu_event_loop_set_custom_event(ble->event_loop, BleEventTypeIntercomDeinit);
    }
}

static Ble *ble_alloc(void)
{
    Ble *ble = (Ble *)malloc(sizeof(Ble));
    memset(ble, 0, sizeof(*ble));
    ble->status = BleServiceStatusReset;
    ble->event_loop = vetu_event_loop_alloc();
    ble->mailbox_lock = vetu_semaphore_alloc(1, 1);
    ble->ble_lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    ble->engine = ble_command_engine_alloc(ble, ble_commands, BleCommandCount, ble->event_loop);
    vetu_event_loop_set_custom_event_callback(ble->event_loop, ble_custom_event_callback, ble);
    ble->service_queue = vetu_message_queue_alloc(BLE_SERVICE_QUEUE_SIZE, sizeof(void *));
    vetu_event_loop_subscribe_message_queue(ble->event_loop, ble->service_queue, VetuEventLoopEventIn,
                                            ble_event_loop_msg_queue_handler, ble);
    ble->intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_state_subscribe(intercom_get_state(ble->intercom), ble_intercom_state_callback, ble);
    ble->error = vetu_string_alloc();
    vetu_record_create(RECORD_BLE, ble);
    return ble;
}

extern "C" int32_t ble_srv(void *arg)
{
    (void)arg;
    Ble *ble = ble_alloc();
    vetu_event_loop_run(ble->event_loop);
    return 0;
}
