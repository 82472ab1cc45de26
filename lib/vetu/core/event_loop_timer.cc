#include "core/event_loop_timer.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/critical.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"

namespace {

inline VetuEventLoopTimer *timer_of_active(VetuIListNode *node)
{
    return node ? VETU_ILIST_ENTRY(node, VetuEventLoopTimer, active_node) : nullptr;
}

inline VetuEventLoopTimer *timer_of_request(VetuIListNode *node)
{
    return node ? VETU_ILIST_ENTRY(node, VetuEventLoopTimer, request_node) : nullptr;
}

uint32_t remaining_time(const VetuEventLoopTimer *timer, uint32_t now)
{
    uint32_t elapsed = now - timer->start_time;
    return timer->interval > elapsed ? timer->interval - elapsed : 0;
}

void enqueue_request(VetuEventLoopTimer *timer, VetuEventLoopTimerRequest request)
{
    VetuEventLoop *loop = timer->owner;
    vetu_check(timer->request != VetuEventLoopTimerRequestFree);
    /* A later request replaces the pending one. */
    if (timer->request != VetuEventLoopTimerRequestNone) vetu_ilist_remove(&timer->request_node);
    timer->request = request;
    vetu_ilist_push_back(&loop->timer_queue, &timer->request_node);
    vetu_event_loop_notify(loop, VetuEventLoopFlagTimer);
}

/* Walking from the back, the new timer goes after the last one due no later
 * than itself, so timers due at the same tick fire in insertion order. */
void schedule_timer(VetuEventLoop *loop, VetuEventLoopTimer *timer)
{
    __VetuCriticalInfo info = __vetu_critical_enter();
    uint32_t now = vetu_get_tick();
    uint32_t remaining = remaining_time(timer, now);
    VetuIListNode *position = vetu_ilist_back(&loop->timer_list);
    while (position && remaining_time(timer_of_active(position), now) > remaining) {
        position = vetu_ilist_prev(&loop->timer_list, position);
    }
    vetu_ilist_insert_after(position ? position : &loop->timer_list.head, &timer->active_node);
    __vetu_critical_exit(info);
}

} // namespace

extern "C" void vetu_event_loop_init_timers(VetuEventLoop *loop)
{
    vetu_ilist_init(&loop->timer_list);
    vetu_ilist_init(&loop->timer_queue);
}

extern "C" bool vetu_event_loop_timers_empty(const VetuEventLoop *loop) { return vetu_ilist_empty(&loop->timer_list); }

extern "C" VetuEventLoopTimer *vetu_event_loop_timer_alloc(VetuEventLoop *loop, VetuEventLoopTimerCallback callback,
                                                           VetuEventLoopTimerType type, void *context)
{
    vetu_check(loop);
    vetu_event_loop_check_owner(loop);
    vetu_check(callback);
    vetu_check(type == VetuEventLoopTimerTypeOnce || type == VetuEventLoopTimerTypePeriodic);

    VetuEventLoopTimer *timer = (VetuEventLoopTimer *)malloc(sizeof(VetuEventLoopTimer));
    timer->owner = loop;
    timer->callback = callback;
    timer->context = context;
    timer->interval = 0;
    timer->start_time = 0;
    timer->next_interval = 0;
    timer->active_node.prev = timer->active_node.next = nullptr;
    timer->request_node.prev = timer->request_node.next = nullptr;
    timer->request = VetuEventLoopTimerRequestNone;
    timer->active = false;
    timer->periodic = type == VetuEventLoopTimerTypePeriodic;
    return timer;
}

extern "C" void vetu_event_loop_timer_free(VetuEventLoopTimer *timer)
{
    vetu_check(timer);
    vetu_event_loop_check_owner(timer->owner);
    enqueue_request(timer, VetuEventLoopTimerRequestFree);
}

extern "C" void vetu_event_loop_timer_start(VetuEventLoopTimer *timer, uint32_t interval)
{
    vetu_check(timer);
    vetu_event_loop_check_owner(timer->owner);
    /* A period of 0 would make the timer due on every pass for ever, and
     * its catch-up divides by the period. */
    vetu_check(!timer->periodic || interval > 0);
    timer->next_interval = interval;
    enqueue_request(timer, VetuEventLoopTimerRequestStart);
}

extern "C" void vetu_event_loop_timer_stop(VetuEventLoopTimer *timer)
{
    vetu_check(timer);
    vetu_event_loop_check_owner(timer->owner);
    enqueue_request(timer, VetuEventLoopTimerRequestStop);
}

extern "C" bool vetu_event_loop_timer_is_running(VetuEventLoopTimer *timer)
{
    vetu_check(timer);
    vetu_event_loop_check_owner(timer->owner);
    return timer->active;
}

extern "C" void vetu_event_loop_process_timer_queue(VetuEventLoop *loop)
{
    VetuIListNode *node;
    while ((node = vetu_ilist_pop_front(&loop->timer_queue)) != nullptr) {
        VetuEventLoopTimer *timer = timer_of_request(node);
        if (timer->active) vetu_ilist_remove(&timer->active_node);
        switch (timer->request) {
        case VetuEventLoopTimerRequestStart:
            timer->active = true;
            timer->interval = timer->next_interval;
            timer->start_time = vetu_get_tick();
            timer->request = VetuEventLoopTimerRequestNone;
            schedule_timer(loop, timer);
            break;
        case VetuEventLoopTimerRequestStop:
            timer->active = false;
            timer->request = VetuEventLoopTimerRequestNone;
            break;
        case VetuEventLoopTimerRequestFree: free(timer); break;
        default: vetu_crash(0);
        }
    }
}

extern "C" uint32_t vetu_event_loop_get_timer_wait_time(const VetuEventLoop *loop)
{
    VetuEventLoopTimer *first = timer_of_active(vetu_ilist_front(&loop->timer_list));
    if (!first) return VetuWaitForever;
    return remaining_time(first, vetu_get_tick());
}

extern "C" bool vetu_event_loop_process_expired_timers(VetuEventLoop *loop)
{
    VetuEventLoopTimer *timer = timer_of_active(vetu_ilist_front(&loop->timer_list));
    if (!timer) return false;
    uint32_t elapsed = vetu_get_tick() - timer->start_time;
    if (elapsed < timer->interval) return false;
    if (timer->request == VetuEventLoopTimerRequestStop || timer->request == VetuEventLoopTimerRequestFree) {
        return false;
    }

    vetu_ilist_remove(&timer->active_node);
    if (timer->periodic) {
        /* Missed periods are not replayed; the phase stays that of the
         * last start. */
        timer->start_time += (elapsed / timer->interval) * timer->interval;
        schedule_timer(loop, timer);
    } else {
        timer->active = false;
    }
    timer->callback(timer->context);
    return true;
}
