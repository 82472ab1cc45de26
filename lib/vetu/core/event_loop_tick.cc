#include "core/event_loop_tick.h"

#include "core/check.h"
#include "core/event_loop_i.h"
#include "core/kernel.h"

extern "C" void vetu_event_loop_init_tick(VetuEventLoop *loop)
{
    loop->tick.interval = 0;
    loop->tick.prev_time = 0;
    loop->tick.callback = nullptr;
    loop->tick.callback_context = nullptr;
}

extern "C" void vetu_event_loop_tick_set(VetuEventLoop *loop, uint32_t interval, VetuEventLoopTickCallback callback,
                                         void *context)
{
    vetu_event_loop_check_owner(loop);
    loop->tick.interval = interval;
    loop->tick.callback = callback;
    loop->tick.callback_context = context;
    loop->tick.prev_time = vetu_get_tick();
}

extern "C" void vetu_event_loop_tick_prepare(VetuEventLoop *loop)
{
    if (loop->tick.callback) loop->tick.prev_time = vetu_get_tick();
}

extern "C" uint32_t vetu_event_loop_get_tick_wait_time(const VetuEventLoop *loop)
{
    if (!loop->tick.callback) return VetuWaitForever;
    uint32_t elapsed = vetu_get_tick() - loop->tick.prev_time;
    return loop->tick.interval > elapsed ? loop->tick.interval - elapsed : 0;
}

extern "C" void vetu_event_loop_process_tick(VetuEventLoop *loop)
{
    if (!loop->tick.callback) return;
    if (vetu_get_tick() - loop->tick.prev_time >= loop->tick.interval) {
        loop->tick.prev_time += loop->tick.interval;
        loop->tick.callback(loop->tick.callback_context);
    }
}
