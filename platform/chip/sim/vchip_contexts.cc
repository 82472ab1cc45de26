/*
 * The virtual core's execution contexts, and run control: power-on, boot,
 * running to a deadline or a condition, and the terminal stops.
 *
 * What is modelled, and where it differs from the Cortex-M4:
 * - A context is a host thread that runs only while it holds the core;
 *   handing the core over is the context switch. No registers are saved:
 *   the host thread keeps its own. A context that starts for the first time
 *   does so as an exception return to thread mode.
 * - A switch is made from thread mode or from PendSV with no other
 *   exception active; anything else stops the simulator with a message.
 * - The controller (the program that calls run_until) and the contexts
 *   hand the core to each other, so exactly one of them runs at any time;
 *   all of them are kept on one host processor (VCHIP_PIN=0 lets them
 *   float), which only makes hand-overs cheaper.
 * - A stop (deadline, condition, idle) parks the running context where it
 *   is; the next run_until goes on from there. A terminal stop (reset,
 *   halt, return of the entry function) parks it for good.
 */
#include "vchip_internal.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* The kernel port's power-on; absent from programs without a kernel. */
#pragma weak vchip_port_power_on

namespace vchip {

Core C;
thread_local VchipContext *t_self = nullptr;

namespace {

/* ---- context hand-over ---- */

[[noreturn]] void leave_thread(VchipContext *self)
{
    delete self;
    pthread_exit(nullptr);
}

void wait_for_core(VchipContext *self)
{
    while (sem_wait(&self->sem) != 0) { }
    if (self->retired) leave_thread(self);
}

void *context_thread(void *p)
{
    VchipContext *self = (VchipContext *)p;
    t_self = self;
    wait_for_core(self);
    /* First dispatch: an exception return to thread mode. */
    if (!C.active_stack.empty()) {
        int e = C.active_stack.back();
        C.active_stack.pop_back();
        C.active[e] = false;
        C.dirty = true;
    }
    self->entry(self->arg);
    vchip_context_returned();
}

void start_thread(VchipContext *ctx, World *w)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (w->pin_cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(w->pin_cpu, &set);
        pthread_attr_setaffinity_np(&attr, sizeof set, &set);
    }
    pthread_attr_setstacksize(&attr, w->host_stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t th;
    if (pthread_create(&th, &attr, context_thread, ctx) != 0)
        fatal("cannot start a host thread for context %s", ctx->name);
    pthread_attr_destroy(&attr);
    ctx->started = true;
}

void give_core(VchipContext *to)
{
    World *w = C.world;
    w->holder = to;
    if (!to->started) start_thread(to, w);
    sem_post(&to->sem);
}

void hand_over(VchipContext *to)
{
    VchipContext *self = t_self;
    C.switches++;
    give_core(to);
    wait_for_core(self);
}

} // namespace

/* ---- stops ---- */

void check_cond()
{
    if (C.stop_cond && C.stop_cond()) stop_here(Stop::Condition);
}

void stop_here(Stop why)
{
    World *w = C.world;
    VchipContext *self = t_self;
    w->stop = why;
    sem_post(&w->controller_sem);
    wait_for_core(self);
}

void park_terminal(Stop why)
{
    World *w = C.world;
    VchipContext *self = t_self;
    w->stop = why;
    w->terminated = true;
    sem_post(&w->controller_sem);
    for (;;) wait_for_core(self);
}

const char *stop_name(Stop s)
{
    switch (s) {
    case Stop::Deadline: return "deadline";
    case Stop::Condition: return "condition";
    case Stop::Idle: return "idle";
    case Stop::Halted: return "halted";
    case Stop::Reset: return "reset";
    case Stop::Returned: return "returned";
    }
    return "?";
}

/* ---- run control ---- */

void power_on(const PowerOnConfig &cfg)
{
    World *old = C.world;
    if (old) {
        std::lock_guard<std::mutex> lk(old->m);
        for (VchipContext *c : old->contexts) {
            if (!c->started) {
                delete c;
                continue;
            }
            c->retired = true;
            sem_post(&c->sem);
        }
        old->contexts.clear();
    }
    /* Retired threads touch only their own context on the way out. */
    delete old;
    C.~Core();
    new (&C) Core();
    C.world = new World();
    C.world->host_stack = cfg.host_stack_bytes;
    /* Only one context runs at a time: keeping them all on the controller's
     * processor makes each hand-over a wake-up on the same core, several
     * times cheaper than one that crosses cores. */
    const char *pin = getenv("VCHIP_PIN");
    if (!pin || strcmp(pin, "0") != 0) {
        int cpu = sched_getcpu();
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0) C.world->pin_cpu = cpu;
        }
    }
    C.hz = cfg.core_clock_hz;
    power_on_models();
    /* The kernel port last: its state starts over on a chip that is already
     * in its power-on state, and nothing of the chip depends on it. */
    if (vchip_port_power_on) vchip_port_power_on();
}

void boot(void (*entry)(void))
{
    VchipContext *ctx = vchip_context_create(
        "main", [](void *a) { ((void (*)(void))a)(); }, (void *)entry);
    ctx->is_main = true;
    C.world->holder = ctx;
}

Stop run_until(uint64_t deadline, std::function<bool()> cond)
{
    World *w = C.world;
    if (!w || !w->holder) fatal("run_until before power_on and boot");
    if (w->terminated) return w->stop;
    if (C.cycles >= deadline) return w->stop = Stop::Deadline;
    C.stop_at = deadline;
    C.stop_cond = std::move(cond);
    recompute_due();
    give_core(w->holder);
    while (sem_wait(&w->controller_sem) != 0) { }
    C.stop_at = UINT64_MAX;
    C.stop_cond = nullptr;
    recompute_due();
    return w->stop;
}

Stop run_for_ms(uint64_t ms, std::function<bool()> cond)
{
    return run_until(C.cycles + ms_to_cycles(ms), std::move(cond));
}
bool is_terminated() { return C.world && C.world->terminated; }
Stop last_stop() { return C.world ? C.world->stop : Stop::Deadline; }
uint64_t context_switches() { return C.switches; }
uint64_t instrumented_points() { return C.points; }

} // namespace vchip

using namespace vchip;

/* ---- the kernel port's contexts ---- */

extern "C" VchipContext *vchip_context_create(const char *name, void (*entry)(void *), void *arg)
{
    VchipContext *ctx = new VchipContext();
    ctx->entry = entry;
    ctx->arg = arg;
    snprintf(ctx->name, sizeof ctx->name, "%s", name ? name : "");
    ctx->world = C.world;
    C.world->contexts.push_back(ctx);
    return ctx;
}

extern "C" void vchip_context_switch(VchipContext *to)
{
    if (to == t_self) return;
    uint32_t ipsr = core_ipsr();
    if (ipsr != 0 && (ipsr != (uint32_t)kExcPendSv || C.active_stack.size() != 1))
        fatal("context switch from exception %u with others active", ipsr);
    hand_over(to);
}

extern "C" void vchip_context_exit_to(VchipContext *to)
{
    VchipContext *self = t_self;
    World *w = C.world;
    {
        std::lock_guard<std::mutex> lk(w->m);
        auto &v = w->contexts;
        v.erase(std::remove(v.begin(), v.end(), self), v.end());
    }
    C.switches++;
    give_core(to);
    leave_thread(self);
}

extern "C" void vchip_context_retire(VchipContext *ctx)
{
    World *w = C.world;
    if (ctx == t_self) fatal("context %s retires itself", ctx->name);
    std::lock_guard<std::mutex> lk(w->m);
    auto &v = w->contexts;
    v.erase(std::remove(v.begin(), v.end(), ctx), v.end());
    if (!ctx->started) {
        delete ctx;
        return;
    }
    ctx->retired = true;
    sem_post(&ctx->sem);
}

extern "C" VchipContext *vchip_context_current(void) { return t_self; }

extern "C" void vchip_context_returned(void) { park_terminal(Stop::Returned); }
