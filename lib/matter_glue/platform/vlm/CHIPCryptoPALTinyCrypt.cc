/*
 * The Matter stack's crypto layer: hashing, HMAC, HKDF, PBKDF2 and AES-CCM
 * with Mbed TLS; P-256 keys, ECDSA, ECDH and the SPAKE2+ arithmetic with the
 * small P-256 library; random bytes from the board's random source.
 */
#include <string.h>

#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/CHIPLogging.h"
#include "mbedtls/ccm.h"
#include "mbedtls/error.h"
#include "mbedtls/hkdf.h"
#include "mbedtls/md.h"
#include "mbedtls/pkcs5.h"
#include "mbedtls/platform_util.h"
#include "mbedtls/sha256.h"
#include "uECC.h"
#include "vetu_hal_random.h"

namespace chip {
namespace Crypto {

namespace {

static_assert(sizeof(mbedtls_sha256_context) <= 120, "the stream's context holds an Mbed TLS SHA-256 context");

/* A library result other than success is logged with the library's text. */
void log_library_error(int result)
{
    if (result == 0 || result == uECC_SUCCESS) return;
    char text[128];
    mbedtls_strerror(result, text, sizeof(text));
    ChipLogError(Crypto, "mbedTLS error: %s", text);
}

CHIP_ERROR library_result(int result)
{
    log_library_error(result);
    return result == 0 ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR ecc_result(int result)
{
    log_library_error(result);
    return result == uECC_SUCCESS ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

mbedtls_sha256_context *sha_context(uint8_t *storage) { return reinterpret_cast<mbedtls_sha256_context *>(storage); }

const mbedtls_md_info_t *sha256_info() { return mbedtls_md_info_from_type(MBEDTLS_MD_SHA256); }

} // namespace

CHIP_ERROR Hash_SHA256(const uint8_t *data, size_t data_length, uint8_t *out_buffer)
{
    if (!out_buffer || !data) return CHIP_ERROR_INVALID_ARGUMENT;
    return library_result(mbedtls_sha256(data, data_length, out_buffer, 0));
}

Hash_SHA256_stream::Hash_SHA256_stream() { mbedtls_sha256_init(sha_context(mContext)); }

Hash_SHA256_stream::~Hash_SHA256_stream() { Clear(); }

void Hash_SHA256_stream::Clear()
{
    mbedtls_sha256_free(sha_context(mContext));
    mbedtls_platform_zeroize(mContext, sizeof(mContext));
}

CHIP_ERROR Hash_SHA256_stream::Begin() { return library_result(mbedtls_sha256_starts(sha_context(mContext), 0)); }

CHIP_ERROR Hash_SHA256_stream::AddData(const ByteSpan data)
{
    if (!data.data() && data.size()) return CHIP_ERROR_INVALID_ARGUMENT;
    return library_result(mbedtls_sha256_update(sha_context(mContext), data.data(), data.size()));
}

CHIP_ERROR Hash_SHA256_stream::GetDigest(MutableByteSpan &out_buffer)
{
    if (out_buffer.size() < kSHA256_Hash_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    mbedtls_sha256_context saved;
    mbedtls_sha256_init(&saved);
    mbedtls_sha256_clone(&saved, sha_context(mContext));
    CHIP_ERROR err = Finish(out_buffer);
    mbedtls_sha256_clone(sha_context(mContext), &saved);
    mbedtls_sha256_free(&saved);
    mbedtls_platform_zeroize(&saved, sizeof(saved));
    return err;
}

CHIP_ERROR Hash_SHA256_stream::Finish(MutableByteSpan &out_buffer)
{
    if (out_buffer.size() < kSHA256_Hash_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    CHIP_ERROR err = library_result(mbedtls_sha256_finish(sha_context(mContext), out_buffer.data()));
    if (err == CHIP_NO_ERROR) out_buffer.reduce_size(kSHA256_Hash_Length);
    return err;
}

CHIP_ERROR HMAC_SHA256(const uint8_t *key, size_t key_length, const uint8_t *message, size_t message_length,
                       uint8_t *out_buffer, size_t out_length)
{
    if (!key || !key_length || !message || !message_length || !out_buffer || out_length < kSHA256_Hash_Length)
        return CHIP_ERROR_INVALID_ARGUMENT;
    return library_result(mbedtls_md_hmac(sha256_info(), key, key_length, message, message_length, out_buffer));
}

CHIP_ERROR HKDF_SHA256(const uint8_t *secret, size_t secret_length, const uint8_t *salt, size_t salt_length,
                       const uint8_t *info, size_t info_length, uint8_t *out_buffer, size_t out_length)
{
    if (!secret || !secret_length || (salt_length && !salt) || !info || !info_length || !out_buffer || !out_length)
        return CHIP_ERROR_INVALID_ARGUMENT;
    return library_result(mbedtls_hkdf(sha256_info(), salt, salt_length, secret, secret_length, info, info_length,
                                       out_buffer, out_length));
}

CHIP_ERROR PBKDF2_SHA256(const uint8_t *password, size_t plen, const uint8_t *salt, size_t slen,
                         unsigned int iteration_count, uint32_t key_length, uint8_t *output)
{
    if (!password || !plen || !salt || slen < kSpake2p_Min_PBKDF_Salt_Length || slen > kSpake2p_Max_PBKDF_Salt_Length ||
        !key_length || !output)
        return CHIP_ERROR_INVALID_ARGUMENT;
    mbedtls_md_context_t md;
    mbedtls_md_init(&md);
    int result = mbedtls_md_setup(&md, sha256_info(), 1);
    if (result == 0)
        result = mbedtls_pkcs5_pbkdf2_hmac(&md, password, plen, salt, slen, iteration_count, key_length, output);
    mbedtls_md_free(&md);
    return library_result(result);
}

namespace {

CHIP_ERROR check_ccm(const uint8_t *in, const uint8_t *out, size_t length, const uint8_t *aad, size_t aad_length,
                     const uint8_t *key, size_t key_length, const uint8_t *nonce, size_t nonce_length,
                     const uint8_t *tag, size_t tag_length)
{
    if (length && (!in || !out)) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!nonce || !nonce_length || !tag) return CHIP_ERROR_INVALID_ARGUMENT;
    if (tag_length != 8 && tag_length != 12 && tag_length != 16) return CHIP_ERROR_INVALID_ARGUMENT;
    if (aad_length && !aad) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!key || key_length != kAES_CCM128_Key_Length) return CHIP_ERROR_INVALID_ARGUMENT;
    return CHIP_NO_ERROR;
}

template <typename Op> CHIP_ERROR with_ccm(const uint8_t *key, Op op)
{
    mbedtls_ccm_context ccm;
    mbedtls_ccm_init(&ccm);
    int result = mbedtls_ccm_setkey(&ccm, MBEDTLS_CIPHER_ID_AES, key, 128);
    if (result == 0) result = op(&ccm);
    mbedtls_ccm_free(&ccm);
    return library_result(result);
}

} // namespace

CHIP_ERROR AES_CCM_encrypt(const uint8_t *plaintext, size_t plaintext_length, const uint8_t *aad, size_t aad_length,
                           const uint8_t *key, size_t key_length, const uint8_t *nonce, size_t nonce_length,
                           uint8_t *ciphertext, uint8_t *tag, size_t tag_length)
{
    CHIP_ERROR err = check_ccm(plaintext, ciphertext, plaintext_length, aad, aad_length, key, key_length, nonce,
                               nonce_length, tag, tag_length);
    if (err != CHIP_NO_ERROR) return err;
    return with_ccm(key, [&](mbedtls_ccm_context *ccm) {
        return mbedtls_ccm_encrypt_and_tag(ccm, plaintext_length, nonce, nonce_length, aad, aad_length, plaintext,
                                           ciphertext, tag, tag_length);
    });
}

CHIP_ERROR AES_CCM_decrypt(const uint8_t *ciphertext, size_t ciphertext_length, const uint8_t *aad, size_t aad_length,
                           const uint8_t *tag, size_t tag_length, const uint8_t *key, size_t key_length,
                           const uint8_t *nonce, size_t nonce_length, uint8_t *plaintext)
{
    CHIP_ERROR err = check_ccm(ciphertext, plaintext, ciphertext_length, aad, aad_length, key, key_length, nonce,
                               nonce_length, tag, tag_length);
    if (err != CHIP_NO_ERROR) return err;
    return with_ccm(key, [&](mbedtls_ccm_context *ccm) {
        return mbedtls_ccm_auth_decrypt(ccm, ciphertext_length, nonce, nonce_length, aad, aad_length, ciphertext,
                                        plaintext, tag, tag_length);
    });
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

/* ---- P-256 keys ---- */

P256Keypair::~P256Keypair() { Clear(); }

void P256Keypair::Clear()
{
    if (!mInitialized) return;
    mbedtls_platform_zeroize(&mKeypair, sizeof(mKeypair));
    mInitialized = false;
}

CHIP_ERROR P256Keypair::Initialize(ECPKeyTarget)
{
    Clear();
    CHIP_ERROR err = ecc_result(uECC_make_key(mKeypair.public_key, mKeypair.private_key));
    if (err != CHIP_NO_ERROR) {
        mbedtls_platform_zeroize(&mKeypair, sizeof(mKeypair));
        return err;
    }
    mPublicKey.Bytes()[0] = 0x04;
    memcpy(mPublicKey.Bytes() + 1, mKeypair.public_key, sizeof(mKeypair.public_key));
    mInitialized = true;
    return CHIP_NO_ERROR;
}

CHIP_ERROR P256Keypair::Serialize(uint8_t *out, size_t out_size) const
{
    if (!out || out_size < kP256_SerializedKeypair_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    uint8_t private_key[kP256_PrivateKey_Length];
    memcpy(private_key, mKeypair.private_key, sizeof(private_key));
    memcpy(out, mPublicKey.ConstBytes(), kP256_PublicKey_Length);
    memcpy(out + kP256_PublicKey_Length, private_key, sizeof(private_key));
    mbedtls_platform_zeroize(private_key, sizeof(private_key));
    return CHIP_NO_ERROR;
}

CHIP_ERROR P256Keypair::Deserialize(const uint8_t *in, size_t in_size)
{
    Clear();
    if (!in || in_size != kP256_SerializedKeypair_Length) return CHIP_ERROR_INVALID_ARGUMENT;
    memcpy(mPublicKey.Bytes(), in, kP256_PublicKey_Length);
    memcpy(mKeypair.public_key, in + 1, sizeof(mKeypair.public_key));
    memcpy(mKeypair.private_key, in + kP256_PublicKey_Length, sizeof(mKeypair.private_key));
    mInitialized = true;
    return CHIP_NO_ERROR;
}

CHIP_ERROR P256Keypair::ECDSA_sign_msg(const uint8_t *msg, size_t msg_length, uint8_t *signature_out) const
{
    if (!mInitialized) return CHIP_ERROR_KEYPAIR_NOT_INITIALIZED;
    if (!msg || !msg_length || !signature_out) return CHIP_ERROR_INVALID_ARGUMENT;
    uint8_t digest[kSHA256_Hash_Length];
    CHIP_ERROR err = Hash_SHA256(msg, msg_length, digest);
    if (err == CHIP_NO_ERROR) err = ecc_result(uECC_sign(mKeypair.private_key, digest, sizeof(digest), signature_out));
    return err;
}

CHIP_ERROR P256Keypair::ECDH_derive_secret(const P256PublicKey &remote_public_key, uint8_t *secret_out,
                                           size_t secret_length) const
{
    if (!mInitialized) return CHIP_ERROR_KEYPAIR_NOT_INITIALIZED;
    if (!secret_out || secret_length > kP256_ECDH_Secret_Length) return CHIP_ERROR_INVALID_ARGUMENT;
    if (remote_public_key.ConstBytes()[0] != 0x04) return CHIP_ERROR_INVALID_ARGUMENT;
    uint8_t secret[kP256_ECDH_Secret_Length];
    /* The peer's point is checked to lie on the curve before it is used. */
    CHIP_ERROR err = ecc_result(uECC_shared_secret(remote_public_key.ConstBytes() + 1, mKeypair.private_key, secret));
    if (err == CHIP_NO_ERROR) memcpy(secret_out, secret, secret_length);
    mbedtls_platform_zeroize(secret, sizeof(secret));
    return err;
}

namespace {

/* A DER element's tag and length (up to 255) in front of `content`. */
size_t der_header(uint8_t *out, uint8_t tag, size_t length)
{
    out[0] = tag;
    if (length < 0x80) {
        out[1] = (uint8_t)length;
        return 2;
    }
    out[1] = 0x81;
    out[2] = (uint8_t)length;
    return 3;
}

/* A non-negative big-endian integer of 32 bytes as DER: leading zeros
 * dropped, a zero byte in front of a set top bit. */
size_t der_integer(uint8_t *out, const uint8_t *value)
{
    size_t skip = 0;
    while (skip < 31 && value[skip] == 0) skip++;
    size_t n = 32 - skip, pad = (value[skip] & 0x80) ? 1 : 0;
    size_t at = der_header(out, 0x02, n + pad);
    if (pad) out[at++] = 0;
    memcpy(out + at, value + skip, n);
    return at + n;
}

} // namespace

CHIP_ERROR P256Keypair::NewCertificateSigningRequest(uint8_t *csr, size_t &csr_length) const
{
    /* Subject O=CSA, the key's public point, no attributes; signed with
     * ECDSA-SHA-256 over the request's information. */
    static const uint8_t kName[] = {0x30, 0x0e, 0x31, 0x0c, 0x30, 0x0a, 0x06, 0x03,
                                    0x55, 0x04, 0x0a, 0x0c, 0x03, 'C',  'S',  'A'};
    static const uint8_t kKeyAlgorithm[] = {0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                            0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
    static const uint8_t kSignatureAlgorithm[] = {0x30, 0x0a, 0x06, 0x08, 0x2a, 0x86,
                                                  0x48, 0xce, 0x3d, 0x04, 0x03, 0x02};
    size_t capacity = csr ? csr_length : 0;
    csr_length = 0;
    if (!csr) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!mInitialized) return CHIP_ERROR_KEYPAIR_NOT_INITIALIZED;

    uint8_t info[128];
    size_t at = der_header(info, 0x30, 3 + sizeof(kName) + 2 + sizeof(kKeyAlgorithm) + 3 + kP256_PublicKey_Length + 2);
    info[at++] = 0x02, info[at++] = 0x01, info[at++] = 0x00;
    memcpy(info + at, kName, sizeof(kName)), at += sizeof(kName);
    at += der_header(info + at, 0x30, sizeof(kKeyAlgorithm) + 3 + kP256_PublicKey_Length);
    memcpy(info + at, kKeyAlgorithm, sizeof(kKeyAlgorithm)), at += sizeof(kKeyAlgorithm);
    at += der_header(info + at, 0x03, 1 + kP256_PublicKey_Length);
    info[at++] = 0x00;
    memcpy(info + at, mPublicKey.ConstBytes(), kP256_PublicKey_Length), at += kP256_PublicKey_Length;
    info[at++] = 0xa0, info[at++] = 0x00;
    size_t info_length = at;

    uint8_t raw[kP256_ECDSA_Signature_Length_Raw];
    CHIP_ERROR err = ECDSA_sign_msg(info, info_length, raw);
    if (err != CHIP_NO_ERROR) return err;
    uint8_t ints[2 * 35];
    size_t r_length = der_integer(ints, raw);
    size_t ints_length = r_length + der_integer(ints + r_length, raw + 32);
    uint8_t sig[80];
    size_t sig_length = der_header(sig, 0x03, 1 + 2 + ints_length);
    sig[sig_length++] = 0x00;
    sig_length += der_header(sig + sig_length, 0x30, ints_length);
    memcpy(sig + sig_length, ints, ints_length), sig_length += ints_length;

    size_t body = info_length + sizeof(kSignatureAlgorithm) + sig_length;
    uint8_t header[3];
    size_t header_length = der_header(header, 0x30, body);
    if (capacity < header_length + body) return CHIP_ERROR_BUFFER_TOO_SMALL;
    memcpy(csr, header, header_length);
    memcpy(csr + header_length, info, info_length);
    memcpy(csr + header_length + info_length, kSignatureAlgorithm, sizeof(kSignatureAlgorithm));
    memcpy(csr + header_length + info_length + sizeof(kSignatureAlgorithm), sig, sig_length);
    csr_length = header_length + body;
    ChipLogDetail(Crypto, "CSR length: %u bytes", (unsigned)csr_length);
    return CHIP_NO_ERROR;
}

CHIP_ERROR P256PublicKey::ECDSA_validate_hash_signature(const uint8_t *hash, size_t hash_length,
                                                        const uint8_t *signature, size_t signature_length) const
{
    if (!hash || hash_length != kSHA256_Hash_Length || !signature ||
        signature_length != kP256_ECDSA_Signature_Length_Raw)
        return CHIP_ERROR_INVALID_ARGUMENT;
    return uECC_verify(mBytes + 1, hash, (unsigned)hash_length, signature) == uECC_SUCCESS
        ? CHIP_NO_ERROR
        : CHIP_ERROR_INVALID_SIGNATURE;
}

CHIP_ERROR P256PublicKey::ECDSA_validate_msg_signature(const uint8_t *msg, size_t msg_length, const uint8_t *signature,
                                                       size_t signature_length) const
{
    if (!msg || !msg_length) return CHIP_ERROR_INVALID_ARGUMENT;
    uint8_t digest[kSHA256_Hash_Length];
    CHIP_ERROR err = Hash_SHA256(msg, msg_length, digest);
    if (err != CHIP_NO_ERROR) return err;
    return ECDSA_validate_hash_signature(digest, sizeof(digest), signature, signature_length);
}

/* ---- SPAKE2+ arithmetic ---- */

namespace {

using Word = uECC_word_t;

/* The suite's M and N points, uncompressed. */
const uint8_t kSpake2pM[kP256_Point_Length] = {
    0x04, 0x88, 0x6e, 0x2f, 0x97, 0xac, 0xe4, 0x6e, 0x55, 0xba, 0x9d, 0xd7, 0x24, 0x25, 0x79, 0xf2, 0x99,
    0x3b, 0x64, 0xe1, 0x6e, 0xf3, 0xdc, 0xab, 0x95, 0xaf, 0xd4, 0x97, 0x33, 0x3d, 0x8f, 0xa1, 0x2f, 0x5f,
    0xf3, 0x55, 0x16, 0x3e, 0x43, 0xce, 0x22, 0x4e, 0x0b, 0x0e, 0x65, 0xff, 0x02, 0xac, 0x8e, 0x5c, 0x7b,
    0xe0, 0x94, 0x19, 0xc7, 0x85, 0xe0, 0xca, 0x54, 0x7d, 0x55, 0xa1, 0x2e, 0x2d, 0x20};
const uint8_t kSpake2pN[kP256_Point_Length] = {
    0x04, 0xd8, 0xbb, 0xd6, 0xc6, 0x39, 0xc6, 0x29, 0x37, 0xb0, 0x4d, 0x99, 0x7f, 0x38, 0xc3, 0x77, 0x07,
    0x19, 0xc6, 0x29, 0xd7, 0x01, 0x4d, 0x49, 0xa2, 0x4b, 0x4f, 0x98, 0xba, 0xa1, 0x29, 0x2b, 0x49, 0x07,
    0xd6, 0x0a, 0xa6, 0xbf, 0xad, 0xe4, 0x50, 0x08, 0xa6, 0x36, 0x33, 0x7f, 0x51, 0x68, 0xc6, 0x4d, 0x9b,
    0xd3, 0x60, 0x34, 0x80, 0x8c, 0xd5, 0x64, 0x49, 0x0b, 0x1e, 0x65, 0x6e, 0xdb, 0xe7};

/* A big-endian number of any length up to 64 bytes reduced modulo n: the
 * whole input counts (w0s and w1s are 40 bytes). */
bool reduce_mod_n(const uint8_t *in, size_t in_len, Word *out)
{
    if (!in || in_len > 2 * NUM_ECC_BYTES) return false;
    uint8_t wide[2 * NUM_ECC_BYTES] = {0};
    memcpy(wide + sizeof(wide) - in_len, in, in_len);
    Word product[2 * NUM_ECC_WORDS];
    uECC_vli_bytesToNative(product, wide, sizeof(wide));
    uECC_vli_mmod(out, product, uECC_curve_n(), NUM_ECC_WORDS);
    mbedtls_platform_zeroize(wide, sizeof(wide));
    mbedtls_platform_zeroize(product, sizeof(product));
    return true;
}

void write_point(const Word *point, uint8_t *out)
{
    out[0] = 0x04;
    uECC_vli_nativeToBytes(out + 1, NUM_ECC_BYTES, point);
    uECC_vli_nativeToBytes(out + 1 + NUM_ECC_BYTES, NUM_ECC_BYTES, point + NUM_ECC_WORDS);
}

} // namespace

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::InitInternal()
{
    mbedtls_platform_zeroize(&mContext, sizeof(mContext));
    M = mContext.M;
    N = mContext.N;
    X = mContext.X;
    Y = mContext.Y;
    L = mContext.L;
    Z = mContext.Z;
    V = mContext.V;
    w0 = mContext.w0;
    w1 = mContext.w1;
    xy = mContext.xy;
    tempbn = mContext.tempbn;
    G = uECC_curve_G();
    PointLoad(kSpake2pM, sizeof(kSpake2pM), M);
    PointLoad(kSpake2pN, sizeof(kSpake2pN), N);
    state = CHIP_SPAKE2P_STATE::INIT;
    return CHIP_NO_ERROR;
}

void Spake2p_P256_SHA256_HKDF_HMAC::Clear()
{
    if (state == CHIP_SPAKE2P_STATE::PREINIT) return;
    mbedtls_platform_zeroize(&mContext, sizeof(mContext));
    G = nullptr;
    state = CHIP_SPAKE2P_STATE::PREINIT;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::Mac(const uint8_t *key, size_t key_len, const uint8_t *in, size_t in_len,
                                              MutableByteSpan &out_span)
{
    if (out_span.size() < kSHA256_Hash_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    CHIP_ERROR err = HMAC_SHA256(key, key_len, in, in_len, out_span.data(), out_span.size());
    if (err == CHIP_NO_ERROR) out_span.reduce_size(kSHA256_Hash_Length);
    return err;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::MacVerify(const uint8_t *key, size_t key_len, const uint8_t *mac,
                                                    size_t mac_len, const uint8_t *in, size_t in_len)
{
    if (!mac || mac_len != kSHA256_Hash_Length) return CHIP_ERROR_INVALID_ARGUMENT;
    uint8_t computed[kSHA256_Hash_Length];
    MutableByteSpan span(computed);
    CHIP_ERROR err = Mac(key, key_len, in, in_len, span);
    if (err == CHIP_NO_ERROR && !IsBufferContentEqualConstantTime(computed, mac, kSHA256_Hash_Length))
        err = CHIP_ERROR_INTERNAL;
    mbedtls_platform_zeroize(computed, sizeof(computed));
    return err;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::FELoad(const uint8_t *in, size_t in_len, void *fe)
{
    return reduce_mod_n(in, in_len, (Word *)fe) ? CHIP_NO_ERROR : CHIP_ERROR_INVALID_ARGUMENT;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::FEWrite(const void *fe, uint8_t *out, size_t out_len)
{
    if (!out || out_len < kP256_FE_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    uECC_vli_nativeToBytes(out, kP256_FE_Length, (const Word *)fe);
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::FEGenerate(void *fe)
{
    uint8_t public_key[2 * NUM_ECC_BYTES], private_key[NUM_ECC_BYTES];
    CHIP_ERROR err = ecc_result(uECC_make_key(public_key, private_key));
    if (err == CHIP_NO_ERROR) uECC_vli_bytesToNative((Word *)fe, private_key, NUM_ECC_BYTES);
    mbedtls_platform_zeroize(private_key, sizeof(private_key));
    return err;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::FEMul(void *fer, const void *fe1, const void *fe2)
{
    uECC_vli_modMult((Word *)fer, (const Word *)fe1, (const Word *)fe2, uECC_curve_n(), NUM_ECC_WORDS);
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointLoad(const uint8_t *in, size_t in_len, void *R)
{
    if (!in || in_len != kP256_Point_Length || in[0] != 0x04) return CHIP_ERROR_INVALID_ARGUMENT;
    uECC_vli_bytesToNative((Word *)R, in + 1, NUM_ECC_BYTES);
    uECC_vli_bytesToNative((Word *)R + NUM_ECC_WORDS, in + 1 + NUM_ECC_BYTES, NUM_ECC_BYTES);
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointWrite(const void *R, uint8_t *out, size_t out_len)
{
    if (!out || out_len < kP256_Point_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    memset(out, 0, out_len);
    write_point((const Word *)R, out);
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointMul(void *R, const void *P1, const void *fe1)
{
    return EccPoint_mult_safer((Word *)R, (const Word *)P1, (const Word *)fe1) ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointAddMul(void *R, const void *P1, const void *fe1, const void *P2,
                                                      const void *fe2)
{
    Word R1[2 * NUM_ECC_WORDS], R2[2 * NUM_ECC_WORDS], z[NUM_ECC_WORDS];
    if (!EccPoint_mult_safer(R1, (const Word *)P1, (const Word *)fe1) ||
        !EccPoint_mult_safer(R2, (const Word *)P2, (const Word *)fe2))
        return CHIP_ERROR_INTERNAL;
    uECC_vli_modSub(z, R2, R1, uECC_curve_p(), NUM_ECC_WORDS);
    XYcZ_add(R1, R1 + NUM_ECC_WORDS, R2, R2 + NUM_ECC_WORDS);
    uECC_vli_modInv(z, z, uECC_curve_p(), NUM_ECC_WORDS);
    apply_z(R2, R2 + NUM_ECC_WORDS, z);
    memcpy(R, R2, sizeof(R2));
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointInvert(void *R)
{
    Word *y = (Word *)R + NUM_ECC_WORDS;
    Word zero[NUM_ECC_WORDS] = {0};
    uECC_vli_modSub(y, zero, y, uECC_curve_p(), NUM_ECC_WORDS);
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointCofactorMul(void *) { return CHIP_NO_ERROR; }

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::ComputeL(uint8_t *Lout, size_t *L_len, const uint8_t *w1in, size_t w1in_len)
{
    if (!Lout || !L_len || *L_len < kP256_Point_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    Word scalar[NUM_ECC_WORDS], point[2 * NUM_ECC_WORDS];
    if (!reduce_mod_n(w1in, w1in_len, scalar)) return CHIP_ERROR_INVALID_ARGUMENT;
    bool ok = EccPoint_mult_safer(point, uECC_curve_G(), scalar);
    mbedtls_platform_zeroize(scalar, sizeof(scalar));
    if (!ok) {
        ChipLogError(Crypto, "mbedTLS error: %s", "the verifier point could not be computed");
        return CHIP_ERROR_INTERNAL;
    }
    write_point(point, Lout);
    *L_len = kP256_Point_Length;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p_P256_SHA256_HKDF_HMAC::PointIsValid(void *R)
{
    return uECC_valid_point((const Word *)R) == 0 ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

} // namespace Crypto
} // namespace chip
