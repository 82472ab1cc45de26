#pragma once
/*
 * The IP stack's operating-system port on the core runtime: time, the
 * global protection lock, mutexes, mailboxes, semaphores and threads.
 * The functions themselves are the stack's own (lwip/sys.h); this header
 * adds what the firmware sees of the port.
 */
#include "core/mutex.h"
#include "core/thread.h"
#include "lwip/sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One heap block per thread of the stack. */
typedef struct ThreadWrapper {
    VetuThread *thread;
    lwip_thread_fn function;
    void *arg;
} ThreadWrapper;

/* The recursive lock behind sys_arch_protect; NULL until sys_init. */
extern VetuMutex *lwip_protect_mutex;

#ifdef __cplusplus
}
#endif
