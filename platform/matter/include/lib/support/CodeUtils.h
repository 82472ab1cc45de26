#pragma once
/* The SDK's way to stop: the platform's abort. */
#include <stdlib.h>

namespace chip {
[[noreturn]] inline void chipDie() { abort(); }
} // namespace chip

#define VerifyOrDie(cond)                                                                                              \
    do {                                                                                                               \
        if (!(cond)) chip::chipDie();                                                                                  \
    } while (0)
