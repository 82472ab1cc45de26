/* The crypto interface's generic helpers. */
#include "crypto/CHIPCryptoPAL.h"

#include <string.h>

namespace chip {
namespace Crypto {

namespace {

/* One DER INTEGER at `*at` as an unsigned number of `fe_length` bytes. */
bool read_integer(const uint8_t *der, size_t end, size_t *at, size_t fe_length, uint8_t *out)
{
    if (*at + 2 > end || der[*at] != 0x02) return false;
    size_t length = der[*at + 1];
    size_t start = *at + 2;
    if (length == 0 || length > 0x7F || start + length > end) return false;
    if (der[start] & 0x80) return false; /* negative */
    while (length > 1 && der[start] == 0) start++, length--;
    if (length > fe_length) return false;
    memset(out, 0, fe_length - length);
    memcpy(out + fe_length - length, der + start, length);
    *at = start + length;
    return true;
}

} // namespace

CHIP_ERROR EcdsaAsn1SignatureToRaw(size_t fe_length, const ByteSpan &asn1_signature, MutableByteSpan &out_raw_sig)
{
    if (out_raw_sig.size() < 2 * fe_length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    const uint8_t *der = asn1_signature.data();
    size_t size = asn1_signature.size();
    if (!der || size < 2 || der[0] != 0x30) return CHIP_ERROR_INVALID_ARGUMENT;
    size_t at = 2, length = der[1];
    if (length == 0x81) {
        if (size < 3) return CHIP_ERROR_INVALID_ARGUMENT;
        length = der[2];
        at = 3;
    } else if (length > 0x7F) {
        return CHIP_ERROR_INVALID_ARGUMENT;
    }
    if (at + length != size) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!read_integer(der, size, &at, fe_length, out_raw_sig.data()) ||
        !read_integer(der, size, &at, fe_length, out_raw_sig.data() + fe_length) || at != size)
        return CHIP_ERROR_INVALID_ARGUMENT;
    out_raw_sig.reduce_size(2 * fe_length);
    return CHIP_NO_ERROR;
}

} // namespace Crypto
} // namespace chip
