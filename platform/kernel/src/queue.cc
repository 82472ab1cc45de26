/*
 * Queues and the objects built on them: binary and counting semaphores,
 * mutexes and recursive mutexes.
 *
 * A queue is a ring of `length` fixed-size items copied by value into the
 * caller's storage. A semaphore is a queue of items of size zero, so only
 * the count moves. A mutex is a one-item semaphore that starts full; the
 * take records the holder, which inherits the priority of the tasks that
 * wait for it.
 *
 * Two wait lists per object: tasks waiting for room (senders) and tasks
 * waiting for an item (receivers). Whoever changes the count wakes the
 * most urgent task of the other side; the woken task retries from the top,
 * so a task that wakes and finds the item gone just waits again for what is
 * left of its time.
 */
#include <string.h>

#include "kernel_i.h"
#include "queue.h"
#include "semphr.h"

using kernel::Tcb;
using kernel::WaitList;

namespace {

constexpr uint32_t kQueueMagic = 0x51E0E7C5u;

} // namespace

/* The handle type names this record, so handles need no casts. */
struct QueueDefinition {
    uint32_t magic;
    uint8_t *storage;
    UBaseType_t length;
    UBaseType_t item_size;
    UBaseType_t count;
    UBaseType_t read; /* index of the oldest item */
    WaitList senders;
    WaitList receivers;
    Tcb *holder;           /* mutexes: the task holding it (null before the start) */
    UBaseType_t recursion; /* mutexes: takes by the holder not yet given back */
    uint8_t type;
};
static_assert(sizeof(QueueDefinition) <= sizeof(StaticQueue_t), "StaticQueue_t too small");
static_assert(alignof(QueueDefinition) <= alignof(StaticQueue_t), "StaticQueue_t under-aligned");

namespace {

using Queue = QueueDefinition;

Queue *checked(QueueHandle_t q)
{
    configASSERT(q != nullptr);
    configASSERT(q->magic == kQueueMagic);
    return q;
}

bool is_mutex(const Queue *q) { return q->type == queueQUEUE_TYPE_MUTEX || q->type == queueQUEUE_TYPE_RECURSIVE_MUTEX; }

bool is_semaphore(const Queue *q)
{
    return q->type == queueQUEUE_TYPE_COUNTING_SEMAPHORE || q->type == queueQUEUE_TYPE_BINARY_SEMAPHORE;
}

uint8_t *slot(Queue *q, UBaseType_t index) { return q->storage + (size_t)index * q->item_size; }

void put(Queue *q, const void *item, BaseType_t position)
{
    if (position == queueOVERWRITE && q->count == q->length) {
        /* Only for one-item queues: the item in place is replaced. */
        if (q->item_size) memcpy(slot(q, q->read), item, q->item_size);
        return;
    }
    UBaseType_t at;
    if (position == queueSEND_TO_FRONT) {
        q->read = q->read == 0 ? q->length - 1 : q->read - 1;
        at = q->read;
    } else {
        at = (q->read + q->count) % q->length;
    }
    if (q->item_size) memcpy(slot(q, at), item, q->item_size);
    q->count++;
}

void get(Queue *q, void *buffer, bool remove)
{
    if (q->item_size) memcpy(buffer, slot(q, q->read), q->item_size);
    if (!remove) return;
    q->read = q->read + 1 == q->length ? 0 : q->read + 1;
    q->count--;
}

/* The take of a free mutex: the caller becomes the holder. */
void mutex_acquire(Queue *q)
{
    q->count = 0;
    q->holder = kernel::current();
    q->recursion = 1;
    if (q->holder) q->holder->mutexes_held++;
}

/* The give of a held mutex by its holder. True when a switch is due: the
 * holder dropped back below a ready task, or a more urgent waiter woke. */
bool mutex_release(Queue *q)
{
    bool yield = kernel::disinherit_priority(q->holder);
    q->holder = nullptr;
    q->recursion = 0;
    q->count = 1;
    if (kernel::wake_first(&q->receivers)) yield = true;
    return yield;
}

void check_item(const Queue *q, const void *p)
{
    /* Semaphores and mutexes move no data, so they take no buffer. */
    configASSERT(p != nullptr || q->item_size == 0);
}

/* Starts the caller's time-out on its first wait, then checks it; true once
 * it expired. Called inside the critical section. */
bool timed_out(TimeOut_t *to, bool *entered, TickType_t *ticks)
{
    /* Only a running scheduler can block the caller. */
    configASSERT(kernel::scheduler_started());
    if (!*entered) {
        vTaskSetTimeOutState(to);
        *entered = true;
    }
    return xTaskCheckForTimeOut(to, ticks) != pdFALSE;
}

/* Receive, peek and take share one loop; a mutex take also records the
 * holder and lends its priority while it waits. */
BaseType_t receive(Queue *q, void *buffer, TickType_t ticks, bool peek)
{
    TimeOut_t to;
    bool entered = false;
    bool lent = false; /* this caller lifted a mutex holder's priority */
    for (;;) {
        vPortEnterCritical();
        if (q->count > 0) {
            bool yield;
            if (is_mutex(q)) {
                mutex_acquire(q);
                yield = false; /* nobody waits for room in a mutex */
            } else {
                get(q, buffer, !peek);
                /* A peek leaves the item for the next receiver; a receive
                 * makes room for a sender. */
                yield = kernel::wake_first(peek ? &q->receivers : &q->senders);
            }
            if (yield) kernel::yield_locked();
            vPortExitCritical();
            return pdPASS;
        }
        if (ticks == 0 || timed_out(&to, &entered, &ticks)) {
            if (lent) {
                /* This task is off the wait list by now; the holder keeps
                 * only what the tasks still waiting lend it. */
                kernel::disinherit_after_timeout(q->holder, kernel::highest_waiting_priority(&q->receivers));
            }
            vPortExitCritical();
            return errQUEUE_EMPTY;
        }
        if (is_mutex(q)) {
            kernel::inherit_priority(q->holder);
            lent = true;
        }
        kernel::block_current(&q->receivers, ticks);
        kernel::yield_locked();
        vPortExitCritical();
    }
}

BaseType_t mutex_give(Queue *q)
{
    vPortEnterCritical();
    if (q->count != 0) {
        vPortExitCritical();
        return pdFAIL;
    }
    /* A mutex taken before the start belongs to no task and may be given by
     * any; otherwise only the holder gives it back. */
    configASSERT(q->holder == nullptr || q->holder == kernel::current());
    if (mutex_release(q)) kernel::yield_locked();
    vPortExitCritical();
    return pdPASS;
}

void init(Queue *q, UBaseType_t length, UBaseType_t item_size, uint8_t *storage, uint8_t type)
{
    memset(q, 0, sizeof *q);
    q->magic = kQueueMagic;
    q->storage = storage;
    q->length = length;
    q->item_size = item_size;
    q->type = type;
}

} // namespace

extern "C" QueueHandle_t xQueueGenericCreateStatic(UBaseType_t length, UBaseType_t item_size, uint8_t *storage,
                                                   StaticQueue_t *block, uint8_t type)
{
    kernel::kernel_point();
    configASSERT(block != nullptr);
    configASSERT(length > 0);
    configASSERT(type <= queueQUEUE_TYPE_RECURSIVE_MUTEX);
    configASSERT(storage != nullptr || item_size == 0);
    configASSERT(item_size == 0 || length <= (UBaseType_t)-1 / item_size);
    Queue *q = (Queue *)(void *)block;
    init(q, length, item_size, storage, type);
    return q;
}

extern "C" QueueHandle_t xQueueCreateCountingSemaphoreStatic(UBaseType_t max_count, UBaseType_t initial_count,
                                                             StaticQueue_t *block)
{
    kernel::kernel_point();
    configASSERT(max_count != 0 && initial_count <= max_count);
    QueueHandle_t q = xQueueGenericCreateStatic(max_count, 0, nullptr, block, queueQUEUE_TYPE_COUNTING_SEMAPHORE);
    q->count = initial_count;
    return q;
}

extern "C" QueueHandle_t xQueueCreateMutexStatic(uint8_t type, StaticQueue_t *block)
{
    kernel::kernel_point();
    configASSERT(type == queueQUEUE_TYPE_MUTEX || type == queueQUEUE_TYPE_RECURSIVE_MUTEX);
    QueueHandle_t q = xQueueGenericCreateStatic(1, 0, nullptr, block, type);
    q->count = 1; /* available, no holder */
    return q;
}

extern "C" void vQueueDelete(QueueHandle_t h)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    vPortEnterCritical();
    /* A waiting task points into the block, which its owner may reuse. */
    configASSERT(!kernel::has_waiters(&q->senders) && !kernel::has_waiters(&q->receivers));
    bool yield = false;
    if (is_mutex(q) && q->count == 0 && q->holder) {
        /* The holder no longer holds this one. */
        if (q->holder == kernel::current())
            yield = kernel::disinherit_priority(q->holder);
        else
            q->holder->mutexes_held--;
    }
    q->magic = 0;
    if (yield) kernel::yield_locked();
    vPortExitCritical();
}

extern "C" BaseType_t xQueueGenericSend(QueueHandle_t h, const void *item, TickType_t ticks, BaseType_t position)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    check_item(q, item);
    configASSERT(position != queueOVERWRITE || q->length == 1);
    if (is_mutex(q)) return mutex_give(q);

    TimeOut_t to;
    bool entered = false;
    for (;;) {
        vPortEnterCritical();
        if (q->count < q->length || position == queueOVERWRITE) {
            put(q, item, position);
            if (kernel::wake_first(&q->receivers)) kernel::yield_locked();
            vPortExitCritical();
            return pdPASS;
        }
        /* A full semaphore waits for no take: the give fails. */
        if (ticks == 0 || is_semaphore(q) || timed_out(&to, &entered, &ticks)) {
            vPortExitCritical();
            return errQUEUE_FULL;
        }
        kernel::block_current(&q->senders, ticks);
        kernel::yield_locked();
        vPortExitCritical();
    }
}

extern "C" BaseType_t xQueueGenericSendFromISR(QueueHandle_t h, const void *item, BaseType_t *higher_priority_woken,
                                               BaseType_t position)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    check_item(q, item);
    configASSERT(position != queueOVERWRITE || q->length == 1);
    /* An interrupt holds no mutex and has no priority to lend. */
    configASSERT(!is_mutex(q));
    BaseType_t r = errQUEUE_FULL;
    uint32_t m = kernel::lock_isr();
    if (q->count < q->length || position == queueOVERWRITE) {
        put(q, item, position);
        if (kernel::wake_first(&q->receivers)) kernel::note_yield_from_isr(higher_priority_woken);
        r = pdPASS;
    }
    kernel::unlock_isr(m);
    return r;
}

extern "C" BaseType_t xQueueGiveFromISR(QueueHandle_t h, BaseType_t *higher_priority_woken)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    configASSERT(q->item_size == 0);
    return xQueueGenericSendFromISR(q, nullptr, higher_priority_woken, queueSEND_TO_BACK);
}

extern "C" BaseType_t xQueueReceive(QueueHandle_t h, void *buffer, TickType_t ticks)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    check_item(q, buffer);
    return receive(q, buffer, ticks, false);
}

extern "C" BaseType_t xQueuePeek(QueueHandle_t h, void *buffer, TickType_t ticks)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    check_item(q, buffer);
    configASSERT(!is_mutex(q));
    return receive(q, buffer, ticks, true);
}

extern "C" BaseType_t xQueueSemaphoreTake(QueueHandle_t h, TickType_t ticks)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    configASSERT(q->item_size == 0);
    return receive(q, nullptr, ticks, false);
}

extern "C" BaseType_t xQueueReceiveFromISR(QueueHandle_t h, void *buffer, BaseType_t *higher_priority_woken)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    check_item(q, buffer);
    configASSERT(!is_mutex(q));
    BaseType_t r = errQUEUE_EMPTY;
    uint32_t m = kernel::lock_isr();
    if (q->count > 0) {
        get(q, buffer, true);
        if (kernel::wake_first(&q->senders)) kernel::note_yield_from_isr(higher_priority_woken);
        r = pdPASS;
    }
    kernel::unlock_isr(m);
    return r;
}

extern "C" BaseType_t xQueueTakeMutexRecursive(QueueHandle_t h, TickType_t ticks)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    configASSERT(q->type == queueQUEUE_TYPE_RECURSIVE_MUTEX);
    vPortEnterCritical();
    if (q->count == 0 && q->holder == kernel::current()) {
        q->recursion++;
        vPortExitCritical();
        return pdPASS;
    }
    vPortExitCritical();
    return receive(q, nullptr, ticks, false);
}

extern "C" BaseType_t xQueueGiveMutexRecursive(QueueHandle_t h)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    configASSERT(q->type == queueQUEUE_TYPE_RECURSIVE_MUTEX);
    vPortEnterCritical();
    if (q->count != 0 || q->holder != kernel::current()) {
        vPortExitCritical();
        return pdFAIL;
    }
    if (--q->recursion == 0 && mutex_release(q)) kernel::yield_locked();
    vPortExitCritical();
    return pdPASS;
}

extern "C" void *xQueueGetMutexHolder(QueueHandle_t h)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    uint32_t m = kernel::lock_isr();
    void *holder = is_mutex(q) && q->count == 0 ? q->holder : nullptr;
    kernel::unlock_isr(m);
    return holder;
}

extern "C" void *xQueueGetMutexHolderFromISR(QueueHandle_t h) { return xQueueGetMutexHolder(h); }

extern "C" UBaseType_t uxQueueMessagesWaiting(QueueHandle_t h)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    uint32_t m = kernel::lock_isr();
    UBaseType_t n = q->count;
    kernel::unlock_isr(m);
    return n;
}

extern "C" UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t h) { return uxQueueMessagesWaiting(h); }

extern "C" UBaseType_t uxQueueSpacesAvailable(QueueHandle_t h)
{
    kernel::kernel_point();
    Queue *q = checked(h);
    uint32_t m = kernel::lock_isr();
    UBaseType_t n = q->length - q->count;
    kernel::unlock_isr(m);
    return n;
}

extern "C" UBaseType_t uxQueueGetQueueLength(QueueHandle_t h)
{
    kernel::kernel_point();
    return checked(h)->length;
}

extern "C" UBaseType_t uxQueueGetQueueItemSize(QueueHandle_t h)
{
    kernel::kernel_point();
    return checked(h)->item_size;
}

extern "C" uint8_t ucQueueGetQueueType(QueueHandle_t h)
{
    kernel::kernel_point();
    return checked(h)->type;
}

extern "C" BaseType_t xQueueGenericReset(QueueHandle_t h, BaseType_t new_queue)
{
    (void)new_queue; /* creation initialises the block itself */
    kernel::kernel_point();
    Queue *q = checked(h);
    /* Emptying a mutex would leave it taken with no one to give it back. */
    configASSERT(!is_mutex(q));
    vPortEnterCritical();
    q->count = 0;
    q->read = 0;
    /* Receivers keep waiting for an item; one sender finds room now. */
    if (kernel::wake_first(&q->senders)) kernel::yield_locked();
    vPortExitCritical();
    return pdPASS;
}
