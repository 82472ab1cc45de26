#pragma once
/*
 * The chip build's part of the start-up (platform/chip/startup): the initial
 * stack pointer and the table's section come from the linker script, and
 * the reset handler makes RAM ready: the FPU on, the RAM-resident code and
 * the initialised data copied from flash, the zero-initialised data
 * cleared, the static constructors run.
 */
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif
extern uint32_t __StackTop;
/* The linker script's bounds: each copied section's RAM range and the
 * flash address of its initial contents. */
extern uint32_t __ram_code_start[], __ram_code_end[], __ram_code_load[];
extern uint32_t __data_start[], __data_end[], __data_load[];
extern uint32_t __bss_start[], __bss_end[];
extern void (*const __preinit_array_start[])(void), (*const __preinit_array_end[])(void);
extern void (*const __init_array_start[])(void), (*const __init_array_end[])(void);
#ifdef __cplusplus
}
#endif

static inline void velmo_startup_prepare_memory(void)
{
    /* Full access to CP10 and CP11: the code is built for the FPU. */
    *(volatile uint32_t *)0xE000ED88u |= 0xFu << 20;
    __asm volatile("dsb\n\tisb" ::: "memory");
    memcpy(__ram_code_start, __ram_code_load, (size_t)((char *)__ram_code_end - (char *)__ram_code_start));
    memcpy(__data_start, __data_load, (size_t)((char *)__data_end - (char *)__data_start));
    memset(__bss_start, 0, (size_t)((char *)__bss_end - (char *)__bss_start));
    __asm volatile("dsb\n\tisb" ::: "memory");
    for (void (*const *f)(void) = __preinit_array_start; f < __preinit_array_end; f++) (*f)();
    for (void (*const *f)(void) = __init_array_start; f < __init_array_end; f++) (*f)();
}

#define VELMO_INITIAL_SP ((uint32_t)(uintptr_t)&__StackTop)

/* The image's handle for the C++ run-time's exit registrations, which the
 * C library's start files would give: the image never exits, so nothing
 * registered with it ever runs (our own code is built not to register the
 * destructors of its static objects). */
#ifdef __cplusplus
extern "C" {
#endif
void *__dso_handle = &__dso_handle;
#ifdef __cplusplus
}
#endif
#define VELMO_VECTOR_SECTION __attribute__((section(".isr_vector")))

/* An exception that nothing serves stops the core here, for a debugger. */
static inline void velmo_startup_unhandled_exception(void)
{
    for (;;) { }
}
