/* The providers' key-store access. */
#include "CryptoStorage.h"

#include <string.h>

#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/CHIPLogging.h"
#include "vetu_hal_crypto_storage.h"

namespace chip {
namespace DeviceLayer {
namespace VLM {

CHIP_ERROR TranslateVetuHalCryptoStatus(VetuHalCryptoStatus status)
{
    // Fail and Unavailable share one CHIP error, so a caller cannot tell them apart afterwards. A
    // status without a case of its own becomes an internal error and never a success.
    switch (status) {
    case VetuHalCryptoStatusOk: return CHIP_NO_ERROR;
    case VetuHalCryptoStatusFail: return CHIP_ERROR_PERSISTED_STORAGE_FAILED;
    case VetuHalCryptoStatusFailWrite: return CHIP_ERROR_FAIL_WRITE;
    case VetuHalCryptoStatusStorageFull: return CHIP_ERROR_NO_MEMORY;
    case VetuHalCryptoStatusDuplicate: return CHIP_ERROR_DUPLICATE;
    case VetuHalCryptoStatusNotFound: return CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND;
    case VetuHalCryptoStatusErrorCrc: return CHIP_ERROR_CRC;
    case VetuHalCryptoStatusUnavailable: return CHIP_ERROR_PERSISTED_STORAGE_FAILED;
    case VetuHalCryptoStatusInvalidParameter: return CHIP_ERROR_INVALID_ARGUMENT;
    default: return CHIP_ERROR_INTERNAL;
    }
}

CHIP_ERROR LoadCryptoStorageKey(VetuHalCryptoKeyType type, uint32_t id, MutableByteSpan &span)
{
    VetuHalCryptoKey *key = nullptr;
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain, type, id);
    // On failure no key was handed over, so there is nothing to free.
    if (status != VetuHalCryptoStatusOk) return TranslateVetuHalCryptoStatus(status);
    // The copy is made before the key is freed and its result kept, so an item too long for `span`
    // also releases the key.
    CHIP_ERROR err = CopySpanToMutableSpan(ByteSpan(key->data, key->length), span);
    vetu_hal_crypto_key_free(key);
    return err;
}

CHIP_ERROR LoadCryptoStorageText(VetuHalCryptoKeyType type, uint32_t id, char *buffer, size_t size)
{
    // A size of 0 has to be refused here: `size - 1` would wrap to the largest size_t and the span
    // would claim memory far past the buffer.
    if (!buffer || !size) return CHIP_ERROR_BUFFER_TOO_SMALL;
    /* One byte is kept for the terminator: the SDK reads these as C texts. */
    MutableByteSpan span = ToMutableByteSpan(buffer, size - 1);
    CHIP_ERROR err = LoadCryptoStorageKey(type, id, span);
    // The span has shrunk to the item's length, at most size - 1, so the index is inside the
    // buffer. With a 33-byte buffer, a 32-byte item puts the terminator at index 32.
    if (err == CHIP_NO_ERROR) buffer[span.size()] = '\0';
    return err;
}

CHIP_ERROR SignWithECDSA256Key(VetuHalCryptoKeyType type, uint32_t id, const ByteSpan &message,
                               MutableByteSpan &signature)
{
    VetuHalCryptoKey *key = nullptr;
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain, type, id);
    if (status != VetuHalCryptoStatusOk) return TranslateVetuHalCryptoStatus(status);
    // From here on the key is held, and every way out of the function has to free it.
    if (key->length != Crypto::kP256_PrivateKey_Length) {
        ChipLogError(Crypto, "Wrong ECDSA-256 private key length");
        vetu_hal_crypto_key_free(key);
        return CHIP_ERROR_INVALID_KEY_LENGTH;
    }
    // Signing is set up with the key typed as a P-256 private key, whatever item type it was
    // stored under.
    key->type = VetuHalCryptoKeyTypeEcdsaPriv256;
    if (!vetu_hal_crypto_key_is_wrapped(key)) ChipLogDetail(Crypto, "WARNING: Using unwrapped private key");
    // The length is passed on as 16 bits. 65535 bytes still fit; 65536 would be cast to 0 and the
    // signature would cover an empty message.
    if (message.size() > 0xFFFF) {
        vetu_hal_crypto_key_free(key);
        return CHIP_ERROR_INVALID_ARGUMENT;
    }
    VetuHalCryptoEcdsaSign *handle = nullptr;
    status = vetu_hal_crypto_ecdsa_sign_init(&handle, VetuHalCryptoEcdsaModeSha256, key);
    if (status != VetuHalCryptoStatusOk) {
        vetu_hal_crypto_key_free(key);
        return TranslateVetuHalCryptoStatus(status);
    }
    // Room for the longest DER form: each integer takes up to 33 bytes (32 and a sign byte) plus a
    // 2-byte header, and the sequence adds 2, so 2 + 2 * 35 = 72.
    uint8_t der[72] = {0};
    size_t der_length = sizeof(der);
    status = vetu_hal_crypto_ecdsa_sign(handle, message.data(), (uint16_t)message.size(), der, &der_length);
    // Released before the status is looked at, so success and failure share the clean-up, and
    // before the key it was set up with is freed.
    vetu_hal_crypto_ecdsa_sign_deinit(handle);
    CHIP_ERROR err;
    if (status != VetuHalCryptoStatusOk) {
        ChipLogError(Crypto, "Failed to sign message with device private key");
        err = TranslateVetuHalCryptoStatus(status);
    } else {
        // The DER integers vary in length; this turns them into the fixed 32-byte r and s that
        // Matter expects.
        err = Crypto::EcdsaAsn1SignatureToRaw(Crypto::kP256_FE_Length, ByteSpan(der, der_length), signature);
    }
    vetu_hal_crypto_key_free(key);
    return err;
}

} // namespace VLM
} // namespace DeviceLayer
} // namespace chip
