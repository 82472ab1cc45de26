/*
 * Splits what the SDK must ask about a device into three abstract classes: the product's
 * description, the data for pairing by passcode, and the certificates and signature that attest
 * the device. Each class has a free setter and getter that pass a raw pointer, so the application
 * implements a class, installs an object and the SDK calls it through the base. The object must
 * therefore stay alive for as long as it can be reached through the getter.
 */
#pragma once
/*
 * The providers of device identity and commissioning data, installed by the
 * application and read by the SDK. Until one is installed, the getter
 * returns a provider that answers every call with 0x2D (not implemented).
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"

namespace chip {
namespace DeviceLayer {

class DeviceInstanceInfoProvider {
public:
    virtual ~DeviceInstanceInfoProvider() = default;
    virtual CHIP_ERROR GetVendorName(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetVendorId(uint16_t &vendorId) = 0;
    virtual CHIP_ERROR GetProductName(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetProductId(uint16_t &productId) = 0;
    virtual CHIP_ERROR GetPartNumber(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetProductURL(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetProductLabel(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetSerialNumber(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetManufacturingDate(uint16_t &year, uint8_t &month, uint8_t &day) = 0;
    virtual CHIP_ERROR GetHardwareVersion(uint16_t &hardwareVersion) = 0;
    virtual CHIP_ERROR GetHardwareVersionString(char *buf, size_t bufSize) = 0;
    // The span is passed by reference so that an implementation can shrink it to what it wrote: 16
    // bytes copied into a 32-byte span with CopySpanToMutableSpan leave its size at 16. Spans
    // never grow back through reduce_size, so build a fresh one before reusing the buffer.
    virtual CHIP_ERROR GetRotatingDeviceIdUniqueId(MutableByteSpan &uniqueIdSpan) = 0;
    // This and the next operation are optional for a provider. The defaults leave the output
    // untouched, so the caller must not read it after an error.
    virtual CHIP_ERROR GetProductFinish(uint8_t *finish) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetProductPrimaryColor(uint8_t *primaryColor) { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

// In SPAKE2+ the verifier is computed from the passcode, salt and iteration count, so these
// answers have to belong together. An implementation that accepts a new passcode while still
// returning the old verifier would make pairing with the new passcode fail.
class CommissionableDataProvider {
public:
    virtual ~CommissionableDataProvider() = default;
    virtual CHIP_ERROR GetSetupDiscriminator(uint16_t &setupDiscriminator) = 0;
    virtual CHIP_ERROR SetSetupDiscriminator(uint16_t setupDiscriminator) = 0;
    virtual CHIP_ERROR GetSpake2pIterationCount(uint32_t &iterationCount) = 0;
    virtual CHIP_ERROR GetSpake2pSalt(MutableByteSpan &saltBuf) = 0;
    virtual CHIP_ERROR GetSpake2pVerifier(MutableByteSpan &verifierBuf, size_t &outVerifierLen) = 0;
    virtual CHIP_ERROR GetSetupPasscode(uint32_t &setupPasscode) = 0;
    virtual CHIP_ERROR SetSetupPasscode(uint32_t setupPasscode) = 0;
};

/* A null pointer leaves the provider as it was. */
void SetDeviceInstanceInfoProvider(DeviceInstanceInfoProvider *provider);
DeviceInstanceInfoProvider *GetDeviceInstanceInfoProvider();
void SetCommissionableDataProvider(CommissionableDataProvider *provider);
CommissionableDataProvider *GetCommissionableDataProvider();

} // namespace DeviceLayer

namespace Credentials {

class DeviceAttestationCredentialsProvider {
public:
    virtual ~DeviceAttestationCredentialsProvider() = default;
    virtual CHIP_ERROR GetCertificationDeclaration(MutableByteSpan &outBuffer) = 0;
    virtual CHIP_ERROR GetFirmwareInformation(MutableByteSpan &outBuffer) = 0;
    virtual CHIP_ERROR GetDeviceAttestationCert(MutableByteSpan &outBuffer) = 0;
    virtual CHIP_ERROR GetProductAttestationIntermediateCert(MutableByteSpan &outBuffer) = 0;
    // The message goes in and the signature comes out; the class has no operation that returns the
    // private key, so a provider can keep it in hardware.
    virtual CHIP_ERROR SignWithDeviceAttestationKey(const ByteSpan &messageToSign, MutableByteSpan &outSignBuffer) = 0;
};

void SetDeviceAttestationCredentialsProvider(DeviceAttestationCredentialsProvider *provider);
DeviceAttestationCredentialsProvider *GetDeviceAttestationCredentialsProvider();

} // namespace Credentials
} // namespace chip
