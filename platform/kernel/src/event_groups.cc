/*
 * Event groups: 24 flag bits that tasks wait on, for any or all of a set.
 *
 * A waiting task keeps what it waits for in its own Tcb::event_value: the
 * wanted bits in the low 24 bits and its options in the control byte. The
 * task that wakes it overwrites event_value with the group's bits at that
 * moment plus kWokenByBits, so the waiter learns both the value and that
 * it was not a time-out without looking at the group again (which may be
 * gone by then, after a delete).
 *
 * Interrupt handlers do not walk the wait list themselves: their set and
 * clear run later on the timer-service task, which keeps the length of a
 * kernel lock taken from an interrupt independent of the number of waiters.
 */
#include <string.h>

#include "event_groups.h"
#include "kernel_i.h"
#include "timers.h"

namespace kernel {
namespace {

constexpr uint32_t kGroupMagic = 0xE7E9B175u;
constexpr EventBits_t kControl = eventEVENT_BITS_CONTROL_BYTES;
constexpr EventBits_t kClearOnExit = 0x01000000u;
constexpr EventBits_t kWokenByBits = 0x02000000u;
constexpr EventBits_t kWaitForAll = 0x04000000u;

struct EventGroup {
    uint32_t magic;
    EventBits_t bits;
    WaitList waiters;
};
static_assert(sizeof(EventGroup) <= sizeof(StaticEventGroup_t), "StaticEventGroup_t too small");

EventGroup *group_of(EventGroupHandle_t h)
{
    EventGroup *g = (EventGroup *)h;
    configASSERT(g != nullptr && g->magic == kGroupMagic);
    return g;
}

bool holds(EventBits_t current, EventBits_t wanted, bool all)
{
    return all ? (current & wanted) == wanted : (current & wanted) != 0;
}

void pended_set(void *g, uint32_t bits) { (void)xEventGroupSetBits((EventGroupHandle_t)g, bits); }
void pended_clear(void *g, uint32_t bits) { (void)xEventGroupClearBits((EventGroupHandle_t)g, bits); }

} // namespace
} // namespace kernel

using namespace kernel;

extern "C" EventGroupHandle_t xEventGroupCreateStatic(StaticEventGroup_t *block)
{
    kernel_point();
    configASSERT(block != nullptr);
    EventGroup *g = (EventGroup *)block;
    memset(g, 0, sizeof *g);
    g->magic = kGroupMagic;
    return (EventGroupHandle_t)block;
}

extern "C" void vEventGroupDelete(EventGroupHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    EventGroup *g = group_of(h);
    /* Waiters return the bits as they are now and never touch the group
     * again, so the block may be reused as soon as this returns. */
    bool yield = false;
    while (has_waiters(&g->waiters)) {
        Tcb *t = g->waiters.head;
        t->event_value = g->bits | kWokenByBits;
        yield |= wake(t);
    }
    g->magic = 0;
    if (yield) yield_locked();
    vPortExitCritical();
}

extern "C" EventBits_t xEventGroupWaitBits(EventGroupHandle_t h, EventBits_t bits, BaseType_t clear_on_exit,
                                           BaseType_t wait_for_all, TickType_t ticks)
{
    kernel_point();
    EventGroup *g = group_of(h);
    configASSERT(bits != 0 && (bits & kControl) == 0);
    configASSERT(!in_isr());
    vPortEnterCritical();
    EventBits_t now = g->bits;
    if (holds(now, bits, wait_for_all) || ticks == 0) {
        if (clear_on_exit && holds(now, bits, wait_for_all)) g->bits &= ~bits;
        vPortExitCritical();
        return now;
    }
    Tcb *me = current();
    me->event_value = bits | (clear_on_exit ? kClearOnExit : 0) | (wait_for_all ? kWaitForAll : 0);
    block_current(&g->waiters, ticks);
    yield_locked();
    vPortExitCritical();

    /* Back after a set (the setter already applied the clear) or after
     * the time-out. */
    vPortEnterCritical();
    EventBits_t v = me->event_value;
    me->event_value = 0;
    if (v & kWokenByBits) {
        v &= ~kControl;
    } else {
        /* The bits may have come in on the very tick that timed us out. */
        v = g->bits;
        if (clear_on_exit && holds(v, bits, wait_for_all)) g->bits &= ~bits;
    }
    vPortExitCritical();
    return v;
}

extern "C" EventBits_t xEventGroupSetBits(EventGroupHandle_t h, EventBits_t bits)
{
    kernel_point();
    EventGroup *g = group_of(h);
    configASSERT((bits & kControl) == 0);
    vPortEnterCritical();
    g->bits |= bits;
    /* Every waiter is judged against the bits as set; the clears they ask
     * for are applied together afterwards, so one waiter's clear cannot
     * hide the bits from another woken by the same set. */
    EventBits_t clear = 0;
    bool yield = false;
    for (Tcb *t = g->waiters.head; t;) {
        Tcb *next = t->wnext;
        EventBits_t want = t->event_value & ~kControl;
        if (holds(g->bits, want, (t->event_value & kWaitForAll) != 0)) {
            if (t->event_value & kClearOnExit) clear |= want;
            t->event_value = g->bits | kWokenByBits;
            yield |= wake(t);
        }
        t = next;
    }
    g->bits &= ~clear;
    EventBits_t r = g->bits;
    if (yield) yield_locked();
    vPortExitCritical();
    return r;
}

extern "C" EventBits_t xEventGroupClearBits(EventGroupHandle_t h, EventBits_t bits)
{
    kernel_point();
    EventGroup *g = group_of(h);
    configASSERT((bits & kControl) == 0);
    vPortEnterCritical();
    EventBits_t before = g->bits;
    g->bits &= ~bits;
    vPortExitCritical();
    return before;
}

extern "C" EventBits_t xEventGroupGetBitsFromISR(EventGroupHandle_t h)
{
    kernel_point();
    EventGroup *g = group_of(h);
    uint32_t m = lock_isr();
    EventBits_t v = g->bits;
    unlock_isr(m);
    return v;
}

extern "C" BaseType_t xEventGroupSetBitsFromISR(EventGroupHandle_t h, EventBits_t bits,
                                                BaseType_t *higher_priority_woken)
{
    kernel_point();
    (void)group_of(h);
    configASSERT((bits & kControl) == 0);
    return xTimerPendFunctionCallFromISR(pended_set, (void *)h, bits, higher_priority_woken);
}

extern "C" BaseType_t xEventGroupClearBitsFromISR(EventGroupHandle_t h, EventBits_t bits)
{
    kernel_point();
    (void)group_of(h);
    configASSERT((bits & kControl) == 0);
    return xTimerPendFunctionCallFromISR(pended_clear, (void *)h, bits, nullptr);
}
