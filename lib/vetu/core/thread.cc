/*
 * Threads over static kernel tasks. No lock guards a record: its owner
 * configures it while Stopped, vetu_thread_start writes Starting, the
 * thread itself writes Running and Stopping, the reaper writes Stopped, and
 * vetu_thread_join polls.
 */
#include "core/thread.h"

#include <stdlib.h>
#include <string.h>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr.h"
#include "core/message_queue.h"
#include "core/string.h"
#include "core/thread_i.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_memory.h"

#define TAG "VetuThread"

namespace {

constexpr size_t kStackSizeMax = 0x3FFFC;
constexpr uint32_t kReaperQueueLength = 8;
constexpr uint32_t kFlagsErrorBit = 0x80000000u;

} // namespace

/* Finished threads on their way to the reaper. */
VetuMessageQueue *vetu_thread_scrub_message_queue = NULL;

static char *copy_or_null(const char *text) { return text ? memmgr_strdup(text) : NULL; }

static VetuThread *thread_of_task(TaskHandle_t task)
{
    if (task == NULL) return NULL;
    return (VetuThread *)pvTaskGetThreadLocalStoragePointer(task, VETU_THREAD_TLS_INDEX);
}

/* ---- writing out standard output ---- */

static void __vetu_thread_stdout_write(VetuThread *thread, const char *data, size_t size)
{
    if (thread->output.write_callback) {
        thread->output.write_callback(data, size, thread->output.context);
    } else {
        vetu_log_tx((const uint8_t *)data, size);
    }
}

static void __vetu_thread_stdout_flush(VetuThread *thread)
{
    size_t size = vetu_string_size(thread->output.buffer);
    if (size == 0) return;
    __vetu_thread_stdout_write(thread, vetu_string_get_cstr(thread->output.buffer), size);
    vetu_string_reset(thread->output.buffer);
}

static size_t __vetu_thread_stdin_read(VetuThread *thread, char *buffer, size_t size, VetuWait timeout)
{
    if (thread->input.read_callback == NULL) return 0;
    return thread->input.read_callback(buffer, size, timeout, thread->input.context);
}

/* ---- construction ---- */

extern "C" void vetu_thread_init(void)
{
    vetu_check(vetu_thread_scrub_message_queue == NULL);
    vetu_thread_scrub_message_queue = vetu_message_queue_alloc(kReaperQueueLength, sizeof(VetuThread *));
}

static bool heap_trace_for_new_thread(void)
{
    switch (vetu_hal_memory_get_heap_track_mode()) {
    case VetuHalMemoryHeapTrackModeAll: return true;
    case VetuHalMemoryHeapTrackModeTree: {
        /* Inherit the creator's choice; nothing to inherit without one. */
        VetuThread *creator = vetu_thread_get_current();
        return creator ? creator->heap_trace_enabled : false;
    }
    default: return false;
    }
}

static void vetu_thread_init_common(VetuThread *thread)
{
    thread->output.buffer = vetu_string_alloc();
    thread->input.unread_buffer = vetu_string_alloc();

    if (xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED) {
        thread->appid = memmgr_strdup("driver");
    } else {
        VetuThread *creator = vetu_thread_get_current();
        if (creator && creator->appid) {
            thread->appid = memmgr_strdup(creator->appid);
        } else {
            thread->appid = memmgr_strdup("unknown");
        }
    }

    thread->priority = VetuThreadPriorityNormal;
    thread->heap_trace_enabled = heap_trace_for_new_thread();
}

extern "C" VetuThread *vetu_thread_alloc(void)
{
    VetuThread *thread = (VetuThread *)malloc(sizeof(VetuThread));
    vetu_thread_init_common(thread);
    return thread;
}

extern "C" VetuThread *vetu_thread_alloc_ex(const char *name, size_t stack_size, VetuThreadCallback callback,
                                            void *context)
{
    VetuThread *thread = vetu_thread_alloc();
    vetu_thread_set_name(thread, name);
    vetu_thread_set_stack_size(thread, stack_size);
    vetu_thread_set_callback(thread, callback);
    vetu_thread_set_context(thread, context);
    return thread;
}

extern "C" VetuThread *vetu_thread_alloc_service(const char *name, size_t stack_size, VetuThreadCallback callback,
                                                 void *context)
{
    /* Record and stack before the common initialisation's strings: the two
     * permanent blocks lie together wherever the pool hands out in order. */
    VetuThread *thread = (VetuThread *)memmgr_alloc_from_pool(sizeof(VetuThread));
    thread->stack_buffer = memmgr_alloc_from_pool(stack_size);
    vetu_thread_init_common(thread);
    thread->stack_size = stack_size;
    thread->is_service = true;
    vetu_thread_set_name(thread, name);
    vetu_thread_set_callback(thread, callback);
    vetu_thread_set_context(thread, context);
    return thread;
}

extern "C" void vetu_thread_free(VetuThread *thread)
{
    vetu_check(thread);
    vetu_check(!thread->is_service);
    vetu_check(thread->state == VetuThreadStateStopped);

    free(thread->name);
    free(thread->appid);
    free(thread->stack_buffer);
    vetu_string_free(thread->output.buffer);
    vetu_string_free(thread->input.unread_buffer);
    free(thread);
}

/* ---- setters ---- */

static void check_configurable(VetuThread *thread)
{
    vetu_check(thread);
    vetu_check(thread->state == VetuThreadStateStopped);
}

extern "C" void vetu_thread_set_name(VetuThread *thread, const char *name)
{
    check_configurable(thread);
    free(thread->name);
    thread->name = copy_or_null(name);
}

extern "C" void vetu_thread_set_appid(VetuThread *thread, const char *appid)
{
    check_configurable(thread);
    free(thread->appid);
    thread->appid = copy_or_null(appid);
}

extern "C" void vetu_thread_set_stack_size(VetuThread *thread, size_t size)
{
    check_configurable(thread);
    vetu_check(size != 0);
    vetu_check(size <= kStackSizeMax);
    vetu_check(size % 4 == 0);
    vetu_check(!thread->is_service);
    free(thread->stack_buffer);
    thread->stack_buffer = malloc(size);
    thread->stack_size = size;
}

extern "C" void vetu_thread_set_callback(VetuThread *thread, VetuThreadCallback callback)
{
    check_configurable(thread);
    thread->callback = callback;
}

extern "C" void vetu_thread_set_context(VetuThread *thread, void *context)
{
    check_configurable(thread);
    thread->context = context;
}

extern "C" void vetu_thread_set_state_callback(VetuThread *thread, VetuThreadStateCallback callback)
{
    check_configurable(thread);
    thread->state_callback = callback;
}

extern "C" void vetu_thread_set_priority(VetuThread *thread, VetuThreadPriority priority)
{
    check_configurable(thread);
    vetu_check((uint32_t)priority <= VetuThreadPriorityIsr);
    thread->priority = priority;
}

extern "C" void vetu_thread_set_signal_callback(VetuThread *thread, VetuThreadSignalCallback callback, void *context)
{
    vetu_check(thread);
    vetu_check(thread->state == VetuThreadStateStopped || thread == vetu_thread_get_current());
    thread->signal_callback = callback;
    thread->signal_context = context;
}

extern "C" void vetu_thread_set_state(VetuThread *thread, VetuThreadState state)
{
    vetu_assert(thread);
    thread->state = state;
    if (thread->state_callback) thread->state_callback(thread, state, thread->state_context);
}

/* ---- queries ---- */

extern "C" VetuThreadState vetu_thread_get_state(VetuThread *thread)
{
    vetu_check(thread);
    return thread->state;
}

extern "C" VetuThreadSignalCallback vetu_thread_get_signal_callback(VetuThread *thread)
{
    vetu_check(thread);
    return thread->signal_callback;
}

extern "C" VetuThreadId vetu_thread_get_id(VetuThread *thread)
{
    vetu_check(thread);
    return (VetuThreadId)thread;
}

extern "C" VetuThreadId vetu_thread_get_current_id(void) { return (VetuThreadId)xTaskGetCurrentTaskHandle(); }

extern "C" VetuThread *vetu_thread_get_current(void) { return thread_of_task(xTaskGetCurrentTaskHandle()); }

extern "C" const char *vetu_thread_get_appid(VetuThreadId thread_id)
{
    if (__get_IPSR() != 0 || thread_id == NULL) return "system";
    VetuThread *thread = thread_of_task((TaskHandle_t)thread_id);
    if (thread == NULL) return "system";
    return thread->appid;
}

extern "C" uint32_t vetu_thread_get_stack_space(VetuThreadId thread_id)
{
    if (__get_IPSR() != 0 || thread_id == NULL) return 0;
    return (uint32_t)uxTaskGetStackHighWaterMark((TaskHandle_t)thread_id) * sizeof(StackType_t);
}

/* ---- running ---- */

static void vetu_thread_body(void *context)
{
    vetu_check(context);
    VetuThread *thread = (VetuThread *)context;
    vetu_check(pvTaskGetThreadLocalStoragePointer(NULL, VETU_THREAD_TLS_INDEX) == NULL);
    vTaskSetThreadLocalStoragePointer(NULL, VETU_THREAD_TLS_INDEX, thread);

    vetu_check(thread->state == VetuThreadStateStarting);
    vetu_thread_set_state(thread, VetuThreadStateRunning);

    if (thread->heap_trace_enabled) memmgr_heap_enable_thread_trace((VetuThreadId)thread);

    thread->ret = thread->callback(thread->context);

    if (thread->is_service) vetu_crash("Service threads MUST NOT return");

    if (thread->heap_trace_enabled) {
        /* Let what the thread handed to others settle first. */
        vetu_delay_ms(33);
        thread->heap_size = memmgr_heap_get_thread_memory((VetuThreadId)thread);
        const char *name = thread->name ? thread->name : "Thread";
        if (thread->heap_size > 0) {
            VETU_LOG_E(TAG, "%s allocation balance: %zu", name, thread->heap_size);
        } else {
            VETU_LOG_I(TAG, "%s allocation balance: %zu", name, thread->heap_size);
        }
        memmgr_heap_disable_thread_trace((VetuThreadId)thread);
    }

    vetu_check(thread->state == VetuThreadStateRunning);
    __vetu_thread_stdout_flush(thread);

    vetu_thread_set_state(thread, VetuThreadStateStopping);

    /* From here on the reaper owns the record: it may delete this task at
     * any switch point and free the record in the state callback. */
    vetu_check(vetu_message_queue_put(vetu_thread_scrub_message_queue, &thread, VetuWaitForever) == VetuStatusOk);
    vTaskSuspend(NULL);
    vetu_thread_catch();
}

extern "C" void vetu_thread_start(VetuThread *thread)
{
    vetu_check(thread);
    vetu_check(thread->callback);
    vetu_check(thread->state == VetuThreadStateStopped);
    vetu_check(thread->stack_size != 0);

    vetu_thread_set_state(thread, VetuThreadStateStarting);
    TaskHandle_t task =
        xTaskCreateStatic(vetu_thread_body, thread->name, (uint32_t)(thread->stack_size / sizeof(StackType_t)), thread,
                          thread->priority, (StackType_t *)thread->stack_buffer, &thread->container);
    vetu_check(task == (TaskHandle_t)thread);
}

extern "C" bool vetu_thread_join(VetuThread *thread)
{
    vetu_check(thread);
    vetu_check(!thread->is_service);
    vetu_check(thread != vetu_thread_get_current());
    while (thread->state != VetuThreadStateStopped) vetu_delay_tick(2);
    return true;
}

extern "C" void vetu_thread_suspend(VetuThreadId thread_id)
{
    vetu_check(thread_id);
    vTaskSuspend((TaskHandle_t)thread_id);
}

extern "C" void vetu_thread_catch(void) { vetu_crash("You are doing it wrong"); }

extern "C" void vetu_thread_scrub(void)
{
    for (;;) {
        VetuThread *thread = NULL;
        vetu_check(vetu_message_queue_get(vetu_thread_scrub_message_queue, &thread, VetuWaitForever) == VetuStatusOk);
        TaskHandle_t task = (TaskHandle_t)thread;
        /* The task block and stack stay in the record. */
        vTaskDelete(task);
        vetu_check(pvTaskGetThreadLocalStoragePointer(task, VETU_THREAD_TLS_INDEX) == thread);
        vTaskSetThreadLocalStoragePointer(task, VETU_THREAD_TLS_INDEX, NULL);
        /* The last touch of the record: the callback may free it. */
        vetu_thread_set_state(thread, VetuThreadStateStopped);
    }
}

/* ---- thread flags ---- */

extern "C" uint32_t vetu_thread_flags_set(VetuThreadId thread_id, uint32_t flags)
{
    if (thread_id == NULL || (flags & kFlagsErrorBit) != 0) return (uint32_t)VetuFlagErrorParameter;

    TaskHandle_t task = (TaskHandle_t)thread_id;
    uint32_t result = 0;
    if (vetu_kernel_is_irq_or_masked()) {
        BaseType_t woken = pdFALSE;
        xTaskGenericNotifyFromISR(task, VETU_THREAD_FLAGS_NOTIFY_INDEX, flags, eSetBits, NULL, &woken);
        xTaskGenericNotifyFromISR(task, VETU_THREAD_FLAGS_NOTIFY_INDEX, 0, eNoAction, &result, NULL);
        portYIELD_FROM_ISR(woken);
    } else {
        xTaskGenericNotify(task, VETU_THREAD_FLAGS_NOTIFY_INDEX, flags, eSetBits, NULL);
        xTaskGenericNotify(task, VETU_THREAD_FLAGS_NOTIFY_INDEX, 0, eNoAction, &result);
    }
    return result;
}

extern "C" uint32_t vetu_thread_flags_wait(uint32_t flags, uint32_t options, VetuWait timeout)
{
    if (vetu_kernel_is_irq_or_masked()) return (uint32_t)VetuFlagErrorISR;
    if ((flags & kFlagsErrorBit) != 0) return (uint32_t)VetuFlagErrorParameter;

    uint32_t clear = (options & VetuFlagNoClear) ? 0 : flags;
    uint32_t result = 0;
    uint32_t start = vetu_get_tick();
    VetuWait remaining = timeout;

    for (;;) {
        uint32_t value = 0;
        if (xTaskGenericNotifyWait(VETU_THREAD_FLAGS_NOTIFY_INDEX, 0, clear, &value, remaining) != pdTRUE) {
            return (uint32_t)(timeout ? VetuFlagErrorTimeout : VetuFlagErrorResource);
        }
        result = (result & flags) | value;
        bool done = (options & VetuFlagWaitAll) ? (result & flags) == flags : (result & flags) != 0;
        if (done) return result;
        if (timeout == 0) return (uint32_t)VetuFlagErrorResource;
        if (timeout != VetuWaitForever) {
            uint32_t elapsed = vetu_get_tick() - start;
            remaining = elapsed < timeout ? timeout - elapsed : 0;
        }
    }
}

/* ---- standard output and input ---- */

static VetuThread *current_checked(void)
{
    VetuThread *thread = vetu_thread_get_current();
    vetu_check(thread);
    return thread;
}

extern "C" void vetu_thread_set_stdout_callback(VetuThreadStdoutWriteCallback callback, void *context)
{
    VetuThread *thread = current_checked();
    __vetu_thread_stdout_flush(thread);
    thread->output.write_callback = callback;
    thread->output.context = context;
}

extern "C" void vetu_thread_set_stdin_callback(VetuThreadStdinReadCallback callback, void *context)
{
    VetuThread *thread = current_checked();
    thread->input.read_callback = callback;
    thread->input.context = context;
}

extern "C" size_t vetu_thread_stdout_write(const char *data, size_t size)
{
    VetuThread *thread = current_checked();
    if (data == NULL || size == 0) {
        __vetu_thread_stdout_flush(thread);
        return 0;
    }
    if (data[size - 1] == '\n') {
        /* A whole line (or more): what is buffered goes first, then this. */
        __vetu_thread_stdout_flush(thread);
        __vetu_thread_stdout_write(thread, data, size);
    } else {
        for (size_t i = 0; i < size; i++) {
            vetu_string_push_back(thread->output.buffer, data[i]);
            if (data[i] == '\n') __vetu_thread_stdout_flush(thread);
        }
    }
    return size;
}

extern "C" int32_t vetu_thread_stdout_flush(void)
{
    __vetu_thread_stdout_flush(current_checked());
    return 0;
}

extern "C" size_t vetu_thread_stdin_read(char *buffer, size_t size, VetuWait timeout)
{
    VetuThread *thread = current_checked();
    size_t unread = vetu_string_size(thread->input.unread_buffer);
    if (unread > size) unread = size;

    size_t got = __vetu_thread_stdin_read(thread, buffer + unread, size - unread, timeout);
    if (unread > 0) {
        memcpy(buffer, vetu_string_get_cstr(thread->input.unread_buffer), unread);
        vetu_string_right(thread->input.unread_buffer, unread);
    }
    return unread + got;
}
