/*
 * Tasks, the scheduler and per-task notifications. A notification slot holds a 32-bit value and a
 * pending state inside the task's own control block, so a waker needs just the task handle and no
 * separate object. The short macros at the end fill in the slot index or the unused arguments of
 * the generic calls.
 */
#pragma once
#include "FreeRTOS.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tskTaskControlBlock *TaskHandle_t;

/* Wider than the kernel's stored TaskState, which has no running or invalid value; those two have
   to be worked out when the state is asked for. */
typedef enum { eRunning = 0, eReady, eBlocked, eSuspended, eDeleted, eInvalid } eTaskState;

/* How a notification changes the slot's value: eSetBits ORs, so 0x1 then 0x4 leaves 0x5;
   eIncrement adds one and ignores the value passed; eSetValueWithoutOverwrite fails while an
   earlier notification is still pending. */
typedef enum { eNoAction = 0, eSetBits, eIncrement, eSetValueWithOverwrite, eSetValueWithoutOverwrite } eNotifyAction;

/* Start of a wait. The 32-bit tick wraps after about 49.7 days at 1 kHz, so the overflow count is
   kept beside the tick to tell a wrapped counter from a short wait. */
typedef struct xTIME_OUT {
    BaseType_t xOverflowCount;
    TickType_t xTimeOnEntering;
} TimeOut_t;

typedef struct xTASK_STATUS {
    TaskHandle_t xHandle;
    const char *pcTaskName;
    UBaseType_t xTaskNumber;
    eTaskState eCurrentState;
    /* Above the base priority while the task holds a mutex that a more urgent task waits for. */
    UBaseType_t uxCurrentPriority;
    UBaseType_t uxBasePriority;
    /* Core cycles modulo 2^32; compare two snapshots by unsigned subtraction. */
    uint32_t ulRunTimeCounter;
    StackType_t *pxStackBase;
    StackType_t *pxEndOfStack;
    /* Smallest free stack seen so far, in 4-byte words, not bytes. */
    uint16_t usStackHighWaterMark;
} TaskStatus_t;

#define tskIDLE_PRIORITY ((UBaseType_t)0U)
/* Suspended is the zero value, so compare the state with these names rather than testing it for
   truth. */
#define taskSCHEDULER_SUSPENDED ((BaseType_t)0)
#define taskSCHEDULER_NOT_STARTED ((BaseType_t)1)
#define taskSCHEDULER_RUNNING ((BaseType_t)2)
/* Slots 0 to 2 exist. The macros without an index share slot 0, so unrelated uses of them on one
   task would mix. */
#define tskDEFAULT_INDEX_TO_NOTIFY 0

#define taskYIELD() portYIELD()
#define taskENTER_CRITICAL() portENTER_CRITICAL()
#define taskEXIT_CRITICAL() portEXIT_CRITICAL()
#define taskENTER_CRITICAL_FROM_ISR() portSET_INTERRUPT_MASK_FROM_ISR()
#define taskEXIT_CRITICAL_FROM_ISR(x) portCLEAR_INTERRUPT_MASK_FROM_ISR(x)
#define taskDISABLE_INTERRUPTS() portDISABLE_INTERRUPTS()
#define taskENABLE_INTERRUPTS() portENABLE_INTERRUPTS()

/* Tasks */
TaskHandle_t xTaskCreateStatic(TaskFunction_t fn, const char *name, uint32_t stack_depth, void *arg,
                               UBaseType_t priority, StackType_t *stack, StaticTask_t *tcb);
/* NULL deletes the caller. Its stack stays in use until the switch away, so a task must not
   release its own memory beforehand. */
void vTaskDelete(TaskHandle_t task);
void vTaskSuspend(TaskHandle_t task);
void vTaskResume(TaskHandle_t task);
void vTaskDelay(TickType_t ticks);
/* Moves *previous_wake on by increment, so the period does not drift: from 100 with increment 10
   the wakes fall at 110 and 120, even if the work takes 3 ticks. Set *previous_wake to the current
   tick once, before the loop. */
BaseType_t xTaskDelayUntil(TickType_t *previous_wake, TickType_t increment);
TaskHandle_t xTaskGetCurrentTaskHandle(void);
TaskHandle_t xTaskGetIdleTaskHandle(void);
char *pcTaskGetName(TaskHandle_t task);
UBaseType_t uxTaskPriorityGet(TaskHandle_t task);
UBaseType_t uxTaskPriorityGetFromISR(TaskHandle_t task);
void vTaskPrioritySet(TaskHandle_t task, UBaseType_t priority);
eTaskState eTaskGetState(TaskHandle_t task);
UBaseType_t uxTaskGetStackHighWaterMark(TaskHandle_t task);
UBaseType_t uxTaskGetNumberOfTasks(void);
UBaseType_t uxTaskGetSystemState(TaskStatus_t *array, UBaseType_t size, uint32_t *total_run_time);
void vTaskSetThreadLocalStoragePointer(TaskHandle_t task, BaseType_t index, void *value);
void *pvTaskGetThreadLocalStoragePointer(TaskHandle_t task, BaseType_t index);

/* Scheduler */
void vTaskStartScheduler(void);
/* Holds off task switches but leaves interrupts running. Do not call anything that blocks before
   the matching xTaskResumeAll. */
void vTaskSuspendAll(void);
BaseType_t xTaskResumeAll(void);
BaseType_t xTaskGetSchedulerState(void);
/* Wraps at 32 bits, so measure elapsed time by subtraction: 5 - 0xFFFFFFFE is 7. */
TickType_t xTaskGetTickCount(void);
TickType_t xTaskGetTickCountFromISR(void);
void vTaskSetTimeOutState(TimeOut_t *timeout);
/* While time is left, *ticks_to_wait is cut to the remainder: 100 ticks checked after 30 leaves
   70. Retry loops such as the queue's thus keep to one total. */
BaseType_t xTaskCheckForTimeOut(TimeOut_t *timeout, TickType_t *ticks_to_wait);

/* Notifications */
BaseType_t xTaskGenericNotify(TaskHandle_t task, UBaseType_t index, uint32_t value, eNotifyAction action,
                              uint32_t *previous_value);
BaseType_t xTaskGenericNotifyFromISR(TaskHandle_t task, UBaseType_t index, uint32_t value, eNotifyAction action,
                                     uint32_t *previous_value, BaseType_t *higher_priority_woken);
void vTaskGenericNotifyGiveFromISR(TaskHandle_t task, UBaseType_t index, BaseType_t *higher_priority_woken);
/* The entry mask is applied if no notification is pending yet; the exit mask is applied after the
   value has been copied out. */
BaseType_t xTaskGenericNotifyWait(UBaseType_t index, uint32_t clear_on_entry, uint32_t clear_on_exit, uint32_t *value,
                                  TickType_t ticks);
/* With value 3, pdTRUE returns 3 and leaves 0, like a binary semaphore; pdFALSE returns 3 and
   leaves 2, like a counting one. */
uint32_t ulTaskGenericNotifyTake(UBaseType_t index, BaseType_t clear_on_exit, TickType_t ticks);
BaseType_t xTaskGenericNotifyStateClear(TaskHandle_t task, UBaseType_t index);
uint32_t ulTaskGenericNotifyValueClear(TaskHandle_t task, UBaseType_t index, uint32_t bits_to_clear);

#define xTaskNotifyIndexed(t, i, v, a) xTaskGenericNotify((t), (i), (v), (a), NULL)
#define xTaskNotify(t, v, a) xTaskGenericNotify((t), tskDEFAULT_INDEX_TO_NOTIFY, (v), (a), NULL)
#define xTaskNotifyAndQueryIndexed(t, i, v, a, p) xTaskGenericNotify((t), (i), (v), (a), (p))
#define xTaskNotifyIndexedFromISR(t, i, v, a, w) xTaskGenericNotifyFromISR((t), (i), (v), (a), NULL, (w))
#define xTaskNotifyAndQueryIndexedFromISR(t, i, v, a, p, w) xTaskGenericNotifyFromISR((t), (i), (v), (a), (p), (w))
#define xTaskNotifyGiveIndexed(t, i) xTaskGenericNotify((t), (i), 0, eIncrement, NULL)
#define xTaskNotifyGive(t) xTaskGenericNotify((t), tskDEFAULT_INDEX_TO_NOTIFY, 0, eIncrement, NULL)
#define vTaskNotifyGiveIndexedFromISR(t, i, w) vTaskGenericNotifyGiveFromISR((t), (i), (w))
#define xTaskNotifyWaitIndexed(i, e, x, v, t) xTaskGenericNotifyWait((i), (e), (x), (v), (t))
#define xTaskNotifyWait(e, x, v, t) xTaskGenericNotifyWait(tskDEFAULT_INDEX_TO_NOTIFY, (e), (x), (v), (t))
#define ulTaskNotifyTakeIndexed(i, c, t) ulTaskGenericNotifyTake((i), (c), (t))
#define ulTaskNotifyTake(c, t) ulTaskGenericNotifyTake(tskDEFAULT_INDEX_TO_NOTIFY, (c), (t))
#define xTaskNotifyStateClearIndexed(t, i) xTaskGenericNotifyStateClear((t), (i))
#define ulTaskNotifyValueClearIndexed(t, i, b) ulTaskGenericNotifyValueClear((t), (i), (b))

/* Hooks the application supplies. */
void vApplicationGetIdleTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *stack_depth);
/* The depth counts StackType_t words, so 512 means 2048 bytes. The memory must stay valid as long
   as the task exists. */
void vApplicationGetTimerTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *stack_depth);

#ifdef __cplusplus
}
#endif
