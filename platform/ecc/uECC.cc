/* The small P-256 library, computed with the big-number and curve code of
 * the firmware's Mbed TLS; the random source is the one set with
 * uECC_set_rng. */
#define MBEDTLS_ALLOW_PRIVATE_ACCESS
#include "uECC.h"

#include <string.h>

#include "mbedtls/bignum.h"
#include "mbedtls/ecdsa.h"
#include "mbedtls/ecp.h"
#include "mbedtls/platform_util.h"

// Null until uECC_set_rng is called; until then rng() fails, and with it the operations that draw
// random numbers.
static uECC_RNG_Function g_rng_function;

extern "C" void uECC_set_rng(uECC_RNG_Function rng_function) { g_rng_function = rng_function; }
extern "C" uECC_RNG_Function uECC_get_rng(void) { return g_rng_function; }

namespace {

// Adapts the stored source to the Mbed TLS callback. The two conventions are opposite: the source
// returns non-zero on success, Mbed TLS expects 0.
int rng(void *, unsigned char *out, size_t len)
{
    if (!g_rng_function) return MBEDTLS_ERR_ECP_RANDOM_FAILED;
    while (len) {
        // A request of 0x18000 bytes becomes one call for 0x10000 and one for 0x8000.
        unsigned chunk = len > 0x10000 ? 0x10000 : (unsigned)len;
        if (!g_rng_function(out, chunk)) return MBEDTLS_ERR_ECP_RANDOM_FAILED;
        out += chunk;
        len -= chunk;
    }
    return 0;
}

/* One curve group and a few numbers, freed on every path. */
struct Group {
    mbedtls_ecp_group grp;
    Group()
    {
        mbedtls_ecp_group_init(&grp);
        // Loading allocates and can fail; the callers test ok ahead of the other steps in their
        // condition, so that the group isn't used unloaded.
        ok = mbedtls_ecp_group_load(&grp, MBEDTLS_ECP_DP_SECP256R1) == 0;
    }
    ~Group() { mbedtls_ecp_group_free(&grp); }
    bool ok;
};

// Owns its number and frees it in the destructor, which lets the functions below return early. It
// must not be copied, since both copies would free the same limbs; Group and Point have the same
// rule.
struct Mpi {
    mbedtls_mpi v;
    Mpi() { mbedtls_mpi_init(&v); }
    ~Mpi() { mbedtls_mpi_free(&v); }
};

struct Point {
    mbedtls_ecp_point v;
    Point() { mbedtls_ecp_point_init(&v); }
    ~Point() { mbedtls_ecp_point_free(&v); }
};

// Goes through little-endian bytes so that the result doesn't depend on the limb size of Mbed TLS:
// the word 0x01020304 becomes 04 03 02 01. The buffer holds 16 words, enough for the double-width
// input of uECC_vli_mmod.
bool from_native(mbedtls_mpi *x, const uECC_word_t *native, int words)
{
    uint8_t le[2 * NUM_ECC_BYTES];
    for (int i = 0; i < words; i++)
        for (int b = 0; b < 4; b++) le[4 * i + b] = (uint8_t)(native[i] >> (8 * b));
    bool ok = mbedtls_mpi_read_binary_le(x, le, (size_t)words * 4) == 0;
    // The number may be a secret scalar, so its copy on the stack is wiped.
    mbedtls_platform_zeroize(le, sizeof(le));
    return ok;
}

// Writes eight words whatever the size of the number; smaller values are padded with zeros at the
// top.
void to_native(uECC_word_t *native, const mbedtls_mpi *x)
{
    uint8_t le[NUM_ECC_BYTES] = {0};
    mbedtls_mpi_write_binary_le(x, le, sizeof(le));
    for (int i = 0; i < NUM_ECC_WORDS; i++)
        native[i] = (uECC_word_t)le[4 * i] | (uECC_word_t)le[4 * i + 1] << 8 | (uECC_word_t)le[4 * i + 2] << 16 |
            (uECC_word_t)le[4 * i + 3] << 24;
    mbedtls_platform_zeroize(le, sizeof(le));
}

bool point_from_bytes(const mbedtls_ecp_group *grp, mbedtls_ecp_point *P, const uint8_t xy[64])
{
    uint8_t buf[65];
    // The prefix byte of an uncompressed point, which the 64-byte form leaves out. Reading the
    // point doesn't prove that it lies on the curve, so callers follow up with
    // mbedtls_ecp_check_pubkey.
    buf[0] = 0x04;
    memcpy(buf + 1, xy, 64);
    return mbedtls_ecp_point_read_binary(grp, P, buf, sizeof(buf)) == 0;
}

bool point_from_native(mbedtls_ecp_point *P, const uECC_word_t *native)
{
    // Z = 1 marks the coordinates as affine. The curve equation isn't checked here.
    return from_native(&P->X, native, NUM_ECC_WORDS) && from_native(&P->Y, native + NUM_ECC_WORDS, NUM_ECC_WORDS) &&
        mbedtls_mpi_lset(&P->Z, 1) == 0;
}

struct Constants {
    uECC_word_t p[NUM_ECC_WORDS], n[NUM_ECC_WORDS], G[2 * NUM_ECC_WORDS];
    bool loaded;
};
Constants g_constants;

// Converts the curve numbers to native form on first use and keeps them in static storage, so the
// pointers handed out by the uECC_curve_ functions stay valid.
const Constants &constants()
{
    if (!g_constants.loaded) {
        Group g;
        to_native(g_constants.p, &g.grp.P);
        to_native(g_constants.n, &g.grp.N);
        to_native(g_constants.G, &g.grp.G.X);
        to_native(g_constants.G + NUM_ECC_WORDS, &g.grp.G.Y);
        g_constants.loaded = true;
    }
    return g_constants;
}

/* result = op(left, right) mod m over native numbers. */
template <typename Op>
void mod_op(uECC_word_t *result, const uECC_word_t *left, const uECC_word_t *right, const uECC_word_t *mod,
            wordcount_t words, Op op)
{
    // The operands are copied into numbers of their own before the result is written, so result
    // may be the same array as an input. XYcZ_add and apply_z depend on this.
    Mpi a, b, m, r;
    if (from_native(&a.v, left, words) && from_native(&b.v, right, words) && from_native(&m.v, mod, words) &&
        op(&r.v, &a.v, &b.v, &m.v))
        to_native(result, &r.v);
    else
        memset(result, 0, (size_t)words * sizeof(uECC_word_t));
}

bool mul_mod(mbedtls_mpi *r, const mbedtls_mpi *a, const mbedtls_mpi *b, const mbedtls_mpi *m)
{
    return mbedtls_mpi_mul_mpi(r, a, b) == 0 && mbedtls_mpi_mod_mpi(r, r, m) == 0;
}

bool sub_mod(mbedtls_mpi *r, const mbedtls_mpi *a, const mbedtls_mpi *b, const mbedtls_mpi *m)
{
    // The difference may be negative; the reduction brings it back into 0 to m - 1: 3 - 5 mod 7
    // gives 5.
    return mbedtls_mpi_sub_mpi(r, a, b) == 0 && mbedtls_mpi_mod_mpi(r, r, m) == 0;
}

void p_mul(uECC_word_t *r, const uECC_word_t *a, const uECC_word_t *b)
{
    uECC_vli_modMult(r, a, b, constants().p, NUM_ECC_WORDS);
}
void p_sub(uECC_word_t *r, const uECC_word_t *a, const uECC_word_t *b)
{
    uECC_vli_modSub(r, a, b, constants().p, NUM_ECC_WORDS);
}

} // namespace

extern "C" const uECC_word_t *uECC_curve_p(void) { return constants().p; }
extern "C" const uECC_word_t *uECC_curve_n(void) { return constants().n; }
extern "C" const uECC_word_t *uECC_curve_G(void) { return constants().G; }

extern "C" void uECC_vli_bytesToNative(uECC_word_t *native, const uint8_t *bytes, int num_bytes)
{
    // The bytes are ORed in below, so the words must start at zero; 5 bytes clear 2 words. The
    // clearing comes first, so the two arrays must not overlap.
    memset(native, 0, (size_t)(num_bytes + 3) / 4 * sizeof(uECC_word_t));
    for (int i = 0; i < num_bytes; i++) {
        int b = num_bytes - 1 - i;
        // The first byte is the most significant: of 32 bytes, byte 0 goes to the top of native[7]
        // and byte 31 to the bottom of native[0].
        native[b / 4] |= (uECC_word_t)bytes[i] << (8 * (b % 4));
    }
}

extern "C" void uECC_vli_nativeToBytes(uint8_t *bytes, int num_bytes, const uECC_word_t *native)
{
    for (int i = 0; i < num_bytes; i++) {
        int b = num_bytes - 1 - i;
        bytes[i] = (uint8_t)(native[b / 4] >> (8 * (b % 4)));
    }
}

extern "C" void uECC_vli_modMult(uECC_word_t *result, const uECC_word_t *left, const uECC_word_t *right,
                                 const uECC_word_t *mod, wordcount_t num_words)
{
    mod_op(result, left, right, mod, num_words, mul_mod);
}

extern "C" void uECC_vli_modSub(uECC_word_t *result, const uECC_word_t *left, const uECC_word_t *right,
                                const uECC_word_t *mod, wordcount_t num_words)
{
    mod_op(result, left, right, mod, num_words, sub_mod);
}

extern "C" void uECC_vli_modInv(uECC_word_t *result, const uECC_word_t *input, const uECC_word_t *mod,
                                wordcount_t num_words)
{
    // Zero has no inverse, so it is caught before the inversion and gives 0, as does any other
    // input that can't be inverted.
    Mpi a, m, r;
    /* The result may be the input. */
    if (from_native(&a.v, input, num_words) && from_native(&m.v, mod, num_words) && mbedtls_mpi_cmp_int(&a.v, 0) &&
        mbedtls_mpi_inv_mod(&r.v, &a.v, &m.v) == 0)
        to_native(result, &r.v);
    else
        memset(result, 0, (size_t)num_words * sizeof(uECC_word_t));
}

extern "C" void uECC_vli_mmod(uECC_word_t *result, const uECC_word_t *product, const uECC_word_t *mod,
                              wordcount_t num_words)
{
    Mpi a, m, r;
    // The product has twice the words of the modulus: 16 for an 8-word one.
    if (from_native(&a.v, product, 2 * num_words) && from_native(&m.v, mod, num_words) &&
        mbedtls_mpi_mod_mpi(&r.v, &a.v, &m.v) == 0)
        to_native(result, &r.v);
    else
        memset(result, 0, (size_t)num_words * sizeof(uECC_word_t));
}

extern "C" int uECC_valid_point(const uECC_word_t *point)
{
    Group g;
    Point P;
    if (!g.ok || !point_from_native(&P.v, point)) return -1;
    return mbedtls_ecp_check_pubkey(&g.grp, &P.v) == 0 ? 0 : -1;
}

// The multiplication itself rejects a scalar outside 1 to n - 1, and uses rng to blind its
// intermediate values, so a random source must be set first. The product comes back with Z = 1, so
// X and Y can be copied out as affine coordinates. On failure result is left untouched.
extern "C" uECC_word_t EccPoint_mult_safer(uECC_word_t *result, const uECC_word_t *point, const uECC_word_t *scalar)
{
    Group g;
    Point P, R;
    Mpi k;
    bool ok = g.ok && point_from_native(&P.v, point) && from_native(&k.v, scalar, NUM_ECC_WORDS) &&
        mbedtls_ecp_mul(&g.grp, &R.v, &k.v, &P.v, rng, nullptr) == 0 && !mbedtls_ecp_is_zero(&R.v);
    if (ok) {
        to_native(result, &R.v.X);
        to_native(result + NUM_ECC_WORDS, &R.v.Y);
    }
    return ok ? 1 : 0;
}

// Works in place with a single temporary, so the order of the steps matters: each input is
// overwritten only once its old value is no longer needed.
extern "C" void XYcZ_add(uECC_word_t *X1, uECC_word_t *Y1, uECC_word_t *X2, uECC_word_t *Y2)
{
    uECC_word_t t5[NUM_ECC_WORDS];
    p_sub(t5, X2, X1); /* x2 - x1 */
    p_mul(t5, t5, t5); /* A = (x2 - x1)^2 */
    // With the new Z being the old one times (x2 - x1), this is already P1's X on that Z; X1 isn't
    // changed again.
    p_mul(X1, X1, t5); /* B = x1 A */
    p_mul(X2, X2, t5); /* C = x2 A */
    p_sub(Y2, Y2, Y1); /* y2 - y1 */
    p_mul(t5, Y2, Y2); /* D = (y2 - y1)^2 */
    p_sub(t5, t5, X1); /* D - B */
    p_sub(t5, t5, X2); /* x3 = D - B - C */
    p_sub(X2, X2, X1); /* C - B */
    // C - B equals (x2 - x1)^3, so this is P1's Y on the new Z, and also the term subtracted for
    // y3 below.
    p_mul(Y1, Y1, X2); /* y1 (C - B) */
    // X2 is only scratch from here on; x3 waits in t5 until the final copy.
    p_sub(X2, X1, t5); /* B - x3 */
    p_mul(Y2, Y2, X2); /* (y2 - y1)(B - x3) */
    p_sub(Y2, Y2, Y1); /* y3 */
    memcpy(X2, t5, sizeof(t5));
}

extern "C" void apply_z(uECC_word_t *X1, uECC_word_t *Y1, const uECC_word_t *Z)
{
    uECC_word_t t1[NUM_ECC_WORDS];
    p_mul(t1, Z, Z);   /* z^2 */
    p_mul(X1, X1, t1); /* x z^2 */
    // Builds on the square in t1, so X must be scaled before this step replaces it.
    p_mul(t1, t1, Z);  /* z^3 */
    p_mul(Y1, Y1, t1); /* y z^3 */
}

extern "C" int uECC_make_key(uint8_t public_key[64], uint8_t private_key[32])
{
    Group g;
    Mpi d;
    Point Q;
    uint8_t buf[65];
    if (!g.ok || mbedtls_ecp_gen_keypair(&g.grp, &d.v, &Q.v, rng, nullptr) != 0) return uECC_FAILURE;
    size_t n = 0;
    // The private key is stored before the public one is converted, so the pair is usable only
    // when uECC_SUCCESS comes back.
    if (mbedtls_mpi_write_binary(&d.v, private_key, 32) != 0 ||
        mbedtls_ecp_point_write_binary(&g.grp, &Q.v, MBEDTLS_ECP_PF_UNCOMPRESSED, &n, buf, sizeof(buf)) != 0 || n != 65)
        return uECC_FAILURE;
    // Drops the 0x04 prefix and keeps X and Y.
    memcpy(public_key, buf + 1, 64);
    return uECC_SUCCESS;
}

extern "C" int uECC_sign(const uint8_t private_key[32], const uint8_t *hash, unsigned hash_size, uint8_t signature[64])
{
    Group g;
    Mpi d, r, s;
    // The key must lie in 1 to n - 1. A hash longer than 32 bytes is cut to its first 32, a
    // shorter one is used whole; uECC_verify applies the same cut, so both sides work on the same
    // number.
    if (!g.ok || mbedtls_mpi_read_binary(&d.v, private_key, 32) != 0 || mbedtls_ecp_check_privkey(&g.grp, &d.v) != 0 ||
        mbedtls_ecdsa_sign(&g.grp, &r.v, &s.v, &d.v, hash, hash_size > 32 ? 32 : hash_size, rng, nullptr) != 0 ||
        mbedtls_mpi_write_binary(&r.v, signature, 32) != 0 || mbedtls_mpi_write_binary(&s.v, signature + 32, 32) != 0)
        return uECC_FAILURE;
    return uECC_SUCCESS;
}

extern "C" int uECC_verify(const uint8_t public_key[64], const uint8_t *hash, unsigned hash_size,
                           const uint8_t signature[64])
{
    Group g;
    Point Q;
    Mpi r, s;
    if (!g.ok || !point_from_bytes(&g.grp, &Q.v, public_key) || mbedtls_ecp_check_pubkey(&g.grp, &Q.v) != 0 ||
        mbedtls_mpi_read_binary(&r.v, signature, 32) != 0 || mbedtls_mpi_read_binary(&s.v, signature + 32, 32) != 0)
        return uECC_FAILURE;
    // Any error, not just a mismatch, ends up as uECC_FAILURE. Compare with uECC_SUCCESS: both
    // codes are non-zero, so a plain truth test would accept a failure.
    return mbedtls_ecdsa_verify(&g.grp, hash, hash_size > 32 ? 32 : hash_size, &Q.v, &r.v, &s.v) == 0 ? uECC_SUCCESS
                                                                                                      : uECC_FAILURE;
}

extern "C" int uECC_shared_secret(const uint8_t public_key[64], const uint8_t private_key[32], uint8_t secret[32])
{
    Group g;
    Point Q, R;
    Mpi d;
    // The peer's point is checked before the private key is applied to it, since a point off the
    // curve could leak key bits through the result. The secret is the bare X coordinate, padded
    // with leading zeros to 32 bytes, with no hash applied.
    if (!g.ok || !point_from_bytes(&g.grp, &Q.v, public_key) || mbedtls_ecp_check_pubkey(&g.grp, &Q.v) != 0 ||
        mbedtls_mpi_read_binary(&d.v, private_key, 32) != 0 || mbedtls_ecp_check_privkey(&g.grp, &d.v) != 0 ||
        mbedtls_ecp_mul(&g.grp, &R.v, &d.v, &Q.v, rng, nullptr) != 0 ||
        mbedtls_mpi_write_binary(&R.v.X, secret, 32) != 0)
        return uECC_FAILURE;
    return uECC_SUCCESS;
}
