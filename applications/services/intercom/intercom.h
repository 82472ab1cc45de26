#pragma once
/*
 * The host link to the other side, for the services that talk over it.
 *
 * The service "IntercomSrv" publishes its link object as the record
 * "intercom" before the link is up. A service opens its channel on it,
 * sends with intercom_tx and follows the link status through
 * intercom_get_state. Payloads arrive in the channel's receive callback, on
 * the link's receive thread, one frame (at most 1019 bytes) per call; the
 * payload pointer is valid only during the call.
 *
 * Link failures are not error returns: senders see a short count and every
 * user learns the status from its subscription. Every failure is final for
 * the boot.
 */
#include <stddef.h>
#include <stdint.h>

#include "core/base.h"
#include "core/state.h"
#include "intercom_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INTERCOM_RECORD "intercom"

typedef struct Intercom Intercom;
typedef struct IntercomChannel IntercomChannel;

/* Called on the link's receive thread with one frame's payload. */
typedef void (*IntercomRxCallback)(const void *data, size_t data_size, void *context);

/* Opens channel 0 to 11 (any other id stops the system): stores the
 * callback (NULL for a channel this side only sends on) and announces the
 * channel to the other side, waiting up to 3000 ms for the link's transmit
 * slot in the calling thread. Opening again replaces the callback and
 * announces the channel again. */
IntercomChannel *intercom_channel_open(Intercom *instance, IntercomChannelId channel_id, IntercomRxCallback callback,
                                       void *context);

/* Sends `data_size` (not 0) bytes in frames of at most 1019, within
 * `timeout` ms in all (VetuWaitForever: no limit). Returns the bytes handed
 * to the link: 0 when the other side has not announced the channel in
 * time, fewer than `data_size` when a later frame did not get the transmit
 * slot in time. The last frame may still be on its way when this returns. */
size_t intercom_tx(IntercomChannel *channel, const void *data, size_t data_size, uint32_t timeout);

/* The link status, one IntercomStatus byte. A subscriber is called at once
 * with the current status and then on every write, in the writing thread. */
VetuState *intercom_get_state(Intercom *instance);

/* The service thread's entry. */
int32_t intercom_srv(void *arg);

#ifdef __cplusplus
}
#endif
