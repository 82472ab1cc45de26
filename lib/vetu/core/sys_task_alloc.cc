/*
 * Task memory for the kernel's own tasks, the idle task and the timer
 * service: a task block and a 2048-byte stack each, from the permanent pool.
 */
#include "FreeRTOS.h"
#include "core/memmgr.h"
#include "task.h"

namespace {

constexpr uint32_t kSystemTaskStackBytes = 2048;

void sys_task_alloc(StaticTask_t **tcb, StackType_t **stack, uint32_t *stack_size)
{
    *tcb = (StaticTask_t *)memmgr_alloc_from_pool(sizeof(StaticTask_t));
    *stack = (StackType_t *)memmgr_alloc_from_pool(kSystemTaskStackBytes);
    *stack_size = kSystemTaskStackBytes / sizeof(StackType_t);
}

} // namespace

extern "C" void vApplicationGetIdleTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *stack_size)
{
    sys_task_alloc(tcb, stack, stack_size);
}

extern "C" void vApplicationGetTimerTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *stack_size)
{
    sys_task_alloc(tcb, stack, stack_size);
}
