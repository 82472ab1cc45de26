/*
 * Supplies the SDK with the setup discriminator, the passcode and the SPAKE2+ parameters by
 * looking them up on request. The class has no fields of its own, and
 * GetCommissionableDataProvider() hands the same instance to every caller. The two setters return
 * CHIP_ERROR_NOT_IMPLEMENTED.
 */
#pragma once
/* The commissioning secrets from the key store (MatterSetup items). */
#include "platform/DeviceInstanceInfoProvider.h"

namespace chip {
namespace DeviceLayer {

class CommissionableDataProviderImpl : public CommissionableDataProvider {
public:
    CHIP_ERROR GetSetupDiscriminator(uint16_t &setupDiscriminator) override;
    CHIP_ERROR SetSetupDiscriminator(uint16_t setupDiscriminator) override;
    CHIP_ERROR GetSpake2pIterationCount(uint32_t &iterationCount) override;
    CHIP_ERROR GetSpake2pSalt(MutableByteSpan &saltBuf) override;
    CHIP_ERROR GetSpake2pVerifier(MutableByteSpan &verifierBuf, size_t &outVerifierLen) override;
    CHIP_ERROR GetSetupPasscode(uint32_t &setupPasscode) override;
    CHIP_ERROR SetSetupPasscode(uint32_t setupPasscode) override;
};

namespace VLM {
CommissionableDataProvider *GetCommissionableDataProvider();
} // namespace VLM

} // namespace DeviceLayer
} // namespace chip
