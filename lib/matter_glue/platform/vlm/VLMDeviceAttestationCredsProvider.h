#pragma once
/* The attestation credentials: certificates and signing key in the key
 * store, the certification declaration from the other side. */
#include "platform/DeviceInstanceInfoProvider.h"

namespace chip {
namespace Credentials {
namespace VLM {

class VLMDACProvider : public DeviceAttestationCredentialsProvider {
public:
    CHIP_ERROR GetCertificationDeclaration(MutableByteSpan &outBuffer) override;
    CHIP_ERROR GetFirmwareInformation(MutableByteSpan &outBuffer) override;
    CHIP_ERROR GetDeviceAttestationCert(MutableByteSpan &outBuffer) override;
    CHIP_ERROR GetProductAttestationIntermediateCert(MutableByteSpan &outBuffer) override;
    CHIP_ERROR SignWithDeviceAttestationKey(const ByteSpan &messageToSign, MutableByteSpan &outSignBuffer) override;
    /* Once per start, before any reader; a second call is a broken
     * contract (the receive handler refuses a second Initialization). */
    void SetCertificationDeclaration(const uint8_t *data, size_t size);
    bool HasCertificationDeclaration() const { return m_cd_buffer || m_cd_size; }

private:
    uint8_t *m_cd_buffer = nullptr;
    size_t m_cd_size = 0;
};

VLMDACProvider &GetDeviceAttestationCredentialsProvider();

} // namespace VLM
} // namespace Credentials
} // namespace chip
