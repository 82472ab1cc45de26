#include "firmware_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/thread.h"
#include "si91x_device.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"

#include "vchip_uart.h"

extern "C" const uint32_t __Vectors[];
extern "C" void Reset_Handler(void);

namespace fwtest {
namespace {

constexpr int kVectors = 16 + SI91X_IRQ_COUNT;
alignas(512) uint32_t g_ram_vectors[kVectors];

std::function<void()> g_entry;
std::function<void()> g_body;
std::function<void()> g_isr;
std::string g_log;
bool g_booted;

void isr_trampoline()
{
    if (g_isr) g_isr();
}

void entry()
{
    SystemInit();
    /* Relocate the vector table to RAM so that tests can own one line. */
    for (int i = 0; i < kVectors; i++) g_ram_vectors[i] = __Vectors[i];
    g_ram_vectors[16 + kTestIrqLine] = (uint32_t)(uintptr_t)isr_trampoline;
    SCB->VTOR = (uint32_t)(uintptr_t)g_ram_vectors;
    __DSB();
    g_entry();
}

void capture(const uint8_t *data, size_t size, void *) { g_log.append((const char *)data, size); }

int32_t init_body(void *)
{
    g_body();
    vetu_background();
    return 0;
}

} // namespace

void boot(std::function<void()> entry_fn)
{
    if (g_booted) {
        fprintf(stderr, "fwtest: a second boot in one process; run one test case per process\n");
        abort();
    }
    g_booted = true;
    vchip::power_on();
    g_entry = std::move(entry_fn);
    vchip::boot(entry);
}

void boot_firmware()
{
    if (g_booted) {
        fprintf(stderr, "fwtest: a second boot in one process; run one test case per process\n");
        abort();
    }
    g_booted = true;
    vchip::power_on();
    vchip::uart_set_tx_sink(ULP_UART_BASE, [](uint8_t b) { g_log.push_back((char)b); });
    vchip::boot(Reset_Handler);
}

void boot_core(std::function<void()> body, size_t init_stack)
{
    g_body = std::move(body);
    static size_t stack;
    stack = init_stack;
    boot([] {
        vetu_hal_cortex_init_early();
        SysTick_Config(SystemCoreClock / 1000u);
        vetu_init();
        vetu_log_set_level(VetuLogLevelDebug);
        capture_log();
        VetuThread *init = vetu_thread_alloc_ex("Init", stack, init_body, nullptr);
        vetu_thread_start(init);
        vetu_run();
        fprintf(stderr, "fwtest: the scheduler returned\n");
        abort();
    });
}

void capture_log()
{
    VetuLogHandler h = {capture, nullptr};
    vetu_log_add_handler(h);
}

vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond) { return vchip::run_for_ms(ms, std::move(cond)); }

bool run_until_log(const std::string &text, uint64_t ms)
{
    run_ms(ms, [&] { return g_log.find(text) != std::string::npos; });
    return g_log.find(text) != std::string::npos;
}

const std::string &log() { return g_log; }

bool halted() { return vchip::is_terminated() && vchip::last_stop() == vchip::Stop::Halted; }

void in_isr(std::function<void()> fn, uint32_t level)
{
    g_isr = std::move(fn);
    NVIC_SetPriority((IRQn_Type)kTestIrqLine, level);
    NVIC_EnableIRQ((IRQn_Type)kTestIrqLine);
    NVIC_SetPendingIRQ((IRQn_Type)kTestIrqLine); /* taken at this store unless masked */
}

double now_ms() { return (double)vchip::time_ns() / 1e6; }

} // namespace fwtest
