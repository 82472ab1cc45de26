#include "precise_timer.h"

#include "core/check.h"
#include "vetu_hal_cpu.h"

extern "C" PreciseTimer precise_timer_create(uint32_t timeout_us)
{
    uint32_t cycles_per_us = vetu_hal_cpu_get_cycles_per_us();
    vetu_check(cycles_per_us > 0);
    vetu_check(timeout_us < 0xFFFFFFFFu / cycles_per_us);
    PreciseTimer timer;
    timer.start = vetu_hal_cpu_get_cycle_count();
    timer.timeout = timeout_us * cycles_per_us;
    return timer;
}

extern "C" bool precise_timer_is_expired(PreciseTimer timer)
{
    return vetu_hal_cpu_get_cycle_count() - timer.start >= timer.timeout;
}

extern "C" bool precise_timer_wait_for(PreciseTimer timer, TimerConditionCallback condition_cb, void *context)
{
    vetu_check(condition_cb);
    for (;;) {
        bool condition = condition_cb(context);
        bool expired = precise_timer_is_expired(timer);
        if (condition) return !expired;
        if (expired) return false;
    }
}
