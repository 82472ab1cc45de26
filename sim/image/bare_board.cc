/*
 * The image's entry while the firmware proper is not linked in: it starts the
 * kernel with its idle and timer tasks and the SysTick forwarding, so that
 * the simulator has a system to run.
 */
#include <stdio.h>
#include <stdlib.h>

#include "FreeRTOS.h"
#include "si91x_device.h"
#include "task.h"

static StaticTask_t idle_tcb, timer_tcb;
static StackType_t idle_stack[512], timer_stack[512];

extern "C" {

void vApplicationGetIdleTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &idle_tcb;
    *stack = idle_stack;
    *depth = 512;
}

void vApplicationGetTimerTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &timer_tcb;
    *stack = timer_stack;
    *depth = 512;
}

void vAssertCalled(const char *file, int line)
{
    fprintf(stderr, "FreeRTOS Assert at %s:%d\n", file, line);
    abort();
}

void vetu_thread_catch(void) { abort(); }

void SysTick_Handler(void)
{
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

int main(void)
{
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
    SysTick_Config(SystemCoreClock / 1000u);
    vTaskStartScheduler();
    return 0;
}
}
