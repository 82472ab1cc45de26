#include "core/pubsub.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/mutex.h"

namespace {

struct Item {
    Item *next;
    VetuPubSubSubscription subscription;
};

} // namespace

struct VetuPubSub {
    Item *items; /* newest first */
    VetuMutex *mutex;
};

static void vetu_pubsub_lock(VetuPubSub *pubsub)
{
    vetu_check(vetu_mutex_acquire(pubsub->mutex, VetuWaitForever) == VetuStatusOk);
}

static void vetu_pubsub_unlock(VetuPubSub *pubsub) { vetu_check(vetu_mutex_release(pubsub->mutex) == VetuStatusOk); }

extern "C" VetuPubSub *vetu_pubsub_alloc(void)
{
    VetuPubSub *pubsub = (VetuPubSub *)malloc(sizeof(VetuPubSub));
    pubsub->items = NULL;
    pubsub->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
    return pubsub;
}

extern "C" VetuPubSubSubscription *vetu_pubsub_subscribe(VetuPubSub *pubsub, VetuPubSubCallback callback, void *context)
{
    vetu_check(pubsub);
    vetu_check(callback);
    vetu_pubsub_lock(pubsub);
    Item *item = (Item *)malloc(sizeof(Item));
    item->subscription.callback = callback;
    item->subscription.callback_context = context;
    item->next = pubsub->items;
    pubsub->items = item;
    vetu_pubsub_unlock(pubsub);
    return &item->subscription;
}

extern "C" void vetu_pubsub_unsubscribe(VetuPubSub *pubsub, VetuPubSubSubscription *subscription)
{
    vetu_assert(pubsub);
    vetu_assert(subscription);
    vetu_pubsub_lock(pubsub);
    Item *found = NULL;
    for (Item **link = &pubsub->items; *link; link = &(*link)->next) {
        if (&(*link)->subscription == subscription) {
            found = *link;
            *link = found->next;
            break;
        }
    }
    if (found) free(found);
    vetu_pubsub_unlock(pubsub);
    vetu_check(found);
}

extern "C" void vetu_pubsub_publish(VetuPubSub *pubsub, const void *message)
{
    vetu_check(pubsub);
    vetu_pubsub_lock(pubsub);
    for (Item *item = pubsub->items; item; item = item->next) {
        item->subscription.callback(message, item->subscription.callback_context);
    }
    vetu_pubsub_unlock(pubsub);
}
