/*
 * Plays the commissioning side against the device's test entry points, returning the first error a
 * step meets. commission chains the passcode session, the fail-safe, the new fabric and the
 * completion in that order. The object carries state between calls: pase records whether the
 * device's confirmation matched, and add_noc stores the fabric and the index that remove_fabric
 * later uses.
 */
#include "matter_commissioner.h"

#include <cstring>

#include "core/kernel.h"
#include "crypto/CHIPCryptoPAL.h"
#include "matter_commissioning_testing.h"

namespace mattertest {

using chip::PASESession;
namespace Testing = chip::Testing;
namespace Crypto = chip::Crypto;

CHIP_ERROR Commissioner::pase()
{
    // Cleared first, so an early return cannot leave the result of an earlier session behind.
    m_device_confirmed = false;
    uint8_t initiator_random[PASESession::kRandomLength];
    ReturnErrorOnFailure(Crypto::DRBG_get_bytes(initiator_random, sizeof(initiator_random)));
    PASESession::PBKDFParams params;
    ReturnErrorOnFailure(Testing::PaseParamRequest(initiator_random, params));

    uint8_t context[Crypto::kSHA256_Hash_Length];
    ReturnErrorOnFailure(PASESession::ComputeContext(initiator_random, params, context));
    // Least significant byte first: 0x01020304 becomes 04 03 02 01. PBKDF2 must see the same byte
    // order the verifier was made with.
    const uint8_t passcode[4] = {(uint8_t)m_passcode, (uint8_t)(m_passcode >> 8), (uint8_t)(m_passcode >> 16),
                                 (uint8_t)(m_passcode >> 24)};
    // One derivation fills both 40-byte halves, w0s and then w1s, which BeginProver takes
    // separately.
    uint8_t ws[2 * 40];
    ReturnErrorOnFailure(Crypto::PBKDF2_SHA256(passcode, sizeof(passcode), params.salt, params.saltLength,
                                               params.iterations, sizeof(ws), ws));
    Crypto::Spake2p_P256_SHA256_HKDF_HMAC prover;
    CHIP_ERROR err = prover.BeginProver(context, sizeof(context), ws, 40, ws + 40, 40);
    // Wiped before err is looked at, so the failure path clears the secrets too.
    Crypto::ClearSecretData(ws, sizeof(ws));
    ReturnErrorOnFailure(err);

    uint8_t X[PASESession::kShareLength], Y[PASESession::kShareLength];
    uint8_t cA[PASESession::kConfirmationLength], cB[PASESession::kConfirmationLength];
    size_t x_len = sizeof(X), ca_len = sizeof(cA);
    ReturnErrorOnFailure(prover.ComputeRoundOne(X, &x_len));
    ReturnErrorOnFailure(Testing::PasePake1(X, Y, cB));
    // Round two needs the device's share Y and derives the keys that KeyConfirm checks cB with, so
    // it comes first.
    ReturnErrorOnFailure(prover.ComputeRoundTwo(Y, sizeof(Y), cA, &ca_len));
    m_device_confirmed = prover.KeyConfirm(cB, sizeof(cB)) == CHIP_NO_ERROR;
    return Testing::PasePake3(cA);
}

CHIP_ERROR Commissioner::arm_fail_safe(uint16_t seconds) { return Testing::ArmFailSafe(seconds); }

CHIP_ERROR Commissioner::add_noc(uint64_t fabric_id, chip::NodeId node_id, const std::string &label)
{
    Crypto::P256Keypair root;
    ReturnErrorOnFailure(root.Initialize(Crypto::ECPKeyTarget::ECDSA));
    m_fabric = chip::FabricInfo();
    m_fabric.vendorId = chip::VendorId::TestVendor1;
    m_fabric.fabricId = fabric_id;
    m_fabric.nodeId = node_id;
    // Only the public half is kept; the key pair itself ends with this call.
    memcpy(m_fabric.rootPublicKey, root.Pubkey().ConstBytes(), sizeof(m_fabric.rootPublicKey));
    // A longer label is cut, leaving the last byte for the terminator.
    strncpy(m_fabric.fabricLabel, label.c_str(), sizeof(m_fabric.fabricLabel) - 1);
    chip::FabricIndex index = chip::kUndefinedFabricIndex;
    ReturnErrorOnFailure(Testing::AddNOC(m_fabric, &index));
    // Stored only on success: after a refused AddNOC, m_fabric describes the new request while the
    // index is still the previous one.
    m_fabric_index = index;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Commissioner::complete() { return Testing::CommissioningComplete(); }

CHIP_ERROR Commissioner::commission()
{
    ReturnErrorOnFailure(pase());
    ReturnErrorOnFailure(arm_fail_safe());
    ReturnErrorOnFailure(add_noc());
    return complete();
}

CHIP_ERROR Commissioner::remove_fabric() { return Testing::RemoveFabric(m_fabric_index); }

bool Commissioner::wait_for_fail_safe_expiry(uint32_t max_ms)
{
    constexpr uint32_t kStepMs = 100;
    for (uint32_t waited = 0; Testing::IsFailSafeArmed(); waited += kStepMs) {
        // Checked between whole steps, so the wait rounds up: with max_ms 250 it gives up after
        // 300 ms. With 0 it tests the fail-safe once and does not wait.
        if (waited >= max_ms) return false;
        vetu_delay_ms(kStepMs);
    }
    return true;
}

} // namespace mattertest
