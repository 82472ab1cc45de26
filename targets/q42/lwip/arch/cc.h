#pragma once
/*
 * Compiler and platform facts for the IP stack: its assertions end in the
 * crash path with their own message, its diagnostics go to the calling
 * thread's standard output, and its random numbers (port numbers, protocol
 * timers) come from the hardware random source. Both builds are
 * little-endian, the stack's default.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The C library's errno values, for the sequential API's error map. */
#define LWIP_ERRNO_STDINCLUDE 1

#define LWIP_PLATFORM_ASSERT(message) vetu_crash(message)
#define LWIP_PLATFORM_DIAG(message)                                                                                    \
    do {                                                                                                               \
        printf message;                                                                                                \
    } while (0)

/* A 32-bit random number from the hardware random source; threads only,
 * which is where the stack runs. */
uint32_t lwip_port_rand(void);
#define LWIP_RAND() lwip_port_rand()

#ifdef __cplusplus
}
#endif
