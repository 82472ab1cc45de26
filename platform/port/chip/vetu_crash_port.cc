/*
 * The chip build's crash port: the entry routine and the halt of the crash
 * path on the Cortex-M4.
 */
#include "core/check.h"
#include "core/check_port.h"

/* Entered by a branch with link from the crash site, the message word in
 * r12 and r0 to r11 as the site left them: mask interrupts, record r0 to r11
 * and lr before anything can change them (unless a crash is under way
 * already: its record stands), then go on in C with the message as the
 * argument. */
extern "C" __attribute__((naked, noreturn)) void __vetu_crash_implementation(void)
{
    __asm volatile("cpsid i\n\t"
                   "push {r12}\n\t"
                   "movw r12, #:lower16:vetu_crash_depth\n\t"
                   "movt r12, #:upper16:vetu_crash_depth\n\t"
                   "ldr r12, [r12]\n\t"
                   "cmp r12, #0\n\t"
                   "bne 1f\n\t"
                   "movw r12, #:lower16:__vetu_check_registers\n\t"
                   "movt r12, #:upper16:__vetu_check_registers\n\t"
                   "stmia r12!, {r0-r11}\n\t"
                   "str lr, [r12]\n"
                   "1:\n\t"
                   "pop {r0}\n\t"
                   "b vetu_crash_continue\n");
}

/* A debugger that stops here sees the crash site's r0 to r11. */
extern "C" void vetu_crash_port_halt(bool dap_debug)
{
    if (dap_debug) {
        __asm volatile("movw r12, #:lower16:__vetu_check_registers\n\t"
                       "movt r12, #:upper16:__vetu_check_registers\n\t"
                       "ldmia r12, {r0-r11}\n"
                       "1:\n\t"
                       "bkpt #0\n\t"
                       "wfi\n\t"
                       "b 1b\n");
    } else {
        __asm volatile("movw r12, #:lower16:__vetu_check_registers\n\t"
                       "movt r12, #:upper16:__vetu_check_registers\n\t"
                       "ldmia r12, {r0-r11}\n"
                       "1:\n\t"
                       "wfi\n\t"
                       "b 1b\n");
    }
    __builtin_unreachable();
}
