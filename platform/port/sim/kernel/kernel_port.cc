/*
 * The kernel's port layer on the virtual core. A task is a context of the
 * core; PendSV hands the core to the context of the task the kernel picked.
 */
#include "kernel_i.h"
#include "kernel_sim.h"

namespace kernel {

void port_task_init(Tcb *t, void (*entry)(void *)) { t->port.ctx = vchip_context_create(t->name, entry, t); }

void port_task_retire(Tcb *t)
{
    VchipContext *ctx = t->port.ctx;
    t->port.ctx = nullptr;
    if (ctx) vchip_context_retire(ctx);
}

void port_start_first(Tcb *t)
{
    /* The first task starts as an exception return would leave it: thread
     * mode, interrupts enabled. The entry context is not resumed. */
    __set_BASEPRI(0);
    __enable_irq();
    vchip_context_exit_to(t->port.ctx);
}

} // namespace kernel

using namespace kernel;

extern "C" void xPortPendSVHandler(void)
{
    Switch s = pendsv_select();
    if (s.prev_exits) vchip_context_exit_to(s.next->port.ctx);
    if (s.next != s.prev) vchip_context_switch(s.next->port.ctx);
}

/* The virtual core starts the first task itself. */
extern "C" void vPortSVCHandler(void) { }

/* The core calls this at every power-on (vchip_port.h): the kernel's state
 * belongs to one world, whose contexts the power-on has just retired. */
extern "C" void vchip_port_power_on(void) { power_on_reset(); }

extern "C" void kernel_sim_fail_scheduler_start(void) { fail_next_start(); }

extern "C" void kernel_sim_set_ticks_before_wrap(uint32_t ticks) { set_initial_tick((uint32_t)(0u - ticks)); }
