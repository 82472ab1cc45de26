/*
 * The launcher: every service thread in table order, then every start-up
 * hook, each in a thread of its own. Order between services comes from the
 * records they open, not from the table.
 */
#include "svc_startup.h"

#include "core/log.h"
#include "core/thread.h"

#define TAG "SvcStartup"

static void run_service(const MorvaneInternalApplication *row)
{
    vetu_log_print_format(VetuLogLevelDebug, TAG, "Starting service %s", row->name);
    VetuThread *thread = vetu_thread_alloc_service(row->name, row->stack_size, row->app, NULL);
    vetu_thread_set_appid(thread, row->appid);
    vetu_thread_start(thread);
}

static void run_all_services(void)
{
    vetu_log_print_format(VetuLogLevelInfo, TAG, "Starting %d services", (int)MORVANE_SERVICES_COUNT);
    for (size_t i = 0; i < MORVANE_SERVICES_COUNT; i++) run_service(&MORVANE_SERVICES[i]);
}

static int32_t startup_hook_thread_callback(void *context)
{
    const MorvaneInternalOnStartHook *row = (const MorvaneInternalOnStartHook *)context;
    row->callback();
    return 0;
}

/* The reaper's change to Stopped is the last touch of the record, so the
 * hook's thread can be freed there. */
static void startup_hook_thread_state_callback(VetuThread *thread, VetuThreadState state, void *context)
{
    (void)context;
    if (state == VetuThreadStateStopped) vetu_thread_free(thread);
}

static void run_startup_hook(const MorvaneInternalOnStartHook *row)
{
    VetuThread *thread =
        vetu_thread_alloc_ex("Hook thread", row->stack_size, startup_hook_thread_callback, (void *)row);
    vetu_thread_set_state_callback(thread, startup_hook_thread_state_callback);
    vetu_thread_start(thread);
}

static void run_all_startup_hooks(void)
{
    vetu_log_print_format(VetuLogLevelInfo, TAG, "Running %d startup hooks", (int)MORVANE_ON_SYSTEM_START_COUNT);
    for (size_t i = 0; i < MORVANE_ON_SYSTEM_START_COUNT; i++) run_startup_hook(&MORVANE_ON_SYSTEM_START[i]);
}

extern "C" void morvane_init_services(void)
{
    run_all_services();
    run_all_startup_hooks();
}
