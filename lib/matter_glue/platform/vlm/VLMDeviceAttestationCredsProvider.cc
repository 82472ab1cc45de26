/* The attestation credentials. */
#include "VLMDeviceAttestationCredsProvider.h"

#include <string.h>

#include "CryptoStorage.h"
#include "core/check.h"
#include "lib/support/CHIPMem.h"

namespace chip {
namespace Credentials {
namespace VLM {

using DeviceLayer::VLM::LoadCryptoStorageKey;

namespace {
// Item ids within the MatterAttestation key type, as the key store knows them.
enum : uint32_t { kKey = 0, kDac = 1, kPai = 2 };
} // namespace

CHIP_ERROR VLMDACProvider::GetCertificationDeclaration(MutableByteSpan &outBuffer)
{
    if (!m_cd_buffer || !m_cd_size) return CHIP_ERROR_CERTIFICATION_DECLARATION_NOT_FOUND;
    return CopySpanToMutableSpan(ByteSpan(m_cd_buffer, m_cd_size), outBuffer);
}

CHIP_ERROR VLMDACProvider::GetFirmwareInformation(MutableByteSpan &outBuffer)
{
    // Success with an empty span tells the caller that there is no firmware information.
    outBuffer.reduce_size(0);
    return CHIP_NO_ERROR;
}

CHIP_ERROR VLMDACProvider::GetDeviceAttestationCert(MutableByteSpan &outBuffer)
{
    return LoadCryptoStorageKey(VetuHalCryptoKeyTypeMatterAttestation, kDac, outBuffer);
}

CHIP_ERROR VLMDACProvider::GetProductAttestationIntermediateCert(MutableByteSpan &outBuffer)
{
    return LoadCryptoStorageKey(VetuHalCryptoKeyTypeMatterAttestation, kPai, outBuffer);
}

// Passes only the key's type and id, so the private key doesn't go through this class.
CHIP_ERROR VLMDACProvider::SignWithDeviceAttestationKey(const ByteSpan &messageToSign, MutableByteSpan &outSignBuffer)
{
    return DeviceLayer::VLM::SignWithECDSA256Key(VetuHalCryptoKeyTypeMatterAttestation, kKey, messageToSign,
                                                 outSignBuffer);
}

void VLMDACProvider::SetCertificationDeclaration(const uint8_t *data, size_t size)
{
    vetu_check(data != nullptr);
    // A stored declaration is never replaced, so spans over the buffer can't lose their data.
    vetu_check(!m_cd_buffer && !m_cd_size);
    // An empty declaration stores nothing: GetCertificationDeclaration() goes on returning "not
    // found", and a later call still passes the check above. data must be non-null even then.
    if (!size) return;
    // A private copy, so the caller may reuse its data after the call.
    m_cd_buffer = (uint8_t *)Platform::MemoryAlloc(size);
    vetu_check(m_cd_buffer != nullptr);
    memcpy(m_cd_buffer, data, size);
    m_cd_size = size;
}

VLMDACProvider &GetDeviceAttestationCredentialsProvider()
{
    static VLMDACProvider provider;
    return provider;
}

} // namespace VLM
} // namespace Credentials
} // namespace chip
