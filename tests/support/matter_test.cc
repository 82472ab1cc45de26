/*
 * Brings up the services a Matter test needs and lets the test's thread work with the Matter
 * thread. Semaphores tie the two together: one holds start_stack until the stack's initialisation
 * has returned, another holds on_matter until its function has run. on_matter therefore needs a
 * running event loop.
 */
#include "matter_test.h"

#include <gtest/gtest.h>

#include "core/pubsub.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "firmware_test.h"
#include "network.h"
#include "nvm.h"
#include "platform/PlatformManager.h"
#include "vetu_hal_random.h"

namespace mattertest {

namespace {
VetuPubSub *wifi;
}

void start_nvm(bool init_random)
{
    /* The random source, as the board's start-up prepares it. */
    if (init_random) vetu_hal_random_init();
    wifi = vetu_pubsub_alloc();
    vetu_record_create("wifi", wifi);
    /* The IP stack, which "network" stands for. */
    fwtest::spawn(
        "network_start", 20, [] { network_on_system_start(); }, 1024);
    fwtest::spawn(
        "nvm_start", 20, [] { nvm_on_system_start(); }, 2560);
    vetu_record_open(RECORD_NVM);
}

VetuPubSub *wifi_hub() { return wifi; }

Stack start_stack(bool run_loop, bool nvm, std::function<void()> before_loop)
{
    if (nvm) start_nvm();
    // Static because the new thread writes them through no capture and may run on after this call
    // has returned.
    static Stack stack;
    static VetuSemaphore *ready;
    ready = vetu_semaphore_alloc(1, 0);
    fwtest::spawn(
        "Matter", VetuThreadPriorityNormal,
        [run_loop, before_loop] {
            stack.thread = vetu_thread_get_current();
            stack.init_error = chip::DeviceLayer::PlatformMgr().InitChipStack();
            // Released after both fields are set, so the caller copies a complete Stack;
            // before_loop may still be running, or not yet begun, by then.
            vetu_semaphore_release(ready);
            if (!run_loop || stack.init_error != CHIP_NO_ERROR) return;
            if (before_loop) before_loop();
            chip::DeviceLayer::PlatformMgr().RunEventLoop();
        },
        8192);
    vetu_semaphore_acquire(ready, VetuWaitForever);
    vetu_semaphore_free(ready);
    return stack;
}

// Not to be called from the Matter thread itself: it would wait for work that only its own loop
// can run.
void on_matter(const std::function<void()> &fn)
{
    // ScheduleWork carries a single integer, so this goes by address; it can live on the caller's
    // stack because the caller waits.
    struct Work {
        const std::function<void()> *fn;
        VetuSemaphore *done;
    } work {&fn, vetu_semaphore_alloc(1, 0)};
    CHIP_ERROR err = chip::DeviceLayer::PlatformMgr().ScheduleWork(
        [](intptr_t arg) {
            Work *w = (Work *)arg;
            (*w->fn)();
            vetu_semaphore_release(w->done);
        },
        (intptr_t)&work);
    EXPECT_EQ(err, CHIP_NO_ERROR);
    // Work that was refused never releases the semaphore, so waiting then would hang.
    if (err == CHIP_NO_ERROR) vetu_semaphore_acquire(work.done, VetuWaitForever);
    vetu_semaphore_free(work.done);
}

void nvm_put(uint32_t key, const void *data, size_t len)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    EXPECT_TRUE(nvm_write(nvm, key, data, len)) << std::hex << key;
}

long nvm_size(uint32_t key)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    size_t len = 0;
    return nvm_exists(nvm, key, &len) ? (long)len : -1;
}

} // namespace mattertest
