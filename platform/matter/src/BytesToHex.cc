#include "lib/support/BytesToHex.h"

namespace chip {
namespace Encoding {

CHIP_ERROR BytesToHex(const uint8_t *src, size_t srcLen, char *dest, size_t destSize, HexFlags flags)
{
    bool upper = ((uint8_t)flags & (uint8_t)HexFlags::kUppercase) != 0;
    bool terminate = ((uint8_t)flags & (uint8_t)HexFlags::kNullTerminate) != 0;
    if (destSize < srcLen * 2 + (terminate ? 1 : 0)) return CHIP_ERROR_BUFFER_TOO_SMALL;
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < srcLen; i++) {
        dest[2 * i] = digits[src[i] >> 4];
        dest[2 * i + 1] = digits[src[i] & 0xF];
    }
    if (terminate) dest[srcLen * 2] = 0;
    return CHIP_NO_ERROR;
}

} // namespace Encoding
} // namespace chip
