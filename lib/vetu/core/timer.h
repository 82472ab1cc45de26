#pragma once
/*
 * Kernel software timers: the callback runs on the kernel's timer-service
 * task ("TimersSrv", priority 30), not on an event loop, so it must not
 * block that task for long. Every operation is for threads with interrupts
 * unmasked.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuTimer VetuTimer;

typedef void (*VetuTimerCallback)(void *context);

typedef enum {
    VetuTimerTypeOnce = 0,
    VetuTimerTypePeriodic = 1,
} VetuTimerType;

VetuTimer *vetu_timer_alloc(VetuTimerCallback callback, VetuTimerType type, void *context);
/* Returns once the timer-service task has deleted the timer and any
 * callback of it in progress has ended. Never from a timer callback. */
void vetu_timer_free(VetuTimer *timer);

/* Starts a dormant timer, or restarts a running one, with period `ticks`
 * (not 0xFFFFFFFF). ErrorResource when the kernel refuses the command. */
VetuStatus vetu_timer_start(VetuTimer *timer, uint32_t ticks);
VetuStatus vetu_timer_stop(VetuTimer *timer);

/* Returns once the timer-service task has processed every command queued
 * before the call. Never from a timer callback. */
void vetu_timer_flush(void);

#ifdef __cplusplus
}
#endif
