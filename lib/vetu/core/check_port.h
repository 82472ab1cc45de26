#pragma once
/*
 * What the common crash path (check.cc) and the build's crash port
 * (vetu_crash_port.cc, in the build's port folder) give each other.
 *
 * The port's entry routine masks interrupts, records the crash site's
 * registers in __vetu_check_registers unless vetu_crash_depth shows that a
 * crash is under way already (a crash inside the crash path must not
 * overwrite the first crash's record), and goes on in vetu_crash_continue
 * with the message word. The port's halt makes what the core keeps of the
 * crash site visible to a debugger and waits for ever.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Crash routines entered so far (0 until the first crash). */
extern volatile uint32_t vetu_crash_depth;

__attribute__((noreturn)) void vetu_crash_continue(uint32_t message);
__attribute__((noreturn)) void vetu_crash_port_halt(bool dap_debug);

#ifdef __cplusplus
}
#endif
