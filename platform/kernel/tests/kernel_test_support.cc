/*
 * Boots the simulated chip around a caller's setup function and records what happens on it as
 * lines of text. boot clears the state kept at file level (tasks, trace, interrupt handlers,
 * assertion count) and stores the setup; entry then starts the clock tick, runs the setup and
 * starts the scheduler. Tasks and handlers therefore have to be registered from the setup or
 * later, since those registered before boot are dropped. A test then advances the simulation with
 * run_ms and reads the trace.
 */
#include "kernel_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "si91x_device.h"

namespace ktest {
namespace {

// The kernel works on the block and the stack in place, so a slot must not move while its task
// exists. Holding slots by unique_ptr lets g_tasks grow without moving them.
struct TaskSlot {
    StaticTask_t tcb;
    std::vector<StackType_t> stack;
    std::function<void()> body;
};

std::function<void()> g_setup;
std::vector<std::unique_ptr<TaskSlot>> g_tasks;
std::vector<std::string> g_trace;
std::function<void()> g_irq[8];
int g_assertions;

StaticTask_t g_idle_tcb, g_timer_tcb;
StackType_t g_idle_stack[512], g_timer_stack[512];

void entry()
{
    SystemInit();
    // The DWT registers need trace enabled first, so this bit is set before the cycle counter is
    // cleared and started.
    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
    DWT->CYCCNT = 0;
    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
    SysTick_Config(SystemCoreClock / 1000u);
    if (g_setup) g_setup();
    vTaskStartScheduler();
}

void task_body(void *p) { ((TaskSlot *)p)->body(); }

} // namespace

void boot(std::function<void()> setup, const vchip::PowerOnConfig &cfg)
{
    vchip::power_on(cfg);
    // Frees the blocks and stacks of the previous boot, so task handles from it are invalid from
    // here on.
    g_tasks.clear();
    g_trace.clear();
    for (auto &f : g_irq) f = nullptr;
    g_assertions = 0;
    g_setup = std::move(setup);
    vchip::boot(entry);
}

TaskHandle_t spawn(const char *name, UBaseType_t priority, std::function<void()> body, uint32_t depth)
{
    auto slot = std::make_unique<TaskSlot>();
    slot->stack.resize(depth);
    slot->body = std::move(body);
    TaskSlot *s = slot.get();
    // The slot is stored before the task is created: with the scheduler running, a more urgent
    // task can start inside xTaskCreateStatic and already needs its body.
    g_tasks.push_back(std::move(slot));
    return xTaskCreateStatic(task_body, name, depth, s, priority, s->stack.data(), &s->tcb);
}

void set_irq(int line, uint32_t level, std::function<void()> fn)
{
    // The handler is in place before the line is enabled, so an interrupt already pending finds
    // it. The line must be 0 to 7, the bounds of g_irq.
    g_irq[line] = std::move(fn);
    NVIC_SetPriority((IRQn_Type)line, level);
    NVIC_EnableIRQ((IRQn_Type)line);
}

void raise_irq(int line) { vchip::irq_raise(line); }

double now_ms() { return (double)vchip::time_ns() / 1e6; }
uint32_t tick() { return xTaskGetTickCountFromISR(); }

void note(const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    char line[320];
    // The prefix is a count of core cycles, not milliseconds, so events within one tick can still
    // be told apart.
    snprintf(line, sizeof line, "%llu %s", (unsigned long long)vchip::cycles(), buf);
    g_trace.push_back(line);
}

const std::vector<std::string> &trace() { return g_trace; }
std::string trace_text()
{
    std::string s;
    for (auto &l : g_trace) s += l + "\n";
    return s;
}

int at(const std::string &needle)
{
    for (size_t i = 0; i < g_trace.size(); i++)
        if (g_trace[i].find(needle) != std::string::npos) return (int)i;
    return -1;
}

bool has(const std::string &needle) { return at(needle) >= 0; }

void park()
{
    for (;;) vTaskDelay(portMAX_DELAY);
}

vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond) { return vchip::run_for_ms(ms, std::move(cond)); }
int assertions() { return g_assertions; }

void expect_same_before_and_after_start(const Scripts &scripts, const char *unit)
{
    // Static, so that the lambdas below need no captures; both vectors outlive a call and are
    // cleared for the next one.
    static const Scripts *s;
    static std::vector<std::vector<std::string>> before, after;
    s = &scripts;
    before.clear();
    after.clear();
    boot([] {
        for (size_t i = 0; i < s->count; i++) before.push_back(s->play(i));
        spawn("player", 3, [] {
            for (size_t i = 0; i < s->count; i++) after.push_back(s->play(i));
            park();
        });
    });
    run_ms(5, [] { return after.size() == s->count; });
    ASSERT_EQ(before.size(), scripts.count);
    ASSERT_EQ(after.size(), scripts.count);
    for (size_t i = 0; i < scripts.count; i++) {
        SCOPED_TRACE(scripts.name(i));
        std::vector<std::string> want = scripts.expected(i);
        ASSERT_EQ(before[i].size(), want.size());
        ASSERT_EQ(after[i].size(), want.size());
        for (size_t k = 0; k < want.size(); k++) {
            EXPECT_EQ(before[i][k], want[k]) << unit << " " << k << " before the start";
            EXPECT_EQ(after[i][k], want[k]) << unit << " " << k << " in a task";
        }
    }
}

} // namespace ktest

using namespace ktest;

extern "C" {

void SysTick_Handler(void)
{
    // entry starts SysTick before the scheduler, so early ticks can arrive here; they are dropped,
    // as the kernel is not ready to count them.
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

#define KTEST_IRQ(n)                                                                                                   \
    void IRQ00##n##_Handler(void)                                                                                      \
    {                                                                                                                  \
        if (g_irq[n]) g_irq[n]();                                                                                      \
    }
KTEST_IRQ(0)
KTEST_IRQ(1)
KTEST_IRQ(2)
KTEST_IRQ(3)
KTEST_IRQ(4)
KTEST_IRQ(5)
KTEST_IRQ(6)
KTEST_IRQ(7)

void vApplicationGetIdleTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &g_idle_tcb;
    *stack = g_idle_stack;
    *depth = 512;
}

void vApplicationGetTimerTaskMemory(StaticTask_t **tcb, StackType_t **stack, uint32_t *depth)
{
    *tcb = &g_timer_tcb;
    *stack = g_timer_stack;
    *depth = 512;
}

/* A kernel assertion is a broken contract: the test process says where and
 * stops, which death tests observe. */
void vAssertCalled(const char *file, int line)
{
    g_assertions++;
    // Death tests match this text, so a change of wording here has to be made there too.
    fprintf(stderr, "FreeRTOS Assert at %s:%d\n", file, line);
    fflush(stderr);
    abort();
}

void vetu_thread_catch(void)
{
    fprintf(stderr, "task function returned\n");
    fflush(stderr);
    abort();
}
}
