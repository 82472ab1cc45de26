#pragma once
/*
 * Semaphores, binary (maximum count 1) or counting, usable from interrupt
 * handlers without waiting. An event loop can watch one for a count to take
 * (In) and for room to give (Out).
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuSemaphore VetuSemaphore;

VetuSemaphore *vetu_semaphore_alloc(uint32_t max_count, uint32_t initial_count);
void vetu_semaphore_free(VetuSemaphore *instance);

/* Takes one count, waiting up to `timeout` ticks (0 in an interrupt). */
VetuStatus vetu_semaphore_acquire(VetuSemaphore *instance, VetuWait timeout);
/* Gives one count back; ErrorResource at the maximum. */
VetuStatus vetu_semaphore_release(VetuSemaphore *instance);

uint32_t vetu_semaphore_get_count(VetuSemaphore *instance);
/* How many more releases fit. */
uint32_t vetu_semaphore_get_space(VetuSemaphore *instance);

#ifdef __cplusplus
}
#endif
