#pragma once
/*
 * The chip build's crash port (see core/check.h): the message word travels
 * in r12, which the calling convention lets a call site clobber, so r0 to
 * r11 reach the routine untouched; lr is set by the branch with link.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
__attribute__((noreturn)) void __vetu_crash_implementation(void);
#ifdef __cplusplus
}
#endif

#define vetu_crash_site(message)                                                                                       \
    do {                                                                                                               \
        register uint32_t vetu_crash_r12_ __asm__("r12") = (uint32_t)(uintptr_t)(message);                             \
        __asm__ volatile("bl __vetu_crash_implementation" : : "r"(vetu_crash_r12_) : "lr");                            \
        __builtin_unreachable();                                                                                       \
    } while (0)
