#pragma once
/*
 * The small P-256 library's interface, as far as the firmware uses it: key
 * generation, ECDSA, ECDH and the point and scalar arithmetic the SPAKE2+
 * hooks are built from, on the one curve it carries (secp256r1).
 *
 * Byte forms are big-endian: a private key is 32 bytes, a public key 64
 * (X then Y). The native form is 8 little-endian 32-bit words per number, a
 * point 16 words (X then Y, affine unless an operation says otherwise).
 * Operations that can fail return `uECC_SUCCESS` when they succeeded; every
 * other value is a failure.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t uECC_word_t;
typedef int8_t wordcount_t;

#define uECC_SUCCESS 0xCD
#define uECC_FAILURE 0xCE
#define NUM_ECC_WORDS 8
#define NUM_ECC_BYTES 32

/* Fills `dest` with `size` random bytes; non-zero when it did. */
typedef int (*uECC_RNG_Function)(uint8_t *dest, unsigned size);

void uECC_set_rng(uECC_RNG_Function rng_function);
uECC_RNG_Function uECC_get_rng(void);

/* A new key pair from the random source. */
int uECC_make_key(uint8_t public_key[64], uint8_t private_key[32]);
/* ECDSA over a hash (its first 32 bytes count); the signature is r then s. */
int uECC_sign(const uint8_t private_key[32], const uint8_t *hash, unsigned hash_size, uint8_t signature[64]);
int uECC_verify(const uint8_t public_key[64], const uint8_t *hash, unsigned hash_size, const uint8_t signature[64]);
/* The X coordinate of private_key x public_key; the public key is checked
 * to lie on the curve first. */
int uECC_shared_secret(const uint8_t public_key[64], const uint8_t private_key[32], uint8_t secret[32]);
/* 0 when the native point lies on the curve (and is not the origin), -1
 * otherwise. */
int uECC_valid_point(const uECC_word_t *point);

/* The curve's prime p, its order n and its base point G, native form. */
const uECC_word_t *uECC_curve_p(void);
const uECC_word_t *uECC_curve_n(void);
const uECC_word_t *uECC_curve_G(void);

void uECC_vli_bytesToNative(uECC_word_t *native, const uint8_t *bytes, int num_bytes);
void uECC_vli_nativeToBytes(uint8_t *bytes, int num_bytes, const uECC_word_t *native);
/* (left x right) mod `mod`; (left - right) mod `mod` for inputs below it. */
void uECC_vli_modMult(uECC_word_t *result, const uECC_word_t *left, const uECC_word_t *right, const uECC_word_t *mod,
                      wordcount_t num_words);
void uECC_vli_modSub(uECC_word_t *result, const uECC_word_t *left, const uECC_word_t *right, const uECC_word_t *mod,
                     wordcount_t num_words);
/* input^-1 mod `mod` (0 for 0). */
void uECC_vli_modInv(uECC_word_t *result, const uECC_word_t *input, const uECC_word_t *mod, wordcount_t num_words);
/* A double-width number (2 x num_words) reduced mod `mod`. */
void uECC_vli_mmod(uECC_word_t *result, const uECC_word_t *product, const uECC_word_t *mod, wordcount_t num_words);

/* scalar x point, hardened against timing; 1 when the result is a point
 * (not the point at infinity) and the scalar is in range, 0 otherwise. */
uECC_word_t EccPoint_mult_safer(uECC_word_t *result, const uECC_word_t *point, const uECC_word_t *scalar);
/* Co-Z addition: from P1 = (X1, Y1) and P2 = (X2, Y2) sharing a Z, leaves
 * P1 + P2 in (X2, Y2) and P1 in (X1, Y1), both on the new Z, which is the
 * old one times (x2 - x1). */
void XYcZ_add(uECC_word_t *X1, uECC_word_t *Y1, uECC_word_t *X2, uECC_word_t *Y2);
/* Jacobian scaling: X = X x Z^2, Y = Y x Z^3. */
void apply_z(uECC_word_t *X1, uECC_word_t *Y1, const uECC_word_t *Z);

#ifdef __cplusplus
}
#endif
