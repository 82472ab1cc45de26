/*
 * Power's receive callback on the booted firmware: payloads of every size
 * and type.
 *
 * Input: up to eight payloads, each a size byte and its bytes. The one
 * message that puts the chip to sleep (a single byte 0) would end the boot
 * for every later input; it is turned into type 1, and the sleep itself is
 * the device scenarios' to show. What must come of each: a payload of
 * other than one byte is ignored with its log line, any type but 0 is
 * ignored without one; nothing asks the network processor to sleep.
 */
#include "device_fuzz.h"
#include "vnwp.h"

using namespace device_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint8_t>> list = payloads(data, size, 8);
    size_t wrong_size = 0;
    for (auto &p : list) {
        if (p.size() == 1 && p[0] == 0) p[0] = 1;
        wrong_size += p.size() != 1;
    }
    fwfuzz::run_on_firmware(
        [&] {
            for (const auto &p : list) deliver(IntercomChannelIdPower, p);
            vTaskDelay(20);
            fwfuzz::require(log_count("[Power] \033[0mIgnored a message of ") == wrong_size,
                            "a payload of other than one byte was not ignored with its line");
            fwfuzz::require(log_count("Going to deep sleep") == 0, "a message other than type 0 put it to sleep");
        },
        boot_with(IntercomChannelIdPower));
    fwfuzz::require(vnwp::sleep_record().requests == 0, "the network processor was asked to sleep");
    return 0;
}
