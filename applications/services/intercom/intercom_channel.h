#pragma once
/* A channel of the link: its owner, its ready bit and its receive callback. */
#include <stdbool.h>
#include <stddef.h>

#include "core/base.h"
#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

void intercom_channel_init(IntercomChannel *channel, Intercom *owner);
void intercom_channel_set_callback(IntercomChannel *channel, IntercomRxCallback callback, void *context);
/* Hands a received payload to the channel's callback, or logs and drops it
 * when there is none. */
void intercom_channel_call_callback(IntercomChannel *channel, const void *data, size_t data_size);
/* Waits up to `timeout` ticks for the ready bit, without clearing it (0:
 * only tests it); true when it is set. */
bool intercom_channel_wait_until_ready(IntercomChannel *channel, VetuWait timeout);
void intercom_channel_mark_as_ready(IntercomChannel *channel);
/* The channel's id, from its place in the owner's table. */
IntercomChannelId intercom_channel_get_id(const IntercomChannel *channel);

#ifdef __cplusplus
}
#endif
