/*
 * The virtual core's exception engine: pending, enabled and active state of
 * every exception, priorities, and taking an exception.
 *
 * What is modelled, and where it differs from the Cortex-M4:
 * - Exceptions are taken only at instrumented points, never between two
 *   instructions of plain code. Preemption follows the group priority under
 *   AIRCR.PRIGROUP, ties go to the lower sub-priority, then the lower number.
 *   Execution priority is the lowest of the active exceptions, BASEPRI and
 *   PRIMASK (FAULTMASK counts as -1). NMI is -2, HardFault -1.
 * - Exception entry costs 12 cycles, exit 10.
 * - Handlers run nested on the host thread of the interrupted context with
 *   IPSR set. Tail-chaining is a plain loop; no stacking is modelled.
 * - Faults are not raised by the core itself: tests set the fault status
 *   registers and pend the fault exception.
 */
#include "vchip_internal.h"

#include <algorithm>

namespace vchip {

namespace {

constexpr uint32_t kEntryCycles = 12;
constexpr uint32_t kExitCycles = 10;

int group_of(int exc)
{
    if (exc == kExcNmi) return -2;
    if (exc == kExcHardFault) return -1;
    uint32_t mask = (0xFF00u >> (7 - C.prigroup)) & 0xFFu; /* bits above the binary point */
    if (C.prigroup == 7) mask = 0;
    return (int)(C.prio[exc] & mask);
}

bool can_fire(int exc) { return C.pending[exc] && (exc < kExcIrq0 || C.enabled[exc]); }

typedef void (*Handler)(void);

Handler handler_of(int exc)
{
    uint32_t vtor = scb_vtor();
    if (vtor == 0) return nullptr;
    const uint32_t *table = (const uint32_t *)(uintptr_t)vtor;
    return (Handler)(uintptr_t)table[exc];
}

void check_exception(const char *call, int exc)
{
    if (exc <= 0 || exc >= kExcCount) fatal("%s(%d): no such exception", call, exc);
}

} // namespace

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
        if (!h) fatal("exception %d taken with no handler in the vector table", e);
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
        if (C.active_stack.empty() || C.active_stack.back() != e) fatal("exception %d returned out of order", e);
        C.active_stack.pop_back();
        C.active[e] = false;
        C.dirty = true;
        if (C.cycles >= C.next_due) due_work();
    }
}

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

int exception_count() { return kExcCount; }
void set_pending(int exc)
{
    check_exception("set_pending", exc);
    if (!C.pending[exc]) {
        C.pending[exc] = true;
        C.pending_bits[exc / 32] |= 1u << (exc % 32);
        C.pending_count++;
        C.dirty = true;
    }
}
void clear_pending(int exc)
{
    check_exception("clear_pending", exc);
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

} // namespace vchip
