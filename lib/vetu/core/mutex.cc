#include "core/mutex.h"

#include "core/critical.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "semphr.h"
#include "task.h"

#include "si91x_device.h"

#include "core/check.h"
#include "core/event_loop_i.h"

struct VetuMutex {
    /* First, so the record is the kernel object's handle. */
    StaticSemaphore_t container;
    VetuEventLoopLink event_loop_link;
};

namespace {

inline bool in_interrupt() { return __get_IPSR() != 0; }

inline QueueHandle_t handle_of(VetuMutex *instance) { return (QueueHandle_t)(void *)instance; }

} // namespace

extern "C" VetuMutex *vetu_mutex_alloc(VetuMutexType type)
{
    vetu_check(!in_interrupt());
    uint8_t kernel_type;
    switch (type) {
    case VetuMutexTypeNormal: kernel_type = queueQUEUE_TYPE_MUTEX; break;
    case VetuMutexTypeRecursive: kernel_type = queueQUEUE_TYPE_RECURSIVE_MUTEX; break;
    default: vetu_crash(0);
    }
    VetuMutex *instance = (VetuMutex *)malloc(sizeof(VetuMutex));
    instance->event_loop_link.item_in = nullptr;
    instance->event_loop_link.item_out = nullptr;
    QueueHandle_t handle = xQueueCreateMutexStatic(kernel_type, &instance->container);
    vetu_check(handle == handle_of(instance));
    return instance;
}

extern "C" void vetu_mutex_free(VetuMutex *instance)
{
    vetu_check(!in_interrupt());
    vetu_check(instance);
    vetu_check(instance->event_loop_link.item_in == nullptr);
    vetu_check(instance->event_loop_link.item_out == nullptr);
    vSemaphoreDelete(handle_of(instance));
    free(instance);
}

extern "C" VetuStatus vetu_mutex_acquire(VetuMutex *instance, VetuWait timeout)
{
    vetu_check(instance);
    if (in_interrupt()) return VetuStatusErrorISR;

    QueueHandle_t handle = handle_of(instance);
    BaseType_t taken;
    switch (ucQueueGetQueueType(handle)) {
    case queueQUEUE_TYPE_RECURSIVE_MUTEX: taken = xSemaphoreTakeRecursive(handle, timeout); break;
    case queueQUEUE_TYPE_MUTEX: taken = xSemaphoreTake(handle, timeout); break;
    default: vetu_crash(0);
    }
    if (taken != pdTRUE) return timeout != 0 ? VetuStatusErrorTimeout : VetuStatusErrorResource;
    vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventOut);
    return VetuStatusOk;
}

extern "C" VetuStatus vetu_mutex_release(VetuMutex *instance)
{
    vetu_check(instance);
    if (in_interrupt()) return VetuStatusErrorISR;

    QueueHandle_t handle = handle_of(instance);
    uint8_t type = ucQueueGetQueueType(handle);
    if (type != queueQUEUE_TYPE_RECURSIVE_MUTEX && type != queueQUEUE_TYPE_MUTEX) vetu_crash(0);
    if (type == queueQUEUE_TYPE_MUTEX) {
        /* Only the holder gives a plain mutex back; one taken before the
         * scheduler started belongs to no task. Another thread's mutex is
         * refused like a recursive one, rather than left to the kernel. */
        void *holder = xSemaphoreGetMutexHolder(handle);
        if (holder != nullptr && holder != (void *)xTaskGetCurrentTaskHandle()) return VetuStatusErrorResource;
    }
    /* The give and the notification form one critical section: a waiter the
     * give wakes may free the mutex as soon as it runs, so it must not run
     * before the notification has touched the object. */
    __VetuCriticalInfo info = __vetu_critical_enter();
    BaseType_t given =
        type == queueQUEUE_TYPE_RECURSIVE_MUTEX ? xSemaphoreGiveRecursive(handle) : xSemaphoreGive(handle);
    if (given == pdTRUE) vetu_event_loop_link_notify(&instance->event_loop_link, VetuEventLoopEventIn);
    __vetu_critical_exit(info);
    return given == pdTRUE ? VetuStatusOk : VetuStatusErrorResource;
}

extern "C" VetuThreadId vetu_mutex_get_owner(VetuMutex *instance)
{
    vetu_check(instance);
    QueueHandle_t handle = handle_of(instance);
    void *holder = in_interrupt() ? xSemaphoreGetMutexHolderFromISR(handle) : xSemaphoreGetMutexHolder(handle);
    return (VetuThreadId)holder;
}
