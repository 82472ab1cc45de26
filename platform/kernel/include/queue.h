/*
 * One object serves as queue, semaphore and mutex; the type given at creation selects how a send
 * or receive behaves. The task forms can wait for room or for an item, while the interrupt forms
 * return at once and report a due switch through a flag.
 */
#pragma once
#include "FreeRTOS.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QueueDefinition *QueueHandle_t;

#define queueSEND_TO_BACK ((BaseType_t)0)
/* Steps the read index back: with length 4 and the oldest item in slot 0, the new item goes to
   slot 3 and is received next. */
#define queueSEND_TO_FRONT ((BaseType_t)1)
/* Asserted to be used with length 1. On a full queue the item is replaced and the count stays 1. */
#define queueOVERWRITE ((BaseType_t)2)

#define queueQUEUE_TYPE_BASE ((uint8_t)0U)
#define queueQUEUE_TYPE_MUTEX ((uint8_t)1U)
#define queueQUEUE_TYPE_COUNTING_SEMAPHORE ((uint8_t)2U)
#define queueQUEUE_TYPE_BINARY_SEMAPHORE ((uint8_t)3U)
#define queueQUEUE_TYPE_RECURSIVE_MUTEX ((uint8_t)4U)

QueueHandle_t xQueueGenericCreateStatic(UBaseType_t length, UBaseType_t item_size, uint8_t *storage,
                                        StaticQueue_t *block, uint8_t type);
QueueHandle_t xQueueCreateCountingSemaphoreStatic(UBaseType_t max_count, UBaseType_t initial_count,
                                                  StaticQueue_t *block);
QueueHandle_t xQueueCreateMutexStatic(uint8_t type, StaticQueue_t *block);
/* The magic is cleared, so using the handle afterwards trips the assert until the block is reused. */
void vQueueDelete(QueueHandle_t q);
/* For a mutex this is the give, and item and ticks play no part. */
BaseType_t xQueueGenericSend(QueueHandle_t q, const void *item, TickType_t ticks, BaseType_t position);
BaseType_t xQueueGenericSendFromISR(QueueHandle_t q, const void *item, BaseType_t *higher_priority_woken,
                                    BaseType_t position);
BaseType_t xQueueGiveFromISR(QueueHandle_t q, BaseType_t *higher_priority_woken);
BaseType_t xQueueReceive(QueueHandle_t q, void *buffer, TickType_t ticks);
BaseType_t xQueueReceiveFromISR(QueueHandle_t q, void *buffer, BaseType_t *higher_priority_woken);
BaseType_t xQueuePeek(QueueHandle_t q, void *buffer, TickType_t ticks);
BaseType_t xQueueSemaphoreTake(QueueHandle_t q, TickType_t ticks);
/* A repeated take by the holder just raises the recursion count: take, take, give, give runs 1, 2,
   1, 0, and the last give frees the mutex. */
BaseType_t xQueueTakeMutexRecursive(QueueHandle_t q, TickType_t ticks);
/* A caller that is not the holder gets pdFAIL here, whereas the plain mutex give asserts. */
BaseType_t xQueueGiveMutexRecursive(QueueHandle_t q);
/* Null can mean a free mutex, an object that is no mutex, or a mutex taken before the scheduler
   started. */
void *xQueueGetMutexHolder(QueueHandle_t q);
void *xQueueGetMutexHolderFromISR(QueueHandle_t q);
UBaseType_t uxQueueMessagesWaiting(QueueHandle_t q);
UBaseType_t uxQueueMessagesWaitingFromISR(QueueHandle_t q);
UBaseType_t uxQueueSpacesAvailable(QueueHandle_t q);
UBaseType_t uxQueueGetQueueLength(QueueHandle_t q);
UBaseType_t uxQueueGetQueueItemSize(QueueHandle_t q);
uint8_t ucQueueGetQueueType(QueueHandle_t q);
BaseType_t xQueueGenericReset(QueueHandle_t q, BaseType_t new_queue);

#define xQueueCreateStatic(len, size, storage, block)                                                                  \
    xQueueGenericCreateStatic((len), (size), (storage), (block), queueQUEUE_TYPE_BASE)
#define xQueueSend(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_BACK)
#define xQueueSendToBack(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_BACK)
#define xQueueSendToFront(q, item, ticks) xQueueGenericSend((q), (item), (ticks), queueSEND_TO_FRONT)
#define xQueueSendFromISR(q, item, w) xQueueGenericSendFromISR((q), (item), (w), queueSEND_TO_BACK)
#define xQueueSendToBackFromISR(q, item, w) xQueueGenericSendFromISR((q), (item), (w), queueSEND_TO_BACK)
#define xQueueReset(q) xQueueGenericReset((q), pdFALSE)

#ifdef __cplusplus
}
#endif
