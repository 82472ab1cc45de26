/*
 * Software timers run by one service task. Starting, stopping and changing a timer are commands
 * sent to that task through a queue, so a result of success means the command was queued, not
 * carried out. Callbacks and pended functions run there one after another; one that blocks delays
 * the others, including event-group changes made from interrupts.
 */
#pragma once
#include "FreeRTOS.h"
#include "task.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tmrTimerControl *TimerHandle_t;
typedef void (*TimerCallbackFunction_t)(TimerHandle_t timer);
typedef void (*PendedFunction_t)(void *p1, uint32_t p2);

/* Negative codes mark a function to call instead of a timer operation. */
#define tmrCOMMAND_EXECUTE_CALLBACK_FROM_ISR ((BaseType_t)-2)
#define tmrCOMMAND_EXECUTE_CALLBACK ((BaseType_t)-1)
#define tmrCOMMAND_START_DONT_TRACE ((BaseType_t)0)
#define tmrCOMMAND_START ((BaseType_t)1)
#define tmrCOMMAND_RESET ((BaseType_t)2)
#define tmrCOMMAND_STOP ((BaseType_t)3)
#define tmrCOMMAND_CHANGE_PERIOD ((BaseType_t)4)
#define tmrCOMMAND_DELETE ((BaseType_t)5)
/* Codes from here up are the interrupt forms, so one compare tells them apart. Each is its task
   code plus 5: start 1 becomes 6, change period 4 becomes 9. */
#define tmrFIRST_FROM_ISR_COMMAND ((BaseType_t)6)
#define tmrCOMMAND_START_FROM_ISR ((BaseType_t)6)
#define tmrCOMMAND_RESET_FROM_ISR ((BaseType_t)7)
#define tmrCOMMAND_STOP_FROM_ISR ((BaseType_t)8)
#define tmrCOMMAND_CHANGE_PERIOD_FROM_ISR ((BaseType_t)9)

/* The new timer is dormant until a start, reset or period change reaches it. */
TimerHandle_t xTimerCreateStatic(const char *name, TickType_t period, UBaseType_t auto_reload, void *id,
                                 TimerCallbackFunction_t callback, StaticTimer_t *block);
BaseType_t xTimerGenericCommand(TimerHandle_t timer, BaseType_t command, TickType_t value,
                                BaseType_t *higher_priority_woken, TickType_t ticks);
void *pvTimerGetTimerID(TimerHandle_t timer);
void vTimerSetTimerID(TimerHandle_t timer, void *id);
BaseType_t xTimerIsTimerActive(TimerHandle_t timer);
const char *pcTimerGetName(TimerHandle_t timer);
TickType_t xTimerGetPeriod(TimerHandle_t timer);
TickType_t xTimerGetExpiryTime(TimerHandle_t timer);
TaskHandle_t xTimerGetTimerDaemonTaskHandle(void);
/* ticks limits the wait for room in the command queue; it does not delay the function. */
BaseType_t xTimerPendFunctionCall(PendedFunction_t fn, void *p1, uint32_t p2, TickType_t ticks);
BaseType_t xTimerPendFunctionCallFromISR(PendedFunction_t fn, void *p1, uint32_t p2, BaseType_t *higher_priority_woken);

/* Sends the tick of the request, so a late service task does not shift the expiry: a start at tick
   100 with period 50 is due at 150 even if handled at 103. */
#define xTimerStart(t, ticks) xTimerGenericCommand((t), tmrCOMMAND_START, xTaskGetTickCount(), NULL, (ticks))
#define xTimerStop(t, ticks) xTimerGenericCommand((t), tmrCOMMAND_STOP, 0U, NULL, (ticks))
#define xTimerChangePeriod(t, p, ticks) xTimerGenericCommand((t), tmrCOMMAND_CHANGE_PERIOD, (p), NULL, (ticks))
/* The timer's block may be reused only after the service task has handled this command. */
#define xTimerDelete(t, ticks) xTimerGenericCommand((t), tmrCOMMAND_DELETE, 0U, NULL, (ticks))
#define xTimerReset(t, ticks) xTimerGenericCommand((t), tmrCOMMAND_RESET, xTaskGetTickCount(), NULL, (ticks))
#define xTimerStartFromISR(t, w)                                                                                       \
    xTimerGenericCommand((t), tmrCOMMAND_START_FROM_ISR, xTaskGetTickCountFromISR(), (w), 0U)
#define xTimerStopFromISR(t, w) xTimerGenericCommand((t), tmrCOMMAND_STOP_FROM_ISR, 0, (w), 0U)
#define xTimerChangePeriodFromISR(t, p, w) xTimerGenericCommand((t), tmrCOMMAND_CHANGE_PERIOD_FROM_ISR, (p), (w), 0U)
#define xTimerResetFromISR(t, w)                                                                                       \
    xTimerGenericCommand((t), tmrCOMMAND_RESET_FROM_ISR, xTaskGetTickCountFromISR(), (w), 0U)

#ifdef __cplusplus
}
#endif
