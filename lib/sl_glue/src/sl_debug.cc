/*
 * The vendor SDKs' debug hooks. Both end in the crash path: an SDK
 * assertion is a broken contract, and no C-library stream may write on
 * this system (console text goes through the firmware's own output hooks),
 * so a write that reaches the library's low-level routine is a bug.
 */
#include "sl_debug.h"

#include "core/check.h"

extern "C" void assertEFM(const char *file, int line)
{
    (void)file;
    (void)line;
    vetu_crash("AssertEFM");
}

extern "C" long __wrap__write_r(void *reent, int fd, const void *buffer, size_t size)
{
    (void)reent;
    (void)fd;
    (void)buffer;
    (void)size;
    vetu_crash("write_r()");
}
