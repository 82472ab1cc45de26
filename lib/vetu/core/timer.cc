#include "core/timer.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "event_groups.h"
#include "task.h"
#include "timers.h"

#include "core/check.h"
#include "core/kernel.h"

struct VetuTimer {
    /* First, so the record is the kernel timer's handle. */
    StaticTimer_t container;
    VetuTimerCallback cb_func;
    void *cb_context;
};

namespace {

/* A period for the kernel until the first start sets the real one. */
constexpr TickType_t kPlaceholderPeriod = 0xFFFFFFFFU;

inline TimerHandle_t handle_of(VetuTimer *timer) { return (TimerHandle_t)(void *)timer; }

void check_context() { vetu_check(!vetu_kernel_is_irq_or_masked()); }

} // namespace

extern "C" void vetu_timer_callback(TimerHandle_t hTimer)
{
    VetuTimer *timer = (VetuTimer *)pvTimerGetTimerID(hTimer);
    vetu_check(timer);
    timer->cb_func(timer->cb_context);
}

extern "C" void vetu_timer_flush_epilogue(void *context, uint32_t arg)
{
    (void)arg;
    vetu_assert(context);
    /* The group lives on the waiter's stack: the waiter must not run (and
     * delete it) before the set has finished touching it. */
    vTaskSuspendAll();
    (void)xEventGroupSetBits((EventGroupHandle_t)context, 1U);
    (void)xTaskResumeAll();
}

extern "C" VetuTimer *vetu_timer_alloc(VetuTimerCallback callback, VetuTimerType type, void *context)
{
    check_context();
    vetu_check(callback);
    VetuTimer *timer = (VetuTimer *)malloc(sizeof(VetuTimer));
    timer->cb_func = callback;
    timer->cb_context = context;
    TimerHandle_t handle =
        xTimerCreateStatic(nullptr, kPlaceholderPeriod, type == VetuTimerTypePeriodic ? pdTRUE : pdFALSE, timer,
                           vetu_timer_callback, &timer->container);
    vetu_check(handle == handle_of(timer));
    return timer;
}

extern "C" void vetu_timer_free(VetuTimer *timer)
{
    check_context();
    vetu_check(timer);
    vetu_check(xTimerDelete(handle_of(timer), portMAX_DELAY) == pdPASS);
    vetu_timer_flush();
    free(timer);
}

extern "C" VetuStatus vetu_timer_start(VetuTimer *timer, uint32_t ticks)
{
    check_context();
    vetu_check(timer);
    vetu_check(ticks != kPlaceholderPeriod);
    if (xTimerChangePeriod(handle_of(timer), ticks, portMAX_DELAY) != pdPASS) return VetuStatusErrorResource;
    return VetuStatusOk;
}

extern "C" VetuStatus vetu_timer_stop(VetuTimer *timer)
{
    check_context();
    vetu_check(timer);
    vetu_check(xTimerStop(handle_of(timer), portMAX_DELAY) == pdPASS);
    return VetuStatusOk;
}

extern "C" void vetu_timer_flush(void)
{
    check_context();
    /* The timer-service task would wait for itself. */
    vetu_check(xTaskGetCurrentTaskHandle() != xTimerGetTimerDaemonTaskHandle());

    StaticEventGroup_t block;
    EventGroupHandle_t group = xEventGroupCreateStatic(&block);
    vetu_check(group != nullptr);
    /* The timer-service task takes its queue in order: once it ran this,
     * every command queued before has been processed. */
    vetu_check(xTimerPendFunctionCall(vetu_timer_flush_epilogue, group, 0, portMAX_DELAY) == pdPASS);
    EventBits_t bits = xEventGroupWaitBits(group, 1U, pdFALSE, pdTRUE, portMAX_DELAY);
    vetu_check(bits == 1U);
    vEventGroupDelete(group);
}
