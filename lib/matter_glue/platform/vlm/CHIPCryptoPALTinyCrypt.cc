/*
 * The crypto layer's parts the platform components need: SHA-256 for the key
 * store's hash, and the random source. The rest of the layer comes with the
 * crypto work.
 */
#include <string.h>

#include "crypto/CHIPCryptoPAL.h"
#include "mbedtls/platform_util.h"
#include "mbedtls/sha256.h"
#include "vetu_hal_random.h"

namespace chip {
namespace Crypto {

CHIP_ERROR Hash_SHA256(const uint8_t *data, size_t data_length, uint8_t *out_buffer)
{
    if (!out_buffer || (!data && data_length)) return CHIP_ERROR_INVALID_ARGUMENT;
    return mbedtls_sha256(data, data_length, out_buffer, 0) == 0 ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR DRBG_get_bytes(uint8_t *out_buffer, size_t out_length)
{
    if (!out_buffer || !out_length) return CHIP_ERROR_INVALID_ARGUMENT;
    vetu_hal_random_fill_buf(out_buffer, out_length);
    return CHIP_NO_ERROR;
}

uint64_t GetRandU64()
{
    uint64_t value = 0;
    if (DRBG_get_bytes((uint8_t *)&value, sizeof(value)) != CHIP_NO_ERROR) return 0;
    return value;
}

void ClearSecretData(uint8_t *buf, size_t len) { mbedtls_platform_zeroize(buf, len); }

bool IsBufferContentEqualConstantTime(const void *a, const void *b, size_t n)
{
    const uint8_t *x = (const uint8_t *)a, *y = (const uint8_t *)b;
    uint8_t diff = 0;
    for (size_t i = 0; i < n; i++) diff |= x[i] ^ y[i];
    return diff == 0;
}

} // namespace Crypto
} // namespace chip
