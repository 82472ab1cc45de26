#pragma once
/*
 * The commissionee's side of a passcode session (SPAKE2+ verifier): the
 * commissioner asks for the key-derivation parameters, sends its share and
 * gets the device's share and confirmation back, then sends its own
 * confirmation. The device's values come from the installed commissionable
 * data (salt, iteration count, verifier w0 || L); the passcode itself never
 * reaches the device. One handshake at a time, on the Matter thread.
 */
#include <stddef.h>
#include <stdint.h>

#include "crypto/CHIPCryptoPAL.h"
#include "lib/core/CHIPError.h"

namespace chip {

class PASESession {
public:
    static constexpr size_t kRandomLength = 32;
    static constexpr size_t kShareLength = Crypto::kP256_Point_Length;
    static constexpr size_t kConfirmationLength = Crypto::kSHA256_Hash_Length;

    /* What the device answers to a parameter request. */
    struct PBKDFParams {
        uint32_t iterations = 0;
        uint8_t salt[Crypto::kSpake2p_Max_PBKDF_Salt_Length] = {};
        size_t saltLength = 0;
        uint8_t responderRandom[kRandomLength] = {};
    };

    /* The context both sides put in the protocol's transcript: SHA-256 over
     * a fixed label, both randoms, the iteration count (4 bytes, little
     * endian) and the salt. */
    static CHIP_ERROR ComputeContext(const uint8_t (&initiatorRandom)[kRandomLength], const PBKDFParams &params,
                                     uint8_t (&context)[Crypto::kSHA256_Hash_Length]);

    ~PASESession() { Clear(); }

    /* Starts a handshake from the installed commissionable data; one in
     * progress is abandoned. 0x03 without commissionable data, the
     * provider's error when it cannot give its values, 0x2F for a verifier
     * that is not 97 bytes or a salt outside 16..32 bytes. */
    CHIP_ERROR HandlePBKDFParamRequest(const uint8_t (&initiatorRandom)[kRandomLength], PBKDFParams &out);
    /* The commissioner's share X (65 bytes) -> the device's share Y and its
     * confirmation cB. 0x03 out of order; a share off the curve fails and
     * ends the handshake. */
    CHIP_ERROR HandlePake1(const uint8_t *pA, size_t pALength, uint8_t (&pB)[kShareLength],
                           uint8_t (&cB)[kConfirmationLength]);
    /* The commissioner's confirmation cA: success establishes the session;
     * any other value fails and ends the handshake. 0x03 out of order. */
    CHIP_ERROR HandlePake3(const uint8_t *cA, size_t cALength);

    bool IsEstablished() const { return mState == State::kEstablished; }
    bool IsInProgress() const { return mState == State::kAwaitingPake1 || mState == State::kAwaitingPake3; }
    /* Ends the handshake or the session and wipes its secrets. */
    void Clear();

private:
    enum class State : uint8_t { kIdle, kAwaitingPake1, kAwaitingPake3, kEstablished };
    State mState = State::kIdle;
    Crypto::Spake2p_P256_SHA256_HKDF_HMAC mSpake2p;
};

} // namespace chip
