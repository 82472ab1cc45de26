#pragma once
/*
 * The Matter providers' access to the key store: items read on demand from
 * the Main partition, statuses translated to CHIP errors, and signing with a
 * stored P-256 key in the network processor.
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"
#include "vetu_hal_crypto.h"

namespace chip {
namespace DeviceLayer {
namespace VLM {

CHIP_ERROR TranslateVetuHalCryptoStatus(VetuHalCryptoStatus status);

inline MutableByteSpan ToMutableByteSpan(char *buffer, size_t size) { return MutableByteSpan((uint8_t *)buffer, size); }

/* The item (type, id) copied into `span`, which shrinks to its length;
 * 0x19 when the item is longer. */
CHIP_ERROR LoadCryptoStorageKey(VetuHalCryptoKeyType type, uint32_t id, MutableByteSpan &span);

/* An integer item (little-endian) into `value`, zeroed first: a shorter
 * item fills only its low bytes, a longer one is refused (0x19). */
template <typename T> CHIP_ERROR LoadCryptoStorageInteger(VetuHalCryptoKeyType type, uint32_t id, T &value)
{
    uint8_t bytes[sizeof(T)] = {0};
    MutableByteSpan span(bytes);
    CHIP_ERROR err = LoadCryptoStorageKey(type, id, span);
    if (err != CHIP_NO_ERROR) return err;
    T v = 0;
    for (size_t i = sizeof(T); i-- > 0;) v = (T)((v << 8) | bytes[i]);
    value = v;
    return CHIP_NO_ERROR;
}

/* A text item into `buffer`, always terminated: an item that leaves no room
 * for the terminator gives 0x19. */
CHIP_ERROR LoadCryptoStorageText(VetuHalCryptoKeyType type, uint32_t id, char *buffer, size_t size);

/* ECDSA-SHA-256 over `message` with the stored key (type, id); the
 * signature is 64 raw bytes, r then s. */
CHIP_ERROR SignWithECDSA256Key(VetuHalCryptoKeyType type, uint32_t id, const ByteSpan &message,
                               MutableByteSpan &signature);

} // namespace VLM
} // namespace DeviceLayer
} // namespace chip
