#include "fuzz_boot.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "vchip.h"

namespace fwfuzz {
namespace {

std::function<void()> g_setup;
const std::function<void()> *g_work;
bool g_pending;
bool g_done;
bool g_booted;

void fuzz_thread()
{
    if (g_setup) g_setup();
    for (;;) {
        if (g_pending) {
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
    g_setup = setup;
    g_booted = true;
    fwtest::CoreBoot how;
    fwtest::boot_core_with(how, [] { fwtest::spawn("Fuzz", VetuThreadPriorityNormal, fuzz_thread, 16384); });
}

} // namespace

void fail(const char *what)
{
    const std::string &log = fwtest::log();
    size_t tail = log.size() > 4000 ? log.size() - 4000 : 0;
    fprintf(stderr, "fuzz: %s\n---- log ----\n%s\n----\n", what, log.c_str() + tail);
    abort();
}

void run(const std::function<void()> &work, const std::function<void()> &setup, uint64_t ms)
{
    if (!g_booted) boot_once(setup);
    fwtest::clear_log();
    g_work = &work;
    g_done = false;
    g_pending = true;
    vchip::Stop stop = fwtest::run_ms(ms, [] { return g_done; });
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

} // namespace fwfuzz
