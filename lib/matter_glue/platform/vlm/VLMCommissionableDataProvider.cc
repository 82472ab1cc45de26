/* The commissioning secrets, read from the key store on every call. */
#include "VLMCommissionableDataProvider.h"

#include "CryptoStorage.h"

namespace chip {
namespace DeviceLayer {

namespace {
// Item ids within the MatterSetup key type. They have to match the ids the items are stored under,
// so they can't be renumbered here alone.
enum : uint32_t { kSalt = 0, kVerifier = 1, kIterations = 2, kDiscriminator = 3, kPasscode = 4 };
constexpr VetuHalCryptoKeyType kSetup = VetuHalCryptoKeyTypeMatterSetup;
} // namespace

CHIP_ERROR CommissionableDataProviderImpl::GetSetupDiscriminator(uint16_t &setupDiscriminator)
{
    return VLM::LoadCryptoStorageInteger(kSetup, kDiscriminator, setupDiscriminator);
}

// The discriminator and the passcode can't be changed through this provider; both setters ignore
// their argument and return an error.
CHIP_ERROR CommissionableDataProviderImpl::SetSetupDiscriminator(uint16_t) { return CHIP_ERROR_NOT_IMPLEMENTED; }

CHIP_ERROR CommissionableDataProviderImpl::GetSpake2pIterationCount(uint32_t &iterationCount)
{
    return VLM::LoadCryptoStorageInteger(kSetup, kIterations, iterationCount);
}

CHIP_ERROR CommissionableDataProviderImpl::GetSpake2pSalt(MutableByteSpan &saltBuf)
{
    return VLM::LoadCryptoStorageKey(kSetup, kSalt, saltBuf);
}

CHIP_ERROR CommissionableDataProviderImpl::GetSpake2pVerifier(MutableByteSpan &verifierBuf, size_t &outVerifierLen)
{
    CHIP_ERROR err = VLM::LoadCryptoStorageKey(kSetup, kVerifier, verifierBuf);
    // The length is taken from the span after the load, even when the load failed, so it means
    // something only if the returned error is CHIP_NO_ERROR.
    outVerifierLen = verifierBuf.size();
    return err;
}

CHIP_ERROR CommissionableDataProviderImpl::GetSetupPasscode(uint32_t &setupPasscode)
{
    return VLM::LoadCryptoStorageInteger(kSetup, kPasscode, setupPasscode);
}

CHIP_ERROR CommissionableDataProviderImpl::SetSetupPasscode(uint32_t) { return CHIP_ERROR_NOT_IMPLEMENTED; }

namespace VLM {
CommissionableDataProvider *GetCommissionableDataProvider()
{
    // Created on the first call and kept from then on, so the pointer stays valid for callers that
    // hold on to it.
    static CommissionableDataProviderImpl provider;
    return &provider;
}
} // namespace VLM

} // namespace DeviceLayer
} // namespace chip
