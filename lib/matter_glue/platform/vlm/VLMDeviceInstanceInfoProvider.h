/*
 * Supplies the Matter stack with this device's identity through the DeviceInstanceInfoProvider
 * interface. The getters are overrides, reached through the base class, while SetHardwareVersion
 * exists only on this class. The hardware version has its own state here, a number that starts at
 * 0 and a text that starts empty.
 */
#pragma once
/* The device instance information: identity items from the key store, the
 * hardware version from the other side. */
#include "platform/DeviceInstanceInfoProvider.h"

namespace chip {
namespace DeviceLayer {
namespace VLM {

class DeviceInstanceInfoProviderImpl : public DeviceInstanceInfoProvider {
public:
    CHIP_ERROR GetVendorName(char *buf, size_t bufSize) override;
    CHIP_ERROR GetVendorId(uint16_t &vendorId) override;
    CHIP_ERROR GetProductName(char *buf, size_t bufSize) override;
    CHIP_ERROR GetProductId(uint16_t &productId) override;
    CHIP_ERROR GetPartNumber(char *buf, size_t bufSize) override;
    CHIP_ERROR GetProductURL(char *buf, size_t bufSize) override;
    CHIP_ERROR GetProductLabel(char *buf, size_t bufSize) override;
    CHIP_ERROR GetSerialNumber(char *buf, size_t bufSize) override;
    CHIP_ERROR GetManufacturingDate(uint16_t &year, uint8_t &month, uint8_t &day) override;
    CHIP_ERROR GetHardwareVersion(uint16_t &hardwareVersion) override;
    CHIP_ERROR GetHardwareVersionString(char *buf, size_t bufSize) override;
    CHIP_ERROR GetRotatingDeviceIdUniqueId(MutableByteSpan &uniqueIdSpan) override;
    CHIP_ERROR SetHardwareVersion(uint16_t number, const char *text);

private:
    uint16_t m_hw_version = 0;
    // Room for 19 characters and the terminating zero.
    char m_hw_version_str[20] = {0};
};

// Returns the concrete class rather than the base, so that a caller can reach SetHardwareVersion.
DeviceInstanceInfoProviderImpl &GetDeviceInstanceInfoProvider();

} // namespace VLM
} // namespace DeviceLayer
} // namespace chip
