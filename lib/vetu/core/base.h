#pragma once
/*
 * Values shared across the core runtime: the status of an operation, the
 * "wait without limit" time-out and the options and results of thread and
 * event flags.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    VetuStatusOk = 0,
    VetuStatusError = -1,
    VetuStatusErrorTimeout = -2,
    VetuStatusErrorResource = -3,
    VetuStatusErrorParameter = -4,
    VetuStatusErrorNoMemory = -5,
    VetuStatusErrorISR = -6,
    VetuStatusReserved = 0x7FFFFFFF,
} VetuStatus;

/* Time-outs are in ticks (one tick is one millisecond). */
typedef uint32_t VetuWait;
#define VetuWaitForever 0xFFFFFFFFU

/* Options and results of thread flags and event flags; a result with
 * bit 31 set is an error. */
typedef enum {
    VetuFlagWaitAny = 0,
    VetuFlagWaitAll = 1,
    VetuFlagNoClear = 2,
    VetuFlagError = (int)0x80000000,
    VetuFlagErrorUnknown = (int)0xFFFFFFFF,
    VetuFlagErrorTimeout = (int)0xFFFFFFFE,
    VetuFlagErrorResource = (int)0xFFFFFFFD,
    VetuFlagErrorParameter = (int)0xFFFFFFFC,
    VetuFlagErrorISR = (int)0xFFFFFFFA,
} VetuFlag;

#ifdef __cplusplus
}
#endif
