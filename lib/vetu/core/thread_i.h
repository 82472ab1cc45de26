#pragma once
/* The thread record, for the core's own modules and tests. */
#include "FreeRTOS.h"
#include "core/string.h"
#include "core/thread.h"
#include "task.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Thread-local slot of a kernel task that holds its VetuThread. */
#define VETU_THREAD_TLS_INDEX 2
/* Notification slot of a kernel task that carries its thread flags. */
#define VETU_THREAD_FLAGS_NOTIFY_INDEX 1

typedef struct {
    VetuThreadStdoutWriteCallback write_callback;
    VetuString *buffer; /* the line not yet written out */
    void *context;
} VetuThreadStdout;

typedef struct {
    VetuThreadStdinReadCallback read_callback;
    VetuString *unread_buffer; /* pushed-back input, read first */
    void *context;
} VetuThreadStdin;

struct VetuThread {
    /* First, so that the record's address is its kernel task handle. */
    StaticTask_t container;
    void *stack_buffer;

    VetuThreadState state;
    int32_t ret;

    VetuThreadCallback callback;
    void *context;

    VetuThreadStateCallback state_callback;
    void *state_context;

    VetuThreadSignalCallback signal_callback;
    void *signal_context;

    char *name;
    char *appid;
    VetuThreadPriority priority;

    size_t stack_size;
    size_t heap_size; /* heap balance when the thread ended (heap tracing only) */

    VetuThreadStdout output;
    VetuThreadStdin input;

    bool is_service;
    bool heap_trace_enabled;
};

/* Stores the state, then calls the state callback on the calling thread. */
void vetu_thread_set_state(VetuThread *thread, VetuThreadState state);

#ifdef __cplusplus
}
#endif
