/*
 * The Matter clock: monotonic time from the kernel's tick count extended to
 * 64 bits by its overflow count, and real time as an offset from it.
 *
 * In an interrupt handler the overflow count is the one the last thread-side
 * reading saw.
 */
#include "FreeRTOS.h"
#include "core/kernel.h"
#include "system/SystemClock.h"
#include "task.h"

namespace chip {
namespace System {
namespace Clock {

namespace Internal {
ClockImpl gClockImpl;
ClockBase *gClockBase = &gClockImpl;
} // namespace Internal

namespace {

/* Real time minus monotonic time, in microseconds; 0: no real time. */
uint64_t sBootTimeUS;
BaseType_t sNumOfOverflows;

uint64_t get_ticks_since_boot()
{
    if (vetu_kernel_is_irq_or_masked()) return ((uint64_t)(uint32_t)sNumOfOverflows << 32) | xTaskGetTickCountFromISR();
    TimeOut_t now;
    vTaskSetTimeOutState(&now);
    sNumOfOverflows = now.xOverflowCount;
    return ((uint64_t)(uint32_t)now.xOverflowCount << 32) | now.xTimeOnEntering;
}

} // namespace

Microseconds64 GetClock_Monotonic()
{
    return Microseconds64(get_ticks_since_boot() * 1000000u / vetu_kernel_get_tick_frequency());
}

Microseconds64 ClockImpl::GetMonotonicMicroseconds64() { return GetClock_Monotonic(); }

Milliseconds64 ClockImpl::GetMonotonicMilliseconds64()
{
    return Milliseconds64(get_ticks_since_boot() * 1000u / vetu_kernel_get_tick_frequency());
}

CHIP_ERROR ClockImpl::GetClock_RealTime(Microseconds64 &realTime) { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }

CHIP_ERROR ClockImpl::GetClock_RealTimeMS(Milliseconds64 &realTime)
{
    if (sBootTimeUS == 0) return CHIP_ERROR_REAL_TIME_NOT_SYNCED;
    realTime = Milliseconds64((GetClock_Monotonic().count() + sBootTimeUS) / 1000);
    return CHIP_NO_ERROR;
}

CHIP_ERROR ClockImpl::SetClock_RealTime(Microseconds64 newRealTime)
{
    uint64_t monotonic = GetClock_Monotonic().count();
    sBootTimeUS = newRealTime.count() > monotonic ? newRealTime.count() - monotonic : 0;
    return CHIP_NO_ERROR;
}

/* 2000-01-01 00:00:00 UTC. */
constexpr uint64_t kRealTimeStartUS = 946684800000000ull;

CHIP_ERROR InitClock_RealTime() { return Internal::gClockBase->SetClock_RealTime(Microseconds64(kRealTimeStartUS)); }

} // namespace Clock
} // namespace System
} // namespace chip
