/*
 * The meta channel. Everything on it comes from the other side and is
 * checked before use: a message outside the protocol is logged and dropped,
 * and the link stays up.
 */
#include "intercom_meta.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "intercom_channel.h"

#define TAG "IntercomMeta"

extern "C" bool intercom_meta_send_frame(Intercom *instance, const IntercomMetaFrame *meta)
{
    vetu_check(instance);
    vetu_check(meta);
    size_t taken = intercom_tx_internal(instance, IntercomChannelIdMax, meta, sizeof(IntercomMetaFrame),
                                        vetu_ms_to_ticks(INTERCOM_META_TX_TIMEOUT_MS));
    // The slot is either obtained, and both bytes are taken, or it is not and the count is 0, so a
    // short count here means the wait timed out. A true result says the frame was handed to the
    // service thread, not that it has left the port: the transfer still runs under its own
    // watchdog.
    if (taken < sizeof(IntercomMetaFrame)) {
        VETU_LOG_E(TAG, "TX on meta channel timed out");
        intercom_set_status(instance, IntercomStatusErrorTimeout);
        return false;
    }
    return true;
}

extern "C" void intercom_meta_activate_channel(Intercom *instance, IntercomChannelId channel_id)
{
    // Id 12 is refused as well: the meta channel is not announced and has no entry in the name
    // table used below.
    vetu_check(channel_id < IntercomChannelIdMax);
    IntercomMetaFrame meta = {};
    meta.type = IntercomMetaFrameTypeChannelReady;
    meta.channel_ready.channel_id = channel_id;
    intercom_meta_send_frame(instance, &meta);
    /* Also when the announcement timed out: the callback is in place. */
    VETU_LOG_D(TAG, "THIS side ready: %s", intercom_channel_get_name(channel_id));
}

extern "C" void intercom_meta_send_heartbeat(Intercom *instance)
{
    // Zeroing matters because both bytes go out whatever the type: a heartbeat is sent as 01 00.
    IntercomMetaFrame meta = {};
    meta.type = IntercomMetaFrameTypeHeartbeat;
    intercom_meta_send_frame(instance, &meta);
}

extern "C" void intercom_meta_handle_channel_ready(Intercom *instance, IntercomChannelId channel_id)
{
    vetu_check(instance);
    // The id is a raw byte from the wire and may hold up to 255, while `channels` ends at index
    // 11. It is dropped rather than checked with vetu_check, so bad input from the other side
    // cannot stop the system.
    if (channel_id >= IntercomChannelIdMax) {
        VETU_LOG_E(TAG, "ChannelReady for invalid channel %u, frame dropped", (unsigned)channel_id);
        return;
    }
    intercom_channel_mark_as_ready(&instance->channels[channel_id]);
    VETU_LOG_D(TAG, "OTHER side ready: %s", intercom_channel_get_name(channel_id));
}

extern "C" void intercom_meta_process_frame(Intercom *instance, const IntercomFrame *frame)
{
    vetu_check(instance);
    vetu_check(frame);
    vetu_check(frame->channel_id == IntercomChannelIdMax);
    // Bytes past `data_size` are leftovers outside the checksum, so a 1-byte message would have
    // its channel id read from stale data.
    if (frame->data_size != sizeof(IntercomMetaFrame)) {
        VETU_LOG_E(TAG, "Invalid meta frame size %u, frame dropped", (unsigned)frame->data_size);
        return;
    }
    const IntercomMetaFrame *meta = (const IntercomMetaFrame *)frame->data;
    switch (meta->type) {
    case IntercomMetaFrameTypeChannelReady:
        intercom_meta_handle_channel_ready(instance, meta->channel_ready.channel_id);
        break;
    case IntercomMetaFrameTypeHeartbeat: break;
    default: VETU_LOG_E(TAG, "Invalid IntercomMetaFrameType %u, frame dropped", (unsigned)meta->type); break;
    }
}
