/*
 * Kernel control: context queries, scheduler suspension in the style of a
 * lock that can be restored, the tick, sleeps and busy-waits.
 */
#include "core/kernel.h"

#include "FreeRTOS.h"
#include "core/check.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_cpu.h"

extern "C" bool vetu_kernel_is_irq_or_masked(void)
{
    if (__get_IPSR() != 0) return true;
    /* Before the scheduler starts, the start-up code runs with interrupts
     * masked at times; that is not a reason to take interrupt paths. */
    return __get_PRIMASK() != 0 && xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED;
}

extern "C" bool vetu_kernel_is_running(void) { return xTaskGetSchedulerState() == taskSCHEDULER_RUNNING; }

extern "C" int32_t vetu_kernel_lock(void)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    switch (xTaskGetSchedulerState()) {
    case taskSCHEDULER_SUSPENDED: return 1;
    case taskSCHEDULER_RUNNING: vTaskSuspendAll(); return 0;
    default: return VetuStatusError;
    }
}

extern "C" int32_t vetu_kernel_restore_lock(int32_t lock)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    BaseType_t state = xTaskGetSchedulerState();
    if (state == taskSCHEDULER_NOT_STARTED) return VetuStatusError;

    switch (lock) {
    case 1:
        /* A lock that returned 1 found the scheduler suspended already and
         * took no suspension of its own; adding one here would leave a
         * suspension that no restore ever removes. Only a scheduler that
         * runs again (resumed in between) is suspended once more. */
        if (state == taskSCHEDULER_RUNNING) vTaskSuspendAll();
        return 1;
    case 0:
        /* Undo the suspension of the lock that returned 0. A scheduler that
         * already runs has nothing to resume. */
        if (state == taskSCHEDULER_SUSPENDED && xTaskResumeAll() != pdFALSE) return 0;
        return vetu_kernel_is_running() ? 0 : VetuStatusError;
    default: return VetuStatusError;
    }
}

extern "C" uint32_t vetu_kernel_get_tick_frequency(void) { return configTICK_RATE_HZ; }

extern "C" uint32_t vetu_get_tick(void)
{
    if (vetu_kernel_is_irq_or_masked()) return xTaskGetTickCountFromISR();
    return xTaskGetTickCount();
}

extern "C" uint32_t vetu_ms_to_ticks(uint32_t ms) { return ms; }

extern "C" void vetu_delay_tick(uint32_t ticks)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    /* Without a scheduler there is nothing to sleep on. */
    vetu_check(xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED);
    vetu_check(xTaskGetCurrentTaskHandle() != xTaskGetIdleTaskHandle());
    if (ticks == 0) {
        taskYIELD();
    } else {
        vTaskDelay(ticks);
    }
}

extern "C" void vetu_delay_ms(uint32_t ms)
{
    if (vetu_kernel_is_irq_or_masked() || !vetu_kernel_is_running()) {
        /* Busy-wait in steps of at most a second, so that any ms stays
         * within the cycle counter's range. */
        while (ms > 0) {
            uint32_t step = ms < 1000 ? ms : 1000;
            vetu_delay_us(step * 1000u);
            ms -= step;
        }
        return;
    }
    /* The current tick is already partly gone: one more tick makes sure at
     * least ms whole milliseconds pass. 0 stays a yield and the two largest
     * values cannot grow. */
    uint32_t ticks = ms;
    if (ms >= 1 && ms <= 0xFFFFFFFDu) ticks = ms + 1;
    vetu_delay_tick(ticks);
}

extern "C" void vetu_delay_us(uint32_t us)
{
    uint32_t cycles_per_us = vetu_hal_cpu_get_cycles_per_us();
    vetu_check(us < 0xFFFFFFFFu / cycles_per_us);
    uint32_t start = vetu_hal_cpu_get_cycle_count();
    uint32_t wanted = us * cycles_per_us;
    while ((uint32_t)(vetu_hal_cpu_get_cycle_count() - start) < wanted) { }
}
