/*
 * Each side owns a liveness token (a binary semaphore, taken = gone). A
 * free takes both tokens, so the survivor reads Broken, and taking its
 * token makes room in that semaphore, which an event loop watching it for
 * Out reports as the broken callback. The stream buffers, tokens and the
 * teardown mutex belong to both sides and go with the last free.
 */
#include "pipe.h"

#include <atomic>
#include <new>
#include <stdlib.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/stream_buffer.h"
#include "core/thread.h"

namespace {

// The longest a blocked transfer sleeps before it looks whether the other side is gone. Freeing a
// side does not touch the stream buffers, so a waiting peer finds out through this poll.
constexpr uint32_t kStateCheckPeriodMs = 100;

} // namespace

// One block that both sides point to. It outlives the first free and goes with the second.
typedef struct {
    VetuSemaphore *instance_count;      /* Alice's token */
    VetuSemaphore *bobs_instance_count; /* Bob's token */
    VetuMutex *state_transition;        /* serialises teardown */
    std::atomic<bool> force_broken;
    // A plain int, because after the allocation it is changed and read only with state_transition
    // held.
    int sides_alive;
} PipeShared;

// One end of the pipe. The two ends hold the same two buffers crosswise: what one has as sending,
// the other has as receiving. event_loop is NULL while the side is not attached to a loop.
struct PipeSide {
    PipeRole role;
    PipeShared *shared;
    VetuStreamBuffer *sending;
    VetuStreamBuffer *receiving;
    VetuEventLoop *event_loop;
    void *callback_context;
    PipeSideDataArrivedCallback on_data_arrived;
    PipeSideSpaceFreedCallback on_space_freed;
    PipeSideBrokenCallback on_pipe_broken;
    VetuWait state_check_period;
};

static PipeSide *pipe_side_alloc(PipeRole role, PipeShared *shared, VetuStreamBuffer *sending,
                                 VetuStreamBuffer *receiving)
{
    // The zeroed block means no event loop and no callbacks, which pipe_free and the attach call
    // check for or rely on.
    PipeSide *side = (PipeSide *)calloc(1, sizeof(PipeSide));
    side->role = role;
    side->shared = shared;
    side->sending = sending;
    side->receiving = receiving;
    side->state_check_period = vetu_ms_to_ticks(kStateCheckPeriodMs);
    return side;
}

// Each settings argument describes what that side receives, so Alice's sending buffer is sized by
// Bob's settings. With 64 for Alice and 16 for Bob, Alice can send 16 bytes before she has to wait
// for Bob to read.
extern "C" PipeSideBundle pipe_alloc_ex(PipeSideReceiveSettings alice, PipeSideReceiveSettings bob)
{
    VetuStreamBuffer *alice_to_bob = vetu_stream_buffer_alloc(bob.capacity, bob.trigger_level);
    VetuStreamBuffer *bob_to_alice = vetu_stream_buffer_alloc(alice.capacity, alice.trigger_level);

    PipeShared *shared = (PipeShared *)malloc(sizeof(PipeShared));
    // Both tokens start at 1 of at most 1, meaning present. At that maximum the semaphore has no
    // room, so a loop watching for Out has nothing to report until a free takes the token.
    shared->instance_count = vetu_semaphore_alloc(1, 1);
    shared->bobs_instance_count = vetu_semaphore_alloc(1, 1);
    shared->state_transition = vetu_mutex_alloc(VetuMutexTypeNormal);
    // malloc constructs nothing, so the atomic is built in place here and destroyed by hand in
    // pipe_free.
    new (&shared->force_broken) std::atomic<bool>(false);
    shared->sides_alive = 2;

    PipeSideBundle bundle;
    bundle.alices_side = pipe_side_alloc(PipeRoleAlice, shared, alice_to_bob, bob_to_alice);
    bundle.bobs_side = pipe_side_alloc(PipeRoleBob, shared, bob_to_alice, alice_to_bob);
    return bundle;
}

extern "C" PipeSideBundle pipe_alloc(size_t capacity, size_t trigger_level)
{
    PipeSideReceiveSettings settings = {capacity, trigger_level};
    return pipe_alloc_ex(settings, settings);
}

// Gives up one side. The side must be detached from its event loop first, or the loop would keep
// subscriptions pointing to freed memory. The first free leaves the survivor its buffers, so it
// can still read what was sent to it; the second one releases everything shared.
extern "C" void pipe_free(PipeSide *pipe)
{
    vetu_check(pipe);
    vetu_check(pipe->event_loop == NULL);
    PipeShared *shared = pipe->shared;

    vetu_check(vetu_mutex_acquire(shared->state_transition, VetuWaitForever) == VetuStatusOk);
    /* A token the other side's free already took stays taken. */
    (void)vetu_semaphore_acquire(shared->instance_count, 0);
    (void)vetu_semaphore_acquire(shared->bobs_instance_count, 0);
    // Counted and compared under the mutex, so if both sides are freed at once exactly one of them
    // sees 0. The answer is kept in a local for use after the release.
    shared->sides_alive--;
    bool last = shared->sides_alive == 0;
    /* Given back before anything goes: a mutex is never deleted held. */
    vetu_check(vetu_mutex_release(shared->state_transition) == VetuStatusOk);

    if (last) {
        /* The last side's two buffers are the pipe's two. */
        vetu_stream_buffer_free(pipe->sending);
        vetu_stream_buffer_free(pipe->receiving);
        vetu_semaphore_free(shared->instance_count);
        vetu_semaphore_free(shared->bobs_instance_count);
        vetu_mutex_free(shared->state_transition);
        // The counterpart of the placement new; it has to come before the block is freed.
        shared->force_broken.~atomic();
        free(shared);
    }
    free(pipe);
}

// Gives the state at this moment without waiting. Looking at one token is enough for either side,
// because a free takes both.
extern "C" PipeState pipe_state(PipeSide *pipe)
{
    vetu_check(pipe);
    PipeShared *shared = pipe->shared;
    if (shared->force_broken.load(std::memory_order_seq_cst)) return PipeStateBroken;
    if (vetu_semaphore_get_count(shared->instance_count) != 1) return PipeStateBroken;
    return PipeStateOpen;
}

// Blocks until everything is sent, and returns less than length only when the pipe is broken. If
// the peer is gone and 8 bytes of room are left, a send of 20 stores 8, then waits one period for
// a single byte, gets 0 and returns 8.
extern "C" size_t pipe_send(PipeSide *pipe, const void *data, size_t length)
{
    vetu_check(pipe);
    const uint8_t *bytes = (const uint8_t *)data;
    size_t sent = 0;
    while (length > 0) {
        /* Ask for no more room than is free (at least one byte): a write
         * then takes what fits at once and waits only while the buffer is
         * full, whatever the buffer does with a write larger than its free
         * room. This side is the buffer's only writer, so the room can only
         * grow before the write. */
        size_t room = vetu_stream_buffer_spaces_available(pipe->sending);
        size_t chunk = length < room ? length : (room > 0 ? room : 1);
        size_t n = vetu_stream_buffer_send(pipe->sending, bytes, chunk, pipe->state_check_period);
        sent += n;
        bytes += n;
        length -= n;
        // No progress alone just means a full buffer with a slow reader, so the loop goes on
        // waiting. The state is looked at only then, which keeps the check out of the normal path.
        if (n == 0 && pipe_state(pipe) == PipeStateBroken) break;
    }
    return sent;
}

// Waits until length bytes have come, however many pieces they arrive in: a request for 10 that
// first gets 4 goes on for the other 6. A short count means the pipe is broken.
extern "C" size_t pipe_receive(PipeSide *pipe, void *data, size_t length)
{
    vetu_check(pipe);
    uint8_t *bytes = (uint8_t *)data;
    size_t received = 0;
    while (length > 0) {
        size_t n = vetu_stream_buffer_receive(pipe->receiving, bytes, length, pipe->state_check_period);
        received += n;
        bytes += n;
        length -= n;
        // The state counts only after a round that brought nothing, so bytes the other side sent
        // before its free are still delivered.
        if (n == 0 && pipe_state(pipe) == PipeStateBroken) break;
    }
    return received;
}

// Counts what this side could receive now; pipe_spaces_available looks at the other buffer, the
// one this side sends into.
extern "C" size_t pipe_bytes_available(PipeSide *pipe)
{
    vetu_check(pipe);
    return vetu_stream_buffer_bytes_available(pipe->receiving);
}

extern "C" size_t pipe_spaces_available(PipeSide *pipe)
{
    vetu_check(pipe);
    return vetu_stream_buffer_spaces_available(pipe->sending);
}

// Blocks the printing thread while the peer's buffer is full. On a broken pipe the part that did
// not fit is dropped, as an output callback has no way to report it.
extern "C" void pipe_stdout_cb(const char *data, size_t size, void *context)
{
    (void)pipe_send((PipeSide *)context, data, size);
}

extern "C" size_t pipe_stdin_cb(char *data, size_t size, VetuWait timeout, void *context)
{
    (void)timeout;
    // How long this waits is decided by pipe_receive alone: until size bytes are there or the pipe
    // is broken.
    return pipe_receive((PipeSide *)context, data, size);
}

// Both callbacks keep the bare pointer, so the side must not be freed while the thread can still
// use its standard streams.
extern "C" void pipe_install_as_stdio(PipeSide *pipe)
{
    vetu_check(pipe);
    vetu_thread_set_stdout_callback(pipe_stdout_cb, pipe);
    vetu_thread_set_stdin_callback(pipe_stdin_cb, pipe);
}

// Picks the side's own token, the one its broken callback watches. The pipe keeps ownership, and
// the count must be left alone, since pipe_state reads it as the sign of life.
extern "C" VetuSemaphore *pipe_get_instance_semaphore(PipeSide *pipe)
{
    vetu_check(pipe);
    return pipe->role == PipeRoleAlice ? pipe->shared->instance_count : pipe->shared->bobs_instance_count;
}

// Only records the loop; the callback setters do the subscribing and therefore need this call
// first. A side belongs to one loop at a time.
extern "C" void pipe_attach_to_event_loop(PipeSide *pipe, VetuEventLoop *event_loop)
{
    vetu_check(pipe);
    vetu_check(event_loop);
    vetu_check(pipe->event_loop == NULL);
    pipe->event_loop = event_loop;
}

extern "C" void pipe_detach_from_event_loop(PipeSide *pipe)
{
    vetu_check(pipe);
    vetu_check(pipe->event_loop);
    // The "maybe" form is used because some of the three callbacks may never have been set. The
    // stored callback pointers remain, but after a new attach the setters must be called again to
    // subscribe.
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, pipe->receiving);
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, pipe->sending);
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, pipe_get_instance_semaphore(pipe));
    pipe->event_loop = NULL;
}

// One context serves all three callbacks. It is read when an event is delivered, so a change also
// applies to callbacks set earlier.
extern "C" void pipe_set_callback_context(PipeSide *pipe, void *context)
{
    vetu_check(pipe);
    pipe->callback_context = context;
}

// Bridges from the loop's generic callback to the pipe's typed one. The loop's context is the side
// itself; the user's context is taken from it.
static void pipe_receiving_buffer_callback(VetuEventLoopObject *object, void *context)
{
    (void)object;
    vetu_assert(context);
    PipeSide *pipe = (PipeSide *)context;
    if (pipe->on_data_arrived) pipe->on_data_arrived(pipe, pipe->callback_context);
}

static void pipe_sending_buffer_callback(VetuEventLoopObject *object, void *context)
{
    (void)object;
    vetu_assert(context);
    PipeSide *pipe = (PipeSide *)context;
    if (pipe->on_space_freed) pipe->on_space_freed(pipe, pipe->callback_context);
}

static void pipe_semaphore_callback(VetuEventLoopObject *object, void *context)
{
    (void)object;
    vetu_assert(context);
    PipeSide *pipe = (PipeSide *)context;
    if (pipe->on_pipe_broken) pipe->on_pipe_broken(pipe, pipe->callback_context);
}

// The caller may pass modifier flags only. The bits under the mask are refused, since each setter
// adds the direction that fits its object.
static void pipe_check_callback_event(PipeSide *pipe, VetuEventLoopEvent event)
{
    vetu_check(pipe);
    vetu_check(pipe->event_loop);
    vetu_check((event & VetuEventLoopEventMask) == 0);
}

// The old subscription goes first, so setting a callback twice replaces it, and NULL just switches
// it off. The pointer is stored before subscribing, so the first event already finds it.
extern "C" void pipe_set_data_arrived_callback(PipeSide *pipe, PipeSideDataArrivedCallback callback,
                                               VetuEventLoopEvent event)
{
    pipe_check_callback_event(pipe, event);
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, pipe->receiving);
    pipe->on_data_arrived = callback;
    if (callback) {
        vetu_event_loop_subscribe_stream_buffer(pipe->event_loop, pipe->receiving,
                                                (VetuEventLoopEvent)(event | VetuEventLoopEventIn),
                                                pipe_receiving_buffer_callback, pipe);
    }
}

extern "C" void pipe_set_space_freed_callback(PipeSide *pipe, PipeSideSpaceFreedCallback callback,
                                              VetuEventLoopEvent event)
{
    pipe_check_callback_event(pipe, event);
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, pipe->sending);
    pipe->on_space_freed = callback;
    if (callback) {
        // Watches the sending buffer for Out, which is room to write, so it is the peer's reading
        // that triggers this callback.
        vetu_event_loop_subscribe_stream_buffer(pipe->event_loop, pipe->sending,
                                                (VetuEventLoopEvent)(event | VetuEventLoopEventOut),
                                                pipe_sending_buffer_callback, pipe);
    }
}

// Follows the same order as the other setters, but on the side's token instead of a buffer. The
// callback tells of the other side's free, and bytes may still be waiting in the receiving buffer
// then.
extern "C" void pipe_set_broken_callback(PipeSide *pipe, PipeSideBrokenCallback callback, VetuEventLoopEvent event)
{
    pipe_check_callback_event(pipe, event);
    VetuSemaphore *token = pipe_get_instance_semaphore(pipe);
    vetu_event_loop_maybe_unsubscribe(pipe->event_loop, token);
    pipe->on_pipe_broken = callback;
    if (callback) {
        vetu_event_loop_subscribe_semaphore(pipe->event_loop, token,
                                            (VetuEventLoopEvent)(event | VetuEventLoopEventOut),
                                            pipe_semaphore_callback, pipe);
    }
}
