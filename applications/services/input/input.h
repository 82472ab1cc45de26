#pragma once
/*
 * The input service "InputSrv": debounces the buttons and the mode switch,
 * takes the encoder's deltas, keeps the absolute state, and publishes every
 * event on the hub "input_events" (callbacks run in the service's thread)
 * and to the other side. The object is the record "input".
 */
#include <stdint.h>

#include "input_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Input Input;

/* A copy of the absolute state, read under the state's lock; any thread. */
InputAbsoluteState input_get_absolute_state(Input *instance);

/* The service thread's entry. */
int32_t input_srv(void *p);

#ifdef __cplusplus
}
#endif
