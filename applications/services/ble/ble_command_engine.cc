/*
 * The command engine and the system commands. The other side's frames are
 * dispatched from the mailbox and answered in place; this side's own
 * commands are queued, built into the engine's frame as Requests and run
 * one at a time: the engine holds `current_command_lock` from taking a
 * command until it completes.
 */
#include "ble_command_engine.h"
#include "ble_service.h"

#include <stdlib.h>
#include <string.h>

#include "ble_i.h"
#include "ble_worker.h"
#include "core/check.h"
#include "core/log.h"

#define TAG "BleCmdEng"
#define TAG_BLE "BLE"
#define BLE_COMMAND_QUEUE_SIZE 10
#define BLE_COMMAND_WAIT_MS 100

/* ---- command objects ---- */

static BleCommand *ble_command_alloc(BleSystemCommand code, uint32_t data_size, const void *data, bool sync)
{
    BleCommand *command = (BleCommand *)malloc(sizeof(BleCommand));
    command->command_code = code;
    command->lock = NULL;
    command->data_size = data_size;
    command->data = NULL;
    if (data_size && data) {
        command->data = (uint8_t *)malloc(data_size);
        memcpy(command->data, data, data_size);
    } else {
        command->data_size = 0;
    }
    command->result = false;
    command->internal = !sync;
    return command;
}

static void ble_command_free(BleCommand *command)
{
    free(command->data);
    free(command);
}

/* ---- the engine ---- */

static void ble_command_frame_check_alloc(BleCommandEngine *instance, size_t new_frame_size)
{
    if (instance->frame_size >= new_frame_size) return;
    instance->frame = (BleIntercomFrameGeneric *)realloc(instance->frame, new_frame_size);
    vetu_check(instance->frame);
    instance->frame_size = new_frame_size;
}

static void ble_command_convert_to_intercom_frame(BleCommandEngine *instance, const BleCommand *command)
{
    ble_command_frame_check_alloc(instance, command->data_size + sizeof(BleIntercomFrameHeader) + 1);
    memset(instance->frame, 0, instance->frame_size);
    BleIntercomFrameHeader *header = &instance->frame->header;
    header->command = command->command_code;
    header->frame_type = BleIntercomFrameTypeRequest;
    header->source = BleIntercomFrameSourceSystem;
    header->data_size = command->data_size;
    header->result = command->result;
    if (command->data_size) memcpy(instance->frame->data, command->data, command->data_size);
}

static void ble_command_engine_queue_handler(VetuEventLoopObject *object, void *context)
{
    (void)object;
    BleCommandEngine *instance = (BleCommandEngine *)context;
    if (vetu_mutex_acquire(instance->current_command_lock, BLE_COMMAND_WAIT_MS) != VetuStatusOk) return;
    BleCommand *command = NULL;
    vetu_check(vetu_message_queue_get(instance->command_queue, &command, BLE_COMMAND_WAIT_MS) == VetuStatusOk);
    ble_command_convert_to_intercom_frame(instance, command);
    instance->current_command = command;
    if (!ble_command_engine_run(instance, instance->frame)) {
        ble_command_engine_unblock_with_result(instance, NULL, 0, false);
    }
}

BleCommandEngine *ble_command_engine_alloc(Ble *ble, const BleCommandItem *commands, uint8_t commands_count,
                                           VetuEventLoop *event_loop)
{
    vetu_check(ble);
    vetu_check(commands);
    vetu_check(commands_count);
    BleCommandEngine *instance = (BleCommandEngine *)malloc(sizeof(BleCommandEngine));
    memset(instance, 0, sizeof(*instance));
    instance->commands_count = commands_count;
    instance->commands = commands;
    instance->ble = ble;
    instance->current_command_lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    instance->command_queue = vetu_message_queue_alloc(BLE_COMMAND_QUEUE_SIZE, sizeof(BleCommand *));
    vetu_event_loop_subscribe_message_queue(event_loop, instance->command_queue, VetuEventLoopEventIn,
                                            ble_command_engine_queue_handler, instance);
    return instance;
}

bool ble_command_engine_run(BleCommandEngine *instance, BleIntercomFrameGeneric *frame)
{
    vetu_check(instance);
    vetu_check(frame);
    const BleIntercomFrameHeader *header = &frame->header;
    BleCommandHandler handler = NULL;
    if (header->command < instance->commands_count) {
        const BleCommandItem *item = &instance->commands[header->command];
        if (header->frame_type == BleIntercomFrameTypeRequest) handler = item->request;
        if (header->frame_type == BleIntercomFrameTypeResponse) handler = item->response;
    }
    if (handler == NULL) {
        VETU_LOG_W(TAG, "Unsupported command %u, frame type %u", (unsigned)header->command,
                   (unsigned)header->frame_type);
        return false;
    }
    return handler(frame, instance->ble);
}

void ble_command_engine_put_command_no_wait(BleCommandEngine *instance, BleSystemCommand code, const void *data,
                                            uint32_t data_size)
{
    vetu_check(instance);
    vetu_check(code > BleCommandUnknown && code < BleCommandCount);
    BleCommand *command = ble_command_alloc(code, data_size, data, false);
    if (vetu_message_queue_put(instance->command_queue, &command, BLE_COMMAND_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG, "Command queue full, command %u dropped", (unsigned)code);
        ble_command_free(command);
    }
}

void ble_command_engine_unblock_with_result(BleCommandEngine *instance, const void *data, uint32_t data_size,
                                            bool result)
{
    vetu_check(instance);
    BleCommand *command = instance->current_command;
    if (command == NULL) {
        VETU_LOG_W(TAG, "No command, skip");
        return;
    }
    command->result = result;
    if (data) {
        if (data_size == command->data_size) {
            if (data_size) memcpy(command->data, data, data_size);
        } else {
            VETU_LOG_W(TAG, "Buffer size not equal to data size!!!");
            command->result = false;
        }
    }
    if (command->internal) {
        ble_command_free(command);
    } else {
        vetu_event_flag_set(command->lock, 0x01);
    }
    instance->current_command = NULL;
    if (instance->frame) memset(instance->frame, 0, instance->frame_size);
    vetu_check(vetu_mutex_release(instance->current_command_lock) == VetuStatusOk);
}

/* ---- sending ---- */

static bool ble_command_common_process(BleIntercomFrameGeneric *frame, void *context, BleIntercomFrameType frame_type)
{
    Ble *ble = (Ble *)context;
    frame->header.source = BleIntercomFrameSourceSystem;
    frame->header.frame_type = frame_type;
    return ble_send_frame(ble, frame, sizeof(BleIntercomFrameHeader) + frame->header.data_size);
}

static bool ble_command_request_process(BleIntercomFrameGeneric *frame, void *context)
{
    return ble_command_common_process(frame, context, BleIntercomFrameTypeRequest);
}

static bool ble_command_response_process(BleIntercomFrameGeneric *frame, void *context)
{
    return ble_command_common_process(frame, context, BleIntercomFrameTypeResponse);
}

static void ble_reply_status(BleIntercomFrameGeneric *frame, bool result, BleServiceStatus status)
{
    frame->header.result = result;
    frame->header.data_size = 1;
    frame->data[0] = status;
}

/* ---- the status ---- */

static BleServiceStatus ble_disconnected_status(void)
{
    return ble_worker_pairing_exists() ? BleServiceStatusConnectable : BleServiceStatusAdvertising;
}

static void ble_connection_changed_callback(void *ctx, bool connected, const char *remote_dev_address)
{
    Ble *ble = (Ble *)ctx;
    BleState state;
    memset(&state, 0, sizeof(state));
    if (connected) {
        state.status = BleServiceStatusConnected;
        memcpy(state.remote_device_address, remote_dev_address, sizeof(state.remote_device_address));
    } else {
        state.status = ble_disconnected_status();
    }
    ble_command_engine_put_command_no_wait(ble->engine, BleCommandSetStatus, &state, sizeof(state));
}

static void ble_deinit_services(Ble *instance)
{
    for (int i = 0; i < BleServiceIndexCount; i++) ble_service_deinit(instance->services[i]);
}

static bool ble_command_deinit_process(BleIntercomFrameGeneric *frame, void *context)
{
    (void)frame;
    Ble *ble = (Ble *)context;
    if (ble->status == BleServiceStatusError) return false;
    vetu_string_set_str(ble->error, "Intercom error");
    ble->status = BleServiceStatusError;
    ble_deinit_services(ble);
    ble_command_engine_unblock_with_result(ble->engine, NULL, 0, false);
    return false;
}

static bool ble_service_ready(BleServiceObject *service) { return ble_service_is_ready(service); }

static void ble_service_init_wait_callback(BleServiceObject *service, bool result, void *ctx)
{
    (void)service;
    (void)result;
    Ble *ble = (Ble *)ctx;
    int ready = 0;
    while (ready < BleServiceIndexCount && ble->services[ready] && ble_service_ready(ble->services[ready])) ready++;
    if (ready == BleServiceIndexCount) {
        ble->status = BleServiceStatusReady;
        ble_set_service_post_process_callback(ble, NULL);
    }
}

/* ---- request handlers ---- */

static bool ble_command_init_request(BleIntercomFrameGeneric *frame, void *context)
{
    Ble *ble = (Ble *)context;
    /* One worker: a repeated Init keeps the one that exists (its device,
     * bond and radio callbacks stay as they are). */
    if (!ble_worker_exists()) ble_worker_init(ble_connection_changed_callback, ble);
    ble->worker = true;
    ble_set_service_post_process_callback(ble, ble_service_init_wait_callback);
    return ble_command_response_process(frame, context);
}

static bool ble_command_deinit_request(BleIntercomFrameGeneric *frame, void *context)
{
    ble_worker_stop();
    return ble_command_deinit_process(frame, context);
}

static bool ble_command_enable_request(BleIntercomFrameGeneric *frame, void *context)
{
    Ble *ble = (Ble *)context;
    if (!ble_worker_exists()) {
        VETU_LOG_W(TAG, "Enable before Init");
        ble_reply_status(frame, false, ble->status);
        return ble_command_response_process(frame, context);
    }
    ble_worker_start();
    switch (ble_worker_device_state()) {
    case BleDeviceStateAdvertising:
        ble->status = ble_disconnected_status();
        ble_reply_status(frame, true, ble->status);
        break;
    case BleDeviceStateConnected:
    case BleDeviceStateStopping:
    case BleDeviceStateForgetting:
        /* A peer is (still) connected: its status stands. */
        ble_reply_status(frame, true, ble->status);
        break;
    default:
        /* The radio does not advertise: the other side is told so. */
        if (ble->status == BleServiceStatusAdvertising || ble->status == BleServiceStatusConnectable) {
            ble->status = BleServiceStatusReady;
        }
        ble_reply_status(frame, false, BleServiceStatusError);
        break;
    }
    return ble_command_response_process(frame, context);
}

static bool ble_command_disable_request(BleIntercomFrameGeneric *frame, void *context)
{
    Ble *ble = (Ble *)context;
    ble_worker_stop();
    if (ble->status == BleServiceStatusError) return false;
    ble->status = BleServiceStatusReady;
    frame->header.result = true;
    frame->header.data_size = 0;
    return ble_command_response_process(frame, context);
}

static bool ble_command_get_status_request(BleIntercomFrameGeneric *frame, void *context)
{
    Ble *ble = (Ble *)context;
    BleState state;
    state.status = ble->status;
    memcpy(state.remote_device_address, ble->remote_device_address, sizeof(state.remote_device_address));
    frame->header.result = true;
    frame->header.data_size = sizeof(state);
    memcpy(frame->data, &state, sizeof(state));
    return ble_command_response_process(frame, context);
}

static bool ble_command_set_status_request(BleIntercomFrameGeneric *frame, void *context)
{
    Ble *ble = (Ble *)context;
    if (frame->header.data_size < sizeof(BleState)) {
        VETU_LOG_W(TAG, "SetStatus with %u data bytes dropped", (unsigned)frame->header.data_size);
        return false;
    }
    BleState state;
    memcpy(&state, frame->data, sizeof(state));
    if (state.status >= BleServiceStatusCount) {
        VETU_LOG_W(TAG, "SetStatus with status %u dropped", (unsigned)state.status);
        return false;
    }
    ble->status = state.status;
    memcpy(ble->remote_device_address, state.remote_device_address, sizeof(ble->remote_device_address));
    /* The address is text: it ends within its field. */
    ble->remote_device_address[BLE_REMOTE_ADDRESS_SIZE - 1] = 0;
    frame->header.result = true;
    bool sent = ble_command_request_process(frame, context);
    ble_command_engine_unblock_with_result(ble->engine, NULL, 0, sent);
    return sent;
}

static bool ble_command_forget_pairing_request(BleIntercomFrameGeneric *frame, void *context)
{
    if (!ble_worker_exists()) {
        VETU_LOG_W(TAG, "ForgetPairing before Init");
        frame->header.result = false;
    } else {
        frame->header.result = ble_worker_forget_pairing();
    }
    return ble_command_response_process(frame, context);
}

static bool ble_command_response_accepted(BleIntercomFrameGeneric *frame, void *context)
{
    (void)frame;
    (void)context;
    return true;
}

const BleCommandItem ble_commands[BleCommandCount] = {
    {NULL, NULL},
    {ble_command_init_request, ble_command_response_accepted},
    {ble_command_deinit_request, NULL},
    {ble_command_enable_request, ble_command_response_accepted},
    {ble_command_disable_request, ble_command_response_accepted},
    {ble_command_get_status_request, ble_command_response_accepted},
    {ble_command_set_status_request, NULL},
    {ble_command_forget_pairing_request, ble_command_response_accepted},
};
