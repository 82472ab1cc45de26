#pragma once
/*
 * Matter platform tests: the NVM service started as the firmware starts it,
 * and the Matter stack started on a thread of its own that then runs the
 * Matter event loop, as the Matter service's thread does. Call these from
 * firmware code (a test's body or its threads).
 */
#include <cstdint>
#include <functional>

#include "core/pubsub.h"
#include "core/thread.h"
#include "lib/core/CHIPError.h"

namespace mattertest {

/* Prepares the random source (unless the boot did, `init_random` false),
 * creates a stand-in "wifi" record (a hub on which nothing publishes unless
 * a test does), runs the network service's start-up hook (the IP stack and
 * the record "network") and the NVM one; returns once "nvm" exists. Once
 * per boot. */
void start_nvm(bool init_random = true);

/* The stand-in "wifi" hub: a test publishes WifiBackendState bytes on it
 * as the Wi-Fi service's thread does. */
VetuPubSub *wifi_hub();

/* The thread that started the stack and runs its loop. */
struct Stack {
    CHIP_ERROR init_error;
    VetuThread *thread;
};

/* Starts the NVM service (unless `nvm` is false), then a thread "Matter" at
 * Normal priority that initialises the stack and, when that succeeded and
 * `run_loop` is true, runs `before_loop` and then the event loop for ever.
 * Returns once the initialisation has returned. */
Stack start_stack(bool run_loop = true, bool nvm = true, std::function<void()> before_loop = {});

/* Runs `fn` on the Matter thread through posted work, and waits until it
 * has run. */
void on_matter(const std::function<void()> &fn);

/* Writes `len` bytes to NVM object `key` (through the NVM service). */
void nvm_put(uint32_t key, const void *data, size_t len);
/* The size of NVM object `key`, or -1 when there is none. */
long nvm_size(uint32_t key);

} // namespace mattertest
