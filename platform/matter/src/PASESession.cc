/* The commissionee's side of a passcode session over the platform's SPAKE2+
 * arithmetic. */
#include "protocols/secure_channel/PASESession.h"

#include <new>
#include <string.h>

#include "lib/support/CHIPLogging.h"
#include "platform/DeviceInstanceInfoProvider.h"

namespace chip {

namespace {
// Runs the verifier's side of a SPAKE2+ handshake in the order HandlePBKDFParamRequest,
// HandlePake1, HandlePake3. mState admits the last two only in their turn, while mSpake2p carries
// the keys between them. The request takes salt, iterations and verifier from the provider and
// hashes the parameters into a context; the next step returns the share and confirmation, and the
// last checks the peer's confirmation. A failed step clears the session, but a message out of turn
// is refused and leaves it alone.
constexpr char kContextLabel[] = "CHIP PAKE V1 Commissioning";
// The verifier is a field element followed by an uncompressed point: 32 + 65 = 97 bytes.
constexpr size_t kVerifierLength = Crypto::kP256_FE_Length + Crypto::kP256_Point_Length;
} // namespace

CHIP_ERROR PASESession::ComputeContext(const uint8_t (&initiatorRandom)[kRandomLength], const PBKDFParams &params,
                                       uint8_t (&context)[Crypto::kSHA256_Hash_Length])
{
    if (params.saltLength > sizeof(params.salt)) return CHIP_ERROR_INVALID_ARGUMENT;
    // Fixed byte order, low byte first, so the hash does not depend on the CPU: 1000 becomes E8 03
    // 00 00.
    const uint8_t iterations[4] = {(uint8_t)params.iterations, (uint8_t)(params.iterations >> 8),
                                   (uint8_t)(params.iterations >> 16), (uint8_t)(params.iterations >> 24)};
    Crypto::Hash_SHA256_stream hash;
    CHIP_ERROR err = hash.Begin();
    // The label goes in without its terminating zero.
    if (err == CHIP_NO_ERROR) err = hash.AddData(ByteSpan((const uint8_t *)kContextLabel, sizeof(kContextLabel) - 1));
    if (err == CHIP_NO_ERROR) err = hash.AddData(ByteSpan(initiatorRandom, kRandomLength));
    if (err == CHIP_NO_ERROR) err = hash.AddData(ByteSpan(params.responderRandom, kRandomLength));
    if (err == CHIP_NO_ERROR) err = hash.AddData(ByteSpan(iterations, sizeof(iterations)));
    if (err == CHIP_NO_ERROR) err = hash.AddData(ByteSpan(params.salt, params.saltLength));
    MutableByteSpan out(context);
    if (err == CHIP_NO_ERROR) err = hash.Finish(out);
    return err;
}

void PASESession::Clear()
{
    /* The protocol object keeps its confirmation and session keys until it
     * is destroyed: a fresh one leaves none of the last handshake behind. */
    mSpake2p.~Spake2p_P256_SHA256_HKDF_HMAC();
    // mSpake2p must hold a live object again, as the session's own destructor will destroy it once
    // more.
    new (&mSpake2p) Crypto::Spake2p_P256_SHA256_HKDF_HMAC();
    mState = State::kIdle;
}

CHIP_ERROR PASESession::HandlePBKDFParamRequest(const uint8_t (&initiatorRandom)[kRandomLength], PBKDFParams &out)
{
    // A new request drops any handshake in progress, even an established one.
    Clear();
    DeviceLayer::CommissionableDataProvider *provider = DeviceLayer::GetCommissionableDataProvider();
    if (provider == nullptr) return CHIP_ERROR_INCORRECT_STATE;

    PBKDFParams params;
    MutableByteSpan salt(params.salt);
    ReturnErrorOnFailure(provider->GetSpake2pIterationCount(params.iterations));
    ReturnErrorOnFailure(provider->GetSpake2pSalt(salt));
    params.saltLength = salt.size();
    if (params.saltLength < Crypto::kSpake2p_Min_PBKDF_Salt_Length) return CHIP_ERROR_INVALID_ARGUMENT;
    ReturnErrorOnFailure(Crypto::DRBG_get_bytes(params.responderRandom, kRandomLength));

    uint8_t verifier[kVerifierLength + 1];
    MutableByteSpan verifier_span(verifier);
    size_t verifier_length = 0;
    CHIP_ERROR err = provider->GetSpake2pVerifier(verifier_span, verifier_length);
    // The split below needs this exact length; a shorter verifier would feed unset bytes into the
    // point.
    if (err == CHIP_NO_ERROR && verifier_length != kVerifierLength) err = CHIP_ERROR_INVALID_ARGUMENT;
    uint8_t context[Crypto::kSHA256_Hash_Length];
    if (err == CHIP_NO_ERROR) err = ComputeContext(initiatorRandom, params, context);
    if (err == CHIP_NO_ERROR)
        err = mSpake2p.BeginVerifier(context, sizeof(context), verifier, Crypto::kP256_FE_Length,
                                     verifier + Crypto::kP256_FE_Length, Crypto::kP256_Point_Length);
    // Wiped before the error test, so the copy on the stack goes on success and failure alike.
    Crypto::ClearSecretData(verifier, sizeof(verifier));
    if (err != CHIP_NO_ERROR) {
        ChipLogError(AppServer, "PASE: commissionable data unusable: 0x%" CHIP_ERROR_FORMAT, err.Format());
        Clear();
        return err;
    }
    out = params;
    mState = State::kAwaitingPake1;
    return CHIP_NO_ERROR;
}

CHIP_ERROR PASESession::HandlePake1(const uint8_t *pA, size_t pALength, uint8_t (&pB)[kShareLength],
                                    uint8_t (&cB)[kConfirmationLength])
{
    if (mState != State::kAwaitingPake1) return CHIP_ERROR_INCORRECT_STATE;
    if (pA == nullptr || pALength != kShareLength) {
        Clear();
        return CHIP_ERROR_INVALID_ARGUMENT;
    }
    size_t y_length = sizeof(pB), cb_length = sizeof(cB);
    // Round one must come first: the confirmation from round two covers both shares, pB included.
    CHIP_ERROR err = mSpake2p.ComputeRoundOne(pB, &y_length);
    if (err == CHIP_NO_ERROR) err = mSpake2p.ComputeRoundTwo(pA, pALength, cB, &cb_length);
    if (err == CHIP_NO_ERROR && (y_length != kShareLength || cb_length != kConfirmationLength))
        err = CHIP_ERROR_INTERNAL;
    if (err != CHIP_NO_ERROR) {
        Clear();
        return err;
    }
    mState = State::kAwaitingPake3;
    return CHIP_NO_ERROR;
}

CHIP_ERROR PASESession::HandlePake3(const uint8_t *cA, size_t cALength)
{
    if (mState != State::kAwaitingPake3) return CHIP_ERROR_INCORRECT_STATE;
    CHIP_ERROR err = cA == nullptr || cALength != kConfirmationLength ? CHIP_ERROR_INVALID_ARGUMENT
                                                                      : mSpake2p.KeyConfirm(cA, cALength);
    // A wrong cA costs the whole handshake, so another guess at the passcode needs a new request
    // with fresh random bytes.
    if (err != CHIP_NO_ERROR) {
        Clear();
        return err;
    }
    mState = State::kEstablished;
    return CHIP_NO_ERROR;
}

} // namespace chip
