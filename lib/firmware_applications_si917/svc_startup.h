#pragma once
/* The service and start-up hook tables, fixed at build time, and the
 * launcher that starts them. */
#include <stddef.h>
#include <stdint.h>

#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    VetuThreadCallback app;
    const char *name;
    const char *appid;
    size_t stack_size;
} MorvaneInternalApplication;

typedef struct {
    void (*callback)(void);
    size_t stack_size;
} MorvaneInternalOnStartHook;

/* Generated into the build tree; a table holds only what the build has. */
extern const MorvaneInternalApplication *const MORVANE_SERVICES;
extern const size_t MORVANE_SERVICES_COUNT;
extern const MorvaneInternalOnStartHook *const MORVANE_ON_SYSTEM_START;
extern const size_t MORVANE_ON_SYSTEM_START_COUNT;

void morvane_init_services(void);

#ifdef __cplusplus
}
#endif
