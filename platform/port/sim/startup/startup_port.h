#pragma once
/*
 * The simulator build's part of the start-up (platform/chip/startup): the
 * image is loaded wherever the host puts it and the core's stacks are the
 * kernel's, so the table has no initial stack pointer and no section of its
 * own.
 */
#include <stdint.h>

#define VELMO_INITIAL_SP 0u
#define VELMO_VECTOR_SECTION

#ifdef __cplusplus
extern "C" {
#endif
/* The virtual core's report of an exception that nothing serves. */
void vchip_unhandled_exception(uint32_t ipsr);
#ifdef __cplusplus
}
#endif

/* The image's data is the host's: loaded, zeroed and constructed by the
 * loader before the core starts. */
static inline void velmo_startup_prepare_memory(void) { }

/* There is no default handler to spin in: an exception that nothing serves
 * is a fault of the firmware or the test, said at once. */
static inline void velmo_startup_unhandled_exception(void) { vchip_unhandled_exception(__get_IPSR()); }
