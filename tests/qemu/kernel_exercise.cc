/*
 * The kernel's chip port on a real Cortex-M4F: QEMU's board (mps2-an386,
 * run with -icount, so every run is the same), with a minimal board of its
 * own: SysTick as the kernel tick and semihosting for output and the exit
 * status. It checks what the simulator cannot: task stacks, the PendSV
 * switch with and without an FPU context, the SVC start, SysTick preemption
 * and BASEPRI critical sections on the real instruction set.
 *
 * Cases:
 * - a queue between a producer and a more urgent consumer: every item in
 *   order, the consumer blocking on the empty queue and the producer on the
 *   full one;
 * - two tasks of one priority computing in floating point, switched by the
 *   tick (time slicing) in the middle of their loops: each result equals
 *   the one computed before the scheduler started, so s0 to s31 and FPSCR
 *   survive the switches;
 * - a delay of 20 ticks lasts 20 ticks of the tick count;
 * - notifications given from the SysTick handler reach a waiting task;
 * - a critical section holds off the tick: the count does not move inside
 *   a long one;
 * - the stack high-water marks are below the stack sizes and above zero.
 */
#include <stdint.h>
#include <string.h>

#include "FreeRTOS.h"
#include "qemu_semihost.h"
#include "queue.h"
#include "si91x_device.h"
#include "task.h"

namespace {

/* ---- the cases ---- */

int g_failures;

void check(bool ok, const char *what)
{
    if (ok) return;
    g_failures++;
    qemu_say("FAIL: ");
    qemu_say(what);
    qemu_say("\n");
}

constexpr uint32_t kDepth = 256; /* words */

struct Task {
    StaticTask_t block;
    StackType_t stack[kDepth];
};

Task g_producer, g_consumer, g_float_a, g_float_b, g_delay, g_notified, g_critical, g_main;
Task g_idle, g_timers;

StaticQueue_t g_queue_block;
uint32_t g_queue_storage[4];
QueueHandle_t g_queue;

constexpr uint32_t kItems = 200;
volatile uint32_t g_received;
volatile bool g_in_order = true;

void producer(void *)
{
    for (uint32_t i = 1; i <= kItems; i++) xQueueSend(g_queue, &i, portMAX_DELAY);
    vTaskSuspend(nullptr);
}

void consumer(void *)
{
    for (uint32_t expect = 1; expect <= kItems; expect++) {
        uint32_t v = 0;
        xQueueReceive(g_queue, &v, portMAX_DELAY);
        if (v != expect) g_in_order = false;
        g_received = g_received + 1;
    }
    vTaskSuspend(nullptr);
}

/* A float computation long enough to span many ticks; volatile keeps the
 * compiler from folding it. */
float compute(float seed)
{
    volatile float x = seed;
    float acc = 0.0f;
    for (int i = 0; i < 1000000; i++) {
        acc = acc * 0.999f + x;
        x = x * 1.0001f - 0.00001f;
    }
    return acc;
}

float g_expect_a, g_expect_b;
volatile float g_result_a, g_result_b;
volatile bool g_float_a_done, g_float_b_done;

volatile TickType_t g_a_start, g_a_end, g_b_start, g_b_end;

void float_a(void *)
{
    g_a_start = xTaskGetTickCount();
    g_result_a = compute(1.25f);
    g_a_end = xTaskGetTickCount();
    g_float_a_done = true;
    vTaskSuspend(nullptr);
}

void float_b(void *)
{
    g_b_start = xTaskGetTickCount();
    g_result_b = compute(-3.5f);
    g_b_end = xTaskGetTickCount();
    g_float_b_done = true;
    vTaskSuspend(nullptr);
}

volatile TickType_t g_delayed_ticks;
volatile bool g_delay_done;

void delay_task(void *)
{
    TickType_t before = xTaskGetTickCount();
    vTaskDelay(20);
    g_delayed_ticks = xTaskGetTickCount() - before;
    g_delay_done = true;
    vTaskSuspend(nullptr);
}

TaskHandle_t g_notified_handle;
volatile uint32_t g_notifications;

void notified_task(void *)
{
    while (g_notifications < 5) {
        if (ulTaskNotifyTake(pdTRUE, 100) > 0) g_notifications = g_notifications + 1;
    }
    vTaskSuspend(nullptr);
}

volatile TickType_t g_ticks_in_critical = 1;
volatile bool g_critical_done;

void critical_task(void *)
{
    taskENTER_CRITICAL();
    TickType_t before = xTaskGetTickCount();
    /* Several tick periods of work with the tick masked. */
    for (volatile uint32_t i = 0; i < 2000000;) i = i + 1;
    g_ticks_in_critical = xTaskGetTickCount() - before;
    taskEXIT_CRITICAL();
    g_critical_done = true;
    vTaskSuspend(nullptr);
}

void main_task(void *)
{
    TickType_t start = xTaskGetTickCount();
    while (!(g_received == kItems && g_float_a_done && g_float_b_done && g_delay_done && g_notifications >= 5 &&
             g_critical_done)) {
        if (xTaskGetTickCount() - start > 20000) {
            qemu_say("FAIL: the cases did not end within 20000 ticks\n");
            qemu_leave(false);
        }
        vTaskDelay(5);
    }
    check(g_in_order, "queue items arrive in order");
    check(g_result_a == g_expect_a, "float task A's result survives the switches");
    check(g_result_b == g_expect_b, "float task B's result survives the switches");
    check(g_a_start < g_b_end && g_b_start < g_a_end, "the float tasks took turns at the tick");
    check(g_delayed_ticks == 20, "a delay of 20 ticks lasts 20 ticks");
    check(g_ticks_in_critical == 0, "the tick is held off in a critical section");
    Task *const tasks[] = {&g_producer, &g_consumer, &g_float_a, &g_float_b, &g_delay, &g_notified, &g_critical};
    for (Task *t : tasks) {
        UBaseType_t free_words = uxTaskGetStackHighWaterMark((TaskHandle_t)&t->block);
        check(free_words > 0 && free_words < kDepth, "stack high-water mark within the stack");
    }
    qemu_say("ticks: ");
    qemu_say_u32(xTaskGetTickCount() - start);
    qemu_say("\n");
    if (g_failures == 0) qemu_say("kernel exercise: PASS\n");
    qemu_leave(g_failures == 0);
}

void spawn(Task &t, TaskFunction_t fn, const char *name, UBaseType_t priority)
{
    xTaskCreateStatic(fn, name, kDepth, nullptr, priority, t.stack, &t.block);
}

} // namespace

extern "C" {

void vApplicationGetIdleTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &g_idle.block;
    *stack = g_idle.stack;
    *depth = kDepth;
}

void vApplicationGetTimerTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &g_timers.block;
    *stack = g_timers.stack;
    *depth = kDepth;
}

void vAssertCalled(const char *file, int line)
{
    __disable_irq();
    qemu_say("FAIL: kernel assertion at ");
    qemu_say(file);
    qemu_say(":");
    qemu_say_u32((uint32_t)line);
    qemu_say("\n");
    qemu_leave(false);
}

void vetu_thread_catch(void)
{
    qemu_say("FAIL: a task returned\n");
    qemu_leave(false);
}

void HardFault_Handler(void)
{
    qemu_say("FAIL: hard fault\n");
    qemu_leave(false);
}

void SysTick_Handler(void)
{
    static uint32_t n;
    if (xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED) return;
    xPortSysTickHandler();
    if (++n % 3 == 0 && g_notified_handle) {
        BaseType_t woken = pdFALSE;
        vTaskGenericNotifyGiveFromISR(g_notified_handle, tskDEFAULT_INDEX_TO_NOTIFY, &woken);
        portYIELD_FROM_ISR(woken);
    }
}

int main(void)
{
    qemu_say("kernel exercise on the Cortex-M4\n");
    /* The board's core clock (the chip's start-up assumes 180 MHz). */
    SystemCoreClock = 25000000u;
    g_expect_a = compute(1.25f);
    g_expect_b = compute(-3.5f);
    g_queue = xQueueCreateStatic(4, sizeof(uint32_t), (uint8_t *)g_queue_storage, &g_queue_block);
    spawn(g_consumer, consumer, "consumer", 3);
    spawn(g_producer, producer, "producer", 2);
    spawn(g_float_a, float_a, "float_a", 1);
    spawn(g_float_b, float_b, "float_b", 1);
    spawn(g_delay, delay_task, "delay", 4);
    spawn(g_notified, notified_task, "notified", 5);
    g_notified_handle = (TaskHandle_t)&g_notified.block;
    spawn(g_critical, critical_task, "critical", 1);
    spawn(g_main, main_task, "main", 6);
    /* The board's tick: 1 kHz from the core clock, which -icount makes a
     * fixed number of instructions. */
    SysTick->LOAD = SystemCoreClock / 1000 - 1;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    vTaskStartScheduler();
    qemu_say("FAIL: the scheduler returned\n");
    qemu_leave(false);
}

} // extern "C"
