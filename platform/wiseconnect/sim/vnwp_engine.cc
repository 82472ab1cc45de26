/*
 * The crypto engine's arithmetic on the model's own Mbed TLS (see
 * vnwp_engine.h for why it is a copy of its own).
 */
#include "vnwp_engine.h"

#include <cstring>

#include "mbedtls/aes.h"
#include "mbedtls/ecdsa.h"
#include "mbedtls/md.h"
#include "mbedtls/platform_util.h"
#include "mbedtls/sha256.h"
#include "mbedtls/sha512.h"

namespace vnwp::engine {
namespace {

// Shared body of aes_encrypt and aes_decrypt. It returns true only if both the key setup and the
// cipher call succeed; on failure `out` may already hold some blocks.
bool aes_run(bool encrypt, AesMode mode, const uint8_t *key, size_t key_len, const uint8_t *iv, const uint8_t *in,
             size_t len, uint8_t *out)
{
    // Checked before the context exists, so this early return has nothing to free.
    if ((key_len != 16 && key_len != 24 && key_len != 32) || len % 16) return false;
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    /* CTR runs the cipher forwards both ways. */
    bool forward = encrypt || mode == AesMode::Ctr;
    // Mbed TLS takes the key size in bits: 32 bytes become 256.
    int rc = forward ? mbedtls_aes_setkey_enc(&ctx, key, (unsigned)key_len * 8)
                     : mbedtls_aes_setkey_dec(&ctx, key, (unsigned)key_len * 8);
    uint8_t chain[16] = {};
    // CBC and CTR advance the vector in place, so they work on a copy and the caller's `iv` stays
    // as it was. Each call therefore starts a new chain.
    if (iv) memcpy(chain, iv, 16);
    int op = encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT;
    if (rc == 0) {
        switch (mode) {
        case AesMode::Ecb:
            // The library's ECB call handles one block, so 48 bytes take three calls, at offsets
            // 0, 16 and 32.
            for (size_t i = 0; i < len && rc == 0; i += 16) rc = mbedtls_aes_crypt_ecb(&ctx, op, in + i, out + i);
            break;
        case AesMode::Cbc: rc = mbedtls_aes_crypt_cbc(&ctx, op, len, chain, in, out); break;
        case AesMode::Ctr: {
            size_t off = 0;
            uint8_t stream[16];
            // Whole blocks leave no unused key stream, so `off` and `stream` need not outlive the
            // call.
            rc = mbedtls_aes_crypt_ctr(&ctx, len, &off, chain, stream, in, out);
            mbedtls_platform_zeroize(stream, sizeof stream);
            break;
        }
        }
    }
    // Also reached when the key setup failed; the init above makes the free valid then.
    mbedtls_aes_free(&ctx);
    mbedtls_platform_zeroize(chain, sizeof chain);
    return rc == 0;
}

/* Blinding of the signing arithmetic only: the nonce itself is derived
 * from key and digest, so any bytes do. */
int blinding_bytes(void *state, unsigned char *out, size_t len)
{
    // Xorshift state, owned by the caller. It must not start at zero, since zero shifts and XORs
    // to zero for ever.
    uint32_t *x = (uint32_t *)state;
    for (size_t i = 0; i < len; i++) {
        *x ^= *x << 13;
        *x ^= *x >> 17;
        *x ^= *x << 5;
        out[i] = (uint8_t)*x;
    }
    return 0;
}

} // namespace

bool aes_encrypt(AesMode mode, const uint8_t *key, size_t key_len, const uint8_t *iv, const uint8_t *in, size_t len,
                 uint8_t *out)
{
    return aes_run(true, mode, key, key_len, iv, in, len, out);
}

bool aes_decrypt(AesMode mode, const uint8_t *key, size_t key_len, const uint8_t *iv, const uint8_t *in, size_t len,
                 uint8_t *out)
{
    return aes_run(false, mode, key, key_len, iv, in, len, out);
}

bool ecdsa_sign(Curve curve, const uint8_t *d, size_t d_len, Digest digest, const uint8_t *msg, size_t msg_len,
                uint8_t der[kMaxSignature], size_t *der_len)
{
    mbedtls_ecp_group_id group = curve == Curve::P224 ? MBEDTLS_ECP_DP_SECP224R1 : MBEDTLS_ECP_DP_SECP256R1;
    mbedtls_md_type_t md = digest == Digest::Sha256 ? MBEDTLS_MD_SHA256
        : digest == Digest::Sha384                  ? MBEDTLS_MD_SHA384
                                                    : MBEDTLS_MD_SHA512;
    // Room for the longest digest, SHA-512.
    uint8_t hash[64];
    size_t hash_len = mbedtls_md_get_size(mbedtls_md_info_from_type(md));
    if (mbedtls_md(mbedtls_md_info_from_type(md), msg, msg_len, hash) != 0) return false;
    mbedtls_ecdsa_context ctx;
    mbedtls_ecdsa_init(&ctx);
    // Set anew in each call, so the blinding sequence repeats from one signature to the next.
    uint32_t blinding = 0x9E3779B9u;
    uint8_t sig[MBEDTLS_ECDSA_MAX_LEN];
    size_t sig_len = 0;
    // Refuses a scalar outside the curve's valid range, which leaves `rc` non-zero and skips
    // signing.
    int rc = mbedtls_ecp_read_key(group, &ctx, d, d_len);
    if (rc == 0) {
        rc = mbedtls_ecdsa_write_signature(&ctx, md, hash, hash_len, sig, sizeof sig, &sig_len, blinding_bytes,
                                           &blinding);
    }
    mbedtls_ecdsa_free(&ctx);
    mbedtls_platform_zeroize(hash, sizeof hash);
    // On P-256 the longest DER form is 2 + 2 * (2 + 33) = 72 bytes, exactly kMaxSignature. `der`
    // and `der_len` are written only past this check.
    if (rc != 0 || sig_len > kMaxSignature) return false;
    memcpy(der, sig, sig_len);
    *der_len = sig_len;
    return true;
}

// The final 0 selects SHA-256; 1 would give SHA-224.
void sha256(const void *data, size_t len, uint8_t out[32]) { mbedtls_sha256((const uint8_t *)data, len, out, 0); }

} // namespace vnwp::engine
