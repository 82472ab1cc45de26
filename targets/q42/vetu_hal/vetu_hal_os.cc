/*
 * The system tick's way to the kernel. The tick timer starts with the clock
 * tree, before the scheduler does; until the scheduler runs, its ticks are
 * dropped here.
 */
#include "vetu_hal_os.h"

#include "FreeRTOS.h"
#include "core/log.h"
#include "task.h"

#define TAG "VetuHalOs"

extern "C" void vetu_hal_os_init(void) { VETU_LOG_I(TAG, "Init OK"); }

extern "C" void vetu_hal_os_tick(void)
{
    /* A suspended scheduler still takes its ticks: the kernel holds them
     * until it resumes. */
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) {
        xPortSysTickHandler();
    }
}
