#include "core/stream_buffer.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include <stream_buffer.h> /* the kernel's, not core/stream_buffer.h */

#include "si91x_device.h"

#include "core/check.h"
#include "core/event_loop_i.h"

/* One heap block: the record, then `size` + 1 storage bytes (the kernel
 * keeps one byte free to tell full from empty). */
struct VetuStreamBuffer {
    /* First, so the record is the kernel object's handle. */
    StaticStreamBuffer_t container;
    VetuEventLoopLink event_loop_link;
    /* The trigger level in force (0 given counts as 1), for the In
     * notification. */
    size_t trigger_level;
};

namespace {

inline bool in_interrupt() { return __get_IPSR() != 0; }

inline StreamBufferHandle_t handle_of(VetuStreamBuffer *instance) { return (StreamBufferHandle_t)(void *)instance; }

inline uint8_t *buffer_of(VetuStreamBuffer *instance) { return (uint8_t *)(instance + 1); }

VetuEventLoopLink *get_link(VetuEventLoopObject *object)
{
    vetu_assert(object);
    return &((VetuStreamBuffer *)object)->event_loop_link;
}

bool get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    vetu_assert(object);
    VetuStreamBuffer *instance = (VetuStreamBuffer *)object;
    switch (event) {
    case VetuEventLoopEventIn: return vetu_stream_buffer_bytes_available(instance) > 0;
    case VetuEventLoopEventOut: return vetu_stream_buffer_spaces_available(instance) > 0;
    default: vetu_crash(0);
    }
}

} // namespace

extern "C" const VetuEventLoopContract vetu_stream_buffer_event_loop_contract = {
    .get_link = get_link,
    .get_level = get_level,
};

extern "C" VetuEventLoopLink *vetu_stream_buffer_event_loop_get_link(VetuEventLoopObject *object)
{
    return get_link(object);
}

extern "C" bool vetu_stream_buffer_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    return get_level(object, event);
}

extern "C" VetuStreamBuffer *vetu_stream_buffer_alloc(size_t size, size_t trigger_level)
{
    vetu_check(size != 0);
    /* The block size must not wrap. */
    vetu_check(size < SIZE_MAX - sizeof(VetuStreamBuffer));

    VetuStreamBuffer *instance = (VetuStreamBuffer *)malloc(sizeof(VetuStreamBuffer) + size + 1);
    instance->event_loop_link.item_in = nullptr;
    instance->event_loop_link.item_out = nullptr;
    instance->trigger_level = trigger_level == 0 ? 1 : trigger_level;
    StreamBufferHandle_t handle =
        xStreamBufferGenericCreateStatic(size, trigger_level, pdFALSE, buffer_of(instance), &instance->container);
    vetu_check(handle == handle_of(instance));
    return instance;
}

extern "C" void vetu_stream_buffer_free(VetuStreamBuffer *instance)
{
    vetu_check(instance);
    vetu_check(instance->event_loop_link.item_in == nullptr);
    vetu_check(instance->event_loop_link.item_out == nullptr);
    vStreamBufferDelete(handle_of(instance));
    free(instance);
}

extern "C" size_t vetu_stream_buffer_send(VetuStreamBuffer *instance, const void *data, size_t length, VetuWait timeout)
{
    vetu_check(instance);
    StreamBufferHandle_t handle = handle_of(instance);
    size_t written;
    if (in_interrupt()) {
        BaseType_t woken = pdFALSE;
        written = xStreamBufferSendFromISR(handle, data, length, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        written = xStreamBufferSend(handle, data, length, timeout);
    }
    if (written > 0 && xStreamBufferBytesAvailable(handle) >= instance->trigger_level) {
        vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventIn);
    }
    return written;
}

extern "C" size_t vetu_stream_buffer_receive(VetuStreamBuffer *instance, void *data, size_t length, VetuWait timeout)
{
    vetu_check(instance);
    StreamBufferHandle_t handle = handle_of(instance);
    size_t read;
    if (in_interrupt()) {
        BaseType_t woken = pdFALSE;
        read = xStreamBufferReceiveFromISR(handle, data, length, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        read = xStreamBufferReceive(handle, data, length, timeout);
    }
    if (read > 0) vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return read;
}

extern "C" size_t vetu_stream_buffer_bytes_available(VetuStreamBuffer *instance)
{
    vetu_check(instance);
    return xStreamBufferBytesAvailable(handle_of(instance));
}

extern "C" size_t vetu_stream_buffer_spaces_available(VetuStreamBuffer *instance)
{
    vetu_check(instance);
    return xStreamBufferSpacesAvailable(handle_of(instance));
}

extern "C" VetuStatus vetu_stream_buffer_reset(VetuStreamBuffer *instance)
{
    vetu_check(instance);
    if (xStreamBufferReset(handle_of(instance)) != pdPASS) return VetuStatusError;
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return VetuStatusOk;
}
