#pragma once
/*
 * Start-up of the core runtime: initialise before the scheduler, start the
 * scheduler, then become the thread reaper.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* The thread reaper queue, the log and the record registry, in that order.
 * Before the scheduler starts, outside interrupt handlers. */
void vetu_init(void);

/* Starts the scheduler; returns only if it cannot run. Before the scheduler
 * starts, outside interrupt handlers. */
void vetu_run(void);

/* Runs the thread reaper for ever. */
__attribute__((noreturn)) void vetu_background(void);

#ifdef __cplusplus
}
#endif
