#pragma once
/*
 * The event loop's inner parts, shared by the loop, its timers and tick and
 * the watchable objects (message queues, semaphores, stream buffers,
 * mutexes, event flags), which embed a link and notify it when their state
 * changes.
 */
#include "core/event_loop.h"
#include "core/event_loop_tick.h"
#include "core/event_loop_timer.h"

#include "vetu_ilist.h"
#include "vetu_ptr_map.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuEventLoopItem VetuEventLoopItem;

/* Embedded in every watchable object: its In and Out subscription, NULL when
 * there is none. An object is freed only with both slots empty. */
typedef struct {
    VetuEventLoopItem *item_in;
    VetuEventLoopItem *item_out;
} VetuEventLoopLink;

typedef VetuEventLoopLink *(*VetuEventLoopContractGetLink)(VetuEventLoopObject *object);
/* For In: the object holds something to take; for Out: it has room. */
typedef bool (*VetuEventLoopContractGetLevel)(VetuEventLoopObject *object, VetuEventLoopEvent event);

typedef struct {
    VetuEventLoopContractGetLink get_link;
    VetuEventLoopContractGetLevel get_level;
} VetuEventLoopContract;

/* The contracts of the watchable object types. */
extern const VetuEventLoopContract vetu_message_queue_event_loop_contract;
extern const VetuEventLoopContract vetu_stream_buffer_event_loop_contract;
extern const VetuEventLoopContract vetu_semaphore_event_loop_contract;

VetuEventLoopLink *vetu_message_queue_event_loop_get_link(VetuEventLoopObject *object);
bool vetu_message_queue_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event);
VetuEventLoopLink *vetu_stream_buffer_event_loop_get_link(VetuEventLoopObject *object);
bool vetu_stream_buffer_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event);
VetuEventLoopLink *vetu_semaphore_event_loop_get_link(VetuEventLoopObject *object);
bool vetu_semaphore_event_loop_get_level(VetuEventLoopObject *object, VetuEventLoopEvent event);

/* One subscription. */
struct VetuEventLoopItem {
    /* NULL once detached in its own callback, to be freed when it returns. */
    VetuEventLoop *owner;
    VetuEventLoopEvent event;
    VetuEventLoopObject *object;
    const VetuEventLoopContract *contract;
    VetuEventLoopEventCallback callback;
    void *callback_context;
    /* Ready list node; both pointers NULL while not queued. */
    VetuIListNode waiting_node;
    /* The loop's map from object to item. */
    VetuPtrMapNode tree_node;
};

typedef struct {
    VetuEventLoopPendingCallback callback;
    void *context;
    VetuIListNode node;
} VetuEventLoopPendingQueueItem;

typedef struct {
    uint32_t events;
    VetuEventLoopCustomCallback callback;
    void *context;
} VetuEventLoopCustom;

typedef struct {
    uint32_t interval;
    uint32_t prev_time;
    VetuEventLoopTickCallback callback;
    void *callback_context;
} VetuEventLoopTick;

typedef enum {
    VetuEventLoopStateStopped = 0,
    VetuEventLoopStateRunning = 1,
} VetuEventLoopState;

/* The wake-up bits in notification slot 2 of the owner's task. */
typedef enum {
    VetuEventLoopFlagEvent = 1U << 0,
    VetuEventLoopFlagStop = 1U << 1,
    VetuEventLoopFlagTimer = 1U << 2,
    VetuEventLoopFlagPending = 1U << 3,
    VetuEventLoopFlagCustom = 1U << 4,
    VetuEventLoopFlagAll = 0x1FU,
} VetuEventLoopFlag;

#define VETU_EVENT_LOOP_NOTIFY_INDEX 2

typedef enum {
    VetuEventLoopProcessStatusComplete = 0,
    VetuEventLoopProcessStatusIncomplete = 1,
    VetuEventLoopProcessStatusFreeLater = 2,
} VetuEventLoopProcessStatus;

typedef enum {
    VetuEventLoopTimerRequestNone = 0,
    VetuEventLoopTimerRequestStart = 1,
    VetuEventLoopTimerRequestStop = 2,
    VetuEventLoopTimerRequestFree = 3,
} VetuEventLoopTimerRequest;

struct VetuEventLoopTimer {
    VetuEventLoop *owner;
    VetuEventLoopTimerCallback callback;
    void *context;
    /* The interval in force, the tick its current period began, and the
     * interval the next Start applies. */
    uint32_t interval;
    uint32_t start_time;
    uint32_t next_interval;
    VetuIListNode active_node;
    VetuIListNode request_node;
    uint8_t request;
    bool active;
    bool periodic;
};

struct VetuEventLoop {
    void *thread_id;
    VetuEventLoopState state;
    VetuEventLoopItem *current_item;
    VetuPtrMap tree;
    VetuIList waiting_list;
    /* Active timers, soonest first, and timers with a pending request. */
    VetuIList timer_list;
    VetuIList timer_queue;
    VetuIList pending_queue;
    VetuEventLoopTick tick;
    VetuEventLoopCustom custom;
    /* This loop put its signal callback on the owner thread. */
    bool signal_callback_installed;
};

/* Raises wake-up bits on the loop's owner (any thread or interrupt). */
void vetu_event_loop_notify(VetuEventLoop *loop, uint32_t flags);

/* The caller is the loop's owner thread, not an interrupt (check). */
void vetu_event_loop_check_owner(const VetuEventLoop *loop);

void vetu_event_loop_object_subscribe(VetuEventLoop *loop, VetuEventLoopObject *object,
                                      const VetuEventLoopContract *contract, VetuEventLoopEvent event,
                                      VetuEventLoopEventCallback callback, void *context);

/* Called by an object after a change of its state: In when it gained
 * content, Out when it gained room. */
void vetu_event_loop_link_notify(VetuEventLoopLink *link, VetuEventLoopEvent event);

/* Timers (event_loop_timer.cc). */
void vetu_event_loop_init_timers(VetuEventLoop *loop);
void vetu_event_loop_process_timer_queue(VetuEventLoop *loop);
uint32_t vetu_event_loop_get_timer_wait_time(const VetuEventLoop *loop);
bool vetu_event_loop_process_expired_timers(VetuEventLoop *loop);
bool vetu_event_loop_timers_empty(const VetuEventLoop *loop);

/* Tick (event_loop_tick.cc). */
void vetu_event_loop_init_tick(VetuEventLoop *loop);
void vetu_event_loop_tick_prepare(VetuEventLoop *loop);
uint32_t vetu_event_loop_get_tick_wait_time(const VetuEventLoop *loop);
void vetu_event_loop_process_tick(VetuEventLoop *loop);

#ifdef __cplusplus
}
#endif
