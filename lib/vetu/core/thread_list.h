#pragma once
/*
 * Thread list: a snapshot of every kernel task (application id, name,
 * priority, stack and heap figures, state) with each task's share of CPU
 * time since the previous snapshot, and the share of time spent in
 * interrupt handlers. One list is filled again and again by its owner
 * thread; a task seen in one snapshot and gone in the next leaves the list.
 *
 * Every text of an item is the list's own copy, so an item stays readable
 * after its thread has ended and its record was freed.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/thread.h"
#include "vetu_u32_dict.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Room for a kernel task name and its terminator. */
#define VETU_THREAD_LIST_NAME_SIZE 32

typedef struct {
    /* The task's handle: a VetuThread for every task but the kernel's own. */
    VetuThreadId thread;
    /* The task's application id ("system" for tasks without a VetuThread). */
    char *app_id;
    /* The kernel's task name. */
    char name[VETU_THREAD_LIST_NAME_SIZE];
    VetuThreadPriority priority;
    uint32_t stack_address;
    /* Outstanding heap bytes from the heap's per-thread trace, 0 untraced. */
    size_t heap;
    /* Bytes from the stack's start to its last word inclusive. */
    uint32_t stack_size;
    /* The smallest free stack ever, in bytes. */
    uint32_t stack_min_free;
    /* vetu_thread_state_name of the kernel state. */
    const char *state;
    /* Percent of CPU time between the last two snapshots. */
    float cpu;
    /* The task's run-time counter (CPU cycles) at those two snapshots. */
    uint32_t counter_previous;
    uint32_t counter_current;
    /* The tick of the snapshot that last saw the task. */
    uint32_t tick;
} VetuThreadListItem;

typedef struct {
    VetuThreadListItem **data; /* in the order the tasks were first seen */
    size_t size;
    size_t capacity;
} VetuThreadListItems;

typedef struct {
    VetuThreadListItems items;
    VetuU32Dict *search; /* task handle -> item */
    uint32_t runtime_previous;
    uint32_t runtime_current;
    uint32_t isr_previous;
    uint32_t isr_current;
} VetuThreadList;

VetuThreadList *vetu_thread_list_alloc(void);
void vetu_thread_list_free(VetuThreadList *list);

size_t vetu_thread_list_size(VetuThreadList *list);
/* `position` below the size. */
VetuThreadListItem *vetu_thread_list_get_at(VetuThreadList *list, size_t position);
/* The task's item, or a new zero-filled one appended to the list. */
VetuThreadListItem *vetu_thread_list_get_or_insert(VetuThreadList *list, VetuThreadId thread);

/* Shifts the run-time and interrupt totals, drops the items that the
 * snapshot of `tick` did not see, and computes every remaining item's CPU
 * share (0 when a counter is still missing or the figure makes no sense). */
void vetu_thread_list_process(VetuThreadList *list, uint32_t runtime, uint32_t tick);

/* Time in interrupt handlers between the last two snapshots, as a fraction
 * of the run time (not a percentage). */
float vetu_thread_list_get_isr_time(VetuThreadList *list);

/* Takes a snapshot of every task into `list`, with the scheduler suspended;
 * thread context only. */
bool vetu_thread_enumerate(VetuThreadList *list);

/* "Running", "Ready", "Blocked", "Suspended", "Deleted", "Invalid" for the
 * kernel's task states 0 to 5, "?" for anything else. */
const char *vetu_thread_state_name(int32_t state);

#ifdef __cplusplus
}
#endif
