/*
 * The firmware's entry point and the thread "Init": the board steps before
 * and after the scheduler starts, then the version banner, the services and
 * start-up hooks, and for the rest of the device's life the thread reaper.
 */
#include "core/check.h"
#include "core/log.h"
#include "core/thread.h"
#include "morvane.h"
#include "vetu.h"
#include "vetu_hal.h"
#include "vetu_hal_power.h"

static int32_t init_task(void *context)
{
    (void)context;
    vetu_hal_init();
    morvane_init();
    vetu_background();
    return 0;
}

extern "C" int main(void)
{
    vetu_hal_init_super_early();
    /* A wake from deep sleep always ends in a cold start. */
    if (vetu_hal_power_get_reset_source() == VetuHalPowerResetSourceWakeup) vetu_hal_power_reset();
    vetu_init();
    vetu_log_set_level(VetuLogLevelDebug);
    vetu_hal_init_early();

    VetuThread *init = vetu_thread_alloc_ex("Init", 1024, init_task, NULL);
    vetu_thread_start(init);
    vetu_run();

    vetu_crash("Kernel is Dead");
}
