#pragma once
/*
 * What a kernel port needs of the virtual core beyond registers: execution
 * contexts. Each context is a host thread that runs only while it holds the
 * simulated core; handing the core over is the context switch.
 *
 * A switch is made from thread mode (starting the first task) or from the
 * PendSV handler, as on the core. A context that starts for the first time
 * does so as an exception return to thread mode.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VchipContext VchipContext;

VchipContext *vchip_context_create(const char *name, void (*entry)(void *), void *arg);
/* Hands the core to `to`; returns when the core is handed back. */
void vchip_context_switch(VchipContext *to);
/* The context never runs again; its host thread ends. Not the current one. */
void vchip_context_retire(VchipContext *ctx);
VchipContext *vchip_context_current(void);
/* Hands the core to `to` and never returns: the calling context ends. */
__attribute__((noreturn)) void vchip_context_exit_to(VchipContext *to);

/* Defined by the kernel port, which lives in the firmware image: the core
 * calls it at every power-on, once its models are in their power-on state,
 * so that the port's global state starts over with the new world. A program
 * without a kernel port (the core's or an adapter's own tests) defines
 * none, and the core then calls nothing. */
void vchip_port_power_on(void);

/* A firmware entry function returned where nothing can follow. */
__attribute__((noreturn)) void vchip_context_returned(void);

#ifdef __cplusplus
}
#endif
