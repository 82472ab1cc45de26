/*
 * The heartbeat thread. Every transfer runs under the watchdog, so the
 * heartbeat also turns a peer that stopped reading into ErrorTimeout when
 * nothing else is sent.
 */
#include "intercom_heartbeat.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "intercom_meta.h"

static int32_t intercom_heartbeat_srv(void *context)
{
    Intercom *instance = (Intercom *)context;
    for (;;) {
        intercom_meta_send_heartbeat(instance);
        vetu_delay_tick(vetu_ms_to_ticks(INTERCOM_HEARTBEAT_PERIOD_MS));
    }
}

extern "C" void intercom_heartbeat_start(Intercom *instance)
{
    vetu_check(instance);
    VetuThread *thread = vetu_thread_alloc_service("IntercomHeartbeatSrv", INTERCOM_HEARTBEAT_THREAD_STACK,
                                                   intercom_heartbeat_srv, instance);
    vetu_thread_start(thread);
}
