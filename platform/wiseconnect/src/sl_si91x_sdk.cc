/*
 * The network-processor SDK's threads. Each owns a queue of work items and
 * runs them one after the other; the SDK's calls put a callback (a Wi-Fi
 * event, a BLE event, a received frame) on the thread the firmware expects
 * it on. Work of one thread never overlaps, as with the SDK's own loops.
 */
#include "sl_si91x_sdk.h"

#include "core/check.h"

namespace {

struct SliSi91xWork {
    sli_si91x_work_t work;
    void *context;
};

struct SliSi91xThreadSpec {
    const char *name;
    uint32_t stack_size;
    uint32_t priority;
};

constexpr SliSi91xThreadSpec sli_si91x_thread_specs[SliSi91xThreadCount] = {
    {"network_manager", 3072, 11},
    {"sli_wifi_command_engine", 1636, 26},
    {"si91x_async_rx_event", 1536, 27},
};

constexpr uint32_t sli_si91x_queue_depth = 8;

struct SliSi91xThreadState {
    osThreadId_t id;
    osMessageQueueId_t queue;
};

SliSi91xThreadState sli_si91x_threads[SliSi91xThreadCount];
bool sli_si91x_initialized;

void sli_si91x_thread_loop(void *argument)
{
    SliSi91xThreadState *state = (SliSi91xThreadState *)argument;
    for (;;) {
        SliSi91xWork item;
        vetu_check(osMessageQueueGet(state->queue, &item, NULL, osWaitForever) == osOK);
        item.work(item.context);
    }
}

} // namespace

extern "C" sl_status_t sli_si91x_sdk_init(void)
{
    int32_t lock = osKernelLock();
    bool first = !sli_si91x_initialized;
    sli_si91x_initialized = true;
    osKernelRestoreLock(lock);
    if (!first) return SL_STATUS_ALREADY_INITIALIZED;

    /* Every queue exists before any thread runs, so work may be handed to
     * one thread from another as soon as both are up. */
    for (SliSi91xThreadState &state : sli_si91x_threads) {
        state.queue = osMessageQueueNew(sli_si91x_queue_depth, sizeof(SliSi91xWork), NULL);
    }
    for (int i = 0; i < SliSi91xThreadCount; i++) {
        osThreadAttr_t attr = {};
        attr.name = sli_si91x_thread_specs[i].name;
        attr.stack_size = sli_si91x_thread_specs[i].stack_size;
        attr.priority = (osPriority_t)sli_si91x_thread_specs[i].priority;
        sli_si91x_threads[i].id = osThreadNew(sli_si91x_thread_loop, &sli_si91x_threads[i], &attr);
    }
    return SL_STATUS_OK;
}

extern "C" bool sli_si91x_sdk_is_initialized(void) { return sli_si91x_initialized; }

extern "C" osThreadId_t sli_si91x_thread_id(SliSi91xThread thread)
{
    vetu_check((uint32_t)thread < SliSi91xThreadCount);
    return sli_si91x_threads[thread].id;
}

extern "C" sl_status_t sli_si91x_run_on(SliSi91xThread thread, sli_si91x_work_t work, void *context, uint32_t timeout)
{
    vetu_check((uint32_t)thread < SliSi91xThreadCount);
    vetu_check(work);
    osMessageQueueId_t queue = sli_si91x_threads[thread].queue;
    if (queue == NULL) return SL_STATUS_NOT_INITIALIZED;
    SliSi91xWork item = {work, context};
    osStatus_t status = osMessageQueuePut(queue, &item, 0, timeout);
    if (status == osOK) return SL_STATUS_OK;
    vetu_check(status == osErrorTimeout || status == osErrorResource);
    return SL_STATUS_TIMEOUT;
}
