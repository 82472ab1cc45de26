/*
 * Tasks and the scheduler: ready rings per priority, the delayed list, the
 * tick, scheduler suspension, notifications, time-outs and system state.
 *
 * The only place the running task changes is the PendSV handler: the port
 * layer's handler asks pendsv_select for the next task and switches the
 * execution context (a context of the virtual core in the simulator, a
 * register frame on the task's stack on the chip).
 */
#include <string.h>

#include "kernel_i.h"
#include "task.h"
#include "timers.h"

namespace kernel {
namespace {

constexpr int kPriorities = configMAX_PRIORITIES;
constexpr uint32_t kStackFill = 0xA5A5A5A5u;

struct Kernel {
    Tcb *current;
    RingNode ring[kPriorities]; /* sentinels */
    RingNode *cursor[kPriorities];
    uint32_t ready_count[kPriorities];
    uint32_t ready_bitmap;
    Tcb *delayed_head;
    Tcb *all_head;
    Tcb *all_tail;
    uint32_t task_count;
    uint32_t task_number;
    uint64_t tick;
    uint32_t pended_ticks;
    uint32_t suspended;
    uint32_t critical_nesting;
    bool started;
    bool yield_pending;
    Tcb *idle;
    Tcb *exiting; /* a task that deleted itself, until the switch away */
    uint32_t switched_in_at;
    bool fail_start; /* injected: the next start fails */
};

Kernel K;

/* Where the tick count starts at power-on and at the scheduler's start: a
 * setting of the kernel, like the initial tick count of its configuration,
 * so it outlives the power-on reset of `K`. The 64-bit count starts there
 * with an overflow count of 0, which the wrap then makes 1. */
uint32_t g_initial_tick;

Tcb *owner_of(RingNode *n) { return (Tcb *)((char *)n - offsetof(Tcb, ready)); }

void ring_insert(Tcb *t)
{
    int p = t->priority;
    RingNode *at = K.cursor[p];
    t->ready.next = at;
    t->ready.prev = at->prev;
    at->prev->next = &t->ready;
    at->prev = &t->ready;
    K.ready_count[p]++;
    K.ready_bitmap |= 1u << p;
    t->in_ready = true;
}

void ring_remove(Tcb *t)
{
    int p = t->priority;
    if (K.cursor[p] == &t->ready) K.cursor[p] = t->ready.prev;
    t->ready.prev->next = t->ready.next;
    t->ready.next->prev = t->ready.prev;
    t->ready.next = t->ready.prev = nullptr;
    if (--K.ready_count[p] == 0) K.ready_bitmap &= ~(1u << p);
    t->in_ready = false;
}

Tcb *ring_pick(int p)
{
    RingNode *n = K.cursor[p]->next;
    if (n == &K.ring[p]) n = n->next;
    K.cursor[p] = n;
    return owner_of(n);
}

void delayed_insert(Tcb *t)
{
    Tcb **pp = &K.delayed_head;
    Tcb *prev = nullptr;
    while (*pp && (*pp)->wake_at <= t->wake_at) {
        prev = *pp;
        pp = &(*pp)->dnext;
    }
    t->dnext = *pp;
    t->dprev = prev;
    if (*pp) (*pp)->dprev = t;
    *pp = t;
    t->delayed = true;
}

void delayed_remove(Tcb *t)
{
    if (t->dprev)
        t->dprev->dnext = t->dnext;
    else
        K.delayed_head = t->dnext;
    if (t->dnext) t->dnext->dprev = t->dprev;
    t->dnext = t->dprev = nullptr;
    t->delayed = false;
}

void wait_insert(WaitList *l, Tcb *t)
{
    Tcb *at = l->head;
    while (at && at->priority >= t->priority) at = at->wnext;
    t->wnext = at;
    t->wprev = at ? at->wprev : l->tail;
    if (t->wprev)
        t->wprev->wnext = t;
    else
        l->head = t;
    if (at)
        at->wprev = t;
    else
        l->tail = t;
    t->wait_list = l;
}

void make_ready(Tcb *t)
{
    t->state = TaskState::Ready;
    ring_insert(t);
}

void all_add(Tcb *t)
{
    t->aprev = K.all_tail;
    t->anext = nullptr;
    if (K.all_tail)
        K.all_tail->anext = t;
    else
        K.all_head = t;
    K.all_tail = t;
    K.task_count++;
}

void all_remove(Tcb *t)
{
    if (t->aprev)
        t->aprev->anext = t->anext;
    else
        K.all_head = t->anext;
    if (t->anext)
        t->anext->aprev = t->aprev;
    else
        K.all_tail = t->aprev;
    K.task_count--;
}

/* Takes a task off every list it is on. */
void unlink(Tcb *t)
{
    if (t->in_ready) ring_remove(t);
    if (t->delayed) delayed_remove(t);
    if (t->wait_list) wait_remove(t);
}

void set_priority(Tcb *t, uint8_t p)
{
    if (t->priority == p) return;
    if (t->in_ready) {
        ring_remove(t);
        t->priority = p;
        ring_insert(t);
    } else if (t->wait_list) {
        WaitList *l = t->wait_list;
        wait_remove(t);
        t->priority = p;
        wait_insert(l, t);
    } else {
        t->priority = p;
    }
}

Tcb *tcb_of(TaskHandle_t h)
{
    Tcb *t = h ? (Tcb *)h : K.current;
    configASSERT(t != nullptr && t->magic == kTcbMagic);
    return t;
}

bool increment_tick()
{
    if (K.suspended) {
        K.pended_ticks++;
        return false;
    }
    K.tick++;
    bool sw = false;
    while (K.delayed_head && K.delayed_head->wake_at <= K.tick) {
        Tcb *t = K.delayed_head;
        delayed_remove(t);
        if (t->wait_list) wait_remove(t);
        make_ready(t);
        if (K.current && t->priority > K.current->priority) sw = true;
    }
    if (K.current && K.current->in_ready && K.ready_count[K.current->priority] > 1) sw = true;
    if (K.yield_pending) sw = true;
    return sw;
}

void switch_context()
{
    if (K.suspended) {
        K.yield_pending = true;
        return;
    }
    K.yield_pending = false;
    uint32_t now = portGET_RUN_TIME_COUNTER_VALUE();
    if (K.current) K.current->runtime += now - K.switched_in_at;
    K.switched_in_at = now;
    configASSERT(K.ready_bitmap != 0);
    int p = 31 - __builtin_clz(K.ready_bitmap);
    K.current = ring_pick(p);
}

void idle_task(void *)
{
    for (;;) {
        if (K.ready_count[0] > 1)
            taskYIELD();
        else
            __WFI();
    }
}

void task_entry(void *p)
{
    Tcb *t = (Tcb *)p;
    TaskFunction_t fn = t->fn;
    void *arg = t->arg;
    fn(arg);
    configTASK_RETURN_ADDRESS();
    configASSERT(0);
}

} // namespace

/* ---- internal interface ---- */

void power_on_reset()
{
    memset(&K, 0, sizeof K);
    K.tick = g_initial_tick;
    for (int p = 0; p < kPriorities; p++) {
        K.ring[p].next = K.ring[p].prev = &K.ring[p];
        K.cursor[p] = &K.ring[p];
    }
    timers_power_on();
}

void fail_next_start() { K.fail_start = true; }

void set_initial_tick(uint32_t tick) { g_initial_tick = tick; }

bool in_isr() { return __get_IPSR() != 0; }
Tcb *current() { return K.started ? K.current : nullptr; }
bool scheduler_started() { return K.started; }
bool scheduler_suspended() { return K.suspended != 0; }
uint64_t tick64() { return K.tick; }

void wait_remove(Tcb *t)
{
    WaitList *l = t->wait_list;
    if (t->wprev)
        t->wprev->wnext = t->wnext;
    else
        l->head = t->wnext;
    if (t->wnext)
        t->wnext->wprev = t->wprev;
    else
        l->tail = t->wprev;
    t->wnext = t->wprev = nullptr;
    t->wait_list = nullptr;
}

void block_current(WaitList *list, TickType_t ticks)
{
    configASSERT(K.started && K.suspended == 0 && !in_isr());
    Tcb *t = K.current;
    ring_remove(t);
    t->state = TaskState::Blocked;
    if (list) wait_insert(list, t);
    if (ticks != portMAX_DELAY) {
        t->wake_at = K.tick + ticks;
        delayed_insert(t);
    }
}

bool wake(Tcb *t)
{
    if (t->wait_list) wait_remove(t);
    if (t->delayed) delayed_remove(t);
    if (t->in_ready) return false;
    make_ready(t);
    if (K.current && t->priority > K.current->priority) {
        K.yield_pending = true;
        return true;
    }
    return false;
}

bool wake_first(WaitList *list) { return list->head ? wake(list->head) : false; }

uint8_t highest_waiting_priority(const WaitList *list) { return list->head ? list->head->priority : 0; }

void inherit_priority(Tcb *holder)
{
    if (!holder || !K.current) return;
    if (holder->priority < K.current->priority) set_priority(holder, K.current->priority);
}

bool disinherit_priority(Tcb *holder)
{
    if (!holder) return false;
    configASSERT(holder == K.current);
    configASSERT(holder->mutexes_held > 0);
    holder->mutexes_held--;
    if (holder->priority != holder->base_priority && holder->mutexes_held == 0) {
        set_priority(holder, holder->base_priority);
        return true;
    }
    return false;
}

void disinherit_after_timeout(Tcb *holder, uint8_t highest_waiting)
{
    if (!holder) return;
    uint8_t p = highest_waiting > holder->base_priority ? highest_waiting : holder->base_priority;
    if (holder->priority != p && holder->mutexes_held == 1) set_priority(holder, p);
}

void yield_locked()
{
    if (K.started) portYIELD_WITHIN_API();
}

void note_yield_from_isr(BaseType_t *woken)
{
    if (woken) *woken = pdTRUE;
}

} // namespace kernel

using namespace kernel;

/* ---- port: critical sections, yield, tick and PendSV ---- */

extern "C" void vPortEnterCritical(void)
{
    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    __DSB();
    __ISB();
    K.critical_nesting++;
    /* The nesting form belongs to tasks; interrupts use the BASEPRI form. */
    if (K.critical_nesting == 1) configASSERT(__get_IPSR() == 0);
}

extern "C" void vPortExitCritical(void)
{
    configASSERT(K.critical_nesting > 0);
    if (--K.critical_nesting == 0) __set_BASEPRI(0);
}

extern "C" uint32_t ulPortRaiseBASEPRI(void)
{
    uint32_t v = __get_BASEPRI();
    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    __DSB();
    __ISB();
    return v;
}

extern "C" void vPortSetBASEPRI(uint32_t v) { __set_BASEPRI(v); }

extern "C" void vPortYield(void)
{
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    __DSB();
    __ISB();
}

extern "C" void vPortYieldFromISR(BaseType_t switch_required)
{
    if (switch_required) SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
}

extern "C" BaseType_t xPortIsInsideInterrupt(void) { return __get_IPSR() != 0 ? pdTRUE : pdFALSE; }

extern "C" void xPortSysTickHandler(void)
{
    uint32_t m = ulPortRaiseBASEPRI();
    if (increment_tick()) SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    vPortSetBASEPRI(m);
}

Switch kernel::pendsv_select()
{
    uint32_t m = ulPortRaiseBASEPRI();
    Switch s;
    s.prev = K.current;
    switch_context();
    s.next = K.current;
    s.prev_exits = K.exiting != nullptr && K.exiting == s.prev;
    K.exiting = nullptr;
    vPortSetBASEPRI(m);
    return s;
}

/* ---- tasks ---- */

extern "C" TaskHandle_t xTaskCreateStatic(TaskFunction_t fn, const char *name, uint32_t stack_depth, void *arg,
                                          UBaseType_t priority, StackType_t *stack, StaticTask_t *block)
{
    kernel_point();
    configASSERT(stack != nullptr && block != nullptr && fn != nullptr);
    configASSERT(priority < (UBaseType_t)configMAX_PRIORITIES);
    configASSERT(!in_isr());
    Tcb *t = (Tcb *)block;
    memset(t, 0, sizeof *t);
    for (uint32_t i = 0; i < stack_depth; i++) stack[i] = kStackFill;
    t->magic = kTcbMagic;
    if (name) {
        strncpy(t->name, name, sizeof t->name - 1);
        t->name[sizeof t->name - 1] = '\0';
    }
    t->priority = t->base_priority = (uint8_t)priority;
    t->stack = stack;
    t->stack_depth = stack_depth;
    t->fn = fn;
    t->arg = arg;
    port_task_init(t, task_entry);

    vPortEnterCritical();
    t->number = ++K.task_number;
    all_add(t);
    make_ready(t);
    if (K.started && K.current && t->priority > K.current->priority) yield_locked();
    vPortExitCritical();
    return (TaskHandle_t)block;
}

extern "C" void vTaskDelete(TaskHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    unlink(t);
    all_remove(t);
    t->state = TaskState::Deleted;
    t->magic = 0;
    if (K.started && t == K.current) {
        configASSERT(K.suspended == 0);
        K.exiting = t;
        yield_locked();
        vPortExitCritical();
        configASSERT(0); /* never resumed */
        return;
    }
    port_task_retire(t);
    vPortExitCritical();
}

extern "C" void vTaskSuspend(TaskHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    unlink(t);
    t->state = TaskState::Suspended;
    for (int i = 0; i < kNotifySlots; i++)
        if (t->notify_state[i] == kNotifyWaiting) t->notify_state[i] = kNotifyNone;
    if (K.started && t == K.current) yield_locked();
    vPortExitCritical();
}

extern "C" void vTaskResume(TaskHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    if (t->state == TaskState::Suspended && t != K.current) {
        if (wake(t)) yield_locked();
    }
    vPortExitCritical();
}

extern "C" void vTaskDelay(TickType_t ticks)
{
    kernel_point();
    configASSERT(K.suspended == 0);
    vPortEnterCritical();
    if (ticks > 0) block_current(nullptr, ticks);
    yield_locked();
    vPortExitCritical();
}

extern "C" BaseType_t xTaskDelayUntil(TickType_t *previous_wake, TickType_t increment)
{
    kernel_point();
    configASSERT(previous_wake && increment > 0 && K.suspended == 0);
    vPortEnterCritical();
    TickType_t now = (TickType_t)K.tick;
    TickType_t wake_at = *previous_wake + increment;
    TickType_t elapsed = now - *previous_wake;
    BaseType_t delayed = pdFALSE;
    if ((TickType_t)(wake_at - *previous_wake) > elapsed) {
        block_current(nullptr, wake_at - now);
        delayed = pdTRUE;
    }
    *previous_wake = wake_at;
    yield_locked();
    vPortExitCritical();
    return delayed;
}

extern "C" TaskHandle_t xTaskGetCurrentTaskHandle(void)
{
    kernel_point();
    return (TaskHandle_t)current();
}

extern "C" TaskHandle_t xTaskGetIdleTaskHandle(void)
{
    kernel_point();
    configASSERT(K.idle != nullptr);
    return (TaskHandle_t)K.idle;
}

extern "C" char *pcTaskGetName(TaskHandle_t h)
{
    kernel_point();
    Tcb *t = h ? (Tcb *)h : current();
    return t ? t->name : nullptr;
}

extern "C" UBaseType_t uxTaskPriorityGet(TaskHandle_t h)
{
    kernel_point();
    return tcb_of(h)->priority;
}

extern "C" UBaseType_t uxTaskPriorityGetFromISR(TaskHandle_t h)
{
    kernel_point();
    return tcb_of(h)->priority;
}

extern "C" void vTaskPrioritySet(TaskHandle_t h, UBaseType_t priority)
{
    kernel_point();
    configASSERT(priority < (UBaseType_t)configMAX_PRIORITIES);
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    /* An inherited priority stays until the mutexes are given back. */
    bool inherited = t->priority != t->base_priority;
    t->base_priority = (uint8_t)priority;
    if (!inherited || priority > t->priority) set_priority(t, (uint8_t)priority);
    if (K.started) yield_locked();
    vPortExitCritical();
}

extern "C" eTaskState eTaskGetState(TaskHandle_t h)
{
    kernel_point();
    Tcb *t = (Tcb *)h;
    if (!t) return eInvalid;
    if (t->magic != kTcbMagic) return eDeleted;
    if (K.started && t == K.current) return eRunning;
    switch (t->state) {
    case TaskState::Ready: return eReady;
    case TaskState::Blocked: return eBlocked;
    case TaskState::Suspended: return eSuspended;
    case TaskState::Deleted: return eDeleted;
    }
    return eInvalid;
}

extern "C" UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t h)
{
    kernel_point();
    Tcb *t = tcb_of(h);
    /* The stack grows down: untouched fill words lie at its low end. */
    UBaseType_t n = 0;
    while (n < t->stack_depth && t->stack[n] == kStackFill) n++;
    return n;
}

extern "C" UBaseType_t uxTaskGetNumberOfTasks(void)
{
    kernel_point();
    return K.task_count;
}

extern "C" UBaseType_t uxTaskGetSystemState(TaskStatus_t *array, UBaseType_t size, uint32_t *total_run_time)
{
    kernel_point();
    vTaskSuspendAll();
    UBaseType_t n = 0;
    if (size >= K.task_count) {
        for (Tcb *t = K.all_head; t; t = t->anext, n++) {
            TaskStatus_t &s = array[n];
            s.xHandle = (TaskHandle_t)t;
            s.pcTaskName = t->name;
            s.xTaskNumber = t->number;
            s.eCurrentState = eTaskGetState((TaskHandle_t)t);
            s.uxCurrentPriority = t->priority;
            s.uxBasePriority = t->base_priority;
            s.ulRunTimeCounter = t->runtime;
            s.pxStackBase = t->stack;
            s.pxEndOfStack = t->stack + t->stack_depth - 1;
            s.usStackHighWaterMark = (uint16_t)uxTaskGetStackHighWaterMark((TaskHandle_t)t);
        }
        if (total_run_time) *total_run_time = portGET_RUN_TIME_COUNTER_VALUE();
    }
    (void)xTaskResumeAll();
    return n;
}

extern "C" void vTaskSetThreadLocalStoragePointer(TaskHandle_t h, BaseType_t index, void *value)
{
    kernel_point();
    configASSERT(index >= 0 && index < kTlsSlots);
    Tcb *t = h ? (Tcb *)h : current();
    configASSERT(t != nullptr);
    t->tls[index] = value;
}

/* Reads back from a deleted task's block too: the slot is not cleared on
 * delete, and the owner of the block decides when it is reused. */
extern "C" void *pvTaskGetThreadLocalStoragePointer(TaskHandle_t h, BaseType_t index)
{
    kernel_point();
    configASSERT(index >= 0 && index < kTlsSlots);
    Tcb *t = h ? (Tcb *)h : current();
    return t ? t->tls[index] : nullptr;
}

/* ---- scheduler ---- */

extern "C" void vTaskStartScheduler(void)
{
    kernel_point();
    configASSERT(!K.started && !in_isr());
    StaticTask_t *tcb = nullptr;
    StackType_t *stack = nullptr;
    uint32_t depth = 0;
    vApplicationGetIdleTaskMemory(&tcb, &stack, &depth);
    /* Like the kernel it stands in for, the start gives up and returns when
     * its own tasks cannot be set up; tests inject that failure. */
    if (K.fail_start || tcb == nullptr || stack == nullptr) return;
    K.idle = (Tcb *)xTaskCreateStatic(idle_task, configIDLE_TASK_NAME, depth, nullptr, tskIDLE_PRIORITY, stack, tcb);
    timers_start();

    __set_BASEPRI(configMAX_SYSCALL_INTERRUPT_PRIORITY);
    NVIC_SetPriority(PendSV_IRQn, configKERNEL_INTERRUPT_PRIORITY >> (8 - configPRIO_BITS));
    NVIC_SetPriority(SysTick_IRQn, configKERNEL_INTERRUPT_PRIORITY >> (8 - configPRIO_BITS));
    K.started = true;
    K.tick = g_initial_tick;
    K.critical_nesting = 0;
    K.current = nullptr;
    switch_context();
    port_start_first(K.current);
}

extern "C" void vTaskSuspendAll(void)
{
    kernel_point();
    K.suspended++;
}

extern "C" BaseType_t xTaskResumeAll(void)
{
    kernel_point();
    BaseType_t yielded = pdFALSE;
    vPortEnterCritical();
    configASSERT(K.suspended > 0);
    if (--K.suspended == 0 && K.started) {
        while (K.pended_ticks > 0) {
            if (increment_tick()) K.yield_pending = true;
            K.pended_ticks--;
        }
        if (K.yield_pending) {
            yielded = pdTRUE;
            yield_locked();
        }
    }
    vPortExitCritical();
    return yielded;
}

extern "C" BaseType_t xTaskGetSchedulerState(void)
{
    kernel_point();
    if (!K.started) return taskSCHEDULER_NOT_STARTED;
    return K.suspended ? taskSCHEDULER_SUSPENDED : taskSCHEDULER_RUNNING;
}

extern "C" TickType_t xTaskGetTickCount(void)
{
    kernel_point();
    return (TickType_t)K.tick;
}

extern "C" TickType_t xTaskGetTickCountFromISR(void)
{
    kernel_point();
    uint32_t m = lock_isr();
    TickType_t t = (TickType_t)K.tick;
    unlock_isr(m);
    return t;
}

extern "C" void vTaskSetTimeOutState(TimeOut_t *to)
{
    kernel_point();
    configASSERT(to != nullptr);
    vPortEnterCritical();
    to->xOverflowCount = (BaseType_t)(K.tick >> 32);
    to->xTimeOnEntering = (TickType_t)K.tick;
    vPortExitCritical();
}

extern "C" BaseType_t xTaskCheckForTimeOut(TimeOut_t *to, TickType_t *ticks)
{
    kernel_point();
    configASSERT(to != nullptr && ticks != nullptr);
    BaseType_t r;
    vPortEnterCritical();
    TickType_t now = (TickType_t)K.tick;
    BaseType_t overflow = (BaseType_t)(K.tick >> 32);
    TickType_t elapsed = now - to->xTimeOnEntering;
    if (*ticks == portMAX_DELAY) {
        r = pdFALSE;
    } else if (overflow != to->xOverflowCount && now >= to->xTimeOnEntering) {
        /* The count wrapped and passed the entry time: a full period. */
        *ticks = 0;
        r = pdTRUE;
    } else if (elapsed < *ticks) {
        *ticks -= elapsed;
        to->xOverflowCount = overflow;
        to->xTimeOnEntering = now;
        r = pdFALSE;
    } else {
        *ticks = 0;
        r = pdTRUE;
    }
    vPortExitCritical();
    return r;
}

/* ---- notifications ---- */

namespace {

BaseType_t notify_locked(Tcb *t, UBaseType_t index, uint32_t value, eNotifyAction action, uint32_t *previous,
                         bool *yield)
{
    configASSERT(index < (UBaseType_t)kNotifySlots);
    BaseType_t r = pdPASS;
    if (previous) *previous = t->notify_value[index];
    uint8_t old = t->notify_state[index];
    t->notify_state[index] = kNotifyReceived;
    switch (action) {
    case eSetBits: t->notify_value[index] |= value; break;
    case eIncrement: t->notify_value[index]++; break;
    case eSetValueWithOverwrite: t->notify_value[index] = value; break;
    case eSetValueWithoutOverwrite:
        if (old != kNotifyReceived)
            t->notify_value[index] = value;
        else
            r = pdFAIL;
        break;
    case eNoAction: break;
    }
    *yield = false;
    if (old == kNotifyWaiting && t->state == TaskState::Blocked) *yield = wake(t);
    return r;
}

} // namespace

extern "C" BaseType_t xTaskGenericNotify(TaskHandle_t h, UBaseType_t index, uint32_t value, eNotifyAction action,
                                         uint32_t *previous)
{
    kernel_point();
    vPortEnterCritical();
    bool yield;
    BaseType_t r = notify_locked(tcb_of(h), index, value, action, previous, &yield);
    if (yield) yield_locked();
    vPortExitCritical();
    return r;
}

extern "C" BaseType_t xTaskGenericNotifyFromISR(TaskHandle_t h, UBaseType_t index, uint32_t value, eNotifyAction action,
                                                uint32_t *previous, BaseType_t *woken)
{
    kernel_point();
    configASSERT(h != nullptr);
    uint32_t m = lock_isr();
    bool yield;
    BaseType_t r = notify_locked((Tcb *)h, index, value, action, previous, &yield);
    if (yield) note_yield_from_isr(woken);
    unlock_isr(m);
    return r;
}

extern "C" void vTaskGenericNotifyGiveFromISR(TaskHandle_t h, UBaseType_t index, BaseType_t *woken)
{
    (void)xTaskGenericNotifyFromISR(h, index, 0, eIncrement, nullptr, woken);
}

extern "C" BaseType_t xTaskGenericNotifyWait(UBaseType_t index, uint32_t clear_on_entry, uint32_t clear_on_exit,
                                             uint32_t *value, TickType_t ticks)
{
    kernel_point();
    configASSERT(index < (UBaseType_t)kNotifySlots);
    configASSERT(K.started && !in_isr());
    Tcb *t = K.current;
    vPortEnterCritical();
    if (t->notify_state[index] != kNotifyReceived) {
        t->notify_value[index] &= ~clear_on_entry;
        t->notify_state[index] = kNotifyWaiting;
        if (ticks > 0) {
            block_current(nullptr, ticks);
            yield_locked();
        }
    }
    vPortExitCritical();

    vPortEnterCritical();
    if (value) *value = t->notify_value[index];
    BaseType_t r;
    if (t->notify_state[index] != kNotifyReceived) {
        r = pdFALSE;
    } else {
        t->notify_value[index] &= ~clear_on_exit;
        r = pdTRUE;
    }
    t->notify_state[index] = kNotifyNone;
    vPortExitCritical();
    return r;
}

extern "C" uint32_t ulTaskGenericNotifyTake(UBaseType_t index, BaseType_t clear_on_exit, TickType_t ticks)
{
    kernel_point();
    configASSERT(index < (UBaseType_t)kNotifySlots);
    configASSERT(K.started && !in_isr());
    Tcb *t = K.current;
    vPortEnterCritical();
    if (t->notify_value[index] == 0) {
        t->notify_state[index] = kNotifyWaiting;
        if (ticks > 0) {
            block_current(nullptr, ticks);
            yield_locked();
        }
    }
    vPortExitCritical();

    vPortEnterCritical();
    uint32_t v = t->notify_value[index];
    if (v != 0) t->notify_value[index] = clear_on_exit ? 0 : v - 1;
    t->notify_state[index] = kNotifyNone;
    vPortExitCritical();
    return v;
}

extern "C" BaseType_t xTaskGenericNotifyStateClear(TaskHandle_t h, UBaseType_t index)
{
    kernel_point();
    configASSERT(index < (UBaseType_t)kNotifySlots);
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    BaseType_t r = t->notify_state[index] == kNotifyReceived ? pdPASS : pdFAIL;
    if (r == pdPASS) t->notify_state[index] = kNotifyNone;
    vPortExitCritical();
    return r;
}

extern "C" uint32_t ulTaskGenericNotifyValueClear(TaskHandle_t h, UBaseType_t index, uint32_t bits)
{
    kernel_point();
    configASSERT(index < (UBaseType_t)kNotifySlots);
    vPortEnterCritical();
    Tcb *t = tcb_of(h);
    uint32_t v = t->notify_value[index];
    t->notify_value[index] &= ~bits;
    vPortExitCritical();
    return v;
}
