#include "core/semaphore.h"

#include "core/critical.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "semphr.h"

#include "si91x_device.h"

#include "core/check.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"

struct VetuSemaphore {
    /* First, so the record is the kernel object's handle. */
    StaticSemaphore_t container;
    VetuEventLoopLink event_loop_link;
};

namespace {

inline bool in_interrupt() { return __get_IPSR() != 0; }

inline QueueHandle_t handle_of(VetuSemaphore *instance) { return (QueueHandle_t)(void *)instance; }

VetuEventLoopLink *get_link(VetuEventLoopObject *object)
{
    vetu_assert(object);
    return &((VetuSemaphore *)object)->event_loop_link;
}

bool get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    vetu_assert(object);
    VetuSemaphore *instance = (VetuSemaphore *)object;
    switch (event) {
    case VetuEventLoopEventIn: return vetu_semaphore_get_count(instance) > 0;
    case VetuEventLoopEventOut: return vetu_semaphore_get_space(instance) > 0;
    default: vetu_crash(0);
    }
}

} // namespace

extern "C" const VetuEventLoopContract vetu_semaphore_event_loop_contract = {
    .get_link = get_link,
    .get_level = get_level,
};

extern "C" VetuEventLoopLink *vetu_semaphore_event_loop_get_link(VetuEventLoopObject *object)
{
    return get_link(object);
}

extern "C" bool vetu_semaphore_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event)
{
    return get_level(object, event);
}

extern "C" VetuSemaphore *vetu_semaphore_alloc(uint32_t max_count, uint32_t initial_count)
{
    vetu_check(!in_interrupt());
    vetu_check(max_count != 0);
    vetu_check(initial_count <= max_count);

    VetuSemaphore *instance = (VetuSemaphore *)malloc(sizeof(VetuSemaphore));
    instance->event_loop_link.item_in = nullptr;
    instance->event_loop_link.item_out = nullptr;
    QueueHandle_t handle;
    if (max_count == 1) {
        /* A binary semaphore starts empty. */
        handle = xSemaphoreCreateBinaryStatic(&instance->container);
        vetu_check(handle == handle_of(instance));
        if (initial_count != 0) vetu_check(xSemaphoreGive(handle) == pdTRUE);
    } else {
        handle = xSemaphoreCreateCountingStatic(max_count, initial_count, &instance->container);
        vetu_check(handle == handle_of(instance));
    }
    return instance;
}

extern "C" void vetu_semaphore_free(VetuSemaphore *instance)
{
    vetu_check(instance);
    vetu_check(!in_interrupt());
    vetu_check(instance->event_loop_link.item_in == nullptr);
    vetu_check(instance->event_loop_link.item_out == nullptr);
    vSemaphoreDelete(handle_of(instance));
    free(instance);
}

extern "C" VetuStatus vetu_semaphore_acquire(VetuSemaphore *instance, VetuWait timeout)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    if (in_interrupt()) {
        if (timeout != 0) return VetuStatusErrorParameter;
        BaseType_t woken = pdFALSE;
        if (xSemaphoreTakeFromISR(handle, &woken) != pdTRUE) return VetuStatusErrorResource;
        portYIELD_FROM_ISR(woken);
    } else {
        if (xSemaphoreTake(handle, timeout) != pdTRUE) {
            return timeout != 0 ? VetuStatusErrorTimeout : VetuStatusErrorResource;
        }
    }
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return VetuStatusOk;
}

extern "C" VetuStatus vetu_semaphore_release(VetuSemaphore *instance)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    if (in_interrupt()) {
        BaseType_t woken = pdFALSE;
        if (xSemaphoreGiveFromISR(handle, &woken) != pdTRUE) return VetuStatusErrorResource;
        portYIELD_FROM_ISR(woken);
        vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventIn);
        return VetuStatusOk;
    }
    /* The give and the notification form one critical section: a waiter the
     * give wakes may free the semaphore as soon as it runs, so it must not
     * run before the notification has touched the object. */
    __VetuCriticalInfo info = __vetu_critical_enter();
    BaseType_t given = xSemaphoreGive(handle);
    if (given == pdTRUE) vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventIn);
    __vetu_critical_exit(info);
    return given == pdTRUE ? VetuStatusOk : VetuStatusErrorResource;
}

extern "C" uint32_t vetu_semaphore_get_count(VetuSemaphore *instance)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    return in_interrupt() ? uxSemaphoreGetCountFromISR(handle) : uxSemaphoreGetCount(handle);
}

extern "C" uint32_t vetu_semaphore_get_space(VetuSemaphore *instance)
{
    vetu_assert(instance);
    QueueHandle_t handle = handle_of(instance);
    if (vetu_kernel_is_irq_or_masked()) {
        uint32_t mask = portSET_INTERRUPT_MASK_FROM_ISR();
        uint32_t space = uxQueueGetQueueLength(handle) - uxQueueMessagesWaitingFromISR(handle);
        portCLEAR_INTERRUPT_MASK_FROM_ISR(mask);
        return space;
    }
    return uxQueueSpacesAvailable(handle);
}
