/*
 * The Cli channel's decoder, as the link's receive callback applies it to
 * every payload from the other side: any bytes of any size. What must come
 * of each: exactly the messages the wire format allows are taken (Spawn and
 * Disconnect of one byte, Data of 1 + length bytes), every other payload is
 * refused with its reason, and the other side's codec agrees on each.
 *
 * Input: the payload itself (a frame carries at most 1019 bytes).
 */
#include <cstring>

#include "channels/cli.h"
#include "cli_intercom.h"
#include "fuzz_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1019) return 0;
    fwfuzz::run([&] {
        CliIntercomRxKind kind = cli_intercom_classify(data, size);
        std::optional<other_side::CliMessage> m = other_side::cli_decode(std::span<const uint8_t>(data, size));
        bool taken = kind == CliIntercomRxSpawn || kind == CliIntercomRxDisconnect || kind == CliIntercomRxData;
        fwfuzz::require(taken == m.has_value(), "the two sides disagree on a message");
        if (size == 0) {
            fwfuzz::require(kind == CliIntercomRxEmpty, "an empty payload was not refused as empty");
            return;
        }
        uint8_t type = data[0] >> 6, length = data[0] & 0x3F;
        if (type == 3) fwfuzz::require(kind == CliIntercomRxBadType, "type 3 was not refused");
        if (taken) {
            fwfuzz::require(size == (size_t)length + 1u, "a message whose size is not length + 1 was taken");
            fwfuzz::require(kind == CliIntercomRxData || length == 0, "a control message with a payload was taken");
            fwfuzz::require((uint8_t)m->type == type, "the two sides read another type");
            fwfuzz::require(m->payload.size() == (size_t)size - 1 &&
                                (size == 1 || memcmp(m->payload.data(), data + 1, size - 1) == 0),
                            "the other side's payload differs");
        }
    });
    return 0;
}
