#pragma once
/*
 * Publish/subscribe hub: a publisher hands a message pointer to the hub and
 * the hub calls every subscriber's callback with it, newest subscription
 * first, in the publisher's thread, before the publication returns. The
 * message is valid only during the callback.
 *
 * Threads only. Callbacks run with the hub's lock held: two publications on
 * one hub never interleave, and a callback must not subscribe, unsubscribe
 * or publish on the hub that is calling it (that blocks for ever). Hubs
 * live for the life of the system.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuPubSub VetuPubSub;

typedef void (*VetuPubSubCallback)(const void *message, void *context);

/* A subscription; its address is the caller's handle. */
typedef struct {
    VetuPubSubCallback callback;
    void *callback_context;
} VetuPubSubSubscription;

VetuPubSub *vetu_pubsub_alloc(void);

VetuPubSubSubscription *vetu_pubsub_subscribe(VetuPubSub *pubsub, VetuPubSubCallback callback, void *context);
/* Stops the system when the hub does not hold `subscription`. */
void vetu_pubsub_unsubscribe(VetuPubSub *pubsub, VetuPubSubSubscription *subscription);

void vetu_pubsub_publish(VetuPubSub *pubsub, const void *message);

#ifdef __cplusplus
}
#endif
