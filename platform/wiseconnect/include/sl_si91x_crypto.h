#pragma once
/*
 * The network processor's crypto engine as the SDK offers it: AES
 * encryption, ECDSA signatures, key wrapping under the processor's own
 * hardware key, and its true random number generator. Each call sends its
 * request to the processor and blocks until the answer; the processor runs
 * one at a time. A wrapped key is usable only on the processor that wrapped
 * it: the engine unwraps it (with the IV and IV mode of the request) before
 * use.
 *
 * Every call returns 0 on success; SL_STATUS_NOT_INITIALIZED before the
 * processor was started, SL_STATUS_INVALID_PARAMETER for a request the
 * engine cannot take (an unknown mode, a length out of range), or the
 * engine's own status.
 */
#include <stdint.h>

#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Key wrapping is not available on this processor. */
#define SL_STATUS_SI91X_WRAP_NOT_AVAILABLE ((sl_status_t)0x1CCA1)
/* The generator's output held a repeated word; drawing again may succeed. */
#define SL_STATUS_TRNG_DUPLICATE_ENTROPY ((sl_status_t)0xB62)
#ifndef SL_STATUS_WOULD_OVERFLOW
/* The result does not fit the room the caller gave. */
#define SL_STATUS_WOULD_OVERFLOW ((sl_status_t)0x0026)
#endif

#define SL_SI91X_IV_SIZE 16u
/* The key bytes an AES request carries: a clear key of 16, 24 or 32 bytes,
 * or a wrapped one (32). */
#define SL_SI91X_KEY_BUFFER_SIZE 32u
/* The longest AES message and the longest key to wrap. */
#define SL_SI91X_MAX_DATA_SIZE_IN_BYTES 1400u

/* sl_si91x_key_descriptor_t.key_type */
#define SL_SI91X_TRANSPARENT_KEY 0u
#define SL_SI91X_WRAPPED_KEY 1u
/* wrap_iv_mode */
#define SL_SI91X_WRAP_IV_ECB_MODE 0u
#define SL_SI91X_WRAP_IV_CBC_MODE 1u

/* A key as a request carries it. */
typedef struct {
    uint32_t key_type; /* SL_SI91X_TRANSPARENT_KEY or SL_SI91X_WRAPPED_KEY */
    uint32_t key_size; /* bytes of the clear key */
    uint32_t key_slot; /* 0: the key comes with the request */
    uint32_t wrap_iv_mode;
    uint8_t wrap_iv[SL_SI91X_IV_SIZE];
    uint8_t key_buffer[SL_SI91X_KEY_BUFFER_SIZE]; /* AES: the key's bytes; others: unused */
} sl_si91x_key_descriptor_t;

/* ---- AES ---- */

#define SL_SI91X_AES_CBC 1u
#define SL_SI91X_AES_ECB 2u
#define SL_SI91X_AES_CTR 3u
#define SL_SI91X_AES_ENCRYPT 1u
#define SL_SI91X_AES_DECRYPT 2u

typedef struct {
    uint8_t aes_mode;        /* SL_SI91X_AES_CBC, _ECB or _CTR */
    uint8_t encrypt_decrypt; /* SL_SI91X_AES_ENCRYPT (the engine does nothing else) */
    uint16_t msg_length;     /* a multiple of 16, at most 1400 */
    const uint8_t *msg;
    const uint8_t *iv; /* 16 bytes; CBC: the IV, CTR: the initial counter block; ECB: unused */
    sl_si91x_key_descriptor_t key_config;
} sl_si91x_aes_config_t;

/* Encrypts msg_length bytes of msg into `output`. */
sl_status_t sl_si91x_aes(sl_si91x_aes_config_t *config, uint8_t *output);

/* ---- ECDSA ---- */

#define SL_SI91X_GENERATE_ECDSA_SIGNATURE 2u
#define SL_SI91X_ECDSA_SHA_256 1u
#define SL_SI91X_ECDSA_SHA_384 2u
#define SL_SI91X_ECDSA_SHA_512 3u
#define SL_SI91X_ECC_SECP256R1 7u
#define SL_SI91X_ECC_SECP224R1 14u

typedef struct {
    uint8_t ecdsa_operation;    /* SL_SI91X_GENERATE_ECDSA_SIGNATURE */
    uint8_t sha_mode;           /* the digest the engine computes over the message */
    uint8_t curve_id;           /* SL_SI91X_ECC_SECP256R1 or _SECP224R1 */
    uint8_t private_key_length; /* clear: the scalar's bytes; wrapped: 32 */
    uint8_t public_key_length;  /* unused when signing */
    /* In: the room at `output`; out: the signature's length. */
    uint8_t signature_length;
    uint16_t message_length;
    const uint8_t *private_key; /* big-endian scalar, or its wrapped form */
    const uint8_t *public_key;
    const uint8_t *message; /* the message itself, not a digest */
    const uint8_t *signature;
    sl_si91x_key_descriptor_t key_config; /* key_type, wrap_iv_mode and wrap_iv */
} sl_si91x_ecdsa_config_t;

/* Signs: the DER-encoded signature (SEQUENCE of r and s) goes to `output`
 * and its length to config->signature_length. SL_STATUS_WOULD_OVERFLOW
 * when it does not fit the room given. */
sl_status_t sl_si91x_ecdsa(sl_si91x_ecdsa_config_t *config, uint8_t *output);

/* ---- key wrapping ---- */

#define SL_SI91X_HMAC_SHA_1 1u
#define SL_SI91X_HMAC_SHA_256 2u
#define SL_SI91X_HMAC_SHA_384 3u
#define SL_SI91X_HMAC_SHA_512 4u

typedef struct {
    uint32_t key_type; /* 0 */
    /* In: the key's bytes. Out, with padding: the wrapped form's bytes. */
    uint32_t key_size;
    /* 0: the key (at most 32 bytes) is wrapped into 32 bytes; 1: it is
     * padded to a multiple of 16 and wrapped into that many. */
    uint32_t padding;
    uint32_t hmac_sha_mode; /* SL_SI91X_HMAC_SHA_* with padding, else 0 */
    uint32_t wrap_iv_mode;
    uint8_t wrap_iv[SL_SI91X_IV_SIZE];
    uint8_t key_buffer[SL_SI91X_MAX_DATA_SIZE_IN_BYTES];
} sl_si91x_wrap_config_t;

/* Wraps the key into `output`, which takes 32 bytes, or with padding
 * key_size rounded up to 16. SL_STATUS_SI91X_WRAP_NOT_AVAILABLE where the
 * processor cannot wrap. */
sl_status_t sl_si91x_wrap(sl_si91x_wrap_config_t *config, uint8_t *output);

/* ---- true random numbers ---- */

/* 0 when the entropy source is healthy. */
sl_status_t sl_si91x_trng_entropy(void);
/* Programs the generator's key: `key_length` 32-bit words (4). */
sl_status_t sl_si91x_trng_program_key(const uint32_t *trng_key, uint16_t key_length);
/* Fills `length` bytes; SL_STATUS_TRNG_DUPLICATE_ENTROPY when the output
 * held two equal adjacent words (the buffer is then not to be used). */
sl_status_t sl_si91x_trng_get_random_num(uint8_t *random_number, uint16_t length);

#ifdef __cplusplus
}
#endif
