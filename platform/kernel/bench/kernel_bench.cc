/*
 * How fast the virtual chip runs the kernel: simulated seconds per
 * wall-clock second for an idle system with a few periodic tasks and for a
 * system that switches tasks continuously, and the host cost of a switch.
 */
#include <benchmark/benchmark.h>

#include <chrono>

#include "kernel_test_support.h"

using namespace ktest;

namespace {

double wall_seconds(const std::function<void()> &fn)
{
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void periodic(const char *name, UBaseType_t prio, TickType_t period)
{
    spawn(name, prio, [period] {
        TickType_t last = xTaskGetTickCount();
        for (;;) xTaskDelayUntil(&last, period);
    });
}

void BM_IdleWithPeriodicTasks(benchmark::State &state)
{
    const uint64_t sim_ms = 10000;
    double wall = 0;
    uint64_t switches = 0;
    for (auto _ : state) {
        boot([] {
            /* Like a device at rest: a few services waking now and then. */
            periodic("p50", 3, 50);
            periodic("p200", 4, 200);
            periodic("p1000", 5, 1000);
        });
        uint64_t s0 = vchip::context_switches();
        wall += wall_seconds([&] { run_ms(sim_ms); });
        switches += vchip::context_switches() - s0;
    }
    state.counters["sim_s_per_wall_s"] = (double)sim_ms / 1000.0 * (double)state.iterations() / wall;
    state.counters["switches"] = (double)switches / (double)state.iterations();
}
BENCHMARK(BM_IdleWithPeriodicTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContinuousSwitching(benchmark::State &state)
{
    static TaskHandle_t ping, pong;
    const uint64_t sim_ms = 200;
    double wall = 0;
    uint64_t switches = 0;
    for (auto _ : state) {
        boot([] {
            ping = spawn("ping", 5, [] {
                for (;;) {
                    xTaskNotifyIndexed(pong, 1, 1, eSetBits);
                    xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, nullptr, portMAX_DELAY);
                }
            });
            pong = spawn("pong", 5, [] {
                for (;;) {
                    xTaskNotifyWaitIndexed(1, 0, 0xFFFFFFFF, nullptr, portMAX_DELAY);
                    xTaskNotifyIndexed(ping, 1, 1, eSetBits);
                }
            });
        });
        uint64_t s0 = vchip::context_switches();
        wall += wall_seconds([&] { run_ms(sim_ms); });
        switches += vchip::context_switches() - s0;
    }
    state.counters["sim_s_per_wall_s"] = (double)sim_ms / 1000.0 * (double)state.iterations() / wall;
    state.counters["switch_us_host"] = wall * 1e6 / (double)switches;
    state.counters["switches"] = (double)switches / (double)state.iterations();
}
BENCHMARK(BM_ContinuousSwitching)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
