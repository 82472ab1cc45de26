/*
 * The Matter channel's receive check: any bytes of any size, in a buffer of
 * their exact size (a read past it is the address sanitizer's to report).
 * A size other than 538 is WrongSize and leaves the frame untouched; a
 * 538-byte payload is accepted only for the types the other side sends and
 * a declaration of at most 512 bytes, copied whole with the hardware
 * version text terminated in its field; a refused one leaves the frame
 * untouched.
 */
#include <string.h>

#include <vector>

#include "fuzz_host.h"

#include "matter_common.h"

static void require(bool cond, const char *what) { fuzzhost::require(cond, "matter_frame_fuzz", what); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    exact.shrink_to_fit();
    MatterIntercomFrame frame;
    memset(&frame, 0xA5, sizeof(frame));
    MatterDecodeResult result = matter_decode_frame(exact.empty() ? NULL : exact.data(), size, &frame);

    bool untouched = true;
    for (size_t i = 0; i < sizeof(frame); i++) untouched &= ((const uint8_t *)&frame)[i] == 0xA5;
    if (size != MATTER_FRAME_SIZE) {
        require(result == MatterDecodeWrongSize, "a payload of the wrong size was not refused");
        require(untouched, "a refused payload changed the frame");
        return 0;
    }
    uint8_t type = data[0];
    uint16_t length;
    memcpy(&length, data + 536, sizeof(length));
    MatterDecodeResult expected = (type == 1 || type > 5) ? MatterDecodeBadType
        : (type == 0 && length > 512)                     ? MatterDecodeBadLength
                                                          : MatterDecodeOk;
    require(result == expected, "the check's result does not follow the frame's fields");
    if (result != MatterDecodeOk) {
        require(untouched, "a refused frame changed the frame");
        return 0;
    }
    if (type == 0) {
        require(memcmp(&frame, data, 22) == 0 && memcmp((uint8_t *)&frame + 23, data + 23, 538 - 23) == 0,
                "the frame is not the payload");
        require(frame.initialization.hardware_version_str[19] == 0, "the hardware version text is not terminated");
    } else {
        require(memcmp(&frame, data, sizeof(frame)) == 0, "the frame is not the payload");
    }
    return 0;
}
