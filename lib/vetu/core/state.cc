#include "core/state.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "vetu_ilist.h"

struct VetuStateSub {
    VetuState *state;
    VetuStateCallback callback;
    void *context;
    VetuIListNode node;
};

struct VetuState {
    VetuMutex *mutex;
    VetuIList sub_list; /* oldest first */
    size_t item_size;
    /* `item_size` bytes of value follow at kItemOffset. */
};

namespace {

constexpr uint32_t kLockTimeoutMs = 5000;
constexpr size_t kItemOffset = (sizeof(VetuState) + 7u) & ~(size_t)7u;

inline void *item_of(VetuState *state) { return (unsigned char *)state + kItemOffset; }

} // namespace

static void vetu_state_lock(VetuState *state)
{
    vetu_check(vetu_mutex_acquire(state->mutex, vetu_ms_to_ticks(kLockTimeoutMs)) == VetuStatusOk);
}

static void vetu_state_unlock(VetuState *state) { vetu_check(vetu_mutex_release(state->mutex) == VetuStatusOk); }

static void vetu_state_notify(VetuState *state)
{
    const void *item = item_of(state);
    for (VetuIListNode *node = vetu_ilist_front(&state->sub_list); node;
         node = vetu_ilist_next(&state->sub_list, node)) {
        VetuStateSub *sub = VETU_ILIST_ENTRY(node, VetuStateSub, node);
        sub->callback(item, sub->context);
    }
}

/* Under the lock. */
static VetuStateSub *vetu_state_sub_alloc(VetuState *state, VetuStateCallback callback, void *context)
{
    vetu_assert(state);
    vetu_assert(callback);
    VetuStateSub *sub = (VetuStateSub *)malloc(sizeof(VetuStateSub));
    sub->state = state;
    sub->callback = callback;
    sub->context = context;
    vetu_ilist_push_back(&state->sub_list, &sub->node);
    return sub;
}

extern "C" VetuState *vetu_state_alloc(size_t item_size)
{
    vetu_check(item_size > 0);
    VetuState *state = (VetuState *)malloc(kItemOffset + item_size);
    state->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
    vetu_ilist_init(&state->sub_list);
    state->item_size = item_size;
    memset(item_of(state), 0, item_size);
    return state;
}

extern "C" void *vetu_state_acquire(VetuState *state)
{
    vetu_check(state);
    vetu_state_lock(state);
    return item_of(state);
}

extern "C" void vetu_state_release(VetuState *state)
{
    vetu_check(state);
    /* Subscribers must see the value only from the thread that changed it,
     * never while another thread is still writing it. */
    VetuThreadId owner = vetu_mutex_get_owner(state->mutex);
    vetu_check(owner != NULL);
    vetu_check(owner == vetu_thread_get_current_id());
    vetu_state_notify(state);
    vetu_state_unlock(state);
}

extern "C" void vetu_state_get(VetuState *state, void *item_out)
{
    vetu_check(state);
    vetu_check(item_out);
    vetu_state_lock(state);
    memcpy(item_out, item_of(state), state->item_size);
    vetu_state_unlock(state);
}

extern "C" VetuStateSub *vetu_state_subscribe(VetuState *state, VetuStateCallback callback, void *context)
{
    vetu_check(state);
    vetu_check(callback);
    vetu_state_lock(state);
    VetuStateSub *sub = vetu_state_sub_alloc(state, callback, context);
    sub->callback(item_of(state), sub->context);
    vetu_state_unlock(state);
    return sub;
}

extern "C" void vetu_state_unsubscribe(VetuStateSub *sub)
{
    vetu_check(sub);
    VetuState *state = sub->state;
    vetu_state_lock(state);
    vetu_ilist_remove(&sub->node);
    vetu_state_unlock(state);
    free(sub);
}
