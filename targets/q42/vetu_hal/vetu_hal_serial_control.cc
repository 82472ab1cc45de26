/*
 * The serial-port arbiter. Every decision runs on the thread
 * "SerialControlDriver", one request at a time, so ports change hands and
 * the log moves between ports without locks: the handlers below touch the
 * arbiter's state only from that thread.
 *
 * The log sink is the exception: it runs in whatever thread logs, under the
 * log's own lock, and touches only the powered log port, which no service
 * holds. Moving the log removes the sink (under that lock) before its port
 * is powered down and adds it only once the new port is up.
 */
#include "vetu_hal_serial_control.h"

#include <stdlib.h>

#include "core/check.h"

VetuHalSerialControl *vetu_hal_serial_control = NULL;

#define VETU_HAL_SERIAL_CONTROL_STACK_SIZE 512
#define VETU_HAL_SERIAL_CONTROL_LOG_BAUD_RATE 230400u
#define VETU_HAL_SERIAL_CONTROL_DONE 1u

const VetuHalSerialControlCommandHandler vetu_hal_serial_control_handlers[] = {
    vetu_hal_serial_control_handler_stop,    vetu_hal_serial_control_handler_acquire,
    vetu_hal_serial_control_handler_release, vetu_hal_serial_control_handler_is_busy,
    vetu_hal_serial_control_handler_logging,
};
#define VETU_HAL_SERIAL_CONTROL_HANDLER_COUNT                                                                          \
    (sizeof(vetu_hal_serial_control_handlers) / sizeof(vetu_hal_serial_control_handlers[0]))
static_assert(VETU_HAL_SERIAL_CONTROL_HANDLER_COUNT == VetuHalSerialControlMessageTypeLogging + 1,
              "one handler per request type");

extern "C" void vetu_hal_serial_control_log_callback(const uint8_t *data, size_t size, void *context)
{
    /* The log hands over empty pieces too (an empty message); the port
     * takes at least one byte per write. */
    if (size == 0) return;
    vetu_hal_serial_tx((VetuHalSerialHandle *)context, data, size, VetuWaitForever);
}

/* Moves the log: off the port it is on, then onto `handle` unless NULL. */
static void vetu_hal_serial_control_log_set_handle(VetuHalSerialHandle *handle)
{
    VetuHalSerialControl *control = vetu_hal_serial_control;
    if (control->log_serial) {
        vetu_log_remove_handler(control->log_handler);
        vetu_hal_serial_deinit(control->log_serial);
        control->log_serial = NULL;
    }
    if (handle) {
        control->log_serial = handle;
        vetu_hal_serial_init(handle, control->log_config_serial_baud_rate);
        control->log_handler.callback = vetu_hal_serial_control_log_callback;
        control->log_handler.context = control->log_serial;
        vetu_log_add_handler(control->log_handler);
    }
}

extern "C" bool vetu_hal_serial_control_handler_stop(void *input, void *output)
{
    (void)input;
    (void)output;
    return false;
}

extern "C" bool vetu_hal_serial_control_handler_acquire(void *input, void *output)
{
    VetuHalSerialControl *control = vetu_hal_serial_control;
    VetuHalSerialId id = *(const VetuHalSerialId *)input;
    VetuHalSerialHandle **result = (VetuHalSerialHandle **)output;
    VetuHalSerialHandle *handle = &control->handles[id];
    if (handle->in_use) {
        *result = NULL;
        return true;
    }
    /* The new owner powers the port up itself, at its own rate. */
    if (id == control->log_config_serial_id) vetu_hal_serial_control_log_set_handle(NULL);
    handle->in_use = true;
    *result = handle;
    return true;
}

extern "C" bool vetu_hal_serial_control_handler_release(void *input, void *output)
{
    (void)output;
    VetuHalSerialControl *control = vetu_hal_serial_control;
    VetuHalSerialHandle *handle = (VetuHalSerialHandle *)input;
    vetu_assert(handle->in_use);
    /* An owner that never powered the port up leaves nothing to power
     * down; switching its clock gates off again would stop the system. */
    if (vetu_hal_serial[handle->id].handle != NULL) vetu_hal_serial_deinit(handle);
    handle->in_use = false;
    if (handle->id == control->log_config_serial_id) vetu_hal_serial_control_log_set_handle(handle);
    return true;
}

extern "C" bool vetu_hal_serial_control_handler_is_busy(void *input, void *output)
{
    VetuHalSerialId id = *(const VetuHalSerialId *)input;
    *(bool *)output = vetu_hal_serial_control->handles[id].in_use;
    return true;
}

extern "C" bool vetu_hal_serial_control_handler_logging(void *input, void *output)
{
    (void)output;
    VetuHalSerialControl *control = vetu_hal_serial_control;
    const VetuHalSerialControlMessageInputLogging *logging = (const VetuHalSerialControlMessageInputLogging *)input;
    control->log_config_serial_id = logging->id;
    control->log_config_serial_baud_rate = logging->baud_rate;
    if (logging->id < VetuHalSerialIdMax && !control->handles[logging->id].in_use) {
        vetu_hal_serial_control_log_set_handle(&control->handles[logging->id]);
    } else {
        /* No log port, or its owner has it: silent until it comes back. */
        vetu_hal_serial_control_log_set_handle(NULL);
    }
    return true;
}

/* A service thread must never return, so a Stop request cannot end this
 * one: it is acknowledged like every request and the thread goes on
 * serving. Ending the arbiter would leave every later requester blocked on
 * its completion lock for good. */
static int32_t vetu_hal_serial_control_thread(void *context)
{
    (void)context;
    VetuHalSerialControl *control = vetu_hal_serial_control;
    for (;;) {
        VetuHalSerialControlMessage message;
        vetu_check(vetu_message_queue_get(control->queue, &message, VetuWaitForever) == VetuStatusOk);
        vetu_check(message.type < VETU_HAL_SERIAL_CONTROL_HANDLER_COUNT);
        (void)vetu_hal_serial_control_handlers[message.type](message.input, message.output);
        if (message.api_lock) vetu_event_flag_set(message.api_lock, VETU_HAL_SERIAL_CONTROL_DONE);
    }
}

/* Queues a request and waits until the arbiter thread has served it. */
static void vetu_hal_serial_control_request(VetuHalSerialControlMessageType type, void *input, void *output)
{
    VetuHalSerialControlMessage message = {};
    message.type = type;
    message.api_lock = vetu_event_flag_alloc();
    message.input = input;
    message.output = output;
    vetu_check(vetu_message_queue_put(vetu_hal_serial_control->queue, &message, VetuWaitForever) == VetuStatusOk);
    vetu_event_flag_wait(message.api_lock, VETU_HAL_SERIAL_CONTROL_DONE, VetuFlagWaitAny, VetuWaitForever);
    vetu_event_flag_free(message.api_lock);
}

extern "C" void vetu_hal_serial_control_init(void)
{
    vetu_check(vetu_hal_serial_control == NULL);
    VetuHalSerialControl *control = (VetuHalSerialControl *)malloc(sizeof(VetuHalSerialControl));
    for (uint32_t i = 0; i < VetuHalSerialIdMax; i++) control->handles[i].id = (VetuHalSerialId)i;
    control->queue =
        vetu_message_queue_alloc(VETU_HAL_SERIAL_CONTROL_QUEUE_LENGTH, sizeof(VetuHalSerialControlMessage));
    control->thread = vetu_thread_alloc_service("SerialControlDriver", VETU_HAL_SERIAL_CONTROL_STACK_SIZE,
                                                vetu_hal_serial_control_thread, NULL);
    vetu_thread_set_priority(control->thread, VetuThreadPriorityHighest);
    control->log_config_serial_id = VetuHalSerialIdMax;
    vetu_hal_serial_control = control;
    vetu_thread_start(control->thread);

    vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUlpuart, VETU_HAL_SERIAL_CONTROL_LOG_BAUD_RATE);
}

extern "C" VetuHalSerialHandle *vetu_hal_serial_control_acquire(VetuHalSerialId serial_id)
{
    vetu_check(vetu_hal_serial_control);
    /* Only the three ports have handles. */
    vetu_check(serial_id < VetuHalSerialIdMax);
    VetuHalSerialHandle *handle = NULL;
    vetu_hal_serial_control_request(VetuHalSerialControlMessageTypeAcquire, &serial_id, &handle);
    return handle;
}

extern "C" void vetu_hal_serial_control_set_logging_config(VetuHalSerialId serial_id, uint32_t baud_rate)
{
    if (vetu_hal_serial_control == NULL) return;
    vetu_check(serial_id <= VetuHalSerialIdMax);
    vetu_check(baud_rate >= VETU_HAL_SERIAL_CONTROL_LOG_BAUD_MIN && baud_rate <= VETU_HAL_SERIAL_CONTROL_LOG_BAUD_MAX);
    /* Every port supports the same rates; ask the one named, or any for
     * "no log port". */
    VetuHalSerialHandle *handle =
        &vetu_hal_serial_control->handles[serial_id < VetuHalSerialIdMax ? serial_id : VetuHalSerialIdUsart0];
    vetu_check(vetu_hal_serial_is_baud_rate_supported(handle, baud_rate));

    VetuHalSerialControlMessageInputLogging input = {serial_id, baud_rate};
    vetu_hal_serial_control_request(VetuHalSerialControlMessageTypeLogging, &input, NULL);
}
