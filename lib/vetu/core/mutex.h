#pragma once
/*
 * Mutexes, normal or recursive, with priority inheritance; for threads only
 * (acquire and release from an interrupt handler return VetuStatusErrorISR).
 */
#include "core/base.h"
#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuMutex VetuMutex;

typedef enum {
    VetuMutexTypeNormal = 0,
    VetuMutexTypeRecursive = 1,
} VetuMutexType;

VetuMutex *vetu_mutex_alloc(VetuMutexType type);
void vetu_mutex_free(VetuMutex *instance);

/* Ok when taken; ErrorTimeout when `timeout` ran out, ErrorResource when it
 * was 0. A recursive mutex counts nested takes. */
VetuStatus vetu_mutex_acquire(VetuMutex *instance, VetuWait timeout);
/* Ok when given; ErrorResource when the caller does not hold it. */
VetuStatus vetu_mutex_release(VetuMutex *instance);
/* The holder, or NULL when free. */
VetuThreadId vetu_mutex_get_owner(VetuMutex *instance);

#ifdef __cplusplus
}
#endif
