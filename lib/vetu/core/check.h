#pragma once
/*
 * Contract checks and the crash path. A broken contract is not an error
 * return: it stops the system with a crash report.
 *
 * The crash site hands the routine one word: 0 ("Fatal Error"),
 * 1 ("vetu_assert failed"), 2 ("vetu_check failed") or the address of a
 * message text, without disturbing r0 to r11, and calls the routine
 * directly so that its record holds the crash site's registers and return
 * address.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The message of the last crash (the code replaced by its text). */
extern const char *__vetu_check_message;
/* r0 to r11 as at the crash routine's entry, then lr (the crash site). */
extern uint32_t __vetu_check_registers[13];

#ifdef VELMO_SIM
/* The simulated core does not model the general registers: the routine
 * records them as zero and lr as the return address of this call. */
__attribute__((noreturn, noinline)) void __vetu_crash_enter(uint32_t message);
#define __vetu_crash(message) __vetu_crash_enter((uint32_t)(uintptr_t)(message))
#else
/* The message word travels in r12, which the calling convention lets a
 * call site clobber, so r0 to r11 reach the routine untouched. */
__attribute__((noreturn)) void __vetu_crash_implementation(void);
#define __vetu_crash(message)                                                                    \
    do {                                                                                         \
        register uint32_t vetu_crash_r12_ __asm__("r12") = (uint32_t)(uintptr_t)(message);    \
        __asm__ volatile("bl __vetu_crash_implementation" : : "r"(vetu_crash_r12_) : "lr");    \
        __builtin_unreachable();                                                                 \
    } while (0)
#endif

#define vetu_crash(message) __vetu_crash(message)

#define vetu_check(condition)                       \
    do {                                            \
        if (__builtin_expect(!(condition), 0)) {    \
            __vetu_crash(2);                        \
        }                                           \
    } while (0)

#define vetu_assert(condition)                      \
    do {                                            \
        if (__builtin_expect(!(condition), 0)) {    \
            __vetu_crash(1);                        \
        }                                           \
    } while (0)

#ifdef __cplusplus
}
#endif
