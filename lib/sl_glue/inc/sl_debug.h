#pragma once
/* The vendor SDKs' debug hooks that the firmware supplies. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The SDKs' assertion hook: stops the system with "AssertEFM". */
__attribute__((noreturn)) void assertEFM(const char *file, int line);

/* The C library's low-level write (`_write_r`, redirected here at link
 * time on the chip): stops the system with "write_r()". */
__attribute__((noreturn)) long __wrap__write_r(void *reent, int fd, const void *buffer, size_t size);

#ifdef __cplusplus
}
#endif
