/*
 * The device's side of a passcode session over what a commissioner sends:
 * its share and its confirmation, of any length and value. Whatever they
 * hold, the responder must never crash, never establish a session on a
 * share or a confirmation that is not the genuine commissioner's, always
 * end a failed handshake (nothing left in progress), and establish the
 * session when both are genuine.
 *
 * Input: a mode byte, then data. Mode bit 0 clear: the data is a share
 * length byte, that many share bytes (cut to what follows), and the rest
 * as the confirmation (cut or padded with zeros to 32 bytes). Mode bit 0
 * set: a genuine commissioner with the right passcode, whose share and
 * confirmation are XORed with the data (share first, then confirmation);
 * no data, or zeros, leave them genuine.
 */
#include <cstdint>
#include <cstring>

#include "crypto/CHIPCryptoPAL.h"
#include "fuzz_boot.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "protocols/secure_channel/PASESession.h"
#include "sl_mbedtls.h"
#include "uECC.h"
#include "vetu_hal_random.h"

using namespace chip;
using namespace chip::Crypto;

namespace {

constexpr uint32_t kPasscode = 20202021;
const uint8_t kSalt[16] = {'S', 'P', 'A', 'K', 'E', '2', 'P', ' ', 'K', 'e', 'y', ' ', 'S', 'a', 'l', 't'};
constexpr uint32_t kIterations = 1000;

/* The passcode's PBKDF2 output (w0s, w1s) and the verifier made from it. */
uint8_t g_ws[80];
uint8_t g_verifier[97];

class FixedCommissionableData : public DeviceLayer::CommissionableDataProvider {
public:
    CHIP_ERROR GetSetupDiscriminator(uint16_t &d) override
    {
        d = 3840;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR SetSetupDiscriminator(uint16_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pIterationCount(uint32_t &n) override
    {
        n = kIterations;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetSpake2pSalt(MutableByteSpan &salt) override
    {
        return CopySpanToMutableSpan(ByteSpan(kSalt, sizeof(kSalt)), salt);
    }
    CHIP_ERROR GetSpake2pVerifier(MutableByteSpan &verifier, size_t &length) override
    {
        CHIP_ERROR err = CopySpanToMutableSpan(ByteSpan(g_verifier, sizeof(g_verifier)), verifier);
        length = verifier.size();
        return err;
    }
    CHIP_ERROR GetSetupPasscode(uint32_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR SetSetupPasscode(uint32_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

FixedCommissionableData g_data;

void setup()
{
    vetu_hal_random_init();
    sl_mbedtls_init();
    uECC_set_rng([](uint8_t *dest, unsigned size) {
        vetu_hal_random_fill_buf(dest, size);
        return 1;
    });
    const uint8_t passcode[4] = {(uint8_t)kPasscode, (uint8_t)(kPasscode >> 8), (uint8_t)(kPasscode >> 16),
                                 (uint8_t)(kPasscode >> 24)};
    fwfuzz::require(PBKDF2_SHA256(passcode, 4, kSalt, sizeof(kSalt), kIterations, sizeof(g_ws), g_ws) == CHIP_NO_ERROR,
                    "PBKDF2");
    Spake2p_P256_SHA256_HKDF_HMAC spake;
    fwfuzz::require(spake.InitInternal() == CHIP_NO_ERROR, "init");
    fwfuzz::require(spake.FELoad(g_ws, 40, spake.ScalarW0()) == CHIP_NO_ERROR, "w0");
    fwfuzz::require(spake.FEWrite(spake.ScalarW0(), g_verifier, 32) == CHIP_NO_ERROR, "w0 out");
    size_t l_length = 65;
    fwfuzz::require(spake.ComputeL(g_verifier + 32, &l_length, g_ws + 40, 40) == CHIP_NO_ERROR, "L");
    DeviceLayer::SetCommissionableDataProvider(&g_data);
}

void run_input(const uint8_t *data, size_t size)
{
    static PASESession session;
    const uint8_t initiator_random[PASESession::kRandomLength] = {7};
    PASESession::PBKDFParams params;
    fwfuzz::require(session.HandlePBKDFParamRequest(initiator_random, params) == CHIP_NO_ERROR, "parameter request");
    fwfuzz::require(session.IsInProgress(), "a handshake under way");

    const bool genuine = size > 0 && (data[0] & 1);
    data += size ? 1 : 0;
    size -= size ? 1 : 0;
    uint8_t share[256] = {}, confirmation[PASESession::kConfirmationLength] = {};
    size_t share_length = 0;
    bool changed = false;
    Spake2p_P256_SHA256_HKDF_HMAC prover;
    if (genuine) {
        uint8_t context[kSHA256_Hash_Length];
        fwfuzz::require(PASESession::ComputeContext(initiator_random, params, context) == CHIP_NO_ERROR, "context");
        fwfuzz::require(prover.BeginProver(context, sizeof(context), g_ws, 40, g_ws + 40, 40) == CHIP_NO_ERROR,
                        "prover");
        share_length = PASESession::kShareLength;
        fwfuzz::require(prover.ComputeRoundOne(share, &share_length) == CHIP_NO_ERROR, "share");
        for (size_t i = 0; i < size && i < share_length; i++) {
            share[i] ^= data[i];
            changed |= data[i] != 0;
        }
    } else {
        share_length = size ? data[0] : 0;
        data += size ? 1 : 0;
        size -= size ? 1 : 0;
        if (share_length > size) share_length = size;
        memcpy(share, data, share_length);
        data += share_length;
        size -= share_length;
        memcpy(confirmation, data, size < sizeof(confirmation) ? size : sizeof(confirmation));
        changed = true;
    }

    uint8_t y[PASESession::kShareLength], cb[PASESession::kConfirmationLength];
    CHIP_ERROR err = session.HandlePake1(share, share_length, y, cb);
    if (err != CHIP_NO_ERROR) {
        fwfuzz::require(changed, "the genuine share refused");
        fwfuzz::require(!session.IsInProgress() && !session.IsEstablished(), "a refused share ends the handshake");
        return;
    }
    if (genuine) {
        size_t ca_length = sizeof(confirmation);
        fwfuzz::require(prover.ComputeRoundTwo(y, sizeof(y), confirmation, &ca_length) == CHIP_NO_ERROR, "cA");
        for (size_t i = PASESession::kShareLength; i < size && i < PASESession::kShareLength + sizeof(confirmation);
             i++) {
            confirmation[i - PASESession::kShareLength] ^= data[i];
            changed |= data[i] != 0;
        }
    }
    err = session.HandlePake3(confirmation, sizeof(confirmation));
    if (changed) {
        fwfuzz::require(err != CHIP_NO_ERROR, "a session on a changed share or confirmation");
        fwfuzz::require(!session.IsInProgress() && !session.IsEstablished(), "a refused confirmation ends it");
    } else {
        fwfuzz::require(err == CHIP_NO_ERROR && session.IsEstablished(), "the genuine commissioner refused");
    }
    session.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fwfuzz::run([&] { run_input(data, size); }, setup, 60000);
    return 0;
}
