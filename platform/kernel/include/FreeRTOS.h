#pragma once
/*
 * The RTOS kernel of the firmware: types, configuration and the static
 * object blocks. Every object is created in a block its caller supplies and
 * the block's address is the object's handle.
 */
#include <stddef.h>
#include <stdint.h>

#include "FreeRTOSConfig.h"
#include "projdefs.h"
#include "portmacro.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque blocks; their sizes are checked against the kernel's own records. */
typedef struct xSTATIC_TCB {
    uint64_t opaque[24];
} StaticTask_t;
typedef struct xSTATIC_QUEUE {
    uint64_t opaque[10];
} StaticQueue_t;
typedef StaticQueue_t StaticSemaphore_t;
typedef struct xSTATIC_STREAM_BUFFER {
    uint64_t opaque[6];
} StaticStreamBuffer_t;
typedef struct xSTATIC_EVENT_GROUP {
    uint64_t opaque[4];
} StaticEventGroup_t;
typedef struct xSTATIC_TIMER {
    uint64_t opaque[8];
} StaticTimer_t;

#ifdef __cplusplus
}
#endif
