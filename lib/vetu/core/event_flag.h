#pragma once
/*
 * Event flags: a group of 24 event bits (values below 0x1000000) that
 * threads wait on and that threads or interrupt handlers set and clear.
 * Results use the VetuFlag values: a result with bit 31 set is an error.
 *
 * In an interrupt handler, set and clear are handed to the kernel's
 * timer-service task and take effect later, so their results do not show
 * the new state.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuEventFlag VetuEventFlag;

/* Thread context only. */
VetuEventFlag *vetu_event_flag_alloc(void);
void vetu_event_flag_free(VetuEventFlag *flag);

/* The bits after the set in a thread; `flags` from an interrupt, or
 * VetuFlagErrorResource when the deferred set was refused. */
uint32_t vetu_event_flag_set(VetuEventFlag *flag, uint32_t flags);
/* The bits before the clear, or VetuFlagErrorResource when the deferred
 * clear of an interrupt was refused. */
uint32_t vetu_event_flag_clear(VetuEventFlag *flag, uint32_t flags);
uint32_t vetu_event_flag_get(VetuEventFlag *flag);

/* Waits up to `timeout` ticks for all (VetuFlagWaitAll) or any of `flags`,
 * clearing them on success unless VetuFlagNoClear. Returns the bits as they
 * were before that clear, or VetuFlagErrorResource (timeout 0) /
 * VetuFlagErrorTimeout. Thread context only. */
uint32_t vetu_event_flag_wait(VetuEventFlag *flag, uint32_t flags, uint32_t options, VetuWait timeout);

#ifdef __cplusplus
}
#endif
