#pragma once
/* The receive thread "IntercomRxSrv": one 1024-byte DMA reception at a
 * time, checked, then handed to its channel or the meta channel. */
#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the thread and subscribes it to the link status. */
void intercom_rx_start(Intercom *instance);

#ifdef __cplusplus
}
#endif
