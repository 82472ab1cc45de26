#pragma once
/*
 * The Matter service "MatterSrv": runs the Matter stack on its own thread
 * and bridges the device's light (endpoint 1) to the other side over
 * channel Matter.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The service thread's entry; it never returns. */
int32_t matter_srv(void *arg);

#ifdef __cplusplus
}
#endif
