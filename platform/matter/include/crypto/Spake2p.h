#pragma once
/*
 * The SDK's SPAKE2+ base: the protocol's state and the handles of its
 * points and field elements, whose arithmetic the platform's crypto layer
 * supplies through the hooks.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"

namespace chip {
namespace Crypto {

enum class CHIP_SPAKE2P_ROLE : uint8_t {
    VERIFIER = 0,
    PROVER = 1,
};

enum class CHIP_SPAKE2P_STATE : uint8_t {
    PREINIT = 0,
    INIT,
    STARTED,
    R1,
    R2,
    KC,
};

class Spake2p {
public:
    Spake2p(size_t fe_size, size_t point_size, size_t hash_size)
        : fe_size(fe_size), point_size(point_size), hash_size(hash_size)
    { }
    /* Wipes the confirmation and session keys. */
    virtual ~Spake2p();

    CHIP_SPAKE2P_STATE GetState() const { return state; }
    CHIP_SPAKE2P_ROLE GetRole() const { return role; }

    /* The protocol (P-256, SHA-256, HKDF, HMAC; empty identities): the
     * verifier starts from w0 (32 bytes) and L (65), the prover from w0s
     * and w1s (40 bytes each, as PBKDF2 gives them). Then each side sends
     * its share (round one: X from the prover, Y from the verifier), takes
     * the other's and computes its confirmation (round two), and checks the
     * other's confirmation (KeyConfirm). A failed step leaves the state
     * where it was; a wrong passcode fails KeyConfirm. */
    CHIP_ERROR BeginVerifier(const uint8_t *my_context, size_t my_context_len, const uint8_t *w0in, size_t w0in_len,
                             const uint8_t *Lin, size_t Lin_len);
    CHIP_ERROR BeginProver(const uint8_t *my_context, size_t my_context_len, const uint8_t *w0sin, size_t w0sin_len,
                           const uint8_t *w1sin, size_t w1sin_len);
    /* `out` receives 65 bytes; `out_len` is its room in, the length out. */
    CHIP_ERROR ComputeRoundOne(uint8_t *out, size_t *out_len);
    /* `in` is the other side's share; `out` receives 32 bytes. */
    CHIP_ERROR ComputeRoundTwo(const uint8_t *in, size_t in_len, uint8_t *out, size_t *out_len);
    CHIP_ERROR KeyConfirm(const uint8_t *in, size_t in_len);
    /* The session's 16-byte encryption key, after KeyConfirm. */
    CHIP_ERROR GetKeys(uint8_t *out, size_t *out_len);

    virtual CHIP_ERROR InitInternal() = 0;
    virtual CHIP_ERROR Mac(const uint8_t *key, size_t key_len, const uint8_t *in, size_t in_len,
                           MutableByteSpan &out_span) = 0;
    virtual CHIP_ERROR MacVerify(const uint8_t *key, size_t key_len, const uint8_t *mac, size_t mac_len,
                                 const uint8_t *in, size_t in_len) = 0;

    virtual CHIP_ERROR FELoad(const uint8_t *in, size_t in_len, void *fe) = 0;
    virtual CHIP_ERROR FEWrite(const void *fe, uint8_t *out, size_t out_len) = 0;
    virtual CHIP_ERROR FEGenerate(void *fe) = 0;
    virtual CHIP_ERROR FEMul(void *fer, const void *fe1, const void *fe2) = 0;
    virtual CHIP_ERROR PointLoad(const uint8_t *in, size_t in_len, void *R) = 0;
    virtual CHIP_ERROR PointWrite(const void *R, uint8_t *out, size_t out_len) = 0;
    virtual CHIP_ERROR PointMul(void *R, const void *P1, const void *fe1) = 0;
    virtual CHIP_ERROR PointAddMul(void *R, const void *P1, const void *fe1, const void *P2, const void *fe2) = 0;
    virtual CHIP_ERROR PointInvert(void *R) = 0;
    virtual CHIP_ERROR PointCofactorMul(void *R) = 0;
    virtual CHIP_ERROR ComputeL(uint8_t *Lout, size_t *L_len, const uint8_t *w1in, size_t w1in_len) = 0;
    virtual CHIP_ERROR PointIsValid(void *R) = 0;

protected:
    CHIP_SPAKE2P_STATE state = CHIP_SPAKE2P_STATE::PREINIT;
    CHIP_SPAKE2P_ROLE role = CHIP_SPAKE2P_ROLE::VERIFIER;

    /* The curve's points and the protocol's values, owned by the platform's
     * context. */
    void *M = nullptr;
    void *N = nullptr;
    const void *G = nullptr;
    void *X = nullptr;
    void *Y = nullptr;
    void *L = nullptr;
    void *Z = nullptr;
    void *V = nullptr;
    void *w0 = nullptr;
    void *w1 = nullptr;
    void *xy = nullptr;
    void *order = nullptr;
    void *tempbn = nullptr;

    size_t fe_size;
    size_t point_size;
    size_t hash_size;

private:
    CHIP_ERROR Begin(CHIP_SPAKE2P_ROLE as, const uint8_t *my_context, size_t my_context_len);
    CHIP_ERROR ComputeKeys(const uint8_t *share_in);

    uint8_t mContext[32] = {0};
    size_t mContextLength = 0;
    uint8_t mShare[65] = {0};     /* ours */
    uint8_t mPeerShare[65] = {0}; /* theirs */
    uint8_t mKcA[16] = {0}, mKcB[16] = {0}, mKe[16] = {0};
};

} // namespace Crypto
} // namespace chip
