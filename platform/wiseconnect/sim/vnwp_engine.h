#pragma once
/*
 * The arithmetic of the network processor's crypto engine, computed with
 * Mbed TLS. The model's own copy of the library is linked into one object
 * with these functions and every other symbol made local to it, so that it
 * never meets the firmware image's copy (which has its own configuration,
 * heap and locks) and the firmware's tests keep calling the firmware's.
 */
#include <cstddef>
#include <cstdint>

#define VNWP_ENGINE_API __attribute__((visibility("default")))

namespace vnwp::engine {

enum class AesMode { Cbc, Ecb, Ctr };
enum class Digest { Sha256, Sha384, Sha512 };
enum class Curve { P224, P256 };

/* `len` a multiple of 16; `iv` 16 bytes (unused for ECB). False for a key
 * that is not 16, 24 or 32 bytes. */
VNWP_ENGINE_API bool aes_encrypt(AesMode mode, const uint8_t *key, size_t key_len, const uint8_t *iv, const uint8_t *in,
                                 size_t len, uint8_t *out);
VNWP_ENGINE_API bool aes_decrypt(AesMode mode, const uint8_t *key, size_t key_len, const uint8_t *iv, const uint8_t *in,
                                 size_t len, uint8_t *out);

/* A DER signature (SEQUENCE of two INTEGERs) of `msg` hashed with
 * `digest`, with the big-endian scalar `d` of the curve's size; the nonce
 * is derived from key and digest (deterministic). False when `d` is not a
 * valid private key. */
constexpr size_t kMaxSignature = 72;
VNWP_ENGINE_API bool ecdsa_sign(Curve curve, const uint8_t *d, size_t d_len, Digest digest, const uint8_t *msg,
                                size_t msg_len, uint8_t der[kMaxSignature], size_t *der_len);

VNWP_ENGINE_API void sha256(const void *data, size_t len, uint8_t out[32]);

} // namespace vnwp::engine
