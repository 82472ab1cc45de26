#pragma once
/*
 * Microsecond busy-wait timers on the CPU cycle counter: no sleeping, no
 * kernel, usable anywhere (drivers poll hardware with them). The cycle
 * counter wraps every 2^32 cycles, so a time-out must stay below that.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t start;   /* cycle count at creation */
    uint32_t timeout; /* in CPU cycles */
} PreciseTimer;

typedef bool (*TimerConditionCallback)(void *context);

/* `timeout_us` below 0xFFFFFFFF / cycles-per-microsecond. */
PreciseTimer precise_timer_create(uint32_t timeout_us);

bool precise_timer_is_expired(PreciseTimer timer);

/* Polls `condition_cb(context)` until it holds or the timer expires; true
 * only when the condition held before the timer had expired. */
bool precise_timer_wait_for(PreciseTimer timer, TimerConditionCallback condition_cb, void *context);

#ifdef __cplusplus
}
#endif
