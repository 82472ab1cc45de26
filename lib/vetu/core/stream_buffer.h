#pragma once
/*
 * Stream buffer: a byte stream between one writer and one reader (either may
 * be an interrupt handler) with a trigger level: a blocked reader wakes, and
 * an event loop's In subscriber is told, only once at least that many bytes
 * are stored. Short writes and reads are counts, never errors.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuStreamBuffer VetuStreamBuffer;

/* Holds exactly `size` bytes. A trigger level of 0 counts as 1; one above
 * `size` is a kernel assertion. */
VetuStreamBuffer *vetu_stream_buffer_alloc(size_t size, size_t trigger_level);
void vetu_stream_buffer_free(VetuStreamBuffer *instance);

/* Waits up to `timeout` ticks (none in an interrupt) for room for the whole
 * `length`, then writes what fits; returns the bytes written. */
size_t vetu_stream_buffer_send(VetuStreamBuffer *instance, const void *data, size_t length, VetuWait timeout);
/* Returns at once with what is stored; on an empty buffer waits up to
 * `timeout` ticks for the trigger level. Returns the bytes read. */
size_t vetu_stream_buffer_receive(VetuStreamBuffer *instance, void *data, size_t length, VetuWait timeout);

size_t vetu_stream_buffer_bytes_available(VetuStreamBuffer *instance);
size_t vetu_stream_buffer_spaces_available(VetuStreamBuffer *instance);

/* Empties the buffer; VetuStatusError while a task is blocked on it. */
VetuStatus vetu_stream_buffer_reset(VetuStreamBuffer *instance);

#ifdef __cplusplus
}
#endif
