#pragma once
/*
 * The chip build's part of the start-up (platform/chip/startup): the initial
 * stack pointer and the table's section come from the linker script.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
extern uint32_t __StackTop;
#ifdef __cplusplus
}
#endif

#define VELMO_INITIAL_SP ((uint32_t)(uintptr_t)&__StackTop)
#define VELMO_VECTOR_SECTION __attribute__((section(".isr_vector")))

/* An exception that nothing serves stops the core here, for a debugger. */
static inline void velmo_startup_unhandled_exception(void)
{
    for (;;) { }
}
