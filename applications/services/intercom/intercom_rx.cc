/*
 * The receive thread. The next reception is armed only after the frame
 * before it was handled, callbacks included; meanwhile flow control holds
 * the other side.
 */
#include "intercom_rx.h"

#include "core/check.h"
#include "core/log.h"
#include "core/state.h"
#include "core/thread.h"
#include "intercom_channel.h"
#include "intercom_meta.h"
#include "vetu_hal_serial.h"

#define TAG "Intercom"

/* Interrupt context. */
static void intercom_rx_serial_callback(VetuHalSerialHandle *handle, VetuHalSerialRxEvent event, void *context)
{
    (void)handle;
    // Only a flag is raised here; the frame itself is checked and handled later in the receive
    // thread, whose id is the context.
    if (event & VetuHalSerialRxEventData)
        vetu_thread_flags_set((VetuThreadId)context, IntercomRxThreadFlagFrameReceived);
}

/* In whichever thread writes the status. */
static void intercom_rx_state_callback(const void *item, void *context)
{
    IntercomStatus status = *(const IntercomStatus *)item;
    // Any value other than Ok counts, Unknown included.
    if (status != IntercomStatusOk) vetu_thread_flags_set((VetuThreadId)context, IntercomRxThreadFlagErrorOccurred);
}

// Parks the calling thread for good; the loop suspends it again should something resume it.
static __attribute__((noreturn)) void intercom_rx_stop(void)
{
    for (;;) vetu_thread_suspend(vetu_thread_get_current_id());
}

extern "C" bool intercom_rx_handle_frame(Intercom *instance, const IntercomFrame *frame)
{
    vetu_check(instance);
    vetu_check(frame);
    // This comes before any field is used: it vouches for the channel id and keeps `data_size`
    // within the 1019 bytes of `data`.
    if (!intercom_frame_is_valid(frame)) {
        /* Frame boundaries cannot be found again: the link is over. */
        intercom_set_status(instance, IntercomStatusErrorFraming);
        intercom_dump_frame(frame);
        return false;
    }
    if (frame->channel_id < IntercomChannelIdMax) {
        // The callback gets a pointer into the frame, not a copy. The receive thread reuses that
        // buffer for the next reception, so bytes needed after the callback returns must be
        // copied.
        intercom_channel_call_callback(&instance->channels[frame->channel_id], frame->data, frame->data_size);
    } else if (frame->channel_id == IntercomChannelIdMax) {
        intercom_meta_process_frame(instance, frame);
    } else {
        /* A valid frame for a channel that does not exist. */
        VETU_LOG_E(TAG, "Frame for invalid channel %u dropped", (unsigned)frame->channel_id);
    }
    // Also true for a dropped frame: its 1024 bytes were consumed whole, so the next frame still
    // starts where expected.
    return true;
}

static int32_t intercom_rx_srv(void *context)
{
    Intercom *instance = (Intercom *)context;
    // Registered before the first reception is armed, so that its completion finds a callback to
    // wake this thread.
    vetu_hal_serial_set_rx_callback(instance->serial, intercom_rx_serial_callback, vetu_thread_get_current_id());

    for (;;) {
        // The full 1024 bytes are awaited whatever the payload: a 2-byte meta message occupies as
        // much of the line as a full frame.
        vetu_hal_serial_dma_rx_start(instance->serial, (uint8_t *)&instance->rx_frame, sizeof(IntercomFrame));
        uint32_t flags = vetu_thread_flags_wait(IntercomRxThreadFlagFrameReceived | IntercomRxThreadFlagErrorOccurred,
                                                VetuFlagWaitAny, VetuWaitForever);
        vetu_check(!(flags & VetuFlagError));
        // Errors are looked at first: when both flags are set, the received frame is left
        // unhandled.
        if (flags & IntercomRxThreadFlagErrorOccurred) intercom_rx_stop();

        if (!intercom_rx_handle_frame(instance, &instance->rx_frame)) intercom_rx_stop();
    }
}

extern "C" void intercom_rx_start(Intercom *instance)
{
    vetu_check(instance);
    VetuThread *thread =
        vetu_thread_alloc_service("IntercomRxSrv", INTERCOM_RX_THREAD_STACK, intercom_rx_srv, instance);
    vetu_thread_start(thread);
    vetu_state_subscribe(instance->state, intercom_rx_state_callback, vetu_thread_get_id(thread));
}
