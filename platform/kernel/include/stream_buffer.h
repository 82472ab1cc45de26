/*
 * Byte streams over a buffer and a control block that the caller supplies and must keep alive. As
 * is usual for FreeRTOS stream buffers, plan for one writer and one reader at a time.
 */
#pragma once
#include "FreeRTOS.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StreamBufferDef_t *StreamBufferHandle_t;

/* Storage must hold size + 1 bytes; the usable capacity is `size`. */
StreamBufferHandle_t xStreamBufferGenericCreateStatic(size_t size, size_t trigger_level, BaseType_t is_message_buffer,
                                                      uint8_t *storage, StaticStreamBuffer_t *block);
void vStreamBufferDelete(StreamBufferHandle_t sb);
/* The result is the number of bytes accepted, which can be less than length if room is still short
   when the wait ends. */
size_t xStreamBufferSend(StreamBufferHandle_t sb, const void *data, size_t length, TickType_t ticks);
size_t xStreamBufferSendFromISR(StreamBufferHandle_t sb, const void *data, size_t length,
                                BaseType_t *higher_priority_woken);
/* A waiting reader is released at the trigger level, not when its own buffer is full, so check the
   returned count. */
size_t xStreamBufferReceive(StreamBufferHandle_t sb, void *data, size_t length, TickType_t ticks);
size_t xStreamBufferReceiveFromISR(StreamBufferHandle_t sb, void *data, size_t length,
                                   BaseType_t *higher_priority_woken);
size_t xStreamBufferBytesAvailable(StreamBufferHandle_t sb);
size_t xStreamBufferSpacesAvailable(StreamBufferHandle_t sb);
BaseType_t xStreamBufferIsEmpty(StreamBufferHandle_t sb);
BaseType_t xStreamBufferIsFull(StreamBufferHandle_t sb);
BaseType_t xStreamBufferReset(StreamBufferHandle_t sb);
BaseType_t xStreamBufferSetTriggerLevel(StreamBufferHandle_t sb, size_t trigger_level);

/* Creates a plain stream without message boundaries. A size of 64 needs 65 bytes of storage. */
#define xStreamBufferCreateStatic(size, trigger, storage, block)                                                       \
    xStreamBufferGenericCreateStatic((size), (trigger), pdFALSE, (storage), (block))

#ifdef __cplusplus
}
#endif
