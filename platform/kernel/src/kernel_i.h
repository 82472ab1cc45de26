#pragma once
/*
 * Kernel internals shared by the object modules (queues, stream buffers,
 * event groups, timers) and the scheduler.
 *
 * Locking: every function here expects the kernel lock to be held, that is
 * a kernel critical section in task context (vPortEnterCritical) or the
 * raised BASEPRI of an interrupt-side call. On the one core nothing else
 * runs while it is held: only the interrupts above the kernel's mask can
 * come in (on the virtual core, at instrumented points), and those must not
 * call the kernel.
 */
#include <stdint.h>

#include "FreeRTOS.h"
#include "si91x_device.h"
#include "kernel_port.h"
#include "task.h"

namespace kernel {

struct Tcb;

/* Tasks waiting for an object: most urgent first, first come first served
 * among equals. */
struct WaitList {
    Tcb *head;
    Tcb *tail;
};

struct RingNode {
    RingNode *next;
    RingNode *prev;
};

enum class TaskState : uint8_t { Ready, Blocked, Suspended, Deleted };
enum : uint8_t { kNotifyNone = 0, kNotifyWaiting = 1, kNotifyReceived = 2 };

constexpr uint32_t kTcbMagic = 0x7A5C0B1Du;
constexpr int kNotifySlots = configTASK_NOTIFICATION_ARRAY_ENTRIES;
constexpr int kTlsSlots = configNUM_THREAD_LOCAL_STORAGE_POINTERS;

struct Tcb {
    uint32_t magic;
    RingNode ready; /* ring of ready tasks of its priority */
    Tcb *dnext;     /* delayed list, by wake tick */
    Tcb *dprev;
    Tcb *wnext; /* wait list of an object */
    Tcb *wprev;
    WaitList *wait_list;
    Tcb *anext; /* all tasks, in creation order */
    Tcb *aprev;
    uint64_t wake_at;
    uint32_t event_value; /* value handed over by the waker (event groups) */
    uint32_t mutexes_held;
    uint32_t notify_value[kNotifySlots];
    void *tls[kTlsSlots];
    uint32_t runtime;
    uint32_t number;
    StackType_t *stack;
    uint32_t stack_depth;
    TaskFunction_t fn;
    void *arg;
    KernelPortTask port; /* the port's record of the task's execution context */
    TaskState state;
    uint8_t priority;
    uint8_t base_priority;
    bool delayed;
    bool in_ready;
    uint8_t notify_state[kNotifySlots];
    char name[configMAX_TASK_NAME_LEN];
};
static_assert(sizeof(Tcb) <= sizeof(StaticTask_t), "StaticTask_t too small");

/* Lock helpers: the task form nests, the interrupt form saves BASEPRI. */
bool in_isr();
inline uint32_t lock_isr() { return ulPortRaiseBASEPRI(); }
inline void unlock_isr(uint32_t saved) { vPortSetBASEPRI(saved); }

Tcb *current();
bool scheduler_started();
bool scheduler_suspended();
uint64_t tick64();

/* Blocks the current task on `list` (may be null) for `ticks`
 * (portMAX_DELAY: no time-out). The caller then yields and, once the task
 * runs again, finds out why it woke. */
void block_current(WaitList *list, TickType_t ticks);
/* Makes a blocked task ready; true when it is more urgent than the running
 * task (the caller yields, or reports it to the interrupt's caller). */
bool wake(Tcb *t);
/* Wakes the most urgent waiter of `list`, if any. */
bool wake_first(WaitList *list);
inline bool has_waiters(const WaitList *list) { return list->head != nullptr; }
uint8_t highest_waiting_priority(const WaitList *list);
/* Takes a task off its wait list without waking it (after a time-out the
 * waker never saw). */
void wait_remove(Tcb *t);

/* Priority inheritance for mutexes. */
void inherit_priority(Tcb *holder);
bool disinherit_priority(Tcb *holder);
void disinherit_after_timeout(Tcb *holder, uint8_t highest_waiting);

/* Pends a yield: a PendSV from the task, or a deferred switch. */
void yield_locked();
void note_yield_from_isr(BaseType_t *higher_priority_woken);

/* The kernel's state at power-on: empty lists, no tasks, no timers. */
void power_on_reset();

/* The switch a PendSV makes: the task that ran, the one to run, and whether
 * the one that ran has deleted itself (its context is abandoned, not saved). */
struct Switch {
    Tcb *prev;
    Tcb *next;
    bool prev_exits;
};
/* PendSV's choice, under the kernel lock; the port's handler then saves and
 * restores the contexts. */
Switch pendsv_select();

/* Stand-in settings of the simulator's port (kernel_sim.h): the next
 * scheduler start fails; the tick count's start value. */
void fail_next_start();
void set_initial_tick(uint32_t tick);

/* The port layer (platform/port/<build>/kernel): what differs between the
 * virtual core and the chip. */
/* Prepares `t` to start in `entry(t)` at its first switch, on its stack. */
void port_task_init(Tcb *t, void (*entry)(void *));
/* `t` was deleted while not running: it never runs again. */
void port_task_retire(Tcb *t);
/* Starts the first task, as an exception return into thread mode with
 * interrupts enabled; the calling context (the start-up stack) is left. */
[[noreturn]] void port_start_first(Tcb *t);

/* Timer service start, called by vTaskStartScheduler. */
void timers_start();
void timers_power_on();

} // namespace kernel
