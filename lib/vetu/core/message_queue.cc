#include "core/message_queue.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "queue.h"

#include "core/check.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"

/* One heap block: the record, then the message storage. */
struct VetuMessageQueue {
    /* First, so the record is the kernel queue's handle. */
    StaticQueue_t container;
    VetuEventLoopLink event_loop_link;
};

namespace {

inline QueueHandle_t handle_of(VetuMessageQueue *instance) { return (QueueHandle_t)(void *)instance; }

inline uint8_t *buffer_of(VetuMessageQueue *instance) { return (uint8_t *)(instance + 1); }

VetuEventLoopLink *get_link(VetuEventLoopObject *object)
{
    vetu_assert(object);
    return &((VetuMessageQueue *)object)->event_loop_link;
}

bool get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    vetu_assert(object);
    VetuMessageQueue *instance = (VetuMessageQueue *)object;
    switch (event) {
    case VetuEventLoopEventIn: return vetu_message_queue_get_count(instance) > 0;
    case VetuEventLoopEventOut: return vetu_message_queue_get_space(instance) > 0;
    default: vetu_crash(0);
    }
}

} // namespace

extern "C" const VetuEventLoopContract vetu_message_queue_event_loop_contract = {
    .get_link = get_link,
    .get_level = get_level,
};

extern "C" VetuEventLoopLink *vetu_message_queue_event_loop_get_link(VetuEventLoopObject *object)
{
    return get_link(object);
}

extern "C" bool vetu_message_queue_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    return get_level(object, event);
}

extern "C" VetuMessageQueue *vetu_message_queue_alloc(uint32_t msg_count, uint32_t msg_size)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    vetu_check(msg_count > 0 && msg_size > 0);
    /* The storage size must not wrap into a smaller block. */
    vetu_check(msg_count <= (UINT32_MAX - sizeof(VetuMessageQueue)) / msg_size);

    VetuMessageQueue *instance = (VetuMessageQueue *)malloc(sizeof(VetuMessageQueue) + msg_count * msg_size);
    instance->event_loop_link.item_in = nullptr;
    instance->event_loop_link.item_out = nullptr;
    QueueHandle_t handle =
        xQueueGenericCreateStatic(msg_count, msg_size, buffer_of(instance), &instance->container, queueQUEUE_TYPE_BASE);
    vetu_check(handle == handle_of(instance));
    return instance;
}

extern "C" void vetu_message_queue_free(VetuMessageQueue *instance)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    vetu_check(instance);
    vetu_check(instance->event_loop_link.item_in == nullptr);
    vetu_check(instance->event_loop_link.item_out == nullptr);
    vQueueDelete(handle_of(instance));
    free(instance);
}

extern "C" VetuStatus vetu_message_queue_put(VetuMessageQueue *instance, const void *msg_ptr, VetuWait timeout)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    if (vetu_kernel_is_irq_or_masked()) {
        if (msg_ptr == nullptr || timeout != 0) return VetuStatusErrorParameter;
        BaseType_t woken = pdFALSE;
        if (xQueueSendToBackFromISR(handle, msg_ptr, &woken) != pdTRUE) return VetuStatusErrorResource;
        portYIELD_FROM_ISR(woken);
    } else {
        if (msg_ptr == nullptr) return VetuStatusErrorParameter;
        if (xQueueSendToBack(handle, msg_ptr, timeout) != pdTRUE) {
            return timeout != 0 ? VetuStatusErrorTimeout : VetuStatusErrorResource;
        }
    }
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventIn);
    return VetuStatusOk;
}

extern "C" VetuStatus vetu_message_queue_get(VetuMessageQueue *instance, void *msg_ptr, VetuWait timeout)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    if (vetu_kernel_is_irq_or_masked()) {
        if (msg_ptr == nullptr || timeout != 0) return VetuStatusErrorParameter;
        BaseType_t woken = pdFALSE;
        if (xQueueReceiveFromISR(handle, msg_ptr, &woken) != pdTRUE) return VetuStatusErrorResource;
        portYIELD_FROM_ISR(woken);
    } else {
        if (msg_ptr == nullptr) return VetuStatusErrorParameter;
        if (xQueueReceive(handle, msg_ptr, timeout) != pdTRUE) {
            return timeout != 0 ? VetuStatusErrorTimeout : VetuStatusErrorResource;
        }
    }
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return VetuStatusOk;
}

extern "C" uint32_t vetu_message_queue_get_count(VetuMessageQueue *instance)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    return vetu_kernel_is_irq_or_masked() ? uxQueueMessagesWaitingFromISR(handle) : uxQueueMessagesWaiting(handle);
}

extern "C" uint32_t vetu_message_queue_get_space(VetuMessageQueue *instance)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    if (vetu_kernel_is_irq_or_masked()) {
        uint32_t mask = portSET_INTERRUPT_MASK_FROM_ISR();
        uint32_t space = uxQueueGetQueueLength(handle) - uxQueueMessagesWaitingFromISR(handle);
        portCLEAR_INTERRUPT_MASK_FROM_ISR(mask);
        return space;
    }
    return uxQueueSpacesAvailable(handle);
}

extern "C" VetuStatus vetu_message_queue_reset(VetuMessageQueue *instance)
{
    vetu_check(instance);
    if (vetu_kernel_is_irq_or_masked()) return VetuStatusErrorISR;
    (void)xQueueReset(handle_of(instance));
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return VetuStatusOk;
}
