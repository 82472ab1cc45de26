#pragma once
/*
 * Threads: one kernel task each, with a name, an application id, a state
 * machine with a state callback, its own standard output and input, thread
 * flags, and a reaper that deletes finished tasks outside the thread.
 *
 * Life cycle: Stopped -> (vetu_thread_start) Starting -> (task runs)
 * Running -> (entry returned) Stopping -> (reaper) Stopped. Setters and
 * vetu_thread_free work only while Stopped; a Stopped thread can be started
 * again. Service threads never leave Running.
 *
 * Every broken precondition (NULL thread, wrong state, a service thread
 * where it is not allowed, joining oneself, an invalid stack size or
 * priority, no current thread) stops the system through the crash path.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuThread VetuThread;

/* The kernel task handle. A VetuThread's id is the record's own address. */
typedef void *VetuThreadId;

typedef enum : uint8_t {
    VetuThreadStateStopped = 0,
    VetuThreadStateStopping = 1,
    VetuThreadStateStarting = 2,
    VetuThreadStateRunning = 3,
} VetuThreadState;

/* Named levels; any value 0 to 31 is accepted. */
typedef enum : uint8_t {
    VetuThreadPriorityIdle = 0,
    VetuThreadPriorityInit = 4,
    VetuThreadPriorityLowest = 14,
    VetuThreadPriorityLow = 15,
    VetuThreadPriorityNormal = 16,
    VetuThreadPriorityHigh = 17,
    VetuThreadPriorityHighest = 18,
    VetuThreadPriorityIsr = 31,
} VetuThreadPriority;

typedef int32_t (*VetuThreadCallback)(void *context);
typedef void (*VetuThreadStateCallback)(VetuThread *thread, VetuThreadState state, void *context);
typedef bool (*VetuThreadSignalCallback)(uint32_t signal, void *arg, void *context);
typedef void (*VetuThreadStdoutWriteCallback)(const char *data, size_t size, void *context);
typedef size_t (*VetuThreadStdinReadCallback)(char *buffer, size_t size, VetuWait timeout, void *context);

/* ---- construction ---- */

/* Creates the reaper queue; called once by vetu_init. */
void vetu_thread_init(void);

/* A zero-filled record: priority Normal, application id "driver" before
 * the scheduler starts, else the creator's (or "unknown"). */
VetuThread *vetu_thread_alloc(void);
VetuThread *vetu_thread_alloc_ex(const char *name, size_t stack_size, VetuThreadCallback callback, void *context);
/* A permanent thread whose record and stack come from the permanent pool;
 * it is never freed and its entry must never return. */
VetuThread *vetu_thread_alloc_service(const char *name, size_t stack_size, VetuThreadCallback callback, void *context);
/* Requires a Stopped thread that is not a service. */
void vetu_thread_free(VetuThread *thread);

/* ---- setters: a non-NULL thread in state Stopped ---- */

void vetu_thread_set_name(VetuThread *thread, const char *name);
void vetu_thread_set_appid(VetuThread *thread, const char *appid);
/* 4 to 262140 bytes, a multiple of 4; not for service threads. */
void vetu_thread_set_stack_size(VetuThread *thread, size_t size);
void vetu_thread_set_callback(VetuThread *thread, VetuThreadCallback callback);
void vetu_thread_set_context(VetuThread *thread, void *context);
/* Called on every state change: Starting on the starter's thread, Running
 * and Stopping on the thread itself, Stopped on the reaper (the last touch
 * of the record, so the callback may free it there). */
void vetu_thread_set_state_callback(VetuThread *thread, VetuThreadStateCallback callback);
/* 0 to 31. */
void vetu_thread_set_priority(VetuThread *thread, VetuThreadPriority priority);
/* Allowed while Stopped or from the thread itself. */
void vetu_thread_set_signal_callback(VetuThread *thread, VetuThreadSignalCallback callback, void *context);

/* ---- queries ---- */

VetuThreadState vetu_thread_get_state(VetuThread *thread);
VetuThreadSignalCallback vetu_thread_get_signal_callback(VetuThread *thread);
VetuThreadId vetu_thread_get_id(VetuThread *thread);
/* The current kernel task, also for tasks without a VetuThread. */
VetuThreadId vetu_thread_get_current_id(void);
/* NULL for tasks without a VetuThread and before the scheduler starts. */
VetuThread *vetu_thread_get_current(void);
/* "system" in interrupt context, for NULL or a task without a VetuThread. */
const char *vetu_thread_get_appid(VetuThreadId thread_id);
/* Smallest free stack the task ever had, in bytes; 0 in interrupt context
 * or for NULL. */
uint32_t vetu_thread_get_stack_space(VetuThreadId thread_id);

/* ---- running ---- */

/* Requires a Stopped thread with a callback and a stack size. */
void vetu_thread_start(VetuThread *thread);
/* Waits until the thread is Stopped; true. Not for services or oneself. */
bool vetu_thread_join(VetuThread *thread);
void vetu_thread_suspend(VetuThreadId thread_id);
/* Where a kernel task function that returns lands: stops the system. */
__attribute__((noreturn)) void vetu_thread_catch(void);
/* The reaper, for ever; runs on thread "Init". */
__attribute__((noreturn)) void vetu_thread_scrub(void);

/* ---- thread flags ---- */

/* ORs `flags` into the thread's flags; returns the flags after setting, or
 * VetuFlagErrorParameter for a NULL id or bit 31 set. Any context. */
uint32_t vetu_thread_flags_set(VetuThreadId thread_id, uint32_t flags);
/* Waits for any (or with VetuFlagWaitAll every) bit of `flags`, clearing
 * them unless VetuFlagNoClear; returns the flags seen or a VetuFlag error. */
uint32_t vetu_thread_flags_wait(uint32_t flags, uint32_t options, VetuWait timeout);

/* ---- standard output and input of the calling thread ---- */

/* Flushes the line buffer, then installs the callback (NULL: log sinks). */
void vetu_thread_set_stdout_callback(VetuThreadStdoutWriteCallback callback, void *context);
void vetu_thread_set_stdin_callback(VetuThreadStdinReadCallback callback, void *context);
/* Line-buffered write; NULL or size 0 only flushes and returns 0;
 * otherwise returns `size`. */
size_t vetu_thread_stdout_write(const char *data, size_t size);
/* Writes out and empties the line buffer; 0. */
int32_t vetu_thread_stdout_flush(void);
/* Pushed-back bytes first, then the read callback; the total read. */
size_t vetu_thread_stdin_read(char *buffer, size_t size, VetuWait timeout);

#ifdef __cplusplus
}
#endif
