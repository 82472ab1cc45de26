/* The device instance information. Text items are always returned
 * terminated: the SDK prints them as C texts. */
#include "VLMDeviceInstanceInfoProvider.h"

#include <string.h>

#include "CryptoStorage.h"

namespace chip {
namespace DeviceLayer {
namespace VLM {

namespace {
// Item ids within the MatterDeviceInfo key type. The numbers select stored items, so new ones
// belong at the end.
enum : uint32_t {
    kVendorId = 0,
    kProductId = 1,
    kVendorName = 2,
    kProductName = 3,
    kPartNumber = 4,
    kProductUrl = 5,
    kProductLabel = 6,
    kSerialNumber = 7,
    kManufacturingDate = 8,
};
constexpr VetuHalCryptoKeyType kInfo = VetuHalCryptoKeyTypeMatterDeviceInfo;

CHIP_ERROR text(uint32_t id, char *buf, size_t size) { return LoadCryptoStorageText(kInfo, id, buf, size); }
} // namespace

CHIP_ERROR DeviceInstanceInfoProviderImpl::GetVendorName(char *buf, size_t bufSize)
{
    return text(kVendorName, buf, bufSize);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetVendorId(uint16_t &vendorId)
{
    return LoadCryptoStorageInteger(kInfo, kVendorId, vendorId);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetProductName(char *buf, size_t bufSize)
{
    return text(kProductName, buf, bufSize);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetProductId(uint16_t &productId)
{
    return LoadCryptoStorageInteger(kInfo, kProductId, productId);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetPartNumber(char *buf, size_t bufSize)
{
    return text(kPartNumber, buf, bufSize);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetProductURL(char *buf, size_t bufSize)
{
    return text(kProductUrl, buf, bufSize);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetProductLabel(char *buf, size_t bufSize)
{
    return text(kProductLabel, buf, bufSize);
}
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetSerialNumber(char *buf, size_t bufSize)
{
    return text(kSerialNumber, buf, bufSize);
}

// The item is four bytes: the year with its low byte first, then month and day. The caller's
// values are set only after a successful load.
CHIP_ERROR DeviceInstanceInfoProviderImpl::GetManufacturingDate(uint16_t &year, uint8_t &month, uint8_t &day)
{
    uint8_t date[4] = {0};
    MutableByteSpan span(date);
    CHIP_ERROR err = LoadCryptoStorageKey(kInfo, kManufacturingDate, span);
    if (err != CHIP_NO_ERROR) return err;
    // For the bytes E8 07 03 0F this gives 0xE8 | 0x07 << 8 = 0x07E8, the year 2024, followed by
    // month 3 and day 15.
    year = (uint16_t)(date[0] | date[1] << 8);
    month = date[2];
    day = date[3];
    return CHIP_NO_ERROR;
}

CHIP_ERROR DeviceInstanceInfoProviderImpl::GetHardwareVersion(uint16_t &hardwareVersion)
{
    // The hardware version comes from SetHardwareVersion() and not from the key store. An empty
    // text marks it as not set, even if a number was given.
    if (!m_hw_version_str[0]) return CHIP_ERROR_INCORRECT_STATE;
    hardwareVersion = m_hw_version;
    return CHIP_NO_ERROR;
}

CHIP_ERROR DeviceInstanceInfoProviderImpl::GetHardwareVersionString(char *buf, size_t bufSize)
{
    if (!m_hw_version_str[0]) return CHIP_ERROR_INCORRECT_STATE;
    if (!buf || !bufSize) return CHIP_ERROR_BUFFER_TOO_SMALL;
    // Leaves one byte for the terminator. A longer text is cut without an error: "1.2.3" with a
    // bufSize of 4 becomes "1.2".
    size_t n = strnlen(m_hw_version_str, bufSize - 1);
    memcpy(buf, m_hw_version_str, n);
    buf[n] = '\0';
    return CHIP_NO_ERROR;
}

CHIP_ERROR DeviceInstanceInfoProviderImpl::GetRotatingDeviceIdUniqueId(MutableByteSpan &uniqueIdSpan)
{
    // Reports success with an empty span, so callers have to look at the size to see that there is
    // no unique id.
    uniqueIdSpan.reduce_size(0);
    return CHIP_NO_ERROR;
}

// Has to run before the two hardware version getters can succeed. A null text is stored as an
// empty one, which makes both return CHIP_ERROR_INCORRECT_STATE, and a text too long for the field
// is cut to fit.
CHIP_ERROR DeviceInstanceInfoProviderImpl::SetHardwareVersion(uint16_t number, const char *text)
{
    m_hw_version = number;
    size_t n = text ? strnlen(text, sizeof(m_hw_version_str) - 1) : 0;
    // The empty literal replaces a null text because memcpy() needs a valid pointer even for zero
    // bytes.
    memcpy(m_hw_version_str, text ? text : "", n);
    m_hw_version_str[n] = '\0';
    return CHIP_NO_ERROR;
}

DeviceInstanceInfoProviderImpl &GetDeviceInstanceInfoProvider()
{
    // One shared instance, so the version set through it is what later readers get.
    static DeviceInstanceInfoProviderImpl provider;
    return provider;
}

} // namespace VLM
} // namespace DeviceLayer
} // namespace chip
