/*
 * The virtual core's time and its model events, and the owners of events
 * and listeners.
 *
 * What is modelled, and where it differs from the Cortex-M4:
 * - Time is the cycle count. Firmware code between instrumented points takes
 *   no time; each point costs the cycles its caller gives (register access 4,
 *   intrinsic 2, kernel entry 20). Exception entry costs 12 cycles, exit 10
 *   (vchip_exceptions.cc).
 * - Nanoseconds follow the core clock piecewise: a clock change keeps the
 *   time elapsed so far and counts on at the new rate.
 * - An event runs at the first instrumented point at or after its cycle, not
 *   in the middle of plain code; events of the same cycle run in the order
 *   they were scheduled.
 */
#include "vchip_internal.h"

#include <algorithm>

namespace vchip {

namespace {

/* Never reset: an id of an earlier world or of an event that has run
 * matches nothing. */
uint64_t g_event_seq = 0;
OwnerId g_owner_seq = kNoOwner;

void refresh_next_event()
{
    C.next_event = C.events.empty() ? UINT64_MAX : C.events.begin()->first.at;
    recompute_due();
}

} // namespace

void recompute_due() { C.next_due = std::min(C.next_event, C.stop_at); }

void run_due_events()
{
    if (C.in_events) return;
    C.in_events = true;
    while (!C.events.empty()) {
        auto it = C.events.begin();
        if (it->first.at > C.cycles) break;
        std::function<void()> fn = std::move(it->second.fn);
        C.event_at.erase(it->first.seq);
        C.events.erase(it);
        fn();
    }
    refresh_next_event();
    C.in_events = false;
}

void due_work()
{
    if (C.cycles >= C.next_event) run_due_events();
    if (C.cycles >= C.stop_at) stop_here(Stop::Deadline);
}

/* ---- time ---- */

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

/* ---- events ---- */

EventId schedule_at(uint64_t at, std::function<void()> fn, OwnerId owner)
{
    if (!owner_live(owner)) return 0;
    if (at < C.cycles) at = C.cycles;
    EventId id = ++g_event_seq;
    C.events.emplace(EventKey {at, id}, Event {std::move(fn), owner});
    C.event_at[id] = at;
    if (at < C.next_event) {
        C.next_event = at;
        recompute_due();
    }
    return id;
}
EventId schedule_in(uint64_t after, std::function<void()> fn, OwnerId owner)
{
    return schedule_at(C.cycles + after, std::move(fn), owner);
}
bool cancel(EventId id)
{
    auto it = C.event_at.find(id);
    if (it == C.event_at.end()) return false;
    C.events.erase(EventKey {it->second, id});
    C.event_at.erase(it);
    refresh_next_event();
    return true;
}

/* ---- owners ---- */

Owner::Owner() : id_(++g_owner_seq) { C.owners[id_]; }

bool Owner::live() const { return C.owners.count(id_) != 0; }

void Owner::at_drop(std::function<void()> fn)
{
    auto it = C.owners.find(id_);
    if (it != C.owners.end()) it->second.push_back(std::move(fn));
}

void Owner::drop()
{
    auto it = C.owners.find(id_);
    if (it == C.owners.end()) return;
    /* Dead before anything runs: a drop action that moves a pin does not
     * reach this owner's own listeners. */
    std::vector<std::function<void()>> actions = std::move(it->second);
    C.owners.erase(it);
    for (auto e = C.events.begin(); e != C.events.end();) {
        if (e->second.owner == id_) {
            C.event_at.erase(e->first.seq);
            e = C.events.erase(e);
        } else {
            ++e;
        }
    }
    refresh_next_event();
    for (auto &fn : actions) fn();
}

bool owner_live(OwnerId owner) { return owner == kNoOwner || C.owners.count(owner) != 0; }

} // namespace vchip
