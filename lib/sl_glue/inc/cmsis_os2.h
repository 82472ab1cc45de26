#pragma once
/*
 * CMSIS-RTOS2, as the vendor SDKs use it, on the core runtime: SDK threads
 * are VetuThreads, SDK locks, queues, flags and timers are the core's own
 * primitives, with the core's rules (interrupt context, misuse crashes).
 * Only the calls the SDKs make are here; attribute records other than a
 * thread's are ignored and every primitive comes from the heap.
 *
 * Statuses, flag options and flag errors have the same values in both
 * worlds, and time-outs are ticks of one millisecond in both, so they pass
 * through unchanged.
 *
 * Thread identity: a thread created here is named by its adapter record,
 * any other thread by its VetuThreadId. osThreadNew, osThreadGetId and
 * osMutexGetOwner all use that one form, and osThreadSuspend and
 * osThreadTerminate accept it, so "does the caller hold this lock" is an
 * equality test.
 */
#include <stddef.h>
#include <stdint.h>

#include "core/base.h"
#include "core/check.h"
#include "core/event_flag.h"
#include "core/kernel.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "core/timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- types and constants ---- */

typedef enum {
    osOK = 0,
    osError = -1,
    osErrorTimeout = -2,
    osErrorResource = -3,
    osErrorParameter = -4,
    osErrorNoMemory = -5,
    osErrorISR = -6,
    osStatusReserved = 0x7FFFFFFF,
} osStatus_t;

typedef enum {
    osKernelInactive = 0,
    osKernelReady = 1,
    osKernelRunning = 2,
    osKernelLocked = 3,
    osKernelSuspended = 4,
    osKernelError = -1,
    osKernelReserved = 0x7FFFFFFF,
} osKernelState_t;

/* A thread's priority is taken as the kernel priority itself (0 to 31);
 * the named CMSIS levels are not translated. */
typedef enum {
    osPriorityNone = 0,
    osPriorityError = -1,
    osPriorityReserved = 0x7FFFFFFF,
} osPriority_t;

typedef enum {
    osTimerOnce = 0,
    osTimerPeriodic = 1,
} osTimerType_t;

#define osWaitForever 0xFFFFFFFFU

#define osFlagsWaitAny 0x00000000U
#define osFlagsWaitAll 0x00000001U
#define osFlagsNoClear 0x00000002U

#define osFlagsError 0x80000000U
#define osFlagsErrorUnknown 0xFFFFFFFFU
#define osFlagsErrorTimeout 0xFFFFFFFEU
#define osFlagsErrorResource 0xFFFFFFFDU
#define osFlagsErrorParameter 0xFFFFFFFCU
#define osFlagsErrorISR 0xFFFFFFFAU

typedef void (*osThreadFunc_t)(void *argument);
typedef void (*osTimerFunc_t)(void *argument);

typedef void *osThreadId_t;
typedef void *osTimerId_t;
typedef void *osEventFlagsId_t;
typedef void *osMutexId_t;
typedef void *osSemaphoreId_t;
typedef void *osMessageQueueId_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
    void *stack_mem;
    uint32_t stack_size;
    osPriority_t priority;
    uint32_t tz_module;
    uint32_t reserved;
} osThreadAttr_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
} osTimerAttr_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
} osEventFlagsAttr_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
} osMutexAttr_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
} osSemaphoreAttr_t;

typedef struct {
    const char *name;
    uint32_t attr_bits;
    void *cb_mem;
    uint32_t cb_size;
    void *mq_mem;
    uint32_t mq_size;
} osMessageQueueAttr_t;

/* One heap block per SDK thread; its address is the thread's
 * osThreadId_t. `next` links the live adapters (cmsis_os2.cc). */
typedef struct VetuThreadAdapter {
    VetuThread *thread;
    osThreadFunc_t callback;
    void *context;
    struct VetuThreadAdapter *next;
} VetuThreadAdapter;

/* The adapter registry behind the identity rule. An adapter is live from
 * its allocation to its free; both run in the firmware image, so the block
 * always comes from and returns to the core heap. */
VetuThreadAdapter *vetu_cmsis_adapter_alloc(osThreadFunc_t callback, void *context);
void vetu_cmsis_adapter_free(VetuThreadAdapter *adapter);
/* The live adapter at address `id`, or NULL. */
VetuThreadAdapter *vetu_cmsis_adapter_find(const void *id);
/* The live adapter of the thread `thread_id`, or NULL. */
VetuThreadAdapter *vetu_cmsis_adapter_of_thread(VetuThreadId thread_id);

#ifdef __cplusplus
}
#endif

#define VETU_CMSIS_INLINE static inline

#ifdef __cplusplus
static_assert((int)osOK == (int)VetuStatusOk && (int)osError == (int)VetuStatusError &&
                  (int)osErrorTimeout == (int)VetuStatusErrorTimeout &&
                  (int)osErrorResource == (int)VetuStatusErrorResource &&
                  (int)osErrorParameter == (int)VetuStatusErrorParameter &&
                  (int)osErrorNoMemory == (int)VetuStatusErrorNoMemory && (int)osErrorISR == (int)VetuStatusErrorISR,
              "CMSIS statuses are the core's");
static_assert(osFlagsWaitAny == (uint32_t)VetuFlagWaitAny && osFlagsWaitAll == (uint32_t)VetuFlagWaitAll &&
                  osFlagsNoClear == (uint32_t)VetuFlagNoClear &&
                  osFlagsErrorUnknown == (uint32_t)VetuFlagErrorUnknown &&
                  osFlagsErrorTimeout == (uint32_t)VetuFlagErrorTimeout &&
                  osFlagsErrorResource == (uint32_t)VetuFlagErrorResource &&
                  osFlagsErrorParameter == (uint32_t)VetuFlagErrorParameter &&
                  osFlagsErrorISR == (uint32_t)VetuFlagErrorISR,
              "CMSIS flag options and errors are the core's");
static_assert(osWaitForever == VetuWaitForever, "one wait-forever value");
static_assert((int)osTimerOnce == (int)VetuTimerTypeOnce && (int)osTimerPeriodic == (int)VetuTimerTypePeriodic,
              "timer types");
#endif

/* ---- identity ---- */

/* The CMSIS name of the thread `thread_id`: its adapter for an SDK thread,
 * the id itself for any other (NULL stays NULL). */
VETU_CMSIS_INLINE osThreadId_t vetu_cmsis_thread_name(VetuThreadId thread_id)
{
    if (thread_id == NULL) return NULL;
    VetuThreadAdapter *adapter = vetu_cmsis_adapter_of_thread(thread_id);
    return adapter ? (osThreadId_t)adapter : (osThreadId_t)thread_id;
}

/* The core's id of the thread a CMSIS name stands for. */
VETU_CMSIS_INLINE VetuThreadId vetu_cmsis_thread_resolve(osThreadId_t thread_id)
{
    VetuThreadAdapter *adapter = vetu_cmsis_adapter_find(thread_id);
    return adapter ? vetu_thread_get_id(adapter->thread) : (VetuThreadId)thread_id;
}

/* ---- kernel ---- */

VETU_CMSIS_INLINE uint32_t osKernelGetTickCount(void) { return vetu_get_tick(); }

VETU_CMSIS_INLINE uint32_t osKernelGetTickFreq(void) { return vetu_kernel_get_tick_frequency(); }

/* Not running covers both a suspended scheduler and one not yet started;
 * the SDK goes on to lock in every case. */
VETU_CMSIS_INLINE osKernelState_t osKernelGetState(void)
{
    return vetu_kernel_is_running() ? osKernelRunning : osKernelLocked;
}

VETU_CMSIS_INLINE int32_t osKernelLock(void) { return vetu_kernel_lock(); }

VETU_CMSIS_INLINE int32_t osKernelRestoreLock(int32_t lock) { return vetu_kernel_restore_lock(lock); }

VETU_CMSIS_INLINE osStatus_t osDelay(uint32_t ticks)
{
    vetu_delay_tick(ticks);
    return osOK;
}

/* ---- threads ---- */

/* The body of every SDK thread (one copy per unit that includes this
 * header; all alike). */
VETU_CMSIS_INLINE int32_t vetu_cmsis_thread_callback(void *context)
{
    VetuThreadAdapter *adapter = (VetuThreadAdapter *)context;
    vetu_check(adapter);
    adapter->callback(adapter->context);
    return 0;
}

/* Uses only the attributes' name, stack size and priority; the priority is
 * the kernel priority (above 31 stops the system in the thread layer). */
VETU_CMSIS_INLINE osThreadId_t osThreadNew(osThreadFunc_t func, void *argument, const osThreadAttr_t *attr)
{
    vetu_check(func);
    vetu_check(attr);
    /* Checked before the narrowing to the core's priority type. */
    vetu_check((uint32_t)attr->priority <= (uint32_t)VetuThreadPriorityIsr);
    VetuThreadAdapter *adapter = vetu_cmsis_adapter_alloc(func, argument);
    adapter->thread = vetu_thread_alloc_ex(attr->name, attr->stack_size, vetu_cmsis_thread_callback, adapter);
    vetu_thread_set_priority(adapter->thread, (VetuThreadPriority)attr->priority);
    vetu_thread_start(adapter->thread);
    return (osThreadId_t)adapter;
}

/* Never NULL inside a thread. */
VETU_CMSIS_INLINE osThreadId_t osThreadGetId(void) { return vetu_cmsis_thread_name(vetu_thread_get_current_id()); }

VETU_CMSIS_INLINE osStatus_t osThreadSuspend(osThreadId_t thread_id)
{
    vetu_thread_suspend(vetu_cmsis_thread_resolve(thread_id));
    return osOK;
}

/* Waits until the thread's function has returned, then frees what
 * osThreadNew made. A thread the SDK did not create is only waited for:
 * its record belongs to its creator. */
VETU_CMSIS_INLINE osStatus_t osThreadTerminate(osThreadId_t thread_id)
{
    VetuThreadAdapter *adapter = vetu_cmsis_adapter_find(thread_id);
    if (adapter == NULL) {
        vetu_check(thread_id);
        vetu_thread_join((VetuThread *)thread_id);
        return osOK;
    }
    vetu_thread_join(adapter->thread);
    vetu_thread_free(adapter->thread);
    vetu_cmsis_adapter_free(adapter);
    return osOK;
}

/* ---- timers: callbacks run on the timer-service task "TimersSrv" ---- */

VETU_CMSIS_INLINE osTimerId_t osTimerNew(osTimerFunc_t func, osTimerType_t type, void *argument,
                                         const osTimerAttr_t *attr)
{
    (void)attr;
    return (osTimerId_t)vetu_timer_alloc(func, (VetuTimerType)type, argument);
}

VETU_CMSIS_INLINE osStatus_t osTimerStart(osTimerId_t timer_id, uint32_t ticks)
{
    return (osStatus_t)vetu_timer_start((VetuTimer *)timer_id, ticks);
}

VETU_CMSIS_INLINE osStatus_t osTimerStop(osTimerId_t timer_id)
{
    return (osStatus_t)vetu_timer_stop((VetuTimer *)timer_id);
}

VETU_CMSIS_INLINE osStatus_t osTimerDelete(osTimerId_t timer_id)
{
    vetu_timer_free((VetuTimer *)timer_id);
    return osOK;
}

/* ---- event flags ---- */

VETU_CMSIS_INLINE osEventFlagsId_t osEventFlagsNew(const osEventFlagsAttr_t *attr)
{
    (void)attr;
    return (osEventFlagsId_t)vetu_event_flag_alloc();
}

VETU_CMSIS_INLINE uint32_t osEventFlagsSet(osEventFlagsId_t ef_id, uint32_t flags)
{
    return vetu_event_flag_set((VetuEventFlag *)ef_id, flags);
}

VETU_CMSIS_INLINE uint32_t osEventFlagsClear(osEventFlagsId_t ef_id, uint32_t flags)
{
    return vetu_event_flag_clear((VetuEventFlag *)ef_id, flags);
}

VETU_CMSIS_INLINE uint32_t osEventFlagsGet(osEventFlagsId_t ef_id)
{
    return vetu_event_flag_get((VetuEventFlag *)ef_id);
}

VETU_CMSIS_INLINE uint32_t osEventFlagsWait(osEventFlagsId_t ef_id, uint32_t flags, uint32_t options, uint32_t timeout)
{
    return vetu_event_flag_wait((VetuEventFlag *)ef_id, flags, options, timeout);
}

VETU_CMSIS_INLINE osStatus_t osEventFlagsDelete(osEventFlagsId_t ef_id)
{
    vetu_event_flag_free((VetuEventFlag *)ef_id);
    return osOK;
}

/* ---- mutexes: every SDK mutex is a normal (not recursive) one ---- */

VETU_CMSIS_INLINE osMutexId_t osMutexNew(const osMutexAttr_t *attr)
{
    (void)attr;
    return (osMutexId_t)vetu_mutex_alloc(VetuMutexTypeNormal);
}

VETU_CMSIS_INLINE osStatus_t osMutexAcquire(osMutexId_t mutex_id, uint32_t timeout)
{
    return (osStatus_t)vetu_mutex_acquire((VetuMutex *)mutex_id, timeout);
}

VETU_CMSIS_INLINE osStatus_t osMutexRelease(osMutexId_t mutex_id)
{
    return (osStatus_t)vetu_mutex_release((VetuMutex *)mutex_id);
}

/* The holder in the same form as osThreadGetId; NULL when free. */
VETU_CMSIS_INLINE osThreadId_t osMutexGetOwner(osMutexId_t mutex_id)
{
    return vetu_cmsis_thread_name(vetu_mutex_get_owner((VetuMutex *)mutex_id));
}

VETU_CMSIS_INLINE osStatus_t osMutexDelete(osMutexId_t mutex_id)
{
    vetu_mutex_free((VetuMutex *)mutex_id);
    return osOK;
}

/* ---- semaphores ---- */

VETU_CMSIS_INLINE osSemaphoreId_t osSemaphoreNew(uint32_t max_count, uint32_t initial_count,
                                                 const osSemaphoreAttr_t *attr)
{
    (void)attr;
    return (osSemaphoreId_t)vetu_semaphore_alloc(max_count, initial_count);
}

VETU_CMSIS_INLINE osStatus_t osSemaphoreAcquire(osSemaphoreId_t semaphore_id, uint32_t timeout)
{
    return (osStatus_t)vetu_semaphore_acquire((VetuSemaphore *)semaphore_id, timeout);
}

VETU_CMSIS_INLINE osStatus_t osSemaphoreRelease(osSemaphoreId_t semaphore_id)
{
    return (osStatus_t)vetu_semaphore_release((VetuSemaphore *)semaphore_id);
}

VETU_CMSIS_INLINE osStatus_t osSemaphoreDelete(osSemaphoreId_t semaphore_id)
{
    vetu_semaphore_free((VetuSemaphore *)semaphore_id);
    return osOK;
}

/* ---- message queues: no priorities (a message's is ignored) ---- */

VETU_CMSIS_INLINE osMessageQueueId_t osMessageQueueNew(uint32_t msg_count, uint32_t msg_size,
                                                       const osMessageQueueAttr_t *attr)
{
    (void)attr;
    return (osMessageQueueId_t)vetu_message_queue_alloc(msg_count, msg_size);
}

VETU_CMSIS_INLINE osStatus_t osMessageQueuePut(osMessageQueueId_t mq_id, const void *msg_ptr, uint8_t msg_prio,
                                               uint32_t timeout)
{
    (void)msg_prio;
    return (osStatus_t)vetu_message_queue_put((VetuMessageQueue *)mq_id, msg_ptr, timeout);
}

VETU_CMSIS_INLINE osStatus_t osMessageQueueGet(osMessageQueueId_t mq_id, void *msg_ptr, uint8_t *msg_prio,
                                               uint32_t timeout)
{
    (void)msg_prio;
    return (osStatus_t)vetu_message_queue_get((VetuMessageQueue *)mq_id, msg_ptr, timeout);
}

VETU_CMSIS_INLINE osStatus_t osMessageQueueDelete(osMessageQueueId_t mq_id)
{
    vetu_message_queue_free((VetuMessageQueue *)mq_id);
    return osOK;
}
