/*
 * Passes work from the controlling side to a task inside the simulated firmware through a few
 * shared flags. The first call boots, and g_booted keeps every later call from booting again, so
 * that first call also decides which polling loop serves the process. For each call run_booted
 * publishes the work, raises g_pending and runs the simulation until the loop sets g_done. A halt
 * or a missed deadline ends in fail, which aborts.
 */
#include "fuzz_boot.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "task.h"
#include "vchip.h"

namespace fwfuzz {
namespace {

std::function<void()> g_setup;
// Points at the caller's own function object, so it is good only while run_booted has not
// returned.
const std::function<void()> *g_work;
bool g_pending;
bool g_done;
bool g_booted;

void fuzz_thread()
{
    if (g_setup) g_setup();
    for (;;) {
        if (g_pending) {
            // Cleared before the call, so one hand-over runs the work once.
            g_pending = false;
            (*g_work)();
            g_done = true;
        }
        /* The controller waits for g_done; until the next input the core
         * idles here, which costs one tick of virtual time. */
        vetu_delay_tick(1);
    }
}

void boot_once(const std::function<void()> &setup)
{
    // The boot lambda captures nothing, so fuzz_thread gets the setup through this copy.
    g_setup = setup;
    g_booted = true;
    fwtest::CoreBoot how;
    fwtest::boot_core_with(how, [] { fwtest::spawn("Fuzz", VetuThreadPriorityNormal, fuzz_thread, 16384); });
}

/* The firmware's own threads are its services': "Fuzz" is a task of the
 * harness, off the heap, created just before the reset entry. */
StaticTask_t g_fuzz_task;
StackType_t g_fuzz_stack[16384 / sizeof(StackType_t)];

void fuzz_task(void *)
{
    for (;;) {
        if (g_pending) {
            g_pending = false;
            (*g_work)();
            g_done = true;
        }
        vTaskDelay(1);
    }
}

void boot_firmware_once(const FirmwareBoot &boot)
{
    g_booted = true;
    if (boot.before) boot.before();
    fwtest::boot_firmware_with([] {
        // FreeRTOS takes the depth in StackType_t entries, not bytes: with 4-byte entries, 16384
        // bytes are 4096.
        xTaskCreateStatic(fuzz_task, "Fuzz", sizeof(g_fuzz_stack) / sizeof(g_fuzz_stack[0]), nullptr,
                          VetuThreadPriorityHigh, g_fuzz_stack, &g_fuzz_task);
    });
    if (boot.after && !boot.after()) fail("the firmware did not get ready");
}

void run_booted(const std::function<void()> &work, uint64_t ms);

} // namespace

void fail(const char *what)
{
    const std::string &log = fwtest::log();
    // A log of 5000 bytes is printed from offset 1000, one of 4000 or fewer in full.
    size_t tail = log.size() > 4000 ? log.size() - 4000 : 0;
    fprintf(stderr, "fuzz: %s\n---- log ----\n%s\n----\n", what, log.c_str() + tail);
    abort();
}

void run(const std::function<void()> &work, const std::function<void()> &setup, uint64_t ms)
{
    if (!g_booted) boot_once(setup);
    run_booted(work, ms);
}

void run_on_firmware(const std::function<void()> &work, const FirmwareBoot &boot, uint64_t ms)
{
    if (!g_booted) boot_firmware_once(boot);
    run_booted(work, ms);
}

namespace {

void run_booted(const std::function<void()> &work, uint64_t ms)
{
    fwtest::clear_log();
    g_work = &work;
    g_done = false;
    // Raised last, once the pointer is set and the previous g_done is cleared.
    g_pending = true;
    vchip::Stop stop = fwtest::run_ms(ms, [] { return g_done; });
    // Tested before g_done, because work that halts never sets it and would be reported as merely
    // not returning.
    if (fwtest::halted()) {
        std::string what = std::string("the firmware halted in its crash path: ") +
            (__vetu_check_message ? __vetu_check_message : "(no message)");
        fail(what.c_str());
    }
    if (!g_done) {
        std::string what = std::string("the work did not return: ") + vchip::stop_name(stop);
        fail(what.c_str());
    }
}

} // namespace

} // namespace fwfuzz
