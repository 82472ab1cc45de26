/*
 * The simulator build's crash port: the entry routine and the halt of the
 * crash path on the virtual core.
 */
#include "core/check.h"
#include "core/check_port.h"
#include "si91x_device.h"

extern "C" void vetu_crash_enter(uint32_t message)
{
    __disable_irq();
    /* The virtual core does not model the general registers: r0 to r11 are
     * recorded as 0, lr as the crash site's return address. A crash inside
     * the crash path leaves the first crash's record as it is. */
    if (vetu_crash_depth == 0) {
        for (int n = 0; n < 12; n++) __vetu_check_registers[n] = 0;
        __vetu_check_registers[12] = (uint32_t)(uintptr_t)__builtin_return_address(0);
    }
    vetu_crash_continue(message);
}

extern "C" void vetu_crash_port_halt(bool dap_debug)
{
    /* There are no general registers to reload. Waiting for interrupts with
     * interrupts masked is the halt the virtual core detects. */
    for (;;) {
        if (dap_debug) __BKPT(0);
        __WFI();
    }
}
