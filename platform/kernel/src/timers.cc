/*
 * Software timers and the timer-service task.
 *
 * Every timer command and every pended function call goes through one
 * command queue of fixed length that only the timer task reads, in order:
 * a command, and any callback it leads to, is finished before the next one
 * is taken. Code elsewhere flushes the service by pending a call and
 * waiting for it, which relies on exactly this order.
 *
 * The timer task owns the list of running timers, sorted by expiry tick
 * (ties in the order the timers were started). It sleeps on the queue with
 * a time-out that ends at the next expiry, so it never polls. Expiry ticks
 * are 64-bit so the 32-bit tick count wrapping is of no concern here.
 *
 * The queue is private to this file and built on the scheduler's own wait
 * lists: a sender that finds it full waits for room like any kernel object
 * user, an interrupt-side sender fails at once.
 */
#include <string.h>

#include "kernel_i.h"
#include "timers.h"

namespace kernel {
namespace {

constexpr uint32_t kTimerMagic = 0x71AE5C0Du;
constexpr uint32_t kQueueLength = configTIMER_QUEUE_LENGTH;
/* The longest a task can block for and still wake by itself. */
constexpr TickType_t kLongestWait = portMAX_DELAY - 1;

struct Timer {
    uint32_t magic;
    const char *name;
    TimerCallbackFunction_t callback;
    void *id;
    uint64_t expiry;
    Timer *next; /* running list */
    TickType_t period;
    bool auto_reload;
    bool active;
};
static_assert(sizeof(Timer) <= sizeof(StaticTimer_t), "StaticTimer_t too small");

/* A queued request. `kind` is a task-form timer command or
 * tmrCOMMAND_EXECUTE_CALLBACK for a pended call. `at` is the tick the new
 * expiry counts from: when a start or reset was issued, or when a change
 * of period was sent. */
struct Command {
    BaseType_t kind;
    Timer *timer;
    PendedFunction_t fn;
    void *p1;
    uint32_t value; /* new period, or the pended call's second argument */
    uint64_t at;
};

struct Service {
    Command ring[kQueueLength];
    uint32_t head;
    uint32_t count;
    WaitList senders;  /* tasks waiting for room */
    WaitList receiver; /* the timer task, waiting for a command */
    Timer *running;    /* by expiry */
    Tcb *task;
};

Service S;

Timer *timer_of(TimerHandle_t h)
{
    Timer *t = (Timer *)h;
    configASSERT(t != nullptr && t->magic == kTimerMagic);
    return t;
}

/* ---- the running list (timer task only) ---- */

void insert_running(Timer *t)
{
    Timer **pp = &S.running;
    while (*pp && (*pp)->expiry <= t->expiry) pp = &(*pp)->next;
    t->next = *pp;
    *pp = t;
    t->active = true;
}

void remove_running(Timer *t)
{
    if (!t->active) return;
    Timer **pp = &S.running;
    while (*pp != t) pp = &(*pp)->next;
    *pp = t->next;
    t->next = nullptr;
    t->active = false;
}

/* ---- the command queue ---- */

void push_locked(const Command &c)
{
    S.ring[(S.head + S.count) % kQueueLength] = c;
    S.count++;
}

BaseType_t post(const Command &c, TickType_t ticks)
{
    configASSERT(!in_isr());
    /* Nothing may block before the scheduler runs or while it is held, and
     * the timer task waiting for room in its own queue would wait forever. */
    if (!scheduler_started() || scheduler_suspended() || current() == S.task) ticks = 0;
    TimeOut_t to;
    bool entered = false;
    for (;;) {
        vPortEnterCritical();
        if (S.count < kQueueLength) {
            push_locked(c);
            if (wake_first(&S.receiver)) yield_locked();
            vPortExitCritical();
            return pdPASS;
        }
        if (ticks == 0) {
            vPortExitCritical();
            return pdFAIL;
        }
        if (!entered) {
            vTaskSetTimeOutState(&to);
            entered = true;
        }
        if (xTaskCheckForTimeOut(&to, &ticks)) {
            vPortExitCritical();
            return pdFAIL;
        }
        block_current(&S.senders, ticks);
        yield_locked();
        vPortExitCritical();
    }
}

BaseType_t post_from_isr(const Command &c, BaseType_t *higher_priority_woken)
{
    BaseType_t r = pdFAIL;
    uint32_t m = lock_isr();
    if (S.count < kQueueLength) {
        push_locked(c);
        if (wake_first(&S.receiver)) note_yield_from_isr(higher_priority_woken);
        r = pdPASS;
    }
    unlock_isr(m);
    return r;
}

/* Takes the oldest command. With none queued, sleeps until one arrives or
 * the first running timer is due, and returns false. */
bool take_command(Command *c)
{
    bool got = false;
    vPortEnterCritical();
    if (S.count > 0) {
        *c = S.ring[S.head];
        S.head = (S.head + 1) % kQueueLength;
        S.count--;
        if (wake_first(&S.senders)) yield_locked();
        got = true;
    } else {
        TickType_t wait = portMAX_DELAY;
        if (S.running) {
            uint64_t now = tick64();
            uint64_t due = S.running->expiry;
            if (due <= now)
                wait = 0;
            else if (due - now < kLongestWait)
                wait = (TickType_t)(due - now);
            else
                wait = kLongestWait; /* wakes early and sleeps again */
        }
        if (wait != 0) {
            block_current(&S.receiver, wait);
            yield_locked();
        }
    }
    vPortExitCritical();
    return got;
}

/* ---- the timer task ---- */

/* Runs the callbacks of every timer that is due. An auto-reload timer is
 * re-armed from its previous expiry, so a task held up for several periods
 * gets one callback per period and the timer keeps its phase. */
void run_expired()
{
    while (S.running && S.running->expiry <= tick64()) {
        Timer *t = S.running;
        remove_running(t);
        if (t->auto_reload) {
            t->expiry += t->period;
            insert_running(t);
        }
        t->callback((TimerHandle_t)t);
    }
}

void execute(const Command &c)
{
    if (c.kind == tmrCOMMAND_EXECUTE_CALLBACK) {
        c.fn(c.p1, c.value);
        return;
    }
    Timer *t = c.timer;
    switch (c.kind) {
    case tmrCOMMAND_START:
    case tmrCOMMAND_RESET:
        remove_running(t);
        t->expiry = c.at + t->period;
        insert_running(t);
        break;
    case tmrCOMMAND_CHANGE_PERIOD:
        remove_running(t);
        t->period = c.value;
        t->expiry = c.at + t->period;
        insert_running(t);
        break;
    case tmrCOMMAND_STOP: remove_running(t); break;
    case tmrCOMMAND_DELETE:
        /* The owner may reuse the block once this has run. */
        remove_running(t);
        t->magic = 0;
        break;
    default: configASSERT(0);
    }
}

void timer_task(void *)
{
    for (;;) {
        run_expired();
        Command c;
        if (take_command(&c)) execute(c);
    }
}

/* The 64-bit tick a 32-bit tick value names, taken as the one nearest to
 * `now` (a start issued a moment ago, or a tick value from the caller). */
uint64_t tick_near(uint64_t now, TickType_t value)
{
    int64_t back = (int32_t)((TickType_t)now - value);
    int64_t at = (int64_t)now - back;
    return at < 0 ? 0 : (uint64_t)at;
}

} // namespace

void timers_power_on() { memset(&S, 0, sizeof S); }

void timers_start()
{
    StaticTask_t *tcb = nullptr;
    StackType_t *stack = nullptr;
    uint32_t depth = 0;
    vApplicationGetTimerTaskMemory(&tcb, &stack, &depth);
    S.task = (Tcb *)xTaskCreateStatic(timer_task, configTIMER_SERVICE_TASK_NAME, depth, nullptr,
                                      configTIMER_TASK_PRIORITY, stack, tcb);
}

} // namespace kernel

using namespace kernel;

extern "C" TimerHandle_t xTimerCreateStatic(const char *name, TickType_t period, UBaseType_t auto_reload, void *id,
                                            TimerCallbackFunction_t callback, StaticTimer_t *block)
{
    kernel_point();
    configASSERT(block != nullptr && callback != nullptr && period != 0);
    Timer *t = (Timer *)block;
    memset(t, 0, sizeof *t);
    t->magic = kTimerMagic;
    t->name = name;
    t->period = period;
    t->auto_reload = auto_reload != pdFALSE;
    t->id = id;
    t->callback = callback;
    return (TimerHandle_t)block;
}

extern "C" BaseType_t xTimerGenericCommand(TimerHandle_t timer, BaseType_t command, TickType_t value,
                                           BaseType_t *higher_priority_woken, TickType_t ticks)
{
    kernel_point();
    Timer *t = timer_of(timer);
    configASSERT(command >= tmrCOMMAND_START_DONT_TRACE && command <= tmrCOMMAND_CHANGE_PERIOD_FROM_ISR);
    bool from_isr = command >= tmrFIRST_FROM_ISR_COMMAND;
    /* The interrupt forms are the task forms shifted past DELETE. */
    BaseType_t kind = from_isr ? command - (tmrFIRST_FROM_ISR_COMMAND - tmrCOMMAND_START) : command;
    if (kind == tmrCOMMAND_START_DONT_TRACE) kind = tmrCOMMAND_START;

    Command c = {kind, t, nullptr, nullptr, value, 0};
    uint64_t now = tick64();
    if (kind == tmrCOMMAND_START || kind == tmrCOMMAND_RESET) c.at = tick_near(now, value);
    if (kind == tmrCOMMAND_CHANGE_PERIOD) {
        configASSERT(value != 0);
        c.at = now;
    }
    return from_isr ? post_from_isr(c, higher_priority_woken) : post(c, ticks);
}

extern "C" BaseType_t xTimerPendFunctionCall(PendedFunction_t fn, void *p1, uint32_t p2, TickType_t ticks)
{
    kernel_point();
    configASSERT(fn != nullptr);
    return post({tmrCOMMAND_EXECUTE_CALLBACK, nullptr, fn, p1, p2, 0}, ticks);
}

extern "C" BaseType_t xTimerPendFunctionCallFromISR(PendedFunction_t fn, void *p1, uint32_t p2,
                                                    BaseType_t *higher_priority_woken)
{
    kernel_point();
    configASSERT(fn != nullptr);
    return post_from_isr({tmrCOMMAND_EXECUTE_CALLBACK, nullptr, fn, p1, p2, 0}, higher_priority_woken);
}

/* The readers below each load one word that its writer stores in one go,
 * so they need no lock. */

extern "C" void *pvTimerGetTimerID(TimerHandle_t timer)
{
    kernel_point();
    return timer_of(timer)->id;
}

extern "C" void vTimerSetTimerID(TimerHandle_t timer, void *id)
{
    kernel_point();
    timer_of(timer)->id = id;
}

extern "C" BaseType_t xTimerIsTimerActive(TimerHandle_t timer)
{
    kernel_point();
    return timer_of(timer)->active ? pdTRUE : pdFALSE;
}

extern "C" const char *pcTimerGetName(TimerHandle_t timer)
{
    kernel_point();
    return timer_of(timer)->name;
}

extern "C" TickType_t xTimerGetPeriod(TimerHandle_t timer)
{
    kernel_point();
    return timer_of(timer)->period;
}

extern "C" TickType_t xTimerGetExpiryTime(TimerHandle_t timer)
{
    kernel_point();
    return (TickType_t)timer_of(timer)->expiry;
}

extern "C" TaskHandle_t xTimerGetTimerDaemonTaskHandle(void)
{
    kernel_point();
    configASSERT(S.task != nullptr);
    return (TaskHandle_t)S.task;
}
