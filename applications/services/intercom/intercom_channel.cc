/*
 * Holds each channel's two independent halves: a ready bit that gates sending, and a callback that
 * takes received payloads. Initialisation must come first, since it creates the flag object the
 * waiting and marking functions use. Nothing here clears the bit afterwards, so one announcement
 * serves all later sends.
 */
#include "intercom_channel.h"

#include "core/check.h"
#include "core/event_flag.h"
#include "core/log.h"

#define TAG "IntercomChannel"

extern "C" void intercom_channel_init(IntercomChannel *channel, Intercom *owner)
{
    vetu_check(channel);
    vetu_check(owner);
    channel->owner = owner;
    // Allocated on each call: free the old flag object before initialising a channel again.
    channel->flags = vetu_event_flag_alloc();
    channel->rx_callback = NULL;
    channel->rx_callback_context = NULL;
}

extern "C" void intercom_channel_set_callback(IntercomChannel *channel, IntercomRxCallback callback, void *context)
{
    vetu_check(channel);
    channel->rx_callback = callback;
    channel->rx_callback_context = context;
}

extern "C" void intercom_channel_call_callback(IntercomChannel *channel, const void *data, size_t data_size)
{
    vetu_check(channel);
    IntercomRxCallback callback = channel->rx_callback;
    if (!callback) {
        VETU_LOG_W(TAG, "Receive callback is NOT set, but other side is sending data");
        return;
    }
    callback(data, data_size, channel->rx_callback_context);
}

extern "C" bool intercom_channel_wait_until_ready(IntercomChannel *channel, VetuWait timeout)
{
    vetu_check(channel);
    // Without NoClear the first successful wait would consume the bit and block the next sender.
    uint32_t result =
        vetu_event_flag_wait(channel->flags, IntercomChannelFlagReady, VetuFlagWaitAny | VetuFlagNoClear, timeout);
    if (result & VetuFlagError) {
        /* Only "not set in time" is an answer; anything else is a broken
         * flag object. */
        vetu_check(result == (uint32_t)(timeout == 0 ? VetuFlagErrorResource : VetuFlagErrorTimeout));
        return false;
    }
    vetu_check(result & IntercomChannelFlagReady);
    return true;
}

extern "C" void intercom_channel_mark_as_ready(IntercomChannel *channel)
{
    vetu_check(channel);
    uint32_t result = vetu_event_flag_set(channel->flags, IntercomChannelFlagReady);
    // Marking a ready channel again passes, but another bit set in this object would fail the
    // check.
    vetu_check(result == IntercomChannelFlagReady);
}

extern "C" IntercomChannelId intercom_channel_get_id(const IntercomChannel *channel)
{
    vetu_check(channel);
    vetu_check(channel->owner);
    // Counts elements, not bytes: &channels[3] gives 3. The channel must therefore sit in its
    // owner's table; a copy has no id.
    ptrdiff_t index = channel - channel->owner->channels;
    vetu_check(index >= 0 && index < IntercomChannelIdMax);
    return (IntercomChannelId)index;
}
