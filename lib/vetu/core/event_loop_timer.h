#pragma once
/*
 * Timers of an event loop: their callbacks run on the loop's thread, between
 * the loop's other work. Every operation is a request that the loop applies
 * on its next pass, so a timer needs no lock; all of them belong to the
 * loop's owner thread.
 */
#include "core/event_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuEventLoopTimer VetuEventLoopTimer;

typedef void (*VetuEventLoopTimerCallback)(void *context);

typedef enum {
    VetuEventLoopTimerTypeOnce = 0,
    VetuEventLoopTimerTypePeriodic = 1,
} VetuEventLoopTimerType;

VetuEventLoopTimer *vetu_event_loop_timer_alloc(VetuEventLoop *loop, VetuEventLoopTimerCallback callback,
                                                VetuEventLoopTimerType type, void *context);
/* Freed when the loop applies the request (next pass or loop free); the
 * timer must not be used afterwards. */
void vetu_event_loop_timer_free(VetuEventLoopTimer *timer);
/* Starts, or restarts from now, with `interval` ticks. */
void vetu_event_loop_timer_start(VetuEventLoopTimer *timer, uint32_t interval);
void vetu_event_loop_timer_stop(VetuEventLoopTimer *timer);
/* Whether the timer is active; changes only when the loop applies requests. */
bool vetu_event_loop_timer_is_running(VetuEventLoopTimer *timer);

#ifdef __cplusplus
}
#endif
