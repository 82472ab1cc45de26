/*
 * Reads the standard library's steady clock as unsigned nanoseconds, so wall-clock adjustments
 * cannot shift timers.
 */
#include "link/link_clock.h"

#include <chrono>

namespace other_side {

LinkTimeNs LinkSteadyClock::now_ns() const
{
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return (LinkTimeNs)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

} // namespace other_side
