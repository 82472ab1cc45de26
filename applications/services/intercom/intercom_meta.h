#pragma once
/* The meta channel: ChannelReady and Heartbeat messages in both directions. */
#include <stdbool.h>

#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends the message on channel 12, waiting up to 3000 ms for the slot; on
 * a time-out logs and sets the status to ErrorTimeout. True when sent. */
bool intercom_meta_send_frame(Intercom *instance, const IntercomMetaFrame *meta);
void intercom_meta_activate_channel(Intercom *instance, IntercomChannelId channel_id);
void intercom_meta_send_heartbeat(Intercom *instance);
/* A received frame on channel 12; anything outside the protocol is logged
 * and dropped. */
void intercom_meta_process_frame(Intercom *instance, const IntercomFrame *frame);
void intercom_meta_handle_channel_ready(Intercom *instance, IntercomChannelId channel_id);

#ifdef __cplusplus
}
#endif
