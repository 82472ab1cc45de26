#include "core/event_loop.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "task.h"

#include "si91x_device.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/event_loop_i.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/semaphore.h"
#include "core/stream_buffer.h"
#include "core/thread.h"
#include "core/thread_i.h"

#define TAG "VetuEventLoop"

namespace {

inline bool in_interrupt() { return __get_IPSR() != 0; }

inline VetuEventLoopItem *item_of_waiting(VetuIListNode *node)
{
    return node ? VETU_ILIST_ENTRY(node, VetuEventLoopItem, waiting_node) : nullptr;
}

inline VetuEventLoopItem *item_of_tree(VetuPtrMapNode *node)
{
    return node ? VETU_PTR_MAP_ENTRY(node, VetuEventLoopItem, tree_node) : nullptr;
}

VetuEventLoopItem *item_alloc(VetuEventLoop *owner, VetuEventLoopObject *object, const VetuEventLoopContract *contract,
                              VetuEventLoopEvent event)
{
    VetuEventLoopItem *item = (VetuEventLoopItem *)malloc(sizeof(VetuEventLoopItem));
    item->owner = owner;
    item->event = event;
    item->object = object;
    item->contract = contract;
    item->callback = nullptr;
    item->callback_context = nullptr;
    item->waiting_node.prev = nullptr;
    item->waiting_node.next = nullptr;
    item->tree_node.key = object;
    return item;
}

void item_set_callback(VetuEventLoopItem *item, VetuEventLoopEventCallback callback, void *context)
{
    vetu_assert(item->callback == nullptr);
    item->callback = callback;
    item->callback_context = context;
}

void item_free(VetuEventLoopItem *item)
{
    vetu_assert(!vetu_ilist_is_linked(&item->waiting_node));
    free(item);
}

/* Queues an item as ready and wakes its loop, also when it was queued
 * already: one pass of the loop serves it once however often it signalled. */
void item_notify(VetuEventLoopItem *item)
{
    __VetuCriticalInfo info = __vetu_critical_enter();
    vetu_assert(item->owner);
    VetuEventLoop *loop = item->owner;
    if (!vetu_ilist_is_linked(&item->waiting_node)) vetu_ilist_push_back(&loop->waiting_list, &item->waiting_node);
    vetu_event_loop_notify(loop, VetuEventLoopFlagEvent);
    __vetu_critical_exit(info);
}

VetuEventLoopEvent direction_of(VetuEventLoopEvent event)
{
    return (VetuEventLoopEvent)(event & VetuEventLoopEventMask);
}

/* Takes the item of `object` out of the map, its link and the ready list.
 * Returns the item when the caller must free it, NULL when it was detached
 * to be freed after its running callback. Runs in a critical section. */
VetuEventLoopItem *unsubscribe_locked(VetuEventLoop *loop, VetuEventLoopObject *object)
{
    VetuEventLoopItem *item = item_of_tree(vetu_ptr_map_remove(&loop->tree, object));
    vetu_check(item);
    vetu_check(item->owner == loop);

    VetuEventLoopLink *link = item->contract->get_link(object);
    switch (direction_of(item->event)) {
    case VetuEventLoopEventIn:
        vetu_check(link->item_in == item);
        link->item_in = nullptr;
        break;
    case VetuEventLoopEventOut:
        vetu_check(link->item_out == item);
        link->item_out = nullptr;
        break;
    default: vetu_crash(0);
    }

    if (vetu_ilist_is_linked(&item->waiting_node)) vetu_ilist_remove(&item->waiting_node);

    if (loop->current_item == item) {
        item->owner = nullptr;
        return nullptr;
    }
    return item;
}

void process_waiting_list(VetuEventLoop *loop)
{
    __VetuCriticalInfo info = __vetu_critical_enter();
    VetuEventLoopItem *item = item_of_waiting(vetu_ilist_pop_front(&loop->waiting_list));
    __vetu_critical_exit(info);
    if (!item) return;

    if (item->event & VetuEventLoopEventFlagOnce) {
        /* Detached, not freed: it is the current item. */
        loop->current_item = item;
        vetu_event_loop_unsubscribe(loop, item->object);
    }

    loop->current_item = item;

    VetuEventLoopProcessStatus status;
    if (item->event & VetuEventLoopEventFlagEdge) {
        item->callback(item->object, item->callback_context);
        status = VetuEventLoopProcessStatusComplete;
    } else {
        VetuEventLoopEvent direction = direction_of(item->event);
        if (item->contract->get_level(item->object, direction)) {
            item->callback(item->object, item->callback_context);
            /* A callback that unsubscribed may also have freed its object:
             * a detached item never looks at the object again. */
            if (item->owner && item->contract->get_level(item->object, direction)) {
                status = VetuEventLoopProcessStatusIncomplete;
            } else {
                status = VetuEventLoopProcessStatusComplete;
            }
        } else {
            status = VetuEventLoopProcessStatusComplete;
        }
    }

    loop->current_item = nullptr;
    if (!item->owner) status = VetuEventLoopProcessStatusFreeLater;

    switch (status) {
    case VetuEventLoopProcessStatusComplete: break;
    case VetuEventLoopProcessStatusIncomplete: item_notify(item); break;
    case VetuEventLoopProcessStatusFreeLater: item_free(item); break;
    default: vetu_crash(0);
    }

    info = __vetu_critical_enter();
    bool more = !vetu_ilist_empty(&loop->waiting_list);
    __vetu_critical_exit(info);
    if (more) vetu_event_loop_notify(loop, VetuEventLoopFlagEvent);
}

void process_pending_callbacks(VetuEventLoop *loop)
{
    VetuIListNode *node;
    while ((node = vetu_ilist_pop_front(&loop->pending_queue)) != nullptr) {
        VetuEventLoopPendingQueueItem *pending = VETU_ILIST_ENTRY(node, VetuEventLoopPendingQueueItem, node);
        VetuEventLoopPendingCallback callback = pending->callback;
        void *context = pending->context;
        free(pending);
        callback(context);
    }
}

void process_custom_events(VetuEventLoop *loop)
{
    if (!loop->custom.callback) return;
    __VetuCriticalInfo info = __vetu_critical_enter();
    uint32_t events = loop->custom.events;
    loop->custom.events = 0;
    __vetu_critical_exit(info);
    loop->custom.callback(events, loop->custom.context);
}

} // namespace

extern "C" void vetu_event_loop_check_owner(const VetuEventLoop *loop)
{
    vetu_check(loop);
    /* An interrupt that pre-empted the owner runs on the owner's task, but it
     * must not touch what only the owner touches without a lock. */
    vetu_check(!in_interrupt());
    vetu_check(vetu_thread_get_current_id() == (VetuThreadId)loop->thread_id);
}

extern "C" void vetu_event_loop_notify(VetuEventLoop *loop, uint32_t flags)
{
    TaskHandle_t task = (TaskHandle_t)loop->thread_id;
    if (in_interrupt()) {
        BaseType_t woken = pdFALSE;
        (void)xTaskGenericNotifyFromISR(task, VETU_EVENT_LOOP_NOTIFY_INDEX, flags, eSetBits, nullptr, &woken);
        portYIELD_FROM_ISR(woken);
    } else {
        (void)xTaskGenericNotify(task, VETU_EVENT_LOOP_NOTIFY_INDEX, flags, eSetBits, nullptr);
    }
}

extern "C" VetuEventLoop *vetu_event_loop_alloc(void)
{
    vetu_check(!in_interrupt());
    VetuThread *thread = vetu_thread_get_current();
    vetu_check(thread);

    VetuEventLoop *loop = (VetuEventLoop *)malloc(sizeof(VetuEventLoop));
    loop->thread_id = (void *)vetu_thread_get_current_id();
    loop->state = VetuEventLoopStateStopped;
    loop->current_item = nullptr;
    vetu_ptr_map_init(&loop->tree);
    vetu_ilist_init(&loop->waiting_list);
    vetu_ilist_init(&loop->pending_queue);
    vetu_event_loop_init_timers(loop);
    vetu_event_loop_init_tick(loop);
    loop->custom.events = 0;
    loop->custom.callback = nullptr;
    loop->custom.context = nullptr;
    loop->signal_callback_installed = false;

    TaskHandle_t task = (TaskHandle_t)loop->thread_id;
    (void)xTaskGenericNotifyStateClear(task, VETU_EVENT_LOOP_NOTIFY_INDEX);
    (void)ulTaskGenericNotifyValueClear(task, VETU_EVENT_LOOP_NOTIFY_INDEX, 0xFFFFFFFFU);

    if (vetu_thread_get_signal_callback(thread) == nullptr) {
        vetu_thread_set_signal_callback(thread, vetu_event_loop_signal_callback, loop);
        loop->signal_callback_installed = true;
    }
    return loop;
}

extern "C" void vetu_event_loop_free(VetuEventLoop *loop)
{
    vetu_event_loop_check_owner(loop);
    vetu_check(loop->state == VetuEventLoopStateStopped);

    /* Only this loop's own: once its callback was taken off, another loop
     * of the thread may have put the same function there with itself as
     * the context. */
    VetuThread *thread = vetu_thread_get_current();
    if (loop->signal_callback_installed && vetu_thread_get_signal_callback(thread) == vetu_event_loop_signal_callback &&
        thread->signal_context == loop) {
        vetu_thread_set_signal_callback(thread, nullptr, nullptr);
    }

    vetu_event_loop_process_timer_queue(loop);
    vetu_check(vetu_event_loop_timers_empty(loop));

    __VetuCriticalInfo info = __vetu_critical_enter();
    bool waiting_empty = vetu_ilist_empty(&loop->waiting_list);
    __vetu_critical_exit(info);
    vetu_check(waiting_empty);

    /* A subscription left behind would leave its object's link pointing at
     * a freed item: take each one out of its link as well. */
    VetuPtrMapNode *node;
    while ((node = vetu_ptr_map_first(&loop->tree)) != nullptr) {
        VetuEventLoopItem *item = item_of_tree(node);
        info = __vetu_critical_enter();
        VetuEventLoopItem *to_free = unsubscribe_locked(loop, item->object);
        __vetu_critical_exit(info);
        if (to_free) item_free(to_free);
    }

    VetuIListNode *pending;
    while ((pending = vetu_ilist_pop_front(&loop->pending_queue)) != nullptr) {
        free(VETU_ILIST_ENTRY(pending, VetuEventLoopPendingQueueItem, node));
    }

    uint32_t flags = 0;
    if (xTaskGenericNotifyWait(VETU_EVENT_LOOP_NOTIFY_INDEX, 0, VetuEventLoopFlagAll, &flags, 0) == pdTRUE &&
        flags != 0) {
        VETU_LOG_D(TAG, "Some events were not processed: 0x%lx", (unsigned long)flags);
    }

    free(loop);
}

extern "C" void vetu_event_loop_run(VetuEventLoop *loop)
{
    vetu_event_loop_check_owner(loop);
    vetu_event_loop_tick_prepare(loop);
    loop->state = VetuEventLoopStateRunning;

    for (;;) {
        uint32_t timer_wait = vetu_event_loop_get_timer_wait_time(loop);
        uint32_t tick_wait = vetu_event_loop_get_tick_wait_time(loop);
        uint32_t wait = timer_wait < tick_wait ? timer_wait : tick_wait;

        uint32_t flags = 0;
        if (xTaskGenericNotifyWait(VETU_EVENT_LOOP_NOTIFY_INDEX, 0, VetuEventLoopFlagAll, &flags, wait) == pdTRUE) {
            if (flags & VetuEventLoopFlagStop) {
                loop->state = VetuEventLoopStateStopped;
                return;
            }
            if (flags & VetuEventLoopFlagEvent) process_waiting_list(loop);
            if (flags & VetuEventLoopFlagTimer) vetu_event_loop_process_timer_queue(loop);
            if (flags & VetuEventLoopFlagPending) process_pending_callbacks(loop);
            if (flags & VetuEventLoopFlagCustom) process_custom_events(loop);
        }

        if (!vetu_event_loop_process_expired_timers(loop)) vetu_event_loop_process_tick(loop);
    }
}

extern "C" void vetu_event_loop_object_subscribe(VetuEventLoop *loop, VetuEventLoopObject *object,
                                                 const VetuEventLoopContract *contract, VetuEventLoopEvent event,
                                                 VetuEventLoopEventCallback callback, void *context)
{
    vetu_event_loop_check_owner(loop);
    vetu_check(object);
    vetu_assert(contract);
    vetu_check(callback);

    /* Allocated outside the critical section: the heap is not for it. */
    VetuEventLoopItem *item = item_alloc(loop, object, contract, event);
    item_set_callback(item, callback, context);

    __VetuCriticalInfo info = __vetu_critical_enter();
    vetu_check(vetu_ptr_map_find(&loop->tree, object) == nullptr);
    vetu_ptr_map_insert(&loop->tree, &item->tree_node);

    VetuEventLoopLink *link = contract->get_link(object);
    VetuEventLoopEvent direction = direction_of(event);
    switch (direction) {
    case VetuEventLoopEventIn:
        vetu_check(link->item_in == nullptr);
        link->item_in = item;
        break;
    case VetuEventLoopEventOut:
        vetu_check(link->item_out == nullptr);
        link->item_out = item;
        break;
    default: vetu_crash(0);
    }

    if (!(event & VetuEventLoopEventFlagEdge) && contract->get_level(object, direction)) item_notify(item);
    __vetu_critical_exit(info);
}

extern "C" void vetu_event_loop_unsubscribe(VetuEventLoop *loop, VetuEventLoopObject *object)
{
    vetu_event_loop_check_owner(loop);
    __VetuCriticalInfo info = __vetu_critical_enter();
    VetuEventLoopItem *to_free = unsubscribe_locked(loop, object);
    __vetu_critical_exit(info);
    if (to_free) item_free(to_free);
}

extern "C" bool vetu_event_loop_is_subscribed(VetuEventLoop *loop, VetuEventLoopObject *object)
{
    vetu_event_loop_check_owner(loop);
    __VetuCriticalInfo info = __vetu_critical_enter();
    bool subscribed = vetu_ptr_map_find(&loop->tree, object) != nullptr;
    __vetu_critical_exit(info);
    return subscribed;
}

extern "C" void vetu_event_loop_maybe_unsubscribe(VetuEventLoop *loop, VetuEventLoopObject *object)
{
    if (vetu_event_loop_is_subscribed(loop, object)) vetu_event_loop_unsubscribe(loop, object);
}

extern "C" void vetu_event_loop_subscribe_message_queue(VetuEventLoop *loop, VetuMessageQueue *queue,
                                                        VetuEventLoopEvent event, VetuEventLoopEventCallback callback,
                                                        void *context)
{
    vetu_event_loop_object_subscribe(loop, queue, &vetu_message_queue_event_loop_contract, event, callback, context);
}

extern "C" void vetu_event_loop_subscribe_stream_buffer(VetuEventLoop *loop, VetuStreamBuffer *stream_buffer,
                                                        VetuEventLoopEvent event, VetuEventLoopEventCallback callback,
                                                        void *context)
{
    vetu_event_loop_object_subscribe(loop, stream_buffer, &vetu_stream_buffer_event_loop_contract, event, callback,
                                     context);
}

extern "C" void vetu_event_loop_subscribe_semaphore(VetuEventLoop *loop, VetuSemaphore *semaphore,
                                                    VetuEventLoopEvent event, VetuEventLoopEventCallback callback,
                                                    void *context)
{
    vetu_event_loop_object_subscribe(loop, semaphore, &vetu_semaphore_event_loop_contract, event, callback, context);
}

extern "C" void vetu_event_loop_pend_callback(VetuEventLoop *loop, VetuEventLoopPendingCallback callback, void *context)
{
    vetu_event_loop_check_owner(loop);
    vetu_check(callback);
    VetuEventLoopPendingQueueItem *pending =
        (VetuEventLoopPendingQueueItem *)malloc(sizeof(VetuEventLoopPendingQueueItem));
    pending->callback = callback;
    pending->context = context;
    pending->node.prev = nullptr;
    pending->node.next = nullptr;
    vetu_ilist_push_back(&loop->pending_queue, &pending->node);
    vetu_event_loop_notify(loop, VetuEventLoopFlagPending);
}

extern "C" void vetu_event_loop_set_custom_event_callback(VetuEventLoop *loop, VetuEventLoopCustomCallback callback,
                                                          void *context)
{
    vetu_event_loop_check_owner(loop);
    vetu_check(callback);
    __VetuCriticalInfo info = __vetu_critical_enter();
    loop->custom.callback = callback;
    loop->custom.context = context;
    bool waiting = loop->custom.events != 0;
    __vetu_critical_exit(info);
    if (waiting) vetu_event_loop_notify(loop, VetuEventLoopFlagCustom);
}

extern "C" void vetu_event_loop_stop(VetuEventLoop *loop)
{
    vetu_check(loop);
    vetu_event_loop_notify(loop, VetuEventLoopFlagStop);
}

extern "C" void vetu_event_loop_set_custom_event(VetuEventLoop *loop, uint32_t events)
{
    vetu_check(loop);
    __VetuCriticalInfo info = __vetu_critical_enter();
    loop->custom.events |= events;
    __vetu_critical_exit(info);
    vetu_event_loop_notify(loop, VetuEventLoopFlagCustom);
}

extern "C" void vetu_event_loop_link_notify(VetuEventLoopLink *link, VetuEventLoopEvent event)
{
    vetu_assert(link);
    __VetuCriticalInfo info = __vetu_critical_enter();
    if (event & VetuEventLoopEventIn) {
        if (link->item_in) item_notify(link->item_in);
    } else if (event & VetuEventLoopEventOut) {
        if (link->item_out) item_notify(link->item_out);
    } else {
        vetu_crash(0);
    }
    __vetu_critical_exit(info);
}

extern "C" bool vetu_event_loop_signal_callback(uint32_t signal, void *arg, void *context)
{
    (void)arg;
    if (signal == VetuSignalExit) {
        vetu_event_loop_stop((VetuEventLoop *)context);
        return true;
    }
    return false;
}
