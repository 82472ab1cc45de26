#pragma once
/*
 * The SDK's clock: durations, the monotonic timestamp in milliseconds and a
 * settable real-time clock. The platform defines ClockImpl's methods and
 * the one instance, Internal::gClockImpl; the SDK reaches it through
 * SystemClock().
 */
#include <chrono>
#include <stdint.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace System {
namespace Clock {

using Microseconds64 = std::chrono::duration<uint64_t, std::micro>;
using Milliseconds64 = std::chrono::duration<uint64_t, std::milli>;
using Milliseconds32 = std::chrono::duration<uint32_t, std::milli>;
using Seconds16 = std::chrono::duration<uint16_t>;
using Seconds32 = std::chrono::duration<uint32_t>;
using Seconds64 = std::chrono::duration<uint64_t>;

/* A point of the monotonic clock, and a delay, in milliseconds. */
using Timestamp = Milliseconds64;
using Timeout = Milliseconds32;

constexpr Timeout kZero {0};

class ClockBase {
public:
    virtual ~ClockBase() = default;
    Timestamp GetMonotonicTimestamp() { return GetMonotonicMilliseconds64(); }
    virtual Microseconds64 GetMonotonicMicroseconds64() = 0;
    virtual Milliseconds64 GetMonotonicMilliseconds64() = 0;
    virtual CHIP_ERROR GetClock_RealTime(Microseconds64 &realTime) = 0;
    virtual CHIP_ERROR GetClock_RealTimeMS(Milliseconds64 &realTime) = 0;
    virtual CHIP_ERROR SetClock_RealTime(Microseconds64 newRealTime) = 0;
};

class ClockImpl : public ClockBase {
public:
    Microseconds64 GetMonotonicMicroseconds64() override;
    Milliseconds64 GetMonotonicMilliseconds64() override;
    CHIP_ERROR GetClock_RealTime(Microseconds64 &realTime) override;
    CHIP_ERROR GetClock_RealTimeMS(Milliseconds64 &realTime) override;
    CHIP_ERROR SetClock_RealTime(Microseconds64 newRealTime) override;
};

namespace Internal {
extern ClockImpl gClockImpl;
extern ClockBase *gClockBase;
} // namespace Internal

/* The platform's monotonic time in microseconds, and its start of the
 * real-time clock. */
Microseconds64 GetClock_Monotonic();
CHIP_ERROR InitClock_RealTime();

} // namespace Clock

inline Clock::ClockBase &SystemClock() { return *Clock::Internal::gClockBase; }

} // namespace System
} // namespace chip
