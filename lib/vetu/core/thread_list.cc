/*
 * Fills a reusable table of kernel tasks and works out the CPU share each used between two
 * snapshots. vetu_thread_enumerate suspends the scheduler, copies the kernel's status of each task
 * into an item found or created by its handle, and stamps the item with the current tick.
 * vetu_thread_list_process then drops the items that carry another tick and computes the shares of
 * the rest. The array owns the items and the dictionary only points at them, so both must change
 * together.
 */
#include "core/thread_list.h"

#include <stdlib.h>
#include <string.h>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/memmgr_heap.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_interrupt.h"

static_assert(VETU_THREAD_LIST_NAME_SIZE >= configMAX_TASK_NAME_LEN, "a task name must fit an item");

namespace {

constexpr size_t kInitialCapacity = 8;
constexpr float kCpuMax = 200.0f;

void item_free(VetuThreadListItem *item)
{
    free(item->app_id);
    free(item);
}

/* Keeps the item's own copy of `text`, copying only when it changed. */
void item_set_app_id(VetuThreadListItem *item, const char *text)
{
    if (text == NULL) text = "";
    if (item->app_id && strcmp(item->app_id, text) == 0) return;
    free(item->app_id);
    item->app_id = strdup(text);
}

void item_set_name(VetuThreadListItem *item, const char *text)
{
    // NULL is stored as an empty name; a name longer than 31 characters is cut so that the
    // terminator fits.
    if (text == NULL) text = "";
    strncpy(item->name, text, sizeof(item->name) - 1);
    item->name[sizeof(item->name) - 1] = '\0';
}

} // namespace

// The results are string literals, so an item can keep the pointer without copying or freeing it.
extern "C" const char *vetu_thread_state_name(int32_t state)
{
    switch (state) {
    case eRunning: return "Running";
    case eReady: return "Ready";
    case eBlocked: return "Blocked";
    case eSuspended: return "Suspended";
    case eDeleted: return "Deleted";
    case eInvalid: return "Invalid";
    default: return "?";
    }
}

extern "C" VetuThreadList *vetu_thread_list_alloc(void)
{
    VetuThreadList *list = (VetuThreadList *)malloc(sizeof(VetuThreadList));
    list->items.data = NULL;
    list->items.size = 0;
    list->items.capacity = 0;
    list->search = vetu_u32_dict_alloc();
    // With zero totals, the first snapshot's deltas are measured from zero.
    list->runtime_previous = 0;
    list->runtime_current = 0;
    list->isr_previous = 0;
    list->isr_current = 0;
    return list;
}

extern "C" void vetu_thread_list_free(VetuThreadList *list)
{
    vetu_check(list);
    for (size_t i = 0; i < list->items.size; i++) item_free(list->items.data[i]);
    vetu_u32_dict_free(list->search);
    free(list->items.data);
    free(list);
}

extern "C" size_t vetu_thread_list_size(VetuThreadList *list)
{
    vetu_check(list);
    return list->items.size;
}

extern "C" VetuThreadListItem *vetu_thread_list_get_at(VetuThreadList *list, size_t position)
{
    vetu_check(list);
    vetu_check(position < list->items.size);
    return list->items.data[position];
}

extern "C" VetuThreadListItem *vetu_thread_list_get_or_insert(VetuThreadList *list, VetuThreadId thread)
{
    vetu_check(list);
    VetuThreadListItem *item = (VetuThreadListItem *)vetu_u32_dict_get_ptr(list->search, (uint32_t)(uintptr_t)thread);
    if (item) return item;

    // The capacity goes 0, 8, 16, 32. Growing may move the array but not the items, so the
    // pointers held by the dictionary and by callers stay valid.
    if (list->items.size == list->items.capacity) {
        size_t capacity = list->items.capacity ? list->items.capacity * 2 : kInitialCapacity;
        list->items.data = (VetuThreadListItem **)realloc(list->items.data, capacity * sizeof(VetuThreadListItem *));
        list->items.capacity = capacity;
    }
    // The zero fill matters: app_id starts as NULL for item_set_app_id, and a zero counter marks a
    // task without an earlier reading. The caller must set thread, because the later erase uses it
    // as the key.
    item = (VetuThreadListItem *)calloc(1, sizeof(VetuThreadListItem));
    list->items.data[list->items.size++] = item;
    vetu_u32_dict_set_ptr(list->search, (uint32_t)(uintptr_t)thread, item);
    return item;
}

extern "C" void vetu_thread_list_process(VetuThreadList *list, uint32_t runtime, uint32_t tick)
{
    vetu_assert(list);
    list->runtime_previous = list->runtime_current;
    list->runtime_current = runtime;
    list->isr_previous = list->isr_current;
    list->isr_current = vetu_hal_interrupt_get_time_in_isr_total();
    // Unsigned subtraction stays right across one wrap of the counter: from 0xFFFFFF00 to 0x100
    // gives 512.
    uint32_t runtime_delta = list->runtime_current - list->runtime_previous;

    // Survivors move down in place and keep their order; kept never passes i, so no unread entry
    // is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < list->items.size; i++) {
        VetuThreadListItem *item = list->items.data[i];
        if (item->tick != tick) {
            /* Not seen by this snapshot: the task is gone. */
            vetu_u32_dict_erase(list->search, (uint32_t)(uintptr_t)item->thread);
            item_free(item);
            continue;
        }
        uint32_t counter_delta = item->counter_current - item->counter_previous;
        float cpu = 0.0f;
        if (counter_delta != 0 && item->counter_current != 0 && item->counter_previous != 0 && runtime_delta != 0) {
            // A task whose counter went from 1000 to 1500 while the run time advanced by 2000 gets
            // 25 percent.
            cpu = (float)counter_delta / (float)runtime_delta * 100.0f;
            // A counter that went backwards wraps to a huge delta; such a figure becomes 0 and is
            // not clamped to the limit.
            if (cpu > kCpuMax) cpu = 0.0f;
        }
        item->cpu = cpu;
        list->items.data[kept++] = item;
    }
    list->items.size = kept;
}

extern "C" float vetu_thread_list_get_isr_time(VetuThreadList *list)
{
    vetu_check(list);
    uint32_t runtime_delta = list->runtime_current - list->runtime_previous;
    if (runtime_delta == 0) return 0.0f;
    return (float)(list->isr_current - list->isr_previous) / (float)runtime_delta;
}

extern "C" bool vetu_thread_enumerate(VetuThreadList *list)
{
    vetu_check(list);
    vetu_check(__get_IPSR() == 0);

    // The task set must not change between counting and filling: uxTaskGetSystemState returns 0
    // when the array is too small, and processing would then drop every item.
    vTaskSuspendAll();
    uint32_t tick = vetu_get_tick();

    UBaseType_t count = uxTaskGetNumberOfTasks();
    TaskStatus_t *statuses = (TaskStatus_t *)malloc(count * sizeof(TaskStatus_t));
    // The list has not been touched yet, so after a failure it still holds the previous snapshot.
    if (statuses == NULL) {
        (void)xTaskResumeAll();
        return false;
    }

    uint32_t total_runtime = 0;
    UBaseType_t filled = uxTaskGetSystemState(statuses, count, &total_runtime);

    for (UBaseType_t i = 0; i < filled; i++) {
        const TaskStatus_t *status = &statuses[i];
        VetuThreadId id = (VetuThreadId)status->xHandle;
        VetuThreadListItem *item = vetu_thread_list_get_or_insert(list, id);

        item->thread = id;
        item_set_app_id(item, vetu_thread_get_appid(id));
        item_set_name(item, status->pcTaskName);
        item->priority = (VetuThreadPriority)status->uxCurrentPriority;
        item->stack_address = (uint32_t)(uintptr_t)status->pxStackBase;
        size_t heap = memmgr_heap_get_thread_memory(id);
        item->heap = heap == SIZE_MAX ? 0 : heap;
        // The end address is that of the last word, so one word is added: 0x1000 to 0x1FFC with
        // 4-byte words gives 4096 bytes.
        item->stack_size =
            (uint32_t)((uintptr_t)status->pxEndOfStack - (uintptr_t)status->pxStackBase) + sizeof(StackType_t);
        item->stack_min_free = vetu_thread_get_stack_space(id);
        item->state = vetu_thread_state_name(status->eCurrentState);
        // The old reading must be saved before the next line overwrites it.
        item->counter_previous = item->counter_current;
        item->counter_current = status->ulRunTimeCounter;
        item->tick = tick;
    }

    free(statuses);
    vetu_thread_list_process(list, total_runtime, tick);
    (void)xTaskResumeAll();
    return true;
}
