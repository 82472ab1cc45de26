/* Timer service: placeholder until the timer module lands. */
#include "kernel_i.h"
#include "timers.h"

namespace kernel {
namespace {
StaticTask_t *g_tcb;
void timer_task(void *)
{
    for (;;) vTaskSuspend(nullptr);
}
} // namespace
void timers_power_on() { g_tcb = nullptr; }
void timers_start()
{
    StaticTask_t *tcb;
    StackType_t *stack;
    uint32_t depth;
    vApplicationGetTimerTaskMemory(&tcb, &stack, &depth);
    g_tcb = tcb;
    xTaskCreateStatic(timer_task, configTIMER_SERVICE_TASK_NAME, depth, nullptr, configTIMER_TASK_PRIORITY, stack, tcb);
}
} // namespace kernel
