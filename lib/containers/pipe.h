#pragma once
/*
 * Two-sided pipe: a bidirectional byte channel with two ends, Alice and
 * Bob. Each side sends into one stream buffer and receives from the other,
 * so the two directions are independent. Either side may be freed first;
 * from then on the other side sees the pipe as Broken, can still drain what
 * was sent to it, and no longer blocks once nothing moves. The last free
 * releases everything.
 *
 * A side can be a thread's standard input and output, and can be bound to
 * an event loop to be called back when data arrives, when send space is
 * freed and when the pipe breaks.
 *
 * One thread per side sends and receives. Misuse (a NULL side, freeing a
 * side still bound to a loop, binding twice, unbinding an unbound side,
 * direction bits in a callback's flags) stops the system.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/base.h"
#include "core/event_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    PipeRoleAlice = 0,
    PipeRoleBob = 1,
} PipeRole;

typedef enum : uint8_t {
    PipeStateOpen = 0,
    PipeStateBroken = 1,
} PipeState;

/* What a side receives: how many bytes can wait for it, and how many must
 * wait before its receive buffer reports data. */
typedef struct {
    size_t capacity;
    size_t trigger_level;
} PipeSideReceiveSettings;

typedef struct PipeSide PipeSide;

typedef struct {
    PipeSide *alices_side;
    PipeSide *bobs_side;
} PipeSideBundle;

typedef void (*PipeSideDataArrivedCallback)(PipeSide *pipe, void *context);
typedef void (*PipeSideSpaceFreedCallback)(PipeSide *pipe, void *context);
typedef void (*PipeSideBrokenCallback)(PipeSide *pipe, void *context);

/* A new pipe; each side's settings govern what it receives. */
PipeSideBundle pipe_alloc_ex(PipeSideReceiveSettings alice, PipeSideReceiveSettings bob);
/* The same settings for both sides. */
PipeSideBundle pipe_alloc(size_t capacity, size_t trigger_level);

/* Frees one side; the side must not be bound to an event loop. Freeing the
 * first side breaks the pipe, freeing the second releases it. */
void pipe_free(PipeSide *pipe);

PipeState pipe_state(PipeSide *pipe);

/* Sends all of `data`, blocking while the other side does not make room;
 * returns less than `length` only when the pipe broke and the buffer stayed
 * full. */
size_t pipe_send(PipeSide *pipe, const void *data, size_t length);
/* Receives `length` bytes, blocking until they arrived; returns less only
 * when the pipe broke and everything sent before was received. */
size_t pipe_receive(PipeSide *pipe, void *data, size_t length);

/* Bytes waiting to be received on this side. */
size_t pipe_bytes_available(PipeSide *pipe);
/* Bytes this side can send without blocking. */
size_t pipe_spaces_available(PipeSide *pipe);

/* Makes the side the calling thread's standard output and input. A read of
 * the input blocks until the wanted bytes arrived or the pipe broke and is
 * empty, whatever time-out it asked for. */
void pipe_install_as_stdio(PipeSide *pipe);
void pipe_stdout_cb(const char *data, size_t size, void *context);
size_t pipe_stdin_cb(char *data, size_t size, VetuWait timeout, void *context);

/* Binding to an event loop (the loop's own thread only). */
void pipe_attach_to_event_loop(PipeSide *pipe, VetuEventLoop *event_loop);
void pipe_detach_from_event_loop(PipeSide *pipe);
void pipe_set_callback_context(PipeSide *pipe, void *context);
/* `event` carries only flags (VetuEventLoopEventFlagEdge, ...Once); the
 * direction is the callback's own. A NULL callback unsubscribes. */
void pipe_set_data_arrived_callback(PipeSide *pipe, PipeSideDataArrivedCallback callback, VetuEventLoopEvent event);
void pipe_set_space_freed_callback(PipeSide *pipe, PipeSideSpaceFreedCallback callback, VetuEventLoopEvent event);
void pipe_set_broken_callback(PipeSide *pipe, PipeSideBrokenCallback callback, VetuEventLoopEvent event);

/* The side's own liveness token, which the peer's free takes. */
VetuSemaphore *pipe_get_instance_semaphore(PipeSide *pipe);

#ifdef __cplusplus
}
#endif
