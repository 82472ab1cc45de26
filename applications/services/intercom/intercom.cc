/*
 * The link service: the link object, its status, the transmit path and the
 * channel API.
 *
 * Exactly one frame is in flight: a sender takes the transmit slot, builds
 * its frame in `tx_frame` and raises DataAvailable; the service thread
 * starts the DMA transfer under the watchdog; the transfer's completion
 * raises FrameSent, which stops the watchdog and frees the slot for the next
 * sender. The slot starts taken and is first freed when the link is up.
 */
#include "intercom.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "core/state.h"
#include "core/thread.h"
#include "intercom_channel.h"
#include "intercom_heartbeat.h"
#include "intercom_i.h"
#include "intercom_meta.h"
#include "intercom_rx.h"
#include "intercom_util.h"
#include "vetu_hal_serial.h"
#include "vetu_hal_serial_control.h"

#define TAG "Intercom"

/* ---- status ---- */

extern "C" void intercom_set_status(Intercom *instance, IntercomStatus new_status)
{
    vetu_check(instance);
    IntercomStatus *status = (IntercomStatus *)vetu_state_acquire(instance->state);
    *status = new_status;
    /* Every subscriber hears of it here, in this thread. */
    vetu_state_release(instance->state);
}

extern "C" IntercomStatus intercom_get_status(Intercom *instance)
{
    vetu_check(instance);
    IntercomStatus status;
    vetu_state_get(instance->state, &status);
    return status;
}

/* The service's own subscription: whatever the value, the service thread
 * reads the status when it gets to it. */
static void intercom_state_callback(const void *item, void *context)
{
    (void)item;
    Intercom *instance = (Intercom *)context;
    vetu_event_loop_set_custom_event(instance->event_loop, IntercomCustomEventStatusChanged);
}

extern "C" __attribute__((noreturn)) void intercom_unrecoverable_error(void)
{
    VETU_LOG_E(TAG, "Unrecoverable error encountered. Suspending service...");
    /* No retry, no new handshake: the link stays down for this boot. */
    for (;;) vetu_thread_suspend(vetu_thread_get_current_id());
}

static void intercom_handle_status(Intercom *instance)
{
    switch (intercom_get_status(instance)) {
    case IntercomStatusUnknown: intercom_startup_sequence(instance); break;
    case IntercomStatusOk: intercom_begin_operation(instance); break;
    case IntercomStatusErrorSync: VETU_LOG_E(TAG, "Failed to sync with the other side"); intercom_unrecoverable_error();
    case IntercomStatusErrorFraming: VETU_LOG_E(TAG, "Corrupt frame received"); intercom_unrecoverable_error();
    case IntercomStatusErrorTimeout: VETU_LOG_E(TAG, "Other side is not responding"); intercom_unrecoverable_error();
    default: vetu_crash("Invalid IntercomStatus value");
    }
}

/* ---- transmit ---- */

/* Interrupt context: the last byte of the frame has entered the FIFO. */
static void intercom_serial_tx_callback(VetuHalSerialHandle *handle, VetuHalSerialTxEvent event, void *context)
{
    (void)handle;
    Intercom *instance = (Intercom *)context;
    if (event & VetuHalSerialTxEventComplete)
        vetu_event_loop_set_custom_event(instance->event_loop, IntercomCustomEventFrameSent);
}

/* The watchdog: a transfer the other side held back too long ends the
 * link. The slot stays taken. */
static void intercom_tx_timer_callback(void *context)
{
    Intercom *instance = (Intercom *)context;
    intercom_set_status(instance, IntercomStatusErrorTimeout);
}

static void intercom_custom_event_callback(uint32_t events, void *context)
{
    Intercom *instance = (Intercom *)context;
    if (events & IntercomCustomEventStatusChanged) intercom_handle_status(instance);
    if (events & IntercomCustomEventFrameSent) {
        vetu_event_loop_timer_stop(instance->tx_timer);
        vetu_semaphore_release(instance->tx_semaphore);
    }
    if (events & IntercomCustomEventDataAvailable) {
        vetu_event_loop_timer_start(instance->tx_timer, vetu_ms_to_ticks(INTERCOM_TX_WATCHDOG_MS));
        vetu_hal_serial_dma_tx(instance->serial, (const uint8_t *)&instance->tx_frame, sizeof(IntercomFrame));
    }
}

extern "C" size_t intercom_tx_internal(Intercom *instance, IntercomChannelId channel_id, const void *data,
                                       size_t data_size, VetuWait timeout_ticks)
{
    vetu_check(instance);
    if (vetu_semaphore_acquire(instance->tx_semaphore, timeout_ticks) != VetuStatusOk) return 0;
    /* The slot is ours: nobody else touches the buffer until the transfer
     * of this frame completed. */
    size_t taken = intercom_build_frame(&instance->tx_frame, channel_id, data, data_size);
    vetu_event_loop_set_custom_event(instance->event_loop, IntercomCustomEventDataAvailable);
    return taken;
}

/* Ticks left of `timeout` that began at `start`; 0 once it is spent. */
static VetuWait intercom_time_left(uint32_t start, VetuWait timeout)
{
    if (timeout == VetuWaitForever) return VetuWaitForever;
    uint32_t elapsed = vetu_get_tick() - start;
    return elapsed < timeout ? timeout - elapsed : 0;
}

extern "C" size_t intercom_tx(IntercomChannel *channel, const void *data, size_t data_size, uint32_t timeout)
{
    vetu_check(channel);
    vetu_check(data);
    vetu_check(data_size > 0);
    Intercom *instance = channel->owner;
    vetu_check(instance);

    VetuWait timeout_ticks = timeout == VetuWaitForever ? VetuWaitForever : vetu_ms_to_ticks(timeout);
    uint32_t start = vetu_get_tick();

    if (!intercom_channel_wait_until_ready(channel, timeout_ticks)) return 0;

    IntercomChannelId channel_id = intercom_channel_get_id(channel);
    const uint8_t *bytes = (const uint8_t *)data;
    size_t sent = 0;
    while (sent < data_size) {
        size_t taken = intercom_tx_internal(instance, channel_id, bytes + sent, data_size - sent,
                                            intercom_time_left(start, timeout_ticks));
        if (taken == 0) break;
        sent += taken;
    }
    return sent;
}

/* ---- life cycle ---- */

extern "C" void intercom_begin_operation(Intercom *instance)
{
    vetu_check(instance);
    if (instance->is_operating) return;
    instance->is_operating = true;

    vetu_hal_serial_set_tx_callback(instance->serial, intercom_serial_tx_callback, instance);
    vetu_hal_serial_dma_init(instance->serial);
    intercom_rx_start(instance);
    /* From here on senders can take the slot. Freed before the heartbeat
     * thread exists, so that senders already waiting (channels opened
     * while the link was coming up) go out first. */
    vetu_check(vetu_semaphore_release(instance->tx_semaphore) == VetuStatusOk);
    intercom_heartbeat_start(instance);
}

extern "C" Intercom *intercom_alloc(void)
{
    Intercom *instance = (Intercom *)malloc(sizeof(Intercom));
    instance->event_loop = vetu_event_loop_alloc();
    instance->tx_semaphore = vetu_semaphore_alloc(1, 0);
    instance->tx_timer = vetu_event_loop_timer_alloc(instance->event_loop, intercom_tx_timer_callback,
                                                     VetuEventLoopTimerTypeOnce, instance);

    instance->serial = vetu_hal_serial_control_acquire(VetuHalSerialIdUsart0);
    vetu_check(instance->serial);
    instance->state = vetu_state_alloc(sizeof(IntercomStatus));
    vetu_event_loop_set_custom_event_callback(instance->event_loop, intercom_custom_event_callback, instance);

    vetu_hal_serial_init(instance->serial, INTERCOM_BAUD_RATE);
    vetu_hal_serial_set_hw_flow_control(instance->serial, VetuHalSerialHwFlowControlRtsCts);

    for (size_t i = 0; i < IntercomChannelIdMax; i++) intercom_channel_init(&instance->channels[i], instance);

    intercom_set_status(instance, IntercomStatusUnknown);
    /* Called at once with Unknown: the first pass of the loop starts the
     * bring-up. */
    vetu_state_subscribe(instance->state, intercom_state_callback, instance);

    vetu_record_create(INTERCOM_RECORD, instance);
    return instance;
}

extern "C" int32_t intercom_srv(void *arg)
{
    (void)arg;
    Intercom *instance = intercom_alloc();
    vetu_event_loop_run(instance->event_loop);
    vetu_crash(0);
}

/* ---- channel API ---- */

extern "C" IntercomChannel *intercom_channel_open(Intercom *instance, IntercomChannelId channel_id,
                                                  IntercomRxCallback callback, void *context)
{
    vetu_check(instance);
    vetu_check(channel_id < IntercomChannelIdMax);
    IntercomChannel *channel = &instance->channels[channel_id];
    /* In place before the other side can hear of the channel. */
    intercom_channel_set_callback(channel, callback, context);
    intercom_meta_activate_channel(instance, channel_id);
    return channel;
}

extern "C" VetuState *intercom_get_state(Intercom *instance)
{
    vetu_check(instance);
    return instance->state;
}
