#pragma once
/* The receive thread "IntercomRxSrv": one 1024-byte DMA reception at a
 * time, checked, then handed to its channel or the meta channel. */
#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the thread and subscribes it to the link status. */
void intercom_rx_start(Intercom *instance);

/* One received frame, as the thread handles it: a valid frame goes to its
 * channel's callback or to the meta channel, one for a channel that does
 * not exist is logged and dropped, and true comes back. A frame that fails
 * the validity rule sets ErrorFraming, is dumped to the log, and gives
 * false: the caller stops receiving, as frame boundaries are lost. */
bool intercom_rx_handle_frame(Intercom *instance, const IntercomFrame *frame);

#ifdef __cplusplus
}
#endif
