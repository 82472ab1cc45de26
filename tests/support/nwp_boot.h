#pragma once
/* The boot of the tests that use the network processor's crypto engine and
 * common flash: the core with room for PSA's deepest calls, the random
 * source and Mbed TLS's platform, and the processor booted through the
 * SDK, before the test's body runs on "Init", for at most `ms` of virtual
 * time. */
#include <gtest/gtest.h>

#include <functional>

#include "firmware_test.h"
#include "sl_mbedtls.h"
#include "sl_wifi.h"
#include "vetu_hal_random.h"

namespace fwtest {

inline void run_with_nwp(std::function<void()> body, uint64_t ms = 600000)
{
    run_body([](std::function<void()> b) { boot_core(std::move(b), 16384); },
             [body] {
                 vetu_hal_random_init();
                 sl_mbedtls_init();
                 sl_wifi_device_configuration_t c = {};
                 c.boot_config.oper_mode = SL_WIFI_CLIENT_MODE;
                 ASSERT_EQ(sl_wifi_init(&c, nullptr, sl_wifi_default_event_handler), SL_STATUS_OK);
                 body();
             },
             ms);
}

} // namespace fwtest
