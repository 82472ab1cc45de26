#pragma once
/*
 * The crypto front end: the one place where the firmware handles key
 * material. It defines the key object every crypto user passes around, the
 * key types and the status codes shared with the key store
 * (vetu_hal_crypto_storage.h), and a few operations: AES encryption, ECDSA
 * signing, key wrapping and true random numbers on the network processor's
 * crypto engine, and in software a public key from a private key and a
 * certificate signing request.
 *
 * A wrapped key (flag VetuHalCryptoKeyFlagWrap) was encrypted by the
 * network processor under its own hardware key; only that processor can
 * use it. Nothing is kept between calls.
 *
 * A key object is made only here (vetu_hal_crypto_key_init_raw, the
 * generators, the key store's readers); whoever receives one owns it and
 * releases it with vetu_hal_crypto_key_free, which wipes its data first.
 *
 * Misuse stops the system: NULL where an argument is required, a key type
 * above 15, a random request outside 1 to 1024 bytes.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of key data a key object holds. */
#define VETU_HAL_CRYPTO_KEY_DATA_SIZE 996u
/* The longest AES input, and the longest key the engine wraps. */
#define VETU_HAL_CRYPTO_AES_MAX_INPUT 1400u
#define VETU_HAL_CRYPTO_WRAP_MAX_INPUT 1400u
/* The largest random fill. */
#define VETU_HAL_CRYPTO_RANDOM_MAX 1024u

/* The same numbers are stored in key-store slots. */
typedef enum : uint32_t {
    VetuHalCryptoKeyTypeAes128 = 0,
    VetuHalCryptoKeyTypeAes192 = 1,
    VetuHalCryptoKeyTypeAes256 = 2,
    VetuHalCryptoKeyTypeHmacSha1 = 3,
    VetuHalCryptoKeyTypeHmacSha256 = 4,
    VetuHalCryptoKeyTypeHmacSha384 = 5,
    VetuHalCryptoKeyTypeHmacSha512 = 6,
    VetuHalCryptoKeyTypeEcdsaPriv224 = 7, /* big-endian scalar, 28 bytes */
    VetuHalCryptoKeyTypeEcdsaPriv256 = 8, /* big-endian scalar, 32 bytes */
    VetuHalCryptoKeyTypeEcdsaPub224 = 9,  /* uncompressed point 0x04, X, Y: 57 bytes */
    VetuHalCryptoKeyTypeEcdsaPub256 = 10, /* uncompressed point: 65 bytes */
    VetuHalCryptoKeyTypeCsrDerEcdsa256 = 11,
    VetuHalCryptoKeyTypeCrtDerEcdsa256 = 12,
    VetuHalCryptoKeyTypeMatterAttestation = 13,
    VetuHalCryptoKeyTypeMatterSetup = 14,
    VetuHalCryptoKeyTypeMatterDeviceInfo = 15,
    _VetuHalCryptoKeyTypeMaxWidth = 0xFFFFFFFFu,
} VetuHalCryptoKeyType;

/* A bit set. */
typedef enum : uint32_t {
    VetuHalCryptoKeyFlagNone = 0,
    VetuHalCryptoKeyFlagWrap = 1, /* the data is a key wrapped by the network processor */
} VetuHalCryptoKeyFlag;

typedef struct {
    VetuHalCryptoKeyType type;
    VetuHalCryptoKeyFlag flags;
    uint16_t length; /* valid bytes of data, at most 996 */
    uint8_t data[VETU_HAL_CRYPTO_KEY_DATA_SIZE];
} VetuHalCryptoKey;

/* Shared with the key store. */
typedef enum : uint8_t {
    VetuHalCryptoStatusOk = 0,
    VetuHalCryptoStatusFail = 1,             /* flash refused; slot not free; access mode not written */
    VetuHalCryptoStatusFailWrite = 2,        /* read-back after a write did not match */
    VetuHalCryptoStatusStorageFull = 3,      /* no room left, or iteration past the end */
    VetuHalCryptoStatusDuplicate = 4,        /* a slot with the same type and id exists */
    VetuHalCryptoStatusNotFound = 5,         /* no such slot */
    VetuHalCryptoStatusErrorCrc = 6,         /* slot checksum mismatch */
    VetuHalCryptoStatusUnavailable = 7,      /* key wrapping not available on this processor */
    VetuHalCryptoStatusInvalidParameter = 8, /* wrong key type, length, mode or argument */
    VetuHalCryptoStatusDriverError = 9,      /* the SDK or PSA call failed */
    VetuHalCryptoStatusErrorAccess = 10,     /* the key store is read-only */
} VetuHalCryptoStatus;

typedef enum : uint8_t {
    VetuHalCryptoAesModeCBC = 0,
    VetuHalCryptoAesModeECB = 1,
    VetuHalCryptoAesModeCTR = 2,
} VetuHalCryptoAesMode;

/* The digest the engine computes over the message it signs. */
typedef enum : uint8_t {
    VetuHalCryptoEcdsaModeSha256 = 0,
    VetuHalCryptoEcdsaModeSha384 = 1,
    VetuHalCryptoEcdsaModeSha512 = 2,
} VetuHalCryptoEcdsaMode;

/* Opaque handles, each one request to the engine. The AES handle holds a
 * copy of its key; the ECDSA handle points at its key's data, so that key
 * must outlive it. */
typedef struct VetuHalCryptoAes VetuHalCryptoAes;
typedef struct VetuHalCryptoEcdsaSign VetuHalCryptoEcdsaSign;

/* A transparent key from raw bytes. InvalidParameter (nothing allocated)
 * when the type demands another length or `length` exceeds 996. */
VetuHalCryptoStatus vetu_hal_crypto_key_init_raw(VetuHalCryptoKey **out_key, VetuHalCryptoKeyType type,
                                                 const uint8_t *data, size_t length);
/* Wipes all data bytes, then frees. */
void vetu_hal_crypto_key_free(VetuHalCryptoKey *key);
bool vetu_hal_crypto_key_is_wrapped(const VetuHalCryptoKey *key);

/* An AES-128/192/256 key (else InvalidParameter, nothing allocated); the
 * key is copied, it may be freed once this returns. */
VetuHalCryptoStatus vetu_hal_crypto_aes_init(VetuHalCryptoAes **aes, VetuHalCryptoAesMode mode,
                                             const VetuHalCryptoKey *key);
void vetu_hal_crypto_aes_deinit(VetuHalCryptoAes *aes);
/* Encrypts `input_length` bytes (a multiple of 16, at most 1400) into
 * `output`; `iv` (16 bytes) is required but for ECB. There is no decrypt. */
VetuHalCryptoStatus vetu_hal_crypto_aes_encrypt(VetuHalCryptoAes *aes, const uint8_t *iv, const uint8_t *input,
                                                uint16_t input_length, uint8_t *output);

/* A P-224 or P-256 private key (else InvalidParameter, nothing allocated);
 * the key must outlive the handle. */
VetuHalCryptoStatus vetu_hal_crypto_ecdsa_sign_init(VetuHalCryptoEcdsaSign **handle_out, VetuHalCryptoEcdsaMode mode,
                                                    const VetuHalCryptoKey *key);
void vetu_hal_crypto_ecdsa_sign_deinit(VetuHalCryptoEcdsaSign *handle);
/* Signs the message (hashed by the engine) into `output`, a DER-encoded
 * ECDSA signature. `*output_length` is the capacity of `output` on entry
 * and the signature's length on success. */
VetuHalCryptoStatus vetu_hal_crypto_ecdsa_sign(VetuHalCryptoEcdsaSign *handle, const uint8_t *input,
                                               uint16_t input_length, uint8_t *output, size_t *output_length);

/* Has the network processor wrap a transparent key. Unavailable when this
 * processor cannot wrap; InvalidParameter for a wrapped key, one above 1400
 * bytes, or one whose wrapped form would not fit a key object. */
VetuHalCryptoStatus vetu_hal_crypto_wrap_key(const VetuHalCryptoKey *key, VetuHalCryptoKey **wrapped_key_out);

/* `size` (1 to 1024) true random bytes. */
VetuHalCryptoStatus vetu_hal_crypto_gen_random_buf(uint8_t *buf, size_t size);
/* A transparent random key of the type's natural length; InvalidParameter
 * for a type above EcdsaPriv256. */
VetuHalCryptoStatus vetu_hal_crypto_gen_random_key(VetuHalCryptoKey **key_out, VetuHalCryptoKeyType type);

/* The public key of a transparent P-224 or P-256 private key. */
VetuHalCryptoStatus vetu_hal_crypto_gen_asymmetric_pub_key(const VetuHalCryptoKey *priv_key,
                                                           VetuHalCryptoKey **pub_key_out);
/* A DER certificate signing request, signed with a transparent P-256
 * private key, for `subject_name` ("CN=..., O=..., C=..."). A request too
 * long for a key object is InvalidParameter. */
VetuHalCryptoStatus vetu_hal_crypto_gen_csr_der_ecdsa256(const VetuHalCryptoKey *priv_key,
                                                         VetuHalCryptoKey **csr_der_key_out, const char *subject_name);

#ifdef __cplusplus
}
#endif
