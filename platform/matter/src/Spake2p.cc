/* The SPAKE2+ protocol over the platform's arithmetic hooks. */
#include <string.h>

#include "crypto/CHIPCryptoPAL.h"

namespace chip {
namespace Crypto {

namespace {

// Runs either side of a password-based key exchange as a strict sequence of states: begin, round
// one, round two, confirmation, then key release. Each step checks the state left by the one
// before and advances it only on success. Round one keeps the local share, and round two takes in
// the peer's share, derives all keys from a hashed transcript and emits a MAC. Both sides must
// feed identical bytes to that transcript, or their confirmations will not match. The session key
// is handed out only after the peer's MAC has been verified.
constexpr size_t kPoint = kP256_Point_Length, kFe = kP256_FE_Length;

/* The transcript's items, each after its length as 8 little-endian bytes. */
CHIP_ERROR add_item(Hash_SHA256_stream &tt, const uint8_t *data, size_t length)
{
    uint8_t le[8];
    // The length prefix keeps item boundaries unambiguous in the hash. A 65-byte point, for
    // example, is preceded by 41 hex and seven zero bytes.
    for (size_t i = 0; i < 8; i++) le[i] = (uint8_t)((uint64_t)length >> (8 * i));
    CHIP_ERROR err = tt.AddData(ByteSpan(le, sizeof(le)));
    if (err == CHIP_NO_ERROR && length) err = tt.AddData(ByteSpan(data, length));
    return err;
}

} // namespace

Spake2p::~Spake2p()
{
    ClearSecretData(mKcA, sizeof(mKcA));
    ClearSecretData(mKcB, sizeof(mKcB));
    ClearSecretData(mKe, sizeof(mKe));
}

CHIP_ERROR Spake2p::Begin(CHIP_SPAKE2P_ROLE as, const uint8_t *my_context, size_t my_context_len)
{
    // A null context is accepted only with length zero; a longer one must fit the member buffer it
    // is copied to.
    if ((!my_context && my_context_len) || my_context_len > sizeof(mContext)) return CHIP_ERROR_INVALID_ARGUMENT;
    CHIP_ERROR err = InitInternal();
    if (err != CHIP_NO_ERROR) return err;
    if (my_context_len) memcpy(mContext, my_context, my_context_len);
    mContextLength = my_context_len;
    role = as;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p::BeginVerifier(const uint8_t *my_context, size_t my_context_len, const uint8_t *w0in,
                                  size_t w0in_len, const uint8_t *Lin, size_t Lin_len)
{
    // The verifier holds the point L where the prover holds the scalar w1, so it can check the
    // prover without knowing w1.
    if (!w0in || w0in_len != kFe || !Lin || Lin_len != kPoint) return CHIP_ERROR_INVALID_ARGUMENT;
    CHIP_ERROR err = Begin(CHIP_SPAKE2P_ROLE::VERIFIER, my_context, my_context_len);
    if (err == CHIP_NO_ERROR) err = FELoad(w0in, w0in_len, w0);
    if (err == CHIP_NO_ERROR) err = PointLoad(Lin, Lin_len, L);
    if (err == CHIP_NO_ERROR) err = PointIsValid(L);
    // Set only when every load has succeeded, so ComputeRoundOne does not run on half-loaded
    // inputs from a fresh object.
    if (err == CHIP_NO_ERROR) state = CHIP_SPAKE2P_STATE::STARTED;
    return err;
}

CHIP_ERROR Spake2p::BeginProver(const uint8_t *my_context, size_t my_context_len, const uint8_t *w0sin,
                                size_t w0sin_len, const uint8_t *w1sin, size_t w1sin_len)
{
    if (!w0sin || !w0sin_len || !w1sin || !w1sin_len) return CHIP_ERROR_INVALID_ARGUMENT;
    CHIP_ERROR err = Begin(CHIP_SPAKE2P_ROLE::PROVER, my_context, my_context_len);
    if (err == CHIP_NO_ERROR) err = FELoad(w0sin, w0sin_len, w0);
    if (err == CHIP_NO_ERROR) err = FELoad(w1sin, w1sin_len, w1);
    if (err == CHIP_NO_ERROR) state = CHIP_SPAKE2P_STATE::STARTED;
    return err;
}

CHIP_ERROR Spake2p::ComputeRoundOne(uint8_t *out, size_t *out_len)
{
    if (state != CHIP_SPAKE2P_STATE::STARTED) return CHIP_ERROR_INCORRECT_STATE;
    if (!out || !out_len || *out_len < kPoint) return CHIP_ERROR_BUFFER_TOO_SMALL;
    /* prover X = x G + w0 M; verifier Y = y G + w0 N */
    void *share = role == CHIP_SPAKE2P_ROLE::PROVER ? X : Y;
    void *blind = role == CHIP_SPAKE2P_ROLE::PROVER ? M : N;
    // The secret scalar is drawn here and reused in ComputeKeys, which needs the same value that
    // made the share.
    CHIP_ERROR err = FEGenerate(xy);
    if (err == CHIP_NO_ERROR) err = PointAddMul(share, G, xy, blind, w0);
    // The encoded share is kept because the transcript needs it in round two and KeyConfirm checks
    // the peer's MAC over it.
    if (err == CHIP_NO_ERROR) err = PointWrite(share, mShare, sizeof(mShare));
    if (err != CHIP_NO_ERROR) return err;
    memcpy(out, mShare, kPoint);
    *out_len = kPoint;
    state = CHIP_SPAKE2P_STATE::R1;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p::ComputeKeys(const uint8_t *share_in)
{
    const bool prover = role == CHIP_SPAKE2P_ROLE::PROVER;
    void *theirs = prover ? Y : X;
    CHIP_ERROR err = PointLoad(share_in, kPoint, theirs);
    // The peer's point is checked before any secret scalar multiplies it; a point off the curve
    // could leak information about the scalar.
    if (err == CHIP_NO_ERROR) err = PointIsValid(theirs);
    if (err != CHIP_NO_ERROR) return err;
    memcpy(mPeerShare, share_in, kPoint);
    /* prover: Z = x (Y - w0 N), V = w1 (Y - w0 N); verifier: Z = y (X - w0 M), V = y L */
    void *blind = prover ? N : M;
    // Multiplied out, xy (theirs - w0 blind) is xy theirs + (xy w0)(-blind). With the product in
    // tempbn and the blind point negated, one PointAddMul gives Z.
    err = FEMul(tempbn, xy, w0);
    if (err == CHIP_NO_ERROR) err = PointInvert(blind);
    if (err == CHIP_NO_ERROR) err = PointAddMul(Z, theirs, xy, blind, tempbn);
    if (err == CHIP_NO_ERROR) err = PointCofactorMul(Z);
    if (err == CHIP_NO_ERROR && prover) {
        // The same expansion with w1 in place of xy; the blind point is still negated at this
        // stage.
        err = FEMul(tempbn, w1, w0);
        if (err == CHIP_NO_ERROR) err = PointAddMul(V, theirs, w1, blind, tempbn);
    } else if (err == CHIP_NO_ERROR) {
        // Both sides reach the same V, since L is w1 G: the prover's w1 (y G) equals the
        // verifier's y (w1 G).
        err = PointMul(V, L, xy);
    }
    if (err == CHIP_NO_ERROR) err = PointCofactorMul(V);
    // This must precede the transcript below, which hashes M and N in their original form.
    if (err == CHIP_NO_ERROR) err = PointInvert(blind); /* back to itself */
    if (err != CHIP_NO_ERROR) return err;

    uint8_t m[kPoint], n[kPoint], z[kPoint], v[kPoint], w0b[kFe];
    Hash_SHA256_stream tt;
    err = tt.Begin();
    // X always goes before Y, whichever side is running, so the role decides which of the two
    // stored shares is which.
    const uint8_t *x_bytes = prover ? mShare : mPeerShare, *y_bytes = prover ? mPeerShare : mShare;
    if (err == CHIP_NO_ERROR) err = PointWrite(M, m, sizeof(m));
    if (err == CHIP_NO_ERROR) err = PointWrite(N, n, sizeof(n));
    if (err == CHIP_NO_ERROR) err = PointWrite(Z, z, sizeof(z));
    if (err == CHIP_NO_ERROR) err = PointWrite(V, v, sizeof(v));
    if (err == CHIP_NO_ERROR) err = FEWrite(w0, w0b, sizeof(w0b));
    if (err == CHIP_NO_ERROR) err = add_item(tt, mContext, mContextLength);
    // An empty identity still adds its eight zero length bytes, so both sides must include the
    // item.
    if (err == CHIP_NO_ERROR) err = add_item(tt, nullptr, 0); /* prover's identity */
    if (err == CHIP_NO_ERROR) err = add_item(tt, nullptr, 0); /* verifier's identity */
    if (err == CHIP_NO_ERROR) err = add_item(tt, m, sizeof(m));
    if (err == CHIP_NO_ERROR) err = add_item(tt, n, sizeof(n));
    if (err == CHIP_NO_ERROR) err = add_item(tt, x_bytes, kPoint);
    if (err == CHIP_NO_ERROR) err = add_item(tt, y_bytes, kPoint);
    if (err == CHIP_NO_ERROR) err = add_item(tt, z, sizeof(z));
    if (err == CHIP_NO_ERROR) err = add_item(tt, v, sizeof(v));
    if (err == CHIP_NO_ERROR) err = add_item(tt, w0b, sizeof(w0b));
    uint8_t digest[kSHA256_Hash_Length];
    MutableByteSpan digest_span(digest);
    if (err == CHIP_NO_ERROR) err = tt.Finish(digest_span);
    /* Ka, then Ke; KcA and KcB from Ka. */
    static const uint8_t kInfo[] = "ConfirmationKeys";
    uint8_t kc[32];
    // The first half of the digest is the HKDF input and the second half becomes the session key.
    // The info length leaves out the string's terminating zero.
    if (err == CHIP_NO_ERROR) err = HKDF_SHA256(digest, 16, nullptr, 0, kInfo, sizeof(kInfo) - 1, kc, sizeof(kc));
    if (err == CHIP_NO_ERROR) {
        memcpy(mKcA, kc, 16);
        memcpy(mKcB, kc + 16, 16);
        memcpy(mKe, digest + 16, 16);
    }
    // From the transcript on, errors are carried in err instead of returned early, so these wipes
    // also run after a failure.
    ClearSecretData(z, sizeof(z));
    ClearSecretData(v, sizeof(v));
    ClearSecretData(w0b, sizeof(w0b));
    ClearSecretData(digest, sizeof(digest));
    ClearSecretData(kc, sizeof(kc));
    return err;
}

CHIP_ERROR Spake2p::ComputeRoundTwo(const uint8_t *in, size_t in_len, uint8_t *out, size_t *out_len)
{
    if (state != CHIP_SPAKE2P_STATE::R1) return CHIP_ERROR_INCORRECT_STATE;
    if (!in || in_len != kPoint) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!out || !out_len || *out_len < kSHA256_Hash_Length) return CHIP_ERROR_BUFFER_TOO_SMALL;
    CHIP_ERROR err = ComputeKeys(in);
    if (err != CHIP_NO_ERROR) return err;
    /* The prover confirms with KcA over Y, the verifier with KcB over X. */
    const bool prover = role == CHIP_SPAKE2P_ROLE::PROVER;
    MutableByteSpan span(out, *out_len);
    // The MAC covers the share received from the peer, which proves that this side saw it and
    // derived the same keys.
    err = Mac(prover ? mKcA : mKcB, 16, mPeerShare, kPoint, span);
    if (err != CHIP_NO_ERROR) return err;
    *out_len = span.size();
    state = CHIP_SPAKE2P_STATE::R2;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p::KeyConfirm(const uint8_t *in, size_t in_len)
{
    if (state != CHIP_SPAKE2P_STATE::R2) return CHIP_ERROR_INCORRECT_STATE;
    const bool prover = role == CHIP_SPAKE2P_ROLE::PROVER;
    /* The other side's confirmation is over our own share. */
    CHIP_ERROR err = MacVerify(prover ? mKcB : mKcA, 16, in, in_len, mShare, kPoint);
    // On a mismatch the state stays at R2, so GetKeys goes on refusing.
    if (err != CHIP_NO_ERROR) return err;
    state = CHIP_SPAKE2P_STATE::KC;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Spake2p::GetKeys(uint8_t *out, size_t *out_len)
{
    if (state != CHIP_SPAKE2P_STATE::KC) return CHIP_ERROR_INCORRECT_STATE;
    // The state check comes first, so no key bytes leave before confirmation, whatever buffer is
    // passed.
    if (!out || !out_len || *out_len < sizeof(mKe)) return CHIP_ERROR_BUFFER_TOO_SMALL;
    memcpy(out, mKe, sizeof(mKe));
    *out_len = sizeof(mKe);
    return CHIP_NO_ERROR;
}

} // namespace Crypto
} // namespace chip
