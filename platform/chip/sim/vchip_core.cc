/*
 * The virtual core: virtual time, model events, the exception engine and
 * the execution contexts.
 *
 * What is modelled, and where it differs from the Cortex-M4:
 * - Time is the cycle count. Firmware code between instrumented points takes
 *   no time; each point costs the cycles its caller gives (register access 4,
 *   intrinsic 2, kernel entry 24). Exception entry costs 12 cycles, exit 10.
 * - Exceptions are taken only at instrumented points, never between two
 *   instructions of plain code. Preemption follows the group priority under
 *   AIRCR.PRIGROUP, ties go to the lower sub-priority, then the lower number.
 *   Execution priority is the lowest of the active exceptions, BASEPRI and
 *   PRIMASK (FAULTMASK counts as -1). NMI is -2, HardFault -1.
 * - Handlers run nested on the host thread of the interrupted context with
 *   IPSR set. Tail-chaining is a plain loop; no stacking is modelled.
 * - Faults are not raised by the core itself: tests set the fault status
 *   registers and pend the fault exception.
 * - WFI with interrupts enabled sleeps until an exception that could preempt
 *   is pending, jumping time to the next model event. With PRIMASK set it
 *   completes at once, as the architecture allows; two masked WFIs with
 *   nothing executed in between are a halted core (the loop can never do
 *   anything again) and end the run with Stop::Halted.
 * - BKPT with a debugger attached halts the core (Stop::Halted); without
 *   one it escalates to HardFault.
 * - WFE and SEV are treated as WFI and a point.
 */
#include "vchip.h"
#include "vchip_cpu.h"
#include "vchip_internal.h"

#include <pthread.h>
#include <semaphore.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

struct VchipContext {
    VchipContext() { sem_init(&sem, 0, 0); }
    ~VchipContext() { sem_destroy(&sem); }
    sem_t sem; /* posted when the core is handed to this context */
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
    char name[32] = {};
    bool started = false;
    std::atomic<bool> retired{false};
    bool is_main = false;
    void *world = nullptr;
};

namespace vchip
{

namespace
{

constexpr int kExcCount = 16 + kIrqLines;
constexpr uint32_t kEntryCycles = 12;
constexpr uint32_t kExitCycles = 10;

struct EventKey {
    uint64_t at;
    uint64_t seq;
    bool operator<(const EventKey &o) const { return at != o.at ? at < o.at : seq < o.seq; }
};

/* Everything of one powered-on chip.
 *
 * The core is handed over by posting the receiver's semaphore and waiting
 * on one's own, so exactly one of the contexts and the controller runs at
 * any time and each hand-over orders memory between them. */
struct World {
    World() { sem_init(&controller_sem, 0, 0); }
    ~World() { sem_destroy(&controller_sem); }
    sem_t controller_sem;
    std::mutex m; /* guards `contexts` against retiring threads */
    VchipContext *holder = nullptr;
    bool terminated = false;
    Stop stop = Stop::Deadline;
    std::vector<VchipContext *> contexts;
    uint32_t host_stack = 512 * 1024;
    int pin_cpu = -1;
};

struct Core {
    World *world = nullptr;

    uint64_t cycles = 0;
    uint32_t hz = 180000000;
    uint64_t ns_base = 0;
    uint64_t cyc_base = 0;

    std::map<EventKey, std::function<void()>> events;
    std::unordered_map<EventId, uint64_t> event_at;
    uint64_t event_seq = 0;
    uint64_t next_event = UINT64_MAX;
    bool in_events = false;

    uint64_t stop_at = UINT64_MAX;
    uint64_t next_due = UINT64_MAX;
    std::function<bool()> stop_cond;

    bool pending[kExcCount] = {};
    uint32_t pending_bits[(kExcCount + 31) / 32] = {}; /* mirrors `pending` */
    bool enabled[kExcCount] = {};
    bool active[kExcCount] = {};
    uint8_t prio[kExcCount] = {};
    std::vector<int> active_stack;
    int pending_count = 0;
    uint32_t primask = 0;
    uint32_t faultmask = 0;
    uint8_t basepri = 0;
    uint32_t prigroup = 0;
    bool dirty = true;
    int best = -1;

    uint64_t taken = 0;
    uint64_t points_after_masked_wfi = UINT64_MAX;
    uint64_t switches = 0;
    uint64_t points = 0;
    bool halted = false;
};

Core C;
/* Function-local so that registration from static constructors of other
 * objects works whatever the initialisation order. */
std::vector<void (*)(void)> &power_on_hooks()
{
    static std::vector<void (*)(void)> hooks;
    return hooks;
}
thread_local VchipContext *t_self = nullptr;

void recompute_due() { C.next_due = std::min(C.next_event, C.stop_at); }

int group_of(int exc)
{
    if (exc == kExcNmi) return -2;
    if (exc == kExcHardFault) return -1;
    uint32_t mask = (0xFF00u >> (7 - C.prigroup)) & 0xFFu; /* bits above the binary point */
    if (C.prigroup == 7) mask = 0;
    return (int)(C.prio[exc] & mask);
}

int exec_priority(bool ignore_primask)
{
    int p = 256;
    if (!C.active_stack.empty()) {
        for (int e : C.active_stack) p = std::min(p, group_of(e));
    }
    if (C.basepri != 0) {
        uint32_t mask = C.prigroup == 7 ? 0 : ((0xFF00u >> (7 - C.prigroup)) & 0xFFu);
        p = std::min(p, (int)(C.basepri & mask));
    }
    if (!ignore_primask && C.primask) p = std::min(p, 0);
    if (C.faultmask) p = std::min(p, -1);
    return p;
}

bool can_fire(int exc) { return C.pending[exc] && (exc < kExcIrq0 || C.enabled[exc]); }

/* The pending exception that would preempt at execution priority `p`. */
int best_pending(int p)
{
    if (C.pending_count == 0) return -1;
    int best = -1;
    int best_group = 0, best_prio = 0;
    for (int w = 0; w < (kExcCount + 31) / 32; w++) {
        for (uint32_t bits = C.pending_bits[w]; bits; bits &= bits - 1) {
            int e = w * 32 + __builtin_ctz(bits);
            if (!can_fire(e)) continue;
            int g = group_of(e);
            if (g >= p) continue;
            int full = (e == kExcNmi) ? -2 : (e == kExcHardFault) ? -1 : C.prio[e];
            if (best < 0 || g < best_group || (g == best_group && full < best_prio)) {
                best = e;
                best_group = g;
                best_prio = full;
            }
        }
    }
    return best;
}

void run_due_events()
{
    if (C.in_events) return;
    C.in_events = true;
    while (!C.events.empty()) {
        auto it = C.events.begin();
        if (it->first.at > C.cycles) break;
        std::function<void()> fn = std::move(it->second);
        C.event_at.erase(it->first.seq);
        C.events.erase(it);
        fn();
    }
    C.next_event = C.events.empty() ? UINT64_MAX : C.events.begin()->first.at;
    recompute_due();
    C.in_events = false;
}

void take_interrupts();
void stop_here(Stop why);
[[noreturn]] void park_terminal(Stop why);

void due_work()
{
    if (C.cycles >= C.next_event) run_due_events();
    if (C.cycles >= C.stop_at) stop_here(Stop::Deadline);
}

void check_cond()
{
    if (C.stop_cond && C.stop_cond()) stop_here(Stop::Condition);
}

typedef void (*Handler)(void);

Handler handler_of(int exc)
{
    uint32_t vtor = vchip_scb_vtor();
    if (vtor == 0) return nullptr;
    const uint32_t *table = (const uint32_t *)(uintptr_t)vtor;
    return (Handler)(uintptr_t)table[exc];
}

void take_interrupts()
{
    for (;;) {
        if (C.dirty) {
            C.best = best_pending(exec_priority(false));
            C.dirty = false;
        }
        int e = C.best;
        if (e < 0) return;
        Handler h = handler_of(e);
        if (!h) {
            fprintf(stderr, "vchip: exception %d taken with no handler in the vector table\n", e);
            abort();
        }
        C.pending[e] = false;
        C.pending_bits[e / 32] &= ~(1u << (e % 32));
        C.pending_count--;
        C.active[e] = true;
        C.active_stack.push_back(e);
        C.dirty = true;
        C.taken++;
        C.cycles += kEntryCycles;
        h();
        C.cycles += kExitCycles;
        /* The handler may have switched contexts and come back: the top of
         * the stack is this exception again by then. */
        if (C.active_stack.empty() || C.active_stack.back() != e) {
            fprintf(stderr, "vchip: exception %d returned out of order\n", e);
            abort();
        }
        C.active_stack.pop_back();
        C.active[e] = false;
        C.dirty = true;
        if (C.cycles >= C.next_due) due_work();
    }
}

/* ---- context hand-over ---- */

[[noreturn]] void leave_thread(VchipContext *self)
{
    delete self;
    pthread_exit(nullptr);
}

void wait_for_core(VchipContext *self)
{
    while (sem_wait(&self->sem) != 0) {
    }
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
    if (pthread_create(&th, &attr, context_thread, ctx) != 0) {
        fprintf(stderr, "vchip: cannot start a host thread for context %s\n", ctx->name);
        abort();
    }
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

void stop_here(Stop why)
{
    World *w = C.world;
    VchipContext *self = t_self;
    w->stop = why;
    sem_post(&w->controller_sem);
    wait_for_core(self);
}

[[noreturn]] void park_terminal(Stop why)
{
    World *w = C.world;
    VchipContext *self = t_self;
    w->stop = why;
    w->terminated = true;
    sem_post(&w->controller_sem);
    for (;;) wait_for_core(self);
}

} // namespace

/* ---- internal interface for the core's own models ---- */

void core_set_enabled(int exc, bool en)
{
    if (C.enabled[exc] != en) {
        C.enabled[exc] = en;
        C.dirty = true;
    }
}
bool core_is_enabled(int exc) { return C.enabled[exc]; }
void core_set_prio(int exc, uint8_t p)
{
    C.prio[exc] = (uint8_t)(p & kPrioMask);
    C.dirty = true;
}
uint8_t core_prio(int exc) { return C.prio[exc]; }
void core_set_prigroup(uint32_t g)
{
    C.prigroup = g & 7;
    C.dirty = true;
}
uint32_t core_prigroup() { return C.prigroup; }
uint32_t core_ipsr() { return C.active_stack.empty() ? 0 : (uint32_t)C.active_stack.back(); }
bool core_any_other_active(int except)
{
    for (int e : C.active_stack)
        if (e != except) return true;
    return false;
}
int core_vect_pending()
{
    int p = best_pending(256);
    return p < 0 ? 0 : p;
}
bool core_any_irq_pending()
{
    for (int e = kExcIrq0; e < kExcCount; e++)
        if (C.pending[e]) return true;
    return false;
}
void core_request_reset() { park_terminal(Stop::Reset); }

/* ---- public interface ---- */

uint64_t cycles() { return C.cycles; }
uint32_t core_clock_hz() { return C.hz; }
void set_core_clock_hz(uint32_t hz)
{
    C.ns_base = time_ns();
    C.cyc_base = C.cycles;
    C.hz = hz;
}
/* Split so that no product overflows 64 bits (no 128-bit type on i386). */
uint64_t time_ns()
{
    uint64_t d = C.cycles - C.cyc_base;
    return C.ns_base + (d / C.hz) * 1000000000u + (d % C.hz) * 1000000000u / C.hz;
}
uint64_t ns_to_cycles(uint64_t ns) { return (ns / 1000000000u) * C.hz + (ns % 1000000000u) * C.hz / 1000000000u; }
uint64_t ms_to_cycles(uint64_t ms) { return ms * (C.hz / 1000u); }

EventId schedule_at(uint64_t at, std::function<void()> fn)
{
    if (at < C.cycles) at = C.cycles;
    EventId id = ++C.event_seq;
    C.events.emplace(EventKey{at, id}, std::move(fn));
    C.event_at[id] = at;
    if (at < C.next_event) {
        C.next_event = at;
        recompute_due();
    }
    return id;
}
EventId schedule_in(uint64_t after, std::function<void()> fn) { return schedule_at(C.cycles + after, std::move(fn)); }
bool cancel(EventId id)
{
    auto it = C.event_at.find(id);
    if (it == C.event_at.end()) return false;
    C.events.erase(EventKey{it->second, id});
    C.event_at.erase(it);
    C.next_event = C.events.empty() ? UINT64_MAX : C.events.begin()->first.at;
    recompute_due();
    return true;
}

int exception_count() { return kExcCount; }
void set_pending(int exc)
{
    if (exc <= 0 || exc >= kExcCount) abort();
    if (!C.pending[exc]) {
        C.pending[exc] = true;
        C.pending_bits[exc / 32] |= 1u << (exc % 32);
        C.pending_count++;
        C.dirty = true;
    }
}
void clear_pending(int exc)
{
    if (exc <= 0 || exc >= kExcCount) abort();
    if (C.pending[exc]) {
        C.pending[exc] = false;
        C.pending_bits[exc / 32] &= ~(1u << (exc % 32));
        C.pending_count--;
        C.dirty = true;
    }
}
bool is_pending(int exc) { return C.pending[exc]; }
bool is_active(int exc) { return C.active[exc]; }
uint64_t exceptions_taken() { return C.taken; }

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

void on_power_on(void (*hook)(void))
{
    auto &hooks = power_on_hooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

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
    models_power_on();
    for (auto h : power_on_hooks()) h();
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
    if (!w || !w->holder) abort();
    if (w->terminated) return w->stop;
    if (C.cycles >= deadline) return w->stop = Stop::Deadline;
    C.stop_at = deadline;
    C.stop_cond = std::move(cond);
    recompute_due();
    give_core(w->holder);
    while (sem_wait(&w->controller_sem) != 0) {
    }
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

/* ---- instrumented points and the CPU's special registers ---- */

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
    if (vchip_debugger_attached()) park_terminal(Stop::Halted);
    vchip_point(1);
    {
        /* Without a debugger the breakpoint escalates to a HardFault. */
        set_pending(kExcHardFault);
        vchip_point(1);
    }
}

/* ---- contexts ---- */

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
    if (ipsr != 0 && (ipsr != (uint32_t)kExcPendSv || C.active_stack.size() != 1)) {
        fprintf(stderr, "vchip: context switch from exception %u with others active\n", ipsr);
        abort();
    }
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
    if (ctx == t_self) abort();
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
extern "C" void vchip_on_power_on(void (*hook)(void)) { on_power_on(hook); }
extern "C" uint64_t vchip_cycles(void) { return C.cycles; }

extern "C" void vchip_context_returned(void) { park_terminal(Stop::Returned); }

extern "C" void vchip_unhandled_exception(uint32_t ipsr)
{
    fprintf(stderr, "vchip: exception %u has no handler\n", ipsr);
    abort();
}
