/*
 * Stream buffers: a byte ring between one writing task and one reading
 * task, either of which may instead be an interrupt handler.
 *
 * The ring keeps one byte free so that "empty" (read == write) and "full"
 * differ without a count; the caller's storage therefore holds size + 1
 * bytes and exactly `size` of them are usable.
 *
 * A blocked reader or writer waits on the buffer's own wait list (one task
 * at most on each) through block_current/wake, so the kernel's notification
 * slots stay free for the firmware, and a time-out, a suspension or a
 * deletion takes the task off the list the way it does for every other
 * object.
 */
#include <string.h>

#include "kernel_i.h"
#include "stream_buffer.h"

namespace kernel {
namespace {

constexpr uint32_t kStreamMagic = 0x5B0FF3E5u;

struct StreamBuffer {
    uint32_t magic;
    uint8_t *storage;
    size_t length;  /* size + 1 */
    size_t read;    /* next byte to read */
    size_t write;   /* next byte to write */
    size_t trigger; /* a blocked reader wakes once this many bytes are stored */
    WaitList readers;
    WaitList writers;
};
static_assert(sizeof(StreamBuffer) <= sizeof(StaticStreamBuffer_t), "StaticStreamBuffer_t too small");

StreamBuffer *sb_of(StreamBufferHandle_t h)
{
    StreamBuffer *sb = (StreamBuffer *)h;
    configASSERT(sb != nullptr && sb->magic == kStreamMagic);
    return sb;
}

size_t stored(const StreamBuffer *sb)
{
    size_t n = sb->write + sb->length - sb->read;
    return n >= sb->length ? n - sb->length : n;
}

size_t space(const StreamBuffer *sb) { return sb->length - 1 - stored(sb); }

/* Copies in as much of `data` as fits; returns the count. */
size_t put(StreamBuffer *sb, const uint8_t *data, size_t len)
{
    size_t n = len < space(sb) ? len : space(sb);
    if (n == 0) return 0;
    size_t first = sb->length - sb->write;
    if (first > n) first = n;
    memcpy(sb->storage + sb->write, data, first);
    memcpy(sb->storage, data + first, n - first);
    sb->write = (sb->write + n) % sb->length;
    return n;
}

size_t get(StreamBuffer *sb, uint8_t *data, size_t len)
{
    size_t n = len < stored(sb) ? len : stored(sb);
    if (n == 0) return 0;
    size_t first = sb->length - sb->read;
    if (first > n) first = n;
    memcpy(data, sb->storage + sb->read, first);
    memcpy(data + first, sb->storage, n - first);
    sb->read = (sb->read + n) % sb->length;
    return n;
}

/* After a write: the reader is woken only once the trigger level is met, so
 * that it is not switched in for every byte of a slow stream. */
bool after_write(StreamBuffer *sb, size_t written)
{
    if (written == 0 || stored(sb) < sb->trigger) return false;
    return wake_first(&sb->readers);
}

bool after_read(StreamBuffer *sb, size_t got) { return got > 0 && wake_first(&sb->writers); }

} // namespace
} // namespace kernel

using namespace kernel;

extern "C" StreamBufferHandle_t xStreamBufferGenericCreateStatic(size_t size, size_t trigger_level,
                                                                 BaseType_t is_message_buffer, uint8_t *storage,
                                                                 StaticStreamBuffer_t *block)
{
    kernel_point();
    configASSERT(is_message_buffer == pdFALSE);
    configASSERT(storage != nullptr && block != nullptr);
    configASSERT(size > 0);
    if (trigger_level == 0) trigger_level = 1;
    configASSERT(trigger_level <= size);
    StreamBuffer *sb = (StreamBuffer *)block;
    memset(sb, 0, sizeof *sb);
    sb->magic = kStreamMagic;
    sb->storage = storage;
    sb->length = size + 1;
    sb->trigger = trigger_level;
    return (StreamBufferHandle_t)block;
}

extern "C" void vStreamBufferDelete(StreamBufferHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    StreamBuffer *sb = sb_of(h);
    /* A task still blocked here would wake into freed memory. */
    configASSERT(!has_waiters(&sb->readers) && !has_waiters(&sb->writers));
    sb->magic = 0;
    vPortExitCritical();
}

extern "C" size_t xStreamBufferSend(StreamBufferHandle_t h, const void *data, size_t length, TickType_t ticks)
{
    kernel_point();
    StreamBuffer *sb = sb_of(h);
    configASSERT(data != nullptr || length == 0);
    TimeOut_t to;
    bool entered = false;
    for (;;) {
        vPortEnterCritical();
        /* Wait for room for the whole length, even one that can never fit:
         * then the wait simply lasts the full time-out. */
        if (space(sb) >= length || ticks == 0) break;
        if (!entered) {
            vTaskSetTimeOutState(&to);
            entered = true;
        } else if (xTaskCheckForTimeOut(&to, &ticks)) {
            break;
        }
        configASSERT(!has_waiters(&sb->writers)); /* one writer at a time */
        block_current(&sb->writers, ticks);
        yield_locked();
        vPortExitCritical();
    }
    size_t n = put(sb, (const uint8_t *)data, length);
    if (after_write(sb, n)) yield_locked();
    vPortExitCritical();
    return n;
}

extern "C" size_t xStreamBufferSendFromISR(StreamBufferHandle_t h, const void *data, size_t length,
                                           BaseType_t *higher_priority_woken)
{
    kernel_point();
    StreamBuffer *sb = sb_of(h);
    configASSERT(data != nullptr || length == 0);
    uint32_t m = lock_isr();
    size_t n = put(sb, (const uint8_t *)data, length);
    if (after_write(sb, n)) note_yield_from_isr(higher_priority_woken);
    unlock_isr(m);
    return n;
}

extern "C" size_t xStreamBufferReceive(StreamBufferHandle_t h, void *data, size_t length, TickType_t ticks)
{
    kernel_point();
    StreamBuffer *sb = sb_of(h);
    configASSERT(data != nullptr);
    TimeOut_t to;
    bool entered = false;
    for (;;) {
        vPortEnterCritical();
        /* Whatever is stored is returned at once; only an empty buffer
         * blocks, and a time-out hands over what has come in below the
         * trigger level meanwhile. */
        if (stored(sb) > 0 || ticks == 0) break;
        if (!entered) {
            vTaskSetTimeOutState(&to);
            entered = true;
        } else if (xTaskCheckForTimeOut(&to, &ticks)) {
            break;
        }
        configASSERT(!has_waiters(&sb->readers)); /* one reader at a time */
        block_current(&sb->readers, ticks);
        yield_locked();
        vPortExitCritical();
    }
    size_t n = get(sb, (uint8_t *)data, length);
    if (after_read(sb, n)) yield_locked();
    vPortExitCritical();
    return n;
}

extern "C" size_t xStreamBufferReceiveFromISR(StreamBufferHandle_t h, void *data, size_t length,
                                              BaseType_t *higher_priority_woken)
{
    kernel_point();
    StreamBuffer *sb = sb_of(h);
    configASSERT(data != nullptr);
    uint32_t m = lock_isr();
    size_t n = get(sb, (uint8_t *)data, length);
    if (after_read(sb, n)) note_yield_from_isr(higher_priority_woken);
    unlock_isr(m);
    return n;
}

/* The queries read a few words with no instrumented point in between, so
 * nothing can change the ring while they look; they are safe from
 * interrupts as well. */
extern "C" size_t xStreamBufferBytesAvailable(StreamBufferHandle_t h)
{
    kernel_point();
    return stored(sb_of(h));
}

extern "C" size_t xStreamBufferSpacesAvailable(StreamBufferHandle_t h)
{
    kernel_point();
    return space(sb_of(h));
}

extern "C" BaseType_t xStreamBufferIsEmpty(StreamBufferHandle_t h)
{
    kernel_point();
    return stored(sb_of(h)) == 0 ? pdTRUE : pdFALSE;
}

extern "C" BaseType_t xStreamBufferIsFull(StreamBufferHandle_t h)
{
    kernel_point();
    return space(sb_of(h)) == 0 ? pdTRUE : pdFALSE;
}

extern "C" BaseType_t xStreamBufferReset(StreamBufferHandle_t h)
{
    kernel_point();
    vPortEnterCritical();
    StreamBuffer *sb = sb_of(h);
    BaseType_t r = pdFAIL;
    /* Emptying the ring under a blocked task would leave it waiting for a
     * state that no longer exists. */
    if (!has_waiters(&sb->readers) && !has_waiters(&sb->writers)) {
        sb->read = sb->write = 0;
        r = pdPASS;
    }
    vPortExitCritical();
    return r;
}

extern "C" BaseType_t xStreamBufferSetTriggerLevel(StreamBufferHandle_t h, size_t trigger_level)
{
    kernel_point();
    StreamBuffer *sb = sb_of(h);
    if (trigger_level == 0) trigger_level = 1;
    if (trigger_level > sb->length - 1) return pdFAIL;
    sb->trigger = trigger_level;
    return pdPASS;
}
