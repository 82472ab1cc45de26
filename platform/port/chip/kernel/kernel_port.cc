/*
 * The kernel's port layer on the Cortex-M4F.
 *
 * Tasks run in thread mode on the process stack (PSP); exceptions run on
 * the main stack, the start-up stack of the linker script. A task's context
 * is the frame the core stacks at exception entry (r0 to r3, r12, lr, pc,
 * xPSR, and s0 to s15 with FPSCR when the task used the FPU), below it what
 * PendSV saves: s16 to s31 (FPU users only), r4 to r11 and the exception
 * return value, which tells whether the FPU part is there. PendSV, at the
 * lowest urgency, saves the running task's context, asks the kernel for the
 * next task and restores that one's; SVC starts the first task.
 */
#include "kernel_i.h"

/* The top of the start-up stack (the linker script). */
extern "C" uint32_t __StackTop;

namespace kernel {
namespace {

/* Thread mode, process stack, no FPU frame. */
constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFDu;
constexpr uint32_t kInitialXpsr = 0x01000000u; /* Thumb state */

/* A task's entry must not return (task_entry ends in an assertion); should
 * the frame be corrupted into a return, it lands here. */
__attribute__((noreturn)) void task_exit_error()
{
    configASSERT(0);
    for (;;) { }
}

} // namespace

void port_task_init(Tcb *t, void (*entry)(void *))
{
    uint32_t *top = (uint32_t *)((uintptr_t)(t->stack + t->stack_depth) & ~(uintptr_t)7);
    uint32_t *sp = top - 8;         /* the core's frame */
    sp[0] = (uint32_t)(uintptr_t)t; /* r0 */
    sp[1] = 0;                      /* r1 */
    sp[2] = 0;                      /* r2 */
    sp[3] = 0;                      /* r3 */
    sp[4] = 0;                      /* r12 */
    sp[5] = (uint32_t)(uintptr_t)task_exit_error;
    sp[6] = (uint32_t)(uintptr_t)entry & ~1u;
    sp[7] = kInitialXpsr;
    sp -= 9; /* r4 to r11, the exception return value */
    for (int i = 0; i < 8; i++) sp[i] = 0;
    sp[8] = kExcReturnThreadPsp;
    t->port.sp = sp;
}

/* A task's context is only its stack, which its owner keeps. */
void port_task_retire(Tcb *t) { t->port.sp = nullptr; }

void port_start_first(Tcb *t)
{
    /* SVC restores the first task's context. The start-up stack is given
     * back whole to the exceptions: nothing of main's frame is needed. */
    __asm volatile("msr msp, %0\n\t"
                   "cpsie i\n\t"
                   "cpsie f\n\t"
                   "dsb\n\t"
                   "isb\n\t"
                   "svc 0\n\t"
                   "nop\n"
                   :
                   : "r"(&__StackTop)
                   : "memory");
    __builtin_unreachable();
}

/* PendSV's C half: records where the running task's context was saved and
 * returns the context to restore. */
extern "C" uint32_t *kernel_port_switch(uint32_t *sp)
{
    Tcb *prev = current();
    Switch s = pendsv_select();
    if (prev && !s.prev_exits) prev->port.sp = sp;
    return s.next->port.sp;
}

/* The first task's context, for SVC. */
extern "C" uint32_t *kernel_port_first_context(void) { return current()->port.sp; }

} // namespace kernel

extern "C" __attribute__((naked)) void xPortPendSVHandler(void)
{
    __asm volatile("mrs r0, psp\n\t"
                   "isb\n\t"
                   "tst lr, #0x10\n\t"
                   "it eq\n\t"
                   "vstmdbeq r0!, {s16-s31}\n\t"
                   "stmdb r0!, {r4-r11, lr}\n\t"
                   "bl kernel_port_switch\n\t"
                   "ldmia r0!, {r4-r11, lr}\n\t"
                   "tst lr, #0x10\n\t"
                   "it eq\n\t"
                   "vldmiaeq r0!, {s16-s31}\n\t"
                   "msr psp, r0\n\t"
                   "isb\n\t"
                   "bx lr\n");
}

extern "C" __attribute__((naked)) void vPortSVCHandler(void)
{
    __asm volatile("bl kernel_port_first_context\n\t"
                   "ldmia r0!, {r4-r11, lr}\n\t"
                   "msr psp, r0\n\t"
                   "isb\n\t"
                   "mov r0, #0\n\t"
                   "msr basepri, r0\n\t"
                   "bx lr\n");
}

/* The kernel's lists are empty before the first task is created: the
 * globals are zero when the start-up code has run, the lists' sentinels are
 * set here, before main. */
__attribute__((constructor)) static void kernel_port_boot(void) { kernel::power_on_reset(); }
