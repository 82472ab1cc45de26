/*
 * The IP stack's operating-system port on the core runtime.
 *
 * The stack runs in its own thread and is called only from threads: its
 * protection lock is a recursive mutex, not an interrupt lock, so nested
 * protected regions in one thread work, and one entered from an interrupt
 * handler gets an interrupt-context status from the mutex and stops the
 * system. Creating a resource never fails (the heap stops the system
 * instead); any lock or mailbox status the stack could not handle is a
 * check failure. The one failure the stack handles itself is a full
 * mailbox on the non-blocking post: ERR_MEM, counted in its statistics.
 */
#include "lwip_glue.h"

#include "core/check.h"
#include "core/kernel.h"
#include "core/message_queue.h"
#include "core/semaphore.h"
#include "lwip/err.h"
#include "lwip/stats.h"
#include "vetu_hal_random.h"

VetuMutex *lwip_protect_mutex = NULL;

extern "C" uint32_t lwip_port_rand(void)
{
    uint32_t value = 0;
    vetu_hal_random_fill_buf((uint8_t *)&value, sizeof(value));
    return value;
}

/* ---- time and protection ---- */

extern "C" void sys_init(void)
{
    vetu_check(lwip_protect_mutex == NULL);
    lwip_protect_mutex = vetu_mutex_alloc(VetuMutexTypeRecursive);
}

extern "C" u32_t sys_now(void) { return vetu_get_tick(); }

extern "C" sys_prot_t sys_arch_protect(void)
{
    vetu_check(vetu_mutex_acquire(lwip_protect_mutex, VetuWaitForever) == VetuStatusOk);
    return 1;
}

extern "C" void sys_arch_unprotect(sys_prot_t pval)
{
    (void)pval;
    vetu_check(vetu_mutex_release(lwip_protect_mutex) == VetuStatusOk);
}

/* ---- mutexes ---- */

extern "C" err_t sys_mutex_new(sys_mutex_t *mutex)
{
    vetu_check(mutex);
    vetu_check(mutex->mut == NULL);
    mutex->mut = vetu_mutex_alloc(VetuMutexTypeNormal);
    SYS_STATS_INC_USED(mutex);
    return ERR_OK;
}

extern "C" void sys_mutex_lock(sys_mutex_t *mutex)
{
    vetu_check(mutex && mutex->mut);
    vetu_check(vetu_mutex_acquire(mutex->mut, VetuWaitForever) == VetuStatusOk);
}

extern "C" void sys_mutex_unlock(sys_mutex_t *mutex)
{
    vetu_check(mutex && mutex->mut);
    vetu_check(vetu_mutex_release(mutex->mut) == VetuStatusOk);
}

extern "C" void sys_mutex_free(sys_mutex_t *mutex)
{
    vetu_check(mutex && mutex->mut);
    vetu_mutex_free(mutex->mut);
    mutex->mut = NULL;
    SYS_STATS_DEC(mutex.used);
}

/* ---- semaphores: only the stack's sequential API uses them ---- */

extern "C" err_t sys_sem_new(sys_sem_t *sem, u8_t count)
{
    vetu_check(sem);
    vetu_check(sem->sem == NULL);
    /* The stack's semaphores are binary; its only initial counts are 0
     * and 1. */
    vetu_check(count <= 1);
    sem->sem = vetu_semaphore_alloc(1, count);
    SYS_STATS_INC_USED(sem);
    return ERR_OK;
}

extern "C" void sys_sem_signal(sys_sem_t *sem)
{
    vetu_check(sem && sem->sem);
    VetuStatus status = vetu_semaphore_release(sem->sem);
    /* Signalling a semaphore that is already up leaves it up. */
    vetu_check(status == VetuStatusOk || status == VetuStatusErrorResource);
}

extern "C" u32_t sys_arch_sem_wait(sys_sem_t *sem, u32_t timeout)
{
    vetu_check(sem && sem->sem);
    if (timeout == 0) {
        vetu_check(vetu_semaphore_acquire(sem->sem, VetuWaitForever) == VetuStatusOk);
        return 1;
    }
    VetuStatus status = vetu_semaphore_acquire(sem->sem, timeout);
    if (status == VetuStatusOk) return 1;
    if (status == VetuStatusErrorTimeout) return SYS_ARCH_TIMEOUT;
    vetu_crash("sys_arch_sem_wait: unexpected error");
}

extern "C" void sys_sem_free(sys_sem_t *sem)
{
    vetu_check(sem && sem->sem);
    vetu_semaphore_free(sem->sem);
    sem->sem = NULL;
    SYS_STATS_DEC(sem.used);
}

/* ---- mailboxes ---- */

extern "C" err_t sys_mbox_new(sys_mbox_t *mbox, int size)
{
    vetu_check(mbox);
    vetu_check(size > 0);
    mbox->mbx = vetu_message_queue_alloc((uint32_t)size, sizeof(void *));
    SYS_STATS_INC_USED(mbox);
    return ERR_OK;
}

extern "C" void sys_mbox_free(sys_mbox_t *mbox)
{
    vetu_check(mbox && mbox->mbx);
    vetu_message_queue_free(mbox->mbx);
    mbox->mbx = NULL;
    SYS_STATS_DEC(mbox.used);
}

extern "C" void sys_mbox_post(sys_mbox_t *mbox, void *msg)
{
    vetu_check(mbox && mbox->mbx);
    vetu_check(vetu_message_queue_put(mbox->mbx, &msg, VetuWaitForever) == VetuStatusOk);
}

extern "C" err_t sys_mbox_trypost(sys_mbox_t *mbox, void *msg)
{
    vetu_check(mbox && mbox->mbx);
    if (vetu_message_queue_put(mbox->mbx, &msg, 0) == VetuStatusOk) return ERR_OK;
    SYS_STATS_INC(mbox.err);
    return ERR_MEM;
}

extern "C" err_t sys_mbox_trypost_fromisr(sys_mbox_t *mbox, void *msg) { return sys_mbox_trypost(mbox, msg); }

extern "C" u32_t sys_arch_mbox_fetch(sys_mbox_t *mbox, void **msg, u32_t timeout_ms)
{
    vetu_check(mbox && mbox->mbx);
    void *discarded = NULL;
    if (msg == NULL) msg = &discarded;

    /* 0 is the stack's "no limit". */
    if (timeout_ms == 0) {
        vetu_check(vetu_message_queue_get(mbox->mbx, msg, VetuWaitForever) == VetuStatusOk);
        return 1;
    }
    VetuStatus status = vetu_message_queue_get(mbox->mbx, msg, timeout_ms);
    if (status == VetuStatusOk) return 1;
    if (status == VetuStatusErrorTimeout) {
        *msg = NULL;
        return SYS_ARCH_TIMEOUT;
    }
    vetu_crash("sys_arch_mbox_fetch: unexpected error");
}

extern "C" u32_t sys_arch_mbox_tryfetch(sys_mbox_t *mbox, void **msg)
{
    vetu_check(mbox && mbox->mbx);
    void *discarded = NULL;
    if (msg == NULL) msg = &discarded;

    VetuStatus status = vetu_message_queue_get(mbox->mbx, msg, 0);
    if (status == VetuStatusOk) return 0;
    if (status == VetuStatusErrorResource) {
        *msg = NULL;
        return SYS_MBOX_EMPTY;
    }
    vetu_crash("sys_arch_mbox_tryfetch: unexpected error");
}

/* ---- threads ---- */

static int32_t sys_thread_wrapper(void *arg)
{
    vetu_check(arg);
    ThreadWrapper *wrapper = (ThreadWrapper *)arg;
    wrapper->function(wrapper->arg);
    /* The stack's thread functions never return. Should one, its thread
     * stops; the stack has no way to join it, so its record and wrapper
     * stay. */
    return 0;
}

/* The stack's priority is not used: its threads run at Normal, like every
 * other thread of the firmware. */
extern "C" sys_thread_t sys_thread_new(const char *name, lwip_thread_fn thread, void *arg, int stacksize, int prio)
{
    (void)prio;
    vetu_check(thread);
    vetu_check(stacksize > 0);
    ThreadWrapper *wrapper = (ThreadWrapper *)malloc(sizeof(ThreadWrapper));
    wrapper->function = thread;
    wrapper->arg = arg;
    wrapper->thread = vetu_thread_alloc_ex(name, (size_t)stacksize, sys_thread_wrapper, wrapper);
    vetu_thread_start(wrapper->thread);

    sys_thread_t handle;
    handle.thread_handle = wrapper;
    return handle;
}
