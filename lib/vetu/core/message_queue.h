#pragma once
/*
 * Message queue: a fixed number of fixed-size messages, copied in and out by
 * value, usable from threads and interrupt handlers (handlers only without
 * waiting). An event loop can watch it for a message to take (In) and for
 * room to put one (Out).
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuMessageQueue VetuMessageQueue;

VetuMessageQueue *vetu_message_queue_alloc(uint32_t msg_count, uint32_t msg_size);
void vetu_message_queue_free(VetuMessageQueue *instance);

/* Copies one message to the back, waiting up to `timeout` ticks for room. */
VetuStatus vetu_message_queue_put(VetuMessageQueue *instance, const void *msg_ptr, VetuWait timeout);
/* Copies the front message out and removes it, waiting up to `timeout`. */
VetuStatus vetu_message_queue_get(VetuMessageQueue *instance, void *msg_ptr, VetuWait timeout);

uint32_t vetu_message_queue_get_count(VetuMessageQueue *instance);
uint32_t vetu_message_queue_get_space(VetuMessageQueue *instance);

/* Drops every message; VetuStatusErrorISR in interrupt context. */
VetuStatus vetu_message_queue_reset(VetuMessageQueue *instance);

#ifdef __cplusplus
}
#endif
