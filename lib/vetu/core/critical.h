#pragma once
/*
 * The one critical section of the system, usable in threads, in interrupt
 * handlers and before the scheduler starts. Keep the returned state in a
 * local variable and pass it to the exit in the same function:
 *
 *     __VetuCriticalInfo info = __vetu_critical_enter();
 *     ...
 *     __vetu_critical_exit(info);
 *
 * Sections nest in interrupt context (each level restores its own mask),
 * with the scheduler running (the kernel counts levels), and before the
 * scheduler starts or while it is suspended (the exit unmasks interrupts
 * only when the entry found them unmasked, so an inner section does not
 * open an outer one, nor the crash path's masking).
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t isrm;       /* BASEPRI saved at entry (interrupt path) */
    bool from_isr;       /* entered in interrupt context or with interrupts masked */
    bool kernel_running; /* the scheduler was running at entry */
    bool was_masked;     /* masking path: interrupts were masked (PRIMASK) at entry */
} __VetuCriticalInfo;

__VetuCriticalInfo __vetu_critical_enter(void);
void __vetu_critical_exit(__VetuCriticalInfo info);

#ifdef __cplusplus
}
#endif
