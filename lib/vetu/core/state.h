#pragma once
/*
 * Shared state object: one small value of a fixed size that its owner
 * changes in place and any number of subscribers follow. A change is
 * acquire, write, release; the release calls every subscriber, oldest
 * first, with the value (whether it changed or not) before it unlocks. A
 * new subscriber is called once at once with the current value, so it
 * never misses the state it joined in.
 *
 * Threads only. Every lock waits at most 5000 ms and stops the system when
 * that runs out; callbacks run with the lock held, so one that acquires,
 * gets or subscribes on the same state stops the system that way. State
 * objects live for the life of the system.
 */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuState VetuState;
typedef struct VetuStateSub VetuStateSub;

typedef void (*VetuStateCallback)(const void *item, void *context);

/* A zeroed value of `item_size` bytes (not 0). */
VetuState *vetu_state_alloc(size_t item_size);

/* Locks the state and returns its value for the caller to change. */
void *vetu_state_acquire(VetuState *state);
/* Notifies every subscriber, then unlocks. Only the thread that acquired
 * the state may release it. */
void vetu_state_release(VetuState *state);

/* Copies the value to `item_out` under the lock. */
void vetu_state_get(VetuState *state, void *item_out);

VetuStateSub *vetu_state_subscribe(VetuState *state, VetuStateCallback callback, void *context);
void vetu_state_unsubscribe(VetuStateSub *sub);

#ifdef __cplusplus
}
#endif
