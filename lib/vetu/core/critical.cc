/*
 * The critical section. With the scheduler running it masks exactly what
 * the kernel's own critical sections mask (BASEPRI 0x14, so more urgent
 * interrupts still run); in an interrupt handler or with interrupts masked
 * it raises BASEPRI on top of what is masked already; before the scheduler
 * starts, or while it is suspended, it masks everything.
 *
 * Before the start, code may run with interrupts masked that the context
 * test does not count as masked (the crash path, early board steps). A
 * section entered there must leave them masked: the exit unmasks only what
 * its own entry masked.
 */
#include "core/critical.h"

#include "FreeRTOS.h"
#include "core/kernel.h"
#include "si91x_device.h"
#include "task.h"

/* Both functions run from RAM on the chip, beside the other RAM-resident
 * code, so that they stay usable while the flash is busy. */

extern "C" VELMO_RAM_CODE __VetuCriticalInfo __vetu_critical_enter(void)
{
    __VetuCriticalInfo info = {};
    info.from_isr = vetu_kernel_is_irq_or_masked();
    info.kernel_running = vetu_kernel_is_running();

    if (info.from_isr) {
        info.isrm = __get_BASEPRI();
        /* Only ever raises the mask: a stricter one already in place stays. */
        __set_BASEPRI_MAX(configMAX_SYSCALL_INTERRUPT_PRIORITY);
        __ISB();
        __DSB();
    } else if (info.kernel_running) {
        taskENTER_CRITICAL();
    } else {
        info.was_masked = __get_PRIMASK() != 0;
        __disable_irq();
    }
    return info;
}

extern "C" VELMO_RAM_CODE void __vetu_critical_exit(__VetuCriticalInfo info)
{
    if (info.from_isr) {
        __set_BASEPRI(info.isrm);
    } else if (info.kernel_running) {
        taskEXIT_CRITICAL();
    } else if (!info.was_masked) {
        __enable_irq();
    }
}
