/*
 * Prints text and ends the run by trapping to the semihosting host, with the operation number in
 * r0 and its argument in r1.
 */
#include "qemu_semihost.h"

namespace {

int semihost(int op, const void *arg)
{
    register int r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

} // namespace

void qemu_say(const char *text) { semihost(0x04, text); /* SYS_WRITE0 */ }

void qemu_say_u32(uint32_t v)
{
    // Room for the ten digits of 4294967295 and the terminator; do-while makes 0 print "0".
    char buf[12];
    int i = sizeof buf - 1;
    buf[i] = 0;
    do {
        buf[--i] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    qemu_say(buf + i);
}

void qemu_leave(bool pass)
{
    /* SYS_EXIT: application exit (status 0) or internal error (status 1). */
    semihost(0x18, (const void *)(uintptr_t)(pass ? 0x20026 : 0x20023));
    for (;;) { }
}
