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

/* The heap's order: the earliest time on top, equal times by id, which is
 * scheduling order. */
struct Later {
    bool operator()(const EventEntry &a, const EventEntry &b) const { return a.at != b.at ? a.at > b.at : a.id > b.id; }
};

[[gnu::always_inline]] inline bool entry_live(const EventEntry &e) { return C.event_slots[e.slot].id == e.id; }

[[gnu::always_inline]] inline void pop_top()
{
    std::pop_heap(C.event_heap.begin(), C.event_heap.end(), Later {});
    C.event_heap.pop_back();
}

[[gnu::always_inline]] inline void free_slot(uint32_t slot)
{
    EventSlot &s = C.event_slots[slot];
    /* Destroyed last: what it holds may schedule or cancel. */
    std::function<void()> gone = std::move(s.fn);
    s.id = 0;
    s.owner = kNoOwner;
    C.free_event_slots.push_back(slot);
}

/* Drops the cancelled entries off the fronts of both queues. */
[[gnu::always_inline]] inline void prune()
{
    while (C.events_now_head < C.events_now.size() && !entry_live(C.events_now[C.events_now_head])) C.events_now_head++;
    if (C.events_now_head == C.events_now.size()) {
        C.events_now.clear();
        C.events_now_head = 0;
    }
    while (!C.event_heap.empty() && !entry_live(C.event_heap.front())) pop_top();
}

/* The earliest live event, after prune(); null when none is pending. */
[[gnu::always_inline]] inline const EventEntry *earliest()
{
    const EventEntry *now = C.events_now_head < C.events_now.size() ? &C.events_now[C.events_now_head] : nullptr;
    if (C.event_heap.empty()) return now;
    if (now && !Later {}(*now, C.event_heap.front())) return now;
    return &C.event_heap.front();
}

/* The next event's time is always that of a live event. */
void refresh_next_event()
{
    prune();
    const EventEntry *e = earliest();
    C.next_event = e ? e->at : UINT64_MAX;
    recompute_due();
}

} // namespace

void recompute_due() { C.next_due = std::min(C.next_event, C.stop_at); }

void run_due_events()
{
    if (C.in_events) return;
    C.in_events = true;
    for (;;) {
        prune();
        const EventEntry *e = earliest();
        if (!e || e->at > C.cycles) break;
        uint32_t slot = e->slot;
        if (!C.event_heap.empty() && e == &C.event_heap.front())
            pop_top();
        else
            C.events_now_head++;
        std::function<void()> fn = std::move(C.event_slots[slot].fn);
        free_slot(slot);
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
    uint32_t slot;
    if (!C.free_event_slots.empty()) {
        slot = C.free_event_slots.back();
        C.free_event_slots.pop_back();
    } else {
        slot = (uint32_t)C.event_slots.size();
        C.event_slots.emplace_back();
    }
    EventId id = ++g_event_seq;
    EventSlot &s = C.event_slots[slot];
    s.fn = std::move(fn);
    s.owner = owner;
    s.id = id;
    if (at == C.cycles) {
        /* Time never goes back within a world: this one comes after every
         * event already waiting here. */
        C.events_now.push_back(EventEntry {at, id, slot});
    } else {
        C.event_heap.push_back(EventEntry {at, id, slot});
        std::push_heap(C.event_heap.begin(), C.event_heap.end(), Later {});
    }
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
    if (id == 0) return false;
    /* Few events are pending at any time: a look at each is cheaper than
     * an index kept up for every event. */
    for (uint32_t slot = 0; slot < C.event_slots.size(); slot++) {
        if (C.event_slots[slot].id != id) continue;
        free_slot(slot);
        refresh_next_event();
        return true;
    }
    return false;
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
    if (C.owner_seen_live == id_) C.owner_seen_live = kNoOwner;
    for (uint32_t slot = 0; slot < C.event_slots.size(); slot++) {
        if (C.event_slots[slot].id != 0 && C.event_slots[slot].owner == id_) free_slot(slot);
    }
    refresh_next_event();
    for (auto &fn : actions) fn();
}

bool owner_live(OwnerId owner)
{
    if (owner == kNoOwner || owner == C.owner_seen_live) return true;
    if (C.owners.count(owner) == 0) return false;
    C.owner_seen_live = owner;
    return true;
}

} // namespace vchip
