#pragma once
/*
 * The simulator build's crash port (see core/check.h): the crash site calls
 * the entry routine with the message word as its argument. The virtual core
 * does not model the general registers, so the routine records r0 to r11 as
 * 0 and lr as the return address of this call, the crash site.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
__attribute__((noreturn, noinline)) void vetu_crash_enter(uint32_t message);
#ifdef __cplusplus
}
#endif

#define vetu_crash_site(message) vetu_crash_enter((uint32_t)(uintptr_t)(message))
