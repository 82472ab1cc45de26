#pragma once
/* Bytes as hexadecimal text. */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace Encoding {

enum class HexFlags : uint8_t {
    kNone = 0,
    kUppercase = 1,
    kNullTerminate = 2,
    kUppercaseAndNullTerminate = 3,
};

/* Two digits per byte, in memory order; 0x19 when `dest` is too small
 * (counting the terminator when asked for). */
CHIP_ERROR BytesToHex(const uint8_t *src, size_t srcLen, char *dest, size_t destSize, HexFlags flags);

} // namespace Encoding
} // namespace chip
