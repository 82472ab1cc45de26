#pragma once
/*
 * The SDK's SPAKE2+ base: the protocol's state and the handles of its
 * points and field elements, whose arithmetic the platform's crypto layer
 * supplies through the hooks.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"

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
    virtual ~Spake2p() = default;

    CHIP_SPAKE2P_STATE GetState() const { return state; }
    CHIP_SPAKE2P_ROLE GetRole() const { return role; }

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
};

} // namespace Crypto
} // namespace chip
