#pragma once
/* The heartbeat thread "IntercomHeartbeatSrv": a Heartbeat at once and then
 * every 5000 ms, for ever. */
#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

void intercom_heartbeat_start(Intercom *instance);

#ifdef __cplusplus
}
#endif
