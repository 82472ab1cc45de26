#pragma once
/*
 * The thin layer through which the system asks the kernel about its
 * context, suspends the scheduler, reads the tick, sleeps and busy-waits.
 * A tick is one millisecond.
 */
#include <stdbool.h>
#include <stdint.h>

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* True in interrupt context; otherwise true when interrupts are masked
 * (PRIMASK) and the scheduler has been started. Before the scheduler
 * starts, masked interrupts do not count. */
bool vetu_kernel_is_irq_or_masked(void);

/* True only while the scheduler runs (not suspended, not before it starts). */
bool vetu_kernel_is_running(void);

/* Suspends the scheduler. Returns 0 when it was running (and is now
 * suspended), 1 when it was already suspended (nothing done), -1
 * (VetuStatusError) before the scheduler starts. Thread context only. */
int32_t vetu_kernel_lock(void);

/* Brings the scheduler back to the state a `vetu_kernel_lock` returned:
 * 1 keeps it suspended (suspending it when it runs) and returns 1; 0 undoes
 * the suspension of the lock that returned 0 and returns 0 when the
 * scheduler runs again or the resume switched tasks, -1 when it stays
 * suspended. Any other value, or a scheduler not started: -1. Thread
 * context only. */
int32_t vetu_kernel_restore_lock(int32_t lock);

uint32_t vetu_kernel_get_tick_frequency(void);

/* The kernel's tick count. */
uint32_t vetu_get_tick(void);
uint32_t vetu_ms_to_ticks(uint32_t ms);

/* Sleeps `ticks`; 0 yields. Thread context only, never the idle task. */
void vetu_delay_tick(uint32_t ticks);

/* Sleeps at least `ms` whole milliseconds (ms + 1 ticks), or busy-waits in
 * interrupt context, with interrupts masked or while the scheduler does not
 * run. 0 yields (or returns at once when busy-waiting). */
void vetu_delay_ms(uint32_t ms);

/* Busy-waits on the cycle counter; never yields. */
void vetu_delay_us(uint32_t us);

#ifdef __cplusplus
}
#endif
