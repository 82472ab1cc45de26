#pragma once
/*
 * The SDK's crypto platform interface: sizes and the operations the
 * platform's crypto layer defines. Declared here; defined by the platform.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"
#include "crypto/Spake2p.h"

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

/* A DER ECDSA signature (SEQUENCE of INTEGER r, INTEGER s) as raw r then s
 * of `fe_length` bytes each; the span shrinks to 2 x fe_length. 0x19 when
 * the span is too small, 0x2F for anything that is not such a signature. */
CHIP_ERROR EcdsaAsn1SignatureToRaw(size_t fe_length, const ByteSpan &asn1_signature, MutableByteSpan &out_raw_sig);

/* SHA-256 over data given in pieces; the platform's context is opaque. */
class Hash_SHA256_stream {
public:
    Hash_SHA256_stream();
    ~Hash_SHA256_stream();
    CHIP_ERROR Begin();
    CHIP_ERROR AddData(const ByteSpan data);
    /* The digest of the data so far; the stream goes on. */
    CHIP_ERROR GetDigest(MutableByteSpan &out_buffer);
    CHIP_ERROR Finish(MutableByteSpan &out_buffer);
    void Clear();

private:
    alignas(8) uint8_t mContext[120];
};

/* A P-256 public key: 0x04, X, Y. */
class P256PublicKey {
public:
    P256PublicKey() { memset(mBytes, 0, sizeof(mBytes)); }
    explicit P256PublicKey(const uint8_t (&raw)[kP256_PublicKey_Length]) { memcpy(mBytes, raw, sizeof(mBytes)); }
    size_t Length() const { return kP256_PublicKey_Length; }
    uint8_t *Bytes() { return mBytes; }
    const uint8_t *ConstBytes() const { return mBytes; }
    CHIP_ERROR ECDSA_validate_msg_signature(const uint8_t *msg, size_t msg_length, const uint8_t *signature,
                                            size_t signature_length) const;
    CHIP_ERROR ECDSA_validate_hash_signature(const uint8_t *hash, size_t hash_length, const uint8_t *signature,
                                             size_t signature_length) const;

private:
    uint8_t mBytes[kP256_PublicKey_Length];
};

enum class ECPKeyTarget : uint8_t { ECDH = 0, ECDSA = 1 };

/* The port's key pair context: the private key, then X and Y. */
struct P256KeypairContext {
    uint8_t private_key[kP256_PrivateKey_Length];
    uint8_t public_key[2 * kP256_FE_Length];
};

class P256Keypair {
public:
    P256Keypair() = default;
    ~P256Keypair();
    P256Keypair(const P256Keypair &) = delete;
    P256Keypair &operator=(const P256Keypair &) = delete;

    CHIP_ERROR Initialize(ECPKeyTarget key_target);
    /* 0x04, X, Y, then the private key: 97 bytes. */
    CHIP_ERROR Serialize(uint8_t *out, size_t out_size) const;
    CHIP_ERROR Deserialize(const uint8_t *in, size_t in_size);
    CHIP_ERROR ECDSA_sign_msg(const uint8_t *msg, size_t msg_length, uint8_t *signature_out) const;
    CHIP_ERROR ECDH_derive_secret(const P256PublicKey &remote_public_key, uint8_t *secret_out,
                                  size_t secret_length = kP256_ECDH_Secret_Length) const;
    /* A PKCS#10 request (DER) for this key; on failure `csr_length` is 0. */
    CHIP_ERROR NewCertificateSigningRequest(uint8_t *csr, size_t &csr_length) const;
    const P256PublicKey &Pubkey() const { return mPublicKey; }
    bool Initialized() const { return mInitialized; }
    void Clear();

private:
    P256PublicKey mPublicKey;
    P256KeypairContext mKeypair = {};
    bool mInitialized = false;
};

/* The SPAKE2+ arithmetic of the P-256 suite; the context's points are 16
 * native words (X, Y), its scalars 8. */
struct Spake2p_Context {
    const void *md_info;
    uint32_t M[16], N[16], X[16], Y[16], L[16], Z[16], V[16];
    uint32_t w0[8], w1[8], xy[8], tempbn[8];
};

} // namespace Crypto
} // namespace chip

namespace chip {
namespace Crypto {

class Spake2p_P256_SHA256_HKDF_HMAC : public Spake2p {
public:
    Spake2p_P256_SHA256_HKDF_HMAC() : Spake2p(kP256_FE_Length, kP256_Point_Length, kSHA256_Hash_Length) { }
    ~Spake2p_P256_SHA256_HKDF_HMAC() override { Clear(); }

    CHIP_ERROR InitInternal() override;
    void Clear();
    CHIP_ERROR Mac(const uint8_t *key, size_t key_len, const uint8_t *in, size_t in_len,
                   MutableByteSpan &out_span) override;
    CHIP_ERROR MacVerify(const uint8_t *key, size_t key_len, const uint8_t *mac, size_t mac_len, const uint8_t *in,
                         size_t in_len) override;
    CHIP_ERROR FELoad(const uint8_t *in, size_t in_len, void *fe) override;
    CHIP_ERROR FEWrite(const void *fe, uint8_t *out, size_t out_len) override;
    CHIP_ERROR FEGenerate(void *fe) override;
    CHIP_ERROR FEMul(void *fer, const void *fe1, const void *fe2) override;
    CHIP_ERROR PointLoad(const uint8_t *in, size_t in_len, void *R) override;
    CHIP_ERROR PointWrite(const void *R, uint8_t *out, size_t out_len) override;
    CHIP_ERROR PointMul(void *R, const void *P1, const void *fe1) override;
    CHIP_ERROR PointAddMul(void *R, const void *P1, const void *fe1, const void *P2, const void *fe2) override;
    CHIP_ERROR PointInvert(void *R) override;
    CHIP_ERROR PointCofactorMul(void *R) override;
    CHIP_ERROR ComputeL(uint8_t *Lout, size_t *L_len, const uint8_t *w1in, size_t w1in_len) override;
    CHIP_ERROR PointIsValid(void *R) override;

    /* The context's values, for the SDK's protocol flow. */
    void *PointM() { return M; }
    void *PointN() { return N; }
    const void *PointG() { return G; }
    void *ScalarW0() { return w0; }
    void *ScalarW1() { return w1; }
    void *PointL() { return L; }
    void *PointX() { return X; }
    void *PointY() { return Y; }
    void *PointZ() { return Z; }
    void *PointV() { return V; }
    void *ScalarXY() { return xy; }

private:
    Spake2p_Context mContext = {};
};

} // namespace Crypto
} // namespace chip
