/*
 * StatusLights' receive callback on the booted firmware: payloads of every
 * size, command ids, presets and brightnesses in and out of range.
 *
 * Input: up to eight payloads, each a size byte and its bytes. What must
 * come of each: a payload that is not 6 bytes, an id above 1, a preset
 * above 5 or a brightness above 100 is dropped with its log line; any other
 * is executed. Each input ends with the light off (a RunPreset Off), and
 * the PWM must then be stopped.
 */
#include <cstring>

#include "device_fuzz.h"
#include "status_lights.h"

using namespace device_fuzz;

namespace {

bool valid(const std::vector<uint8_t> &p)
{
    if (p.size() != 6 || p[0] > 1) return false;
    return p[0] == 0 ? p[1] <= 5 : p[1] <= 100;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint8_t>> list = payloads(data, size, 8);
    size_t dropped = 0;
    for (const auto &p : list) dropped += !valid(p);
    fwfuzz::run_on_firmware(
        [&] {
            for (const auto &p : list) deliver(IntercomChannelIdStatusLights, p);
            vTaskDelay(30);
            fwfuzz::require(log_count("[StatusLights] \033[0mDropped ") == dropped,
                            "a command outside the protocol was not dropped with its line, or a valid one was");
            deliver(IntercomChannelIdStatusLights, {0, 0, 0, 0, 0, 0});
            vTaskDelay(20);
        },
        boot_with(IntercomChannelIdStatusLights));
    fwfuzz::require(!light_running(), "the light is still on after Off");
    return 0;
}
