#pragma once
/*
 * Contract checks and the crash path. A broken contract is not an error
 * return: it stops the system with a crash report.
 *
 * The crash site hands the routine one word: 0 ("Fatal Error"),
 * 1 ("vetu_assert failed"), 2 ("vetu_check failed") or the address of a
 * message text, without disturbing r0 to r11, and calls the routine
 * directly so that its record holds the crash site's registers and return
 * address. How it does so depends on the core: the build's crash port
 * (vetu_crash_port.h, from the build's port folder) defines
 * vetu_crash_site(message).
 */
#include <stdint.h>

#include "vetu_crash_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The message of the crash (the code replaced by its text). A crash inside
 * the crash path keeps the first crash's message and registers. */
extern const char *__vetu_check_message;
/* r0 to r11 as at the crash routine's entry, then lr (the crash site). */
extern uint32_t __vetu_check_registers[13];

#ifdef __cplusplus
}
#endif

#define vetu_crash(message) vetu_crash_site(message)

#define vetu_check(condition)                                                                                          \
    do {                                                                                                               \
        if (__builtin_expect(!(condition), 0)) {                                                                       \
            vetu_crash_site(2);                                                                                        \
        }                                                                                                              \
    } while (0)

#define vetu_assert(condition)                                                                                         \
    do {                                                                                                               \
        if (__builtin_expect(!(condition), 0)) {                                                                       \
            vetu_crash_site(1);                                                                                        \
        }                                                                                                              \
    } while (0)
