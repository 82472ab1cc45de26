#pragma once
/*
 * The event loop's periodic tick slot: a callback run every `interval` ticks
 * in a pass of the loop in which no timer fired. Without a callback the slot
 * is idle and never bounds the loop's wait.
 */
#include "core/event_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VetuEventLoopTickCallback)(void *context);

/* Owner thread only. NULL callback turns the tick off. */
void vetu_event_loop_tick_set(VetuEventLoop *loop, uint32_t interval, VetuEventLoopTickCallback callback,
                              void *context);

#ifdef __cplusplus
}
#endif
