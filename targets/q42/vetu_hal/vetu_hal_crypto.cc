/*
 * The crypto front end: key objects, and the operations on them, carried
 * out on the network processor's crypto engine through the SDK (AES,
 * ECDSA, wrapping, random numbers) or in software through PSA (public key,
 * certificate signing request).
 *
 * Nothing is kept between calls. Every buffer that held key material (key
 * objects, the wrap request, the AES request with its copy of the key) is
 * zeroed before it is freed, with a zeroing the compiler keeps. No log line
 * carries key bytes, the wrap IV or the TRNG key; failures log the failing
 * call's status only.
 *
 * The wrap IV and the TRNG key are build settings (VELMO_CRYPTO_WRAP_IV,
 * VELMO_CRYPTO_TRNG_KEY): they must equal the values the network
 * processors in the field wrapped their stored keys with.
 */
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_i.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "mbedtls/pk.h"
#include "mbedtls/platform_util.h"
#include "mbedtls/x509_csr.h"
#include "psa/crypto.h"
#include "sl_si91x_crypto.h"

// Turns raw or random bytes into key objects, and key objects into SDK or PSA requests. Callers
// own every object and handle they receive, and give it back to the matching free or deinit call.
// AES and signing go through a handle that is set up once and then used for many calls, while
// wrapping, random numbers, public keys and signing requests are done in one call. Inputs are
// checked before anything is allocated, and an output pointer is written only on success.
#define TAG "Crypto"

#ifndef VELMO_CRYPTO_WRAP_IV
#error "VELMO_CRYPTO_WRAP_IV: the 16-character wrap IV is a build setting"
#endif
#ifndef VELMO_CRYPTO_TRNG_KEY
#error "VELMO_CRYPTO_TRNG_KEY: the TRNG key (four 32-bit words) is a build setting"
#endif

// One AES request, reused by each encryption. The mode and the key stay from init to deinit, while
// message and IV are set for one call and cleared after it.
struct VetuHalCryptoAes {
    sl_si91x_aes_config_t config;
};

// One signing request. Unlike the AES request it only points at the key's bytes, so the key object
// must outlive it.
struct VetuHalCryptoEcdsaSign {
    sl_si91x_ecdsa_config_t config;
};

namespace {

// The stored size of a wrapped AES or ECDSA key, whatever its natural size: a 16-byte AES key and
// a 28-byte private key both become 32 bytes. Wrapped HMAC keys take their length from the SDK's
// request instead.
constexpr uint16_t kWrappedLength = 32;
// Bounds the retries on duplicate entropy, so that a generator which keeps repeating itself ends
// in an error and not in an endless loop.
constexpr uint32_t kTrngTries = 10;
constexpr size_t kCsrBufferSize = 2048;
// The type, algorithm and usage are the same for both private key sizes; only the bit count
// differs between imports.
constexpr psa_key_type_t kPsaKeyType = 0x7112;
constexpr psa_algorithm_t kPsaAlgorithm = 0x06000609;
constexpr psa_key_usage_t kPsaUsage = 0x3C00;

const char kWrapIv[] = VELMO_CRYPTO_WRAP_IV;
// The array also holds the string's terminator, hence the + 1; fill_wrap_iv copies only the
// characters before it.
static_assert(sizeof kWrapIv == SL_SI91X_IV_SIZE + 1, "the wrap IV is 16 characters");
const uint32_t kTrngKey[4] = {VELMO_CRYPTO_TRNG_KEY};

/* The length vetu_hal_crypto_key_init_raw demands; 0 any. */
const uint16_t kRequiredLength[] = {16, 24, 32, 0, 0, 0, 0, 28, 32, 57, 65, 0, 0, 0, 0, 0};
/* The natural length of a random key, for types 0 to 8. */
const uint16_t kRandomLength[] = {16, 24, 32, 20, 32, 48, 64, 28, 32};

// The type indexes the table directly, so the table's order must follow the enum: index 9, for
// example, demands 57 bytes.
uint16_t required_length(VetuHalCryptoKeyType type)
{
    // The cast makes a negative value huge, so one comparison covers both ends of the table.
    vetu_assert((uint32_t)type < sizeof kRequiredLength / sizeof kRequiredLength[0]);
    return kRequiredLength[type];
}

// A range test: it holds only while the HMAC types stay next to each other in the enum, in order
// of hash size. The wrap request's hash mode is computed from the same order.
bool is_hmac(VetuHalCryptoKeyType type)
{
    return type >= VetuHalCryptoKeyTypeHmacSha1 && type <= VetuHalCryptoKeyTypeHmacSha512;
}

void fill_wrap_iv(uint8_t *out) { memcpy(out, kWrapIv, SL_SI91X_IV_SIZE); }

/* The key size an AES key of this type has, 0 for a type that is none. */
uint32_t aes_key_size(VetuHalCryptoKeyType type)
{
    // Sizes are in bytes. The 0 is what vetu_hal_crypto_aes_init uses to refuse HMAC, ECDSA and
    // other keys.
    switch (type) {
    case VetuHalCryptoKeyTypeAes128: return 16;
    case VetuHalCryptoKeyTypeAes192: return 24;
    case VetuHalCryptoKeyTypeAes256: return 32;
    default: return 0;
    }
}

// Hands the plain key bytes to PSA. No lifetime is set, so the key is volatile, but it still
// occupies a PSA slot until destroy_key is called with the id returned here.
psa_status_t import_private_key(const VetuHalCryptoKey *key, size_t bits, psa_key_id_t *id)
{
    psa_key_attributes_t attributes = PSA_KEY_ATTRIBUTES_INIT;
    psa_set_key_type(&attributes, kPsaKeyType);
    psa_set_key_bits(&attributes, bits);
    psa_set_key_algorithm(&attributes, kPsaAlgorithm);
    psa_set_key_usage_flags(&attributes, kPsaUsage);
    psa_status_t status = psa_import_key(&attributes, key->data, key->length, id);
    // Frees whatever the attributes may hold; it is done before the status is looked at, so both
    // outcomes pass through it.
    psa_reset_key_attributes(&attributes);
    if (status != PSA_SUCCESS) {
        VETU_LOG_E(TAG, "Import Key failed with error: status %ld", (long)status);
    } else {
        VETU_LOG_D(TAG, "Import Key success");
    }
    return status;
}

// PSA allows repeated initialization, so each software operation calls this first and no "already
// done" flag is kept.
bool psa_ready(void)
{
    psa_status_t status = psa_crypto_init();
    if (status != PSA_SUCCESS) {
        VETU_LOG_E(TAG, "PSA crypto library initialization failed with error: %ld", (long)status);
        return false;
    }
    VETU_LOG_D(TAG, "PSA crypto library initialization Success");
    return true;
}

// PSA accepts the null id 0 and reports success, so a clean-up path may call this even when no key
// was imported.
bool destroy_key(psa_key_id_t id)
{
    psa_status_t status = psa_destroy_key(id);
    if (status != PSA_SUCCESS) {
        VETU_LOG_E(TAG, "Destroy Key failed with error : %ld", (long)status);
        return false;
    }
    VETU_LOG_D(TAG, "Destroy Key Success");
    return true;
}

} // namespace

// The allocation check sits here, so callers use the block without a test of their own. The size
// must not be 0, since malloc may then return NULL.
void *vetu_hal_crypto_zalloc(size_t size)
{
    void *block = malloc(size);
    vetu_check(block != NULL);
    memset(block, 0, size);
    return block;
}

// The size must be that of the whole allocation, or its tail goes back to the heap with its
// contents. The zeroing has to come first, because the block may not be touched after free.
void vetu_hal_crypto_wipe_free(void *block, size_t size)
{
    mbedtls_platform_zeroize(block, size);
    free(block);
}

// Does not check the length against the data array; callers bound it first. The data starts as
// zeros and the caller fills it in.
VetuHalCryptoKey *vetu_hal_crypto_key_alloc(VetuHalCryptoKeyType type, VetuHalCryptoKeyFlag flags, uint16_t length)
{
    VetuHalCryptoKey *key = (VetuHalCryptoKey *)vetu_hal_crypto_zalloc(sizeof(VetuHalCryptoKey));
    key->type = type;
    key->flags = flags;
    key->length = length;
    return key;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_key_init_raw(VetuHalCryptoKey **out_key, VetuHalCryptoKeyType type,
                                                            const uint8_t *data, size_t length)
{
    // Copies the bytes, so the caller may wipe its own buffer afterwards. The new key is marked as
    // not wrapped.
    vetu_check(out_key != NULL);
    uint16_t required = required_length(type);
    // The upper bound applies to the types of free length too, and it comes before the cast to 16
    // bits below, so an oversized length is refused and not cut short. For table index 0, a length
    // of 24 fails because 16 is demanded.
    if ((required != 0 && required != length) || length > VETU_HAL_CRYPTO_KEY_DATA_SIZE) {
        return VetuHalCryptoStatusInvalidParameter;
    }
    vetu_check(data != NULL || length == 0);
    VetuHalCryptoKey *key = vetu_hal_crypto_key_alloc(type, VetuHalCryptoKeyFlagNone, (uint16_t)length);
    // An empty key may come with a NULL pointer, which memcpy must not be given even for 0 bytes.
    if (length) memcpy(key->data, data, length);
    *out_key = key;
    return VetuHalCryptoStatusOk;
}

extern "C" void vetu_hal_crypto_key_free(VetuHalCryptoKey *key)
{
    // NULL is a caller's error here, unlike with free.
    vetu_check(key != NULL);
    /* The whole object: its data, and what its header says of it. */
    vetu_hal_crypto_wipe_free(key, sizeof *key);
}

extern "C" bool vetu_hal_crypto_key_is_wrapped(const VetuHalCryptoKey *key)
{
    vetu_check(key != NULL);
    // Tests the one bit, since wrapping keeps the other flags of the source key.
    return (key->flags & VetuHalCryptoKeyFlagWrap) != 0;
}

/* ---- AES ---- */

extern "C" VetuHalCryptoStatus vetu_hal_crypto_aes_init(VetuHalCryptoAes **aes, VetuHalCryptoAesMode mode,
                                                        const VetuHalCryptoKey *key)
{
    // The handle takes its own copy of the key, so the key object may be freed as soon as this
    // returns. Every refusal comes before the allocation and has nothing to release.
    vetu_check(aes != NULL && key != NULL);
    uint32_t key_size = aes_key_size(key->type);
    if (key_size == 0) return VetuHalCryptoStatusInvalidParameter;
    bool wrapped = vetu_hal_crypto_key_is_wrapped(key);
    /* The key's bytes are copied into the request: a key object whose
     * length does not fit its type (a damaged store item) is refused. */
    if (key->length != (wrapped ? kWrappedLength : key_size)) return VetuHalCryptoStatusInvalidParameter;
    uint8_t sdk_mode;
    switch (mode) {
    case VetuHalCryptoAesModeCBC: sdk_mode = SL_SI91X_AES_CBC; break;
    case VetuHalCryptoAesModeECB: sdk_mode = SL_SI91X_AES_ECB; break;
    case VetuHalCryptoAesModeCTR: sdk_mode = SL_SI91X_AES_CTR; break;
    default: return VetuHalCryptoStatusInvalidParameter;
    }
    VetuHalCryptoAes *handle = (VetuHalCryptoAes *)vetu_hal_crypto_zalloc(sizeof(VetuHalCryptoAes));
    sl_si91x_aes_config_t *c = &handle->config;
    c->aes_mode = sdk_mode;
    c->encrypt_decrypt = SL_SI91X_AES_ENCRYPT;
    c->key_config.key_type = wrapped ? SL_SI91X_WRAPPED_KEY : SL_SI91X_TRANSPARENT_KEY;
    // The natural size even for a wrapped key: a wrapped AES-128 key carries 32 bytes of data but
    // is announced as 16.
    c->key_config.key_size = key_size;
    c->key_config.key_slot = 0;
    c->key_config.wrap_iv_mode = SL_SI91X_WRAP_IV_CBC_MODE;
    fill_wrap_iv(c->key_config.wrap_iv);
    // The length was matched above, so at most 32 bytes are copied: 32 for a wrapped key,
    // otherwise 16, 24 or 32.
    memcpy(c->key_config.key_buffer, key->data, key->length);
    *aes = handle;
    return VetuHalCryptoStatusOk;
}

extern "C" void vetu_hal_crypto_aes_deinit(VetuHalCryptoAes *aes)
{
    vetu_check(aes != NULL);
    /* It holds a copy of the key. */
    vetu_hal_crypto_wipe_free(aes, sizeof *aes);
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_aes_encrypt(VetuHalCryptoAes *aes, const uint8_t *iv,
                                                           const uint8_t *input, uint16_t input_length, uint8_t *output)
{
    // The call's parameters are written into the handle, so two threads must not use the same
    // handle at once. No chaining state is kept here: each call starts from the IV it is given.
    vetu_check(aes != NULL && input != NULL);
    vetu_check(output != NULL || input_length == 0);
    // No padding is added, so the caller supplies whole blocks, in CTR mode as well: 32 bytes
    // pass, 20 are refused. A length of 0 passes and goes on to the SDK.
    if (input_length % 16 || input_length > VETU_HAL_CRYPTO_AES_MAX_INPUT) return VetuHalCryptoStatusInvalidParameter;
    sl_si91x_aes_config_t *c = &aes->config;
    if (c->aes_mode != SL_SI91X_AES_ECB && iv == NULL) return VetuHalCryptoStatusInvalidParameter;
    c->encrypt_decrypt = SL_SI91X_AES_ENCRYPT;
    c->msg = input;
    c->msg_length = input_length;
    // An IV given with ECB is ignored, not refused.
    c->iv = c->aes_mode == SL_SI91X_AES_ECB ? NULL : iv;
    sl_status_t status = sl_si91x_aes(c, output);
    // The message and IV belong to the caller and may be gone after this call, so the handle drops
    // its pointers on success and failure alike.
    c->msg = NULL;
    c->iv = NULL;
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "AES encryption failed, Error Code : 0x%08lX", (unsigned long)status);
        return VetuHalCryptoStatusDriverError;
    }
    return VetuHalCryptoStatusOk;
}

/* ---- ECDSA ---- */

extern "C" VetuHalCryptoStatus vetu_hal_crypto_ecdsa_sign_init(VetuHalCryptoEcdsaSign **handle_out,
                                                               VetuHalCryptoEcdsaMode mode, const VetuHalCryptoKey *key)
{
    // Accepts the two private key types, plain or wrapped. The hash is chosen on its own and is
    // not tied to the curve.
    vetu_check(handle_out != NULL && key != NULL);
    uint8_t curve;
    uint16_t scalar;
    if (key->type == VetuHalCryptoKeyTypeEcdsaPriv224) {
        curve = SL_SI91X_ECC_SECP224R1;
        // The scalar length in bytes: 224 bits / 8 = 28, and 256 / 8 = 32 for the other curve.
        scalar = 28;
    } else if (key->type == VetuHalCryptoKeyTypeEcdsaPriv256) {
        curve = SL_SI91X_ECC_SECP256R1;
        scalar = 32;
    } else {
        return VetuHalCryptoStatusInvalidParameter;
    }
    uint8_t sha;
    switch (mode) {
    case VetuHalCryptoEcdsaModeSha256: sha = SL_SI91X_ECDSA_SHA_256; break;
    case VetuHalCryptoEcdsaModeSha384: sha = SL_SI91X_ECDSA_SHA_384; break;
    case VetuHalCryptoEcdsaModeSha512: sha = SL_SI91X_ECDSA_SHA_512; break;
    default: return VetuHalCryptoStatusInvalidParameter;
    }
    bool wrapped = vetu_hal_crypto_key_is_wrapped(key);
    // A wrapped key must have 32 bytes on either curve, so a 28-byte key flagged as wrapped is
    // refused.
    if (key->length != (wrapped ? kWrappedLength : scalar)) return VetuHalCryptoStatusInvalidParameter;
    VetuHalCryptoEcdsaSign *handle = (VetuHalCryptoEcdsaSign *)vetu_hal_crypto_zalloc(sizeof(VetuHalCryptoEcdsaSign));
    sl_si91x_ecdsa_config_t *c = &handle->config;
    c->ecdsa_operation = SL_SI91X_GENERATE_ECDSA_SIGNATURE;
    c->sha_mode = sha;
    c->curve_id = curve;
    // Borrowed, not copied: the key object must stay allocated and unchanged until the handle's
    // last signature.
    c->private_key = key->data;
    c->private_key_length = (uint8_t)key->length;
    c->key_config.key_size = 0;
    c->key_config.key_slot = 0;
    if (wrapped) {
        c->key_config.key_type = SL_SI91X_WRAPPED_KEY;
        c->private_key_length = kWrappedLength;
        c->key_config.wrap_iv_mode = SL_SI91X_WRAP_IV_CBC_MODE;
        fill_wrap_iv(c->key_config.wrap_iv);
    } else {
        c->key_config.key_type = SL_SI91X_TRANSPARENT_KEY;
    }
    *handle_out = handle;
    return VetuHalCryptoStatusOk;
}

extern "C" void vetu_hal_crypto_ecdsa_sign_deinit(VetuHalCryptoEcdsaSign *handle)
{
    // Clears and frees the request only; the key object it points at still belongs to the caller.
    vetu_check(handle != NULL);
    vetu_hal_crypto_wipe_free(handle, sizeof *handle);
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_ecdsa_sign(VetuHalCryptoEcdsaSign *handle, const uint8_t *input,
                                                          uint16_t input_length, uint8_t *output, size_t *output_length)
{
    // The output length works both ways: on entry it is the room in the output buffer, on success
    // the signature's length. After a failure it keeps the caller's value.
    vetu_check(handle != NULL && input != NULL && output != NULL && output_length != NULL);
    sl_si91x_ecdsa_config_t *c = &handle->config;
    vetu_check(c->private_key != NULL);
    c->message = input;
    c->message_length = input_length;
    /* The request's field is one byte: a larger room is offered as the
     * most it can say, never as its low byte. */
    c->signature_length = *output_length > 0xFF ? 0xFF : (uint8_t)*output_length;
    sl_status_t status = sl_si91x_ecdsa(c, output);
    c->message = NULL;
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to sign data, Error Code : 0x%08lX", (unsigned long)status);
        return VetuHalCryptoStatusDriverError;
    }
    *output_length = c->signature_length;
    return VetuHalCryptoStatusOk;
}

/* ---- wrapping ---- */

extern "C" VetuHalCryptoStatus vetu_hal_crypto_wrap_key(const VetuHalCryptoKey *key, VetuHalCryptoKey **wrapped_key_out)
{
    // Makes a new key object of the same type and leaves the source as it was; the caller still
    // has to free the plain key.
    vetu_check(key != NULL && wrapped_key_out != NULL);
    // Wrapping twice is refused, as is an empty key.
    if (key->length > VETU_HAL_CRYPTO_WRAP_MAX_INPUT || vetu_hal_crypto_key_is_wrapped(key) || key->length == 0) {
        return VetuHalCryptoStatusInvalidParameter;
    }
    bool hmac = is_hmac(key->type);
    /* The wrapped form must fit a key object: an HMAC key is padded to a
     * multiple of 16 (993 to 996 bytes would become 1008); every other key
     * is wrapped into 32 bytes, which holds at most a 32-byte key. */
    if (hmac ? ((uint32_t)key->length + 15) / 16 * 16 > VETU_HAL_CRYPTO_KEY_DATA_SIZE : key->length > kWrappedLength) {
        return VetuHalCryptoStatusInvalidParameter;
    }
    sl_si91x_wrap_config_t *config = (sl_si91x_wrap_config_t *)vetu_hal_crypto_zalloc(sizeof(sl_si91x_wrap_config_t));
    config->key_type = 0;
    // The plain length. For an HMAC key this field is read again after the call, as the length of
    // the wrapped form.
    config->key_size = key->length;
    if (hmac) {
        // A 20-byte HMAC key, for instance, takes (20 + 15) / 16 * 16 = 32 bytes once padded.
        config->padding = 1;
        // Maps by offset from SHA-1, so the SDK's modes and the key types must run in the same
        // order.
        config->hmac_sha_mode = SL_SI91X_HMAC_SHA_1 + (key->type - VetuHalCryptoKeyTypeHmacSha1);
    }
    config->wrap_iv_mode = SL_SI91X_WRAP_IV_CBC_MODE;
    fill_wrap_iv(config->wrap_iv);
    memcpy(config->key_buffer, key->data, key->length);

    // The length stays 0 until the SDK has succeeded, as the wrapped size is not settled before
    // that.
    VetuHalCryptoKey *wrapped =
        vetu_hal_crypto_key_alloc(key->type, (VetuHalCryptoKeyFlag)(key->flags | VetuHalCryptoKeyFlagWrap), 0);
    sl_status_t status = sl_si91x_wrap(config, wrapped->data);
    VetuHalCryptoStatus result = VetuHalCryptoStatusOk;
    if (status == SL_STATUS_OK) {
        wrapped->length = hmac ? (uint16_t)config->key_size : kWrappedLength;
        *wrapped_key_out = wrapped;
    } else {
        // A processor without wrapping gets its own status and no error line, so callers can tell
        // it from a failed wrap.
        if (status != SL_STATUS_SI91X_WRAP_NOT_AVAILABLE) {
            VETU_LOG_E(TAG, "Failed to wrap key: 0x%08lX", (unsigned long)status);
            result = VetuHalCryptoStatusDriverError;
        } else {
            result = VetuHalCryptoStatusUnavailable;
        }
        vetu_hal_crypto_key_free(wrapped);
    }
    // Reached on both outcomes, since the request holds a copy of the plain key.
    vetu_hal_crypto_wipe_free(config, sizeof *config);
    return result;
}

/* ---- random numbers ---- */

extern "C" VetuHalCryptoStatus vetu_hal_crypto_gen_random_buf(uint8_t *buf, size_t size)
{
    // Runs the generator's whole sequence on each call: entropy check, key, then numbers. A
    // failure in the first two steps leaves the buffer untouched; a failure in the last one zeroes
    // it.
    vetu_check(buf != NULL && size >= 1 && size <= VETU_HAL_CRYPTO_RANDOM_MAX);
    sl_status_t status = sl_si91x_trng_entropy();
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to check TRNG entropy: 0x%08lx\r\n", (unsigned long)status);
        return VetuHalCryptoStatusDriverError;
    }
    // The 4 counts 32-bit words, not bytes.
    status = sl_si91x_trng_program_key(kTrngKey, 4);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to program TRNG key: 0x%08lx\r\n", (unsigned long)status);
        return VetuHalCryptoStatusDriverError;
    }
    // Only duplicate entropy is worth another try; success or any other error leaves the loop at
    // once. After ten duplicates the status is still an error and is handled below.
    for (uint32_t tries = 0; tries < kTrngTries; tries++) {
        status = sl_si91x_trng_get_random_num(buf, (uint16_t)size);
        if (status != SL_STATUS_TRNG_DUPLICATE_ENTROPY) break;
    }
    if (status != SL_STATUS_OK) {
        /* What is there failed the generator's check: nobody uses it. */
        mbedtls_platform_zeroize(buf, size);
        VETU_LOG_E(TAG, "Failed to get random numbers: 0x%08lx\r\n", (unsigned long)status);
        return VetuHalCryptoStatusDriverError;
    }
    return VetuHalCryptoStatusOk;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_gen_random_key(VetuHalCryptoKey **key_out, VetuHalCryptoKeyType type)
{
    vetu_check(key_out != NULL);
    // The table ends at type 8, so later types are refused with a status. The cast turns negative
    // values away as well.
    if ((uint32_t)type >= sizeof kRandomLength / sizeof kRandomLength[0]) return VetuHalCryptoStatusInvalidParameter;
    VetuHalCryptoKey *key = vetu_hal_crypto_key_alloc(type, VetuHalCryptoKeyFlagNone, kRandomLength[type]);
    VetuHalCryptoStatus status = vetu_hal_crypto_gen_random_buf(key->data, key->length);
    if (status != VetuHalCryptoStatusOk) {
        // The caller's pointer has not been written yet, so the half-made key is released here.
        vetu_hal_crypto_key_free(key);
        return status;
    }
    *key_out = key;
    return VetuHalCryptoStatusOk;
}

/* ---- in software ---- */

extern "C" VetuHalCryptoStatus vetu_hal_crypto_gen_asymmetric_pub_key(const VetuHalCryptoKey *priv_key,
                                                                      VetuHalCryptoKey **pub_key_out)
{
    // Derives the public key by importing the private one into PSA for the length of this call and
    // exporting the public half.
    vetu_check(priv_key != NULL && pub_key_out != NULL);
    size_t bits;
    VetuHalCryptoKeyType pub_type;
    uint16_t pub_length;
    if (priv_key->type == VetuHalCryptoKeyTypeEcdsaPriv224) {
        bits = 224;
        pub_type = VetuHalCryptoKeyTypeEcdsaPub224;
        // An uncompressed point is one format byte and two coordinates: 1 + 2 * 28 = 57, and 1 + 2
        // * 32 = 65 for the 256-bit curve.
        pub_length = 57;
    } else if (priv_key->type == VetuHalCryptoKeyTypeEcdsaPriv256) {
        bits = 256;
        pub_type = VetuHalCryptoKeyTypeEcdsaPub256;
        pub_length = 65;
    } else {
        return VetuHalCryptoStatusInvalidParameter;
    }
    // PSA works on the plain scalar, which a wrapped key does not contain.
    if (vetu_hal_crypto_key_is_wrapped(priv_key)) return VetuHalCryptoStatusInvalidParameter;

    // Allocated before the PSA steps, so each failure from here on has to free it; after the
    // import, the PSA key must be destroyed as well.
    VetuHalCryptoKey *pub = vetu_hal_crypto_key_alloc(pub_type, VetuHalCryptoKeyFlagNone, pub_length);
    if (!psa_ready()) {
        vetu_hal_crypto_key_free(pub);
        return VetuHalCryptoStatusDriverError;
    }
    psa_key_id_t id = 0;
    if (import_private_key(priv_key, bits, &id) != PSA_SUCCESS) {
        vetu_hal_crypto_key_free(pub);
        return VetuHalCryptoStatusDriverError;
    }
    size_t written = 0;
    psa_status_t status = psa_export_public_key(id, pub->data, pub_length, &written);
    if (status != PSA_SUCCESS) {
        VETU_LOG_E(TAG, "Exporting a Public Key from Private key Failed with error: %ld", (long)status);
        destroy_key(id);
        vetu_hal_crypto_key_free(pub);
        return VetuHalCryptoStatusDriverError;
    }
    VETU_LOG_D(TAG, "Export Public Key from Private Key Success");
    vetu_check(written == pub_length);
    // A private key that could not be removed from PSA counts as a failure of the whole call, and
    // the finished public key is dropped.
    if (!destroy_key(id)) {
        vetu_hal_crypto_key_free(pub);
        return VetuHalCryptoStatusDriverError;
    }
    *pub_key_out = pub;
    return VetuHalCryptoStatusOk;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_gen_csr_der_ecdsa256(const VetuHalCryptoKey *priv_key,
                                                                    VetuHalCryptoKey **csr_der_key_out,
                                                                    const char *subject_name)
{
    // Builds a PKCS #10 request signed with the private key and returns its DER bytes as a key
    // object, whose length is that of the request.
    vetu_check(priv_key != NULL);
    if (priv_key->type != VetuHalCryptoKeyTypeEcdsaPriv256 || vetu_hal_crypto_key_is_wrapped(priv_key)) {
        return VetuHalCryptoStatusInvalidParameter;
    }
    vetu_check(csr_der_key_out != NULL && subject_name != NULL);

    psa_key_id_t id = 0;
    mbedtls_x509write_csr csr;
    mbedtls_pk_context pk;
    // Both contexts are initialized before the first jump to the clean-up, which frees them
    // whatever was reached.
    mbedtls_x509write_csr_init(&csr);
    mbedtls_pk_init(&pk);
    uint8_t *buffer = (uint8_t *)vetu_hal_crypto_zalloc(kCsrBufferSize);
    // The default for every early jump; only an oversized request and success change it.
    VetuHalCryptoStatus result = VetuHalCryptoStatusDriverError;
    int rc;

    // If PSA is not ready the import is skipped and the id stays 0, which the clean-up can pass to
    // destroy_key.
    if (!psa_ready() || import_private_key(priv_key, 256, &id) != PSA_SUCCESS) goto done;
    rc = mbedtls_x509write_csr_set_subject_name(&csr, subject_name);
    if (rc != 0) {
        VETU_LOG_E(TAG, "Failed to set subject name for CSR: %d", rc);
        goto done;
    }
    VETU_LOG_D(TAG, "Subject name set for CSR: %s", subject_name);
    mbedtls_x509write_csr_set_md_alg(&csr, MBEDTLS_MD_SHA256);
    // The context only refers to the PSA key by id, so that key must exist until the request has
    // been signed.
    rc = mbedtls_pk_setup_opaque(&pk, id);
    if (rc != 0) {
        VETU_LOG_E(TAG, "Failed to setup key context for CSR: %d", rc);
        goto done;
    }
    VETU_LOG_D(TAG, "Key context setup for CSR");
    // The request keeps a pointer to the key context, not a copy of it.
    mbedtls_x509write_csr_set_key(&csr, &pk);
    rc = mbedtls_x509write_csr_der(&csr, buffer, kCsrBufferSize, NULL, NULL);
    // A negative result is an error code; otherwise it is the number of DER bytes written.
    if (rc < 0) {
        VETU_LOG_E(TAG, "Failed to generate CSR DER: %d", rc);
        goto done;
    }
    if ((size_t)rc > VETU_HAL_CRYPTO_KEY_DATA_SIZE) {
        /* A long subject: the request would not fit a key object. */
        result = VetuHalCryptoStatusInvalidParameter;
        goto done;
    }
    VETU_LOG_D(TAG, "CSR DER generated successfully");
    {
        // Declared in a block of its own, because C++ does not let the jumps above pass an
        // initialized variable that is still in scope at the label.
        VetuHalCryptoKey *out =
            vetu_hal_crypto_key_alloc(VetuHalCryptoKeyTypeCsrDerEcdsa256, VetuHalCryptoKeyFlagNone, (uint16_t)rc);
        // mbedtls writes DER at the end of the buffer, not at its start: a request of 300 bytes
        // begins at offset 2048 - 300 = 1748.
        memcpy(out->data, buffer + kCsrBufferSize - rc, rc);
        *csr_der_key_out = out;
    }
    result = VetuHalCryptoStatusOk;

done:
    // Success and failure both end here. The request goes before the key context it points at, and
    // the PSA key is destroyed separately because freeing an opaque context does not remove it.
    mbedtls_x509write_csr_free(&csr);
    mbedtls_pk_free(&pk);
    destroy_key(id);
    vetu_hal_crypto_wipe_free(buffer, kCsrBufferSize);
    return result;
}
