#pragma once
/* The link object and the service's internal operations, for the link's own
 * modules and tests. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/event_flag.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/semaphore.h"
#include "core/state.h"
#include "intercom.h"
#include "intercom_frame.h"
#include "vetu_hal_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INTERCOM_BAUD_RATE 11250000u
/* A frame transfer that has not completed by then ends the link. */
#define INTERCOM_TX_WATCHDOG_MS 1000u
/* How long a meta message waits for the transmit slot. */
#define INTERCOM_META_TX_TIMEOUT_MS 3000u
#define INTERCOM_HEARTBEAT_PERIOD_MS 5000u

#define INTERCOM_RX_THREAD_STACK 2048u
#define INTERCOM_HEARTBEAT_THREAD_STACK 768u

/* Custom events of the service's event loop. */
typedef enum {
    IntercomCustomEventStatusChanged = 1,
    IntercomCustomEventFrameSent = 2,
    IntercomCustomEventDataAvailable = 4,
} IntercomCustomEvent;

/* Thread flags of the receive thread. */
typedef enum {
    IntercomRxThreadFlagFrameReceived = 1,
    IntercomRxThreadFlagErrorOccurred = 2,
} IntercomRxThreadFlag;

/* Event bits of a channel. Ready is set once the other side has announced
 * the channel, and never cleared. */
typedef enum {
    IntercomChannelFlagReady = 1,
} IntercomChannelFlag;

struct IntercomChannel {
    Intercom *owner;
    VetuEventFlag *flags;
    IntercomRxCallback rx_callback;
    void *rx_callback_context;
};

struct Intercom {
    VetuEventLoop *event_loop;
    /* The transmit slot: taken until the link is up, then held by the one
     * sender whose frame is in `tx_frame` until its transfer completed. */
    VetuSemaphore *tx_semaphore;
    VetuEventLoopTimer *tx_timer; /* the transfer watchdog */
    VetuHalSerialHandle *serial;
    VetuState *state; /* one IntercomStatus byte */
    IntercomChannel channels[IntercomChannelIdMax];
    IntercomFrame tx_frame;
    IntercomFrame rx_frame;
    /* The receive and heartbeat threads run: operation has begun. */
    bool is_operating;
};

Intercom *intercom_alloc(void);
void intercom_set_status(Intercom *instance, IntercomStatus new_status);
IntercomStatus intercom_get_status(Intercom *instance);
/* Takes the slot within `timeout_ticks`, builds the frame on `channel_id`
 * from at most 1019 bytes and hands it to the service thread; the count
 * taken, 0 when the slot was not obtained. */
size_t intercom_tx_internal(Intercom *instance, IntercomChannelId channel_id, const void *data, size_t data_size,
                            VetuWait timeout_ticks);
void intercom_begin_operation(Intercom *instance);
/* Logs and suspends the calling thread for good. */
__attribute__((noreturn)) void intercom_unrecoverable_error(void);

#ifdef __cplusplus
}
#endif
