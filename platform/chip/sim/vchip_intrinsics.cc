/*
 * The virtual core's instrumented points and the special registers and
 * instructions the CMSIS-Core intrinsics reach (vchip_cpu.h).
 *
 * What is modelled, and where it differs from the Cortex-M4:
 * - Every intrinsic is an instrumented point: 2 cycles for a special
 *   register and a barrier, 1 for NOP and SEV; WFI and BKPT make a point of
 *   1 on either side. A point runs the events that have come due, checks the
 *   run's stop condition and takes the interrupts that have become
 *   deliverable.
 * - MSP and PSP read the host frame address; CONTROL reads 2 (process stack)
 *   in thread mode and 0 in a handler. Barriers are points only.
 * - WFI with interrupts enabled sleeps until an exception that could preempt
 *   is pending, jumping time to the next model event. With PRIMASK set it
 *   completes at once, as the architecture allows; two masked WFIs with
 *   nothing executed in between are a halted core (the loop can never do
 *   anything again) and end the run with Stop::Halted.
 * - BKPT with a debugger attached halts the core (Stop::Halted); without
 *   one it escalates to HardFault.
 * - WFE and SEV are treated as WFI and a point.
 */
#include "vchip_cpu.h"
#include "vchip_internal.h"

#include <algorithm>

using namespace vchip;

extern "C" void vchip_point(uint32_t cost)
{
    C.points++;
    C.cycles += cost;
    if (C.cycles >= C.next_due) due_work();
    if (C.stop_cond) check_cond();
    if (C.pending_count) take_interrupts();
}

extern "C" uint32_t vchip_cpu_get_ipsr(void)
{
    vchip_point(2);
    return core_ipsr();
}
extern "C" uint32_t vchip_cpu_get_primask(void)
{
    vchip_point(2);
    return C.primask;
}
extern "C" void vchip_cpu_set_primask(uint32_t v)
{
    C.primask = v & 1;
    C.dirty = true;
    vchip_point(2);
}
extern "C" uint32_t vchip_cpu_get_basepri(void)
{
    vchip_point(2);
    return C.basepri;
}
extern "C" void vchip_cpu_set_basepri(uint32_t v)
{
    C.basepri = (uint8_t)(v & kPrioMask);
    C.dirty = true;
    vchip_point(2);
}
extern "C" void vchip_cpu_set_basepri_max(uint32_t v)
{
    uint8_t n = (uint8_t)(v & kPrioMask);
    if (n != 0 && (C.basepri == 0 || n < C.basepri)) {
        C.basepri = n;
        C.dirty = true;
    }
    vchip_point(2);
}
extern "C" uint32_t vchip_cpu_get_faultmask(void)
{
    vchip_point(2);
    return C.faultmask;
}
extern "C" void vchip_cpu_set_faultmask(uint32_t v)
{
    C.faultmask = v & 1;
    C.dirty = true;
    vchip_point(2);
}
extern "C" uint32_t vchip_cpu_get_control(void)
{
    vchip_point(2);
    return core_ipsr() ? 0 : 2; /* threads run on the process stack */
}
extern "C" uint32_t vchip_cpu_get_msp(void)
{
    vchip_point(2);
    return (uint32_t)(uintptr_t)__builtin_frame_address(0);
}
extern "C" uint32_t vchip_cpu_get_psp(void)
{
    vchip_point(2);
    return (uint32_t)(uintptr_t)__builtin_frame_address(0);
}
extern "C" void vchip_cpu_barrier(void) { vchip_point(2); }
extern "C" void vchip_cpu_nop(void) { vchip_point(1); }
extern "C" void vchip_cpu_sev(void) { vchip_point(1); }

extern "C" void vchip_cpu_wfi(void)
{
    if (C.primask) {
        /* Masked, WFI only hints: it completes at once (the architecture
         * allows that). A masked WFI right after the previous one, with not
         * a single instrumented point in between, is the loop that can never
         * do anything again: the core is halted. */
        if (C.points == C.points_after_masked_wfi) park_terminal(Stop::Halted);
        vchip_point(1);
        C.points_after_masked_wfi = C.points;
        return;
    }
    vchip_point(1);
    while (best_pending(exec_priority(true)) < 0) {
        uint64_t t = std::min(C.next_event, C.stop_at);
        if (t == UINT64_MAX) {
            stop_here(Stop::Idle);
            continue;
        }
        if (t > C.cycles) C.cycles = t;
        due_work();
    }
    vchip_point(1);
}

extern "C" void vchip_cpu_wfe(void) { vchip_cpu_wfi(); }

extern "C" void vchip_cpu_bkpt(uint32_t imm)
{
    (void)imm;
    /* An attached debugger stops the core at a breakpoint for good. */
    if (debugger_attached()) park_terminal(Stop::Halted);
    vchip_point(1);
    {
        /* Without a debugger the breakpoint escalates to a HardFault. */
        set_pending(kExcHardFault);
        vchip_point(1);
    }
}

/* The vector table's default handler (startup code). */
extern "C" void vchip_unhandled_exception(uint32_t ipsr) { fatal("exception %u has no handler", ipsr); }
