/* The simulator's C library reports a failed assertion here (the chip's
 * goes through the wrapped __assert_func, lib/print): inside the image it
 * ends in the same crash as on the chip. */
#include <assert.h>

#include "core/check.h"

extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function) __THROW
{
    (void)file;
    (void)line;
    (void)function;
    vetu_crash(assertion);
}
