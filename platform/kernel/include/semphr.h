/*
 * Maps the semaphore and mutex names onto queue calls as plain macros; the handle is a queue
 * handle, so the queue's checks and return codes apply unchanged.
 */
#pragma once
#include "queue.h"

typedef QueueHandle_t SemaphoreHandle_t;

#define semGIVE_BLOCK_TIME ((TickType_t)0U)

/* Starts with count 0, so a take waits until the first give; a mutex starts available. */
#define xSemaphoreCreateBinaryStatic(block)                                                                            \
    xQueueGenericCreateStatic(1, 0, NULL, (block), queueQUEUE_TYPE_BINARY_SEMAPHORE)
#define xSemaphoreCreateCountingStatic(max, initial, block)                                                            \
    xQueueCreateCountingSemaphoreStatic((max), (initial), (block))
#define xSemaphoreCreateMutexStatic(block) xQueueCreateMutexStatic(queueQUEUE_TYPE_MUTEX, (block))
#define xSemaphoreCreateRecursiveMutexStatic(block) xQueueCreateMutexStatic(queueQUEUE_TYPE_RECURSIVE_MUTEX, (block))
#define xSemaphoreTake(s, ticks) xQueueSemaphoreTake((s), (ticks))
#define xSemaphoreTakeFromISR(s, w) xQueueReceiveFromISR((s), NULL, (w))
/* Does not wait. A second give of a binary semaphore at count 1 returns errQUEUE_FULL and is lost,
   so two gives let one take through. */
#define xSemaphoreGive(s) xQueueGenericSend((s), NULL, semGIVE_BLOCK_TIME, queueSEND_TO_BACK)
#define xSemaphoreGiveFromISR(s, w) xQueueGiveFromISR((s), (w))
#define xSemaphoreTakeRecursive(s, ticks) xQueueTakeMutexRecursive((s), (ticks))
#define xSemaphoreGiveRecursive(s) xQueueGiveMutexRecursive((s))
#define xSemaphoreGetMutexHolder(s) xQueueGetMutexHolder((s))
#define xSemaphoreGetMutexHolderFromISR(s) xQueueGetMutexHolderFromISR((s))
/* For a mutex this reads 1 when free and 0 when held. */
#define uxSemaphoreGetCount(s) uxQueueMessagesWaiting((s))
#define uxSemaphoreGetCountFromISR(s) uxQueueMessagesWaitingFromISR((s))
#define vSemaphoreDelete(s) vQueueDelete((s))
