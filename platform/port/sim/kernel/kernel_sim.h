#pragma once
/*
 * Settings of the kernel stand-in that only the simulator and the tests
 * give; the firmware never sees them.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next scheduler start fails and returns, as when the kernel cannot
 * create its own tasks. */
void kernel_sim_fail_scheduler_start(void);
/* Given before the power-on: the tick count starts `ticks` before its
 * 32-bit wrap (0, the default, starts it at 0), at every later power-on and
 * scheduler start of the process. The overflow count starts at 0 and
 * becomes 1 at the wrap. */
void kernel_sim_set_ticks_before_wrap(uint32_t ticks);

#ifdef __cplusplus
}
#endif
