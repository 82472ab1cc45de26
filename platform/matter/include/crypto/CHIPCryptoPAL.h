#pragma once
/*
 * The SDK's crypto platform interface: sizes and the operations the
 * platform's crypto layer defines. Declared here; defined by the platform.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"

namespace chip {
namespace Crypto {

constexpr size_t kSHA256_Hash_Length = 32;
constexpr size_t kP256_FE_Length = 32;
constexpr size_t kP256_Point_Length = 65;
constexpr size_t kP256_PublicKey_Length = 65;
constexpr size_t kP256_PrivateKey_Length = 32;
constexpr size_t kP256_ECDSA_Signature_Length_Raw = 64;
constexpr size_t kP256_ECDH_Secret_Length = 32;
constexpr size_t kP256_SerializedKeypair_Length = kP256_PublicKey_Length + kP256_PrivateKey_Length;
constexpr size_t CHIP_CRYPTO_AEAD_NONCE_LENGTH_BYTES = 13;
constexpr size_t CHIP_CRYPTO_AEAD_MIC_LENGTH_BYTES = 16;
constexpr size_t kAES_CCM128_Key_Length = 16;
constexpr size_t kSpake2p_Min_PBKDF_Salt_Length = 16;
constexpr size_t kSpake2p_Max_PBKDF_Salt_Length = 32;

CHIP_ERROR Hash_SHA256(const uint8_t *data, size_t data_length, uint8_t *out_buffer);
CHIP_ERROR HMAC_SHA256(const uint8_t *key, size_t key_length, const uint8_t *message, size_t message_length,
                       uint8_t *out_buffer, size_t out_length);
CHIP_ERROR HKDF_SHA256(const uint8_t *secret, size_t secret_length, const uint8_t *salt, size_t salt_length,
                       const uint8_t *info, size_t info_length, uint8_t *out_buffer, size_t out_length);
CHIP_ERROR PBKDF2_SHA256(const uint8_t *password, size_t plen, const uint8_t *salt, size_t slen,
                         unsigned int iteration_count, uint32_t key_length, uint8_t *output);
CHIP_ERROR AES_CCM_encrypt(const uint8_t *plaintext, size_t plaintext_length, const uint8_t *aad, size_t aad_length,
                           const uint8_t *key, size_t key_length, const uint8_t *nonce, size_t nonce_length,
                           uint8_t *ciphertext, uint8_t *tag, size_t tag_length);
CHIP_ERROR AES_CCM_decrypt(const uint8_t *ciphertext, size_t ciphertext_length, const uint8_t *aad, size_t aad_length,
                           const uint8_t *tag, size_t tag_length, const uint8_t *key, size_t key_length,
                           const uint8_t *nonce, size_t nonce_length, uint8_t *plaintext);
CHIP_ERROR DRBG_get_bytes(uint8_t *out_buffer, size_t out_length);
/* A random 64-bit number from DRBG_get_bytes (0 when it failed). */
uint64_t GetRandU64();
void ClearSecretData(uint8_t *buf, size_t len);
bool IsBufferContentEqualConstantTime(const void *a, const void *b, size_t n);

} // namespace Crypto
} // namespace chip
