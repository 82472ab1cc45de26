/* The core runtime's three start-up entry points. */
#include "vetu.h"

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "core/thread.h"
#include "task.h"

/* Both run on the entry context: not in an interrupt handler (masked
 * interrupts do not count before the start) and before the scheduler. */
static void check_start_up_context(void)
{
    vetu_check(!vetu_kernel_is_irq_or_masked());
    vetu_check(xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED);
}

extern "C" void vetu_init(void)
{
    check_start_up_context();
    vetu_thread_init();
    vetu_log_init();
    vetu_record_init();
}

extern "C" void vetu_run(void)
{
    check_start_up_context();
    vTaskStartScheduler();
}

extern "C" void vetu_background(void) { vetu_thread_scrub(); }
