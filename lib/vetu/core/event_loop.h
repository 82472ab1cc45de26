#pragma once
/*
 * Event loop: bound to one thread, it sleeps until something it watches
 * needs attention and then runs the matching callback on that thread. It
 * watches message queues, stream buffers and semaphores for readiness to
 * read (In) or write (Out), runs its timers (core/event_loop_timer.h),
 * callbacks pended by its owner, and custom event bits that any thread or
 * interrupt raises.
 *
 * A loop, its subscriptions, timers and pending callbacks belong to the
 * owner thread; other threads and interrupt handlers reach a loop only
 * through the objects it watches, `vetu_event_loop_set_custom_event` and
 * `vetu_event_loop_stop`.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuEventLoop VetuEventLoop;

typedef struct VetuMessageQueue VetuMessageQueue;
typedef struct VetuStreamBuffer VetuStreamBuffer;
typedef struct VetuSemaphore VetuSemaphore;

/* A subscription names exactly one direction, optionally with flags. */
typedef enum {
    VetuEventLoopEventIn = 0x00000001U,
    VetuEventLoopEventOut = 0x00000002U,
    VetuEventLoopEventMask = 0x00000003U,
    /* Called once per time the object signalled, not while it stays ready. */
    VetuEventLoopEventFlagEdge = 0x00000004U,
    /* Unsubscribed by the loop before the callback runs. */
    VetuEventLoopEventFlagOnce = 0x00000008U,
    VetuEventLoopEventFlagMask = 0xFFFFFFFCU,
    VetuEventLoopEventReserved = 0xFFFFFFFFU,
} VetuEventLoopEvent;

/* Any watchable object. */
typedef void VetuEventLoopObject;

typedef void (*VetuEventLoopEventCallback)(VetuEventLoopObject *object, void *context);
typedef void (*VetuEventLoopPendingCallback)(void *context);
typedef void (*VetuEventLoopCustomCallback)(uint32_t events, void *context);

/* The signal that asks a thread's loop to stop. */
#define VetuSignalExit 0U

/* Owner thread only (the calling thread becomes the owner of a new loop;
 * every other call of this group checks that it runs on that thread). */
VetuEventLoop *vetu_event_loop_alloc(void);
void vetu_event_loop_free(VetuEventLoop *loop);
void vetu_event_loop_run(VetuEventLoop *loop);

void vetu_event_loop_subscribe_message_queue(VetuEventLoop *loop, VetuMessageQueue *queue, VetuEventLoopEvent event,
                                             VetuEventLoopEventCallback callback, void *context);
void vetu_event_loop_subscribe_stream_buffer(VetuEventLoop *loop, VetuStreamBuffer *stream_buffer,
                                             VetuEventLoopEvent event, VetuEventLoopEventCallback callback,
                                             void *context);
void vetu_event_loop_subscribe_semaphore(VetuEventLoop *loop, VetuSemaphore *semaphore, VetuEventLoopEvent event,
                                         VetuEventLoopEventCallback callback, void *context);
void vetu_event_loop_unsubscribe(VetuEventLoop *loop, VetuEventLoopObject *object);
bool vetu_event_loop_is_subscribed(VetuEventLoop *loop, VetuEventLoopObject *object);
void vetu_event_loop_maybe_unsubscribe(VetuEventLoop *loop, VetuEventLoopObject *object);

/* Runs `callback(context)` on a later pass of the loop. */
void vetu_event_loop_pend_callback(VetuEventLoop *loop, VetuEventLoopPendingCallback callback, void *context);
void vetu_event_loop_set_custom_event_callback(VetuEventLoop *loop, VetuEventLoopCustomCallback callback,
                                               void *context);

/* Any thread or interrupt. */
void vetu_event_loop_stop(VetuEventLoop *loop);
void vetu_event_loop_set_custom_event(VetuEventLoop *loop, uint32_t events);

/* The thread signal callback a loop installs on its owner: VetuSignalExit
 * stops the loop given as context. */
bool vetu_event_loop_signal_callback(uint32_t signal, void *arg, void *context);

#ifdef __cplusplus
}
#endif
