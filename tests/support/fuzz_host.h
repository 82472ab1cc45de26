#pragma once
/* For fuzz targets of host code alone (velmo_add_fuzz_target HOST): a broken
 * invariant ends the input as a crash, with what broke. */
#include <stdio.h>
#include <stdlib.h>

namespace fuzzhost {

inline void require(bool cond, const char *target, const char *what)
{
    if (cond) return;
    fprintf(stderr, "%s: %s\n", target, what);
    abort();
}

} // namespace fuzzhost
