#pragma once
/*
 * The generic configuration manager's operations; included by the
 * platform's ConfigurationManagerImpl source, which instantiates them on its
 * store class.
 */
#include <stdio.h>
#include <string.h>

#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/BytesToHex.h"
#include "lib/support/CHIPLogging.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "platform/internal/GenericConfigurationManagerImpl.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

template <class ConfigClass>
Optional<System::Clock::Seconds32> GenericConfigurationManagerImpl<ConfigClass>::sFirmwareBuildChipEpochTime;

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::Init()
{
    char uniqueId[kMaxUniqueIdLength + 1];
    if (GetUniqueId(uniqueId, sizeof(uniqueId)) != CHIP_NO_ERROR) {
        ReturnErrorOnFailure(GenerateUniqueId(uniqueId, sizeof(uniqueId)));
        ReturnErrorOnFailure(StoreUniqueId(uniqueId, strlen(uniqueId)));
    }
    return CHIP_NO_ERROR;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetPrimaryMACAddress(MutableByteSpan buf)
{
    if (buf.size() != kPrimaryMACAddressLength) return CHIP_ERROR_INVALID_ARGUMENT;
    memset(buf.data(), 0, buf.size());
    if (GetPrimaryWiFiMACAddress(buf.data()) == CHIP_NO_ERROR) return CHIP_NO_ERROR;
    return CHIP_ERROR_NO_PRIMARY_MAC_ADDRESS;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetPrimaryWiFiMACAddress(uint8_t *buf)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetPrimary802154MACAddress(uint8_t *buf)
{
    return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetSoftwareVersionString(char *buf, size_t bufSize)
{
    if (bufSize < 2) return CHIP_ERROR_BUFFER_TOO_SMALL;
    buf[0] = '1';
    buf[1] = 0;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetSoftwareVersion(uint32_t &softwareVer)
{
    softwareVer = 1;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetFirmwareBuildChipEpochTime(System::Clock::Seconds32 &buildTime)
{
    buildTime = sFirmwareBuildChipEpochTime.ValueOr(System::Clock::Seconds32(kDefaultFirmwareBuildChipEpochTime));
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::SetFirmwareBuildChipEpochTime(System::Clock::Seconds32 buildTime)
{
    sFirmwareBuildChipEpochTime.SetValue(buildTime);
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetRegulatoryLocation(uint8_t &location)
{
    uint32_t value = 0;
    if (ReadConfigValue(ConfigClass::kConfigKey_RegulatoryLocation, value) == CHIP_NO_ERROR) {
        location = (uint8_t)value;
        return CHIP_NO_ERROR;
    }
    ReturnErrorOnFailure(GetLocationCapability(location));
    if (StoreRegulatoryLocation(location) != CHIP_NO_ERROR)
        ChipLogError(DeviceLayer, "Failed to store RegulatoryLocation");
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetCountryCode(char *buf, size_t bufSize, size_t &codeLen)
{
    return ReadConfigValueStr(ConfigClass::kConfigKey_CountryCode, buf, bufSize, codeLen);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreSerialNumber(const char *serialNum, size_t serialNumLen)
{
    return WriteConfigValueStr(ConfigClass::kConfigKey_SerialNum, serialNum, serialNumLen);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreManufacturingDate(const char *mfgDate, size_t mfgDateLen)
{
    return WriteConfigValueStr(ConfigClass::kConfigKey_ManufacturingDate, mfgDate, mfgDateLen);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreSoftwareVersion(uint32_t softwareVer)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreHardwareVersion(uint16_t hardwareVer)
{
    return WriteConfigValue(ConfigClass::kConfigKey_HardwareVersion, (uint32_t)hardwareVer);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreRegulatoryLocation(uint8_t location)
{
    return WriteConfigValue(ConfigClass::kConfigKey_RegulatoryLocation, (uint32_t)location);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreCountryCode(const char *code, size_t codeLen)
{
    return WriteConfigValueStr(ConfigClass::kConfigKey_CountryCode, code, codeLen);
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetRebootCount(uint32_t &rebootCount)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreRebootCount(uint32_t rebootCount)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetTotalOperationalHours(uint32_t &totalOperationalHours)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreTotalOperationalHours(uint32_t totalOperationalHours)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetBootReason(uint32_t &bootReason)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreBootReason(uint32_t bootReason)
{
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetUniqueId(char *buf, size_t bufSize)
{
    size_t len = 0;
    ReturnErrorOnFailure(ReadConfigValueStr(ConfigClass::kConfigKey_UniqueId, buf, bufSize, len));
    if (len >= bufSize) return CHIP_ERROR_BUFFER_TOO_SMALL;
    if (buf[len] != 0) return CHIP_ERROR_INVALID_STRING_LENGTH;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::StoreUniqueId(const char *uniqueId, size_t uniqueIdLen)
{
    return WriteConfigValueStr(ConfigClass::kConfigKey_UniqueId, uniqueId, uniqueIdLen);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GenerateUniqueId(char *buf, size_t bufSize)
{
    uint64_t random = Crypto::GetRandU64();
    return Encoding::BytesToHex((const uint8_t *)&random, sizeof(random), buf, bufSize,
                                Encoding::HexFlags::kUppercaseAndNullTerminate);
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetFailSafeArmed(bool &val)
{
    return ReadConfigValue(ConfigClass::kConfigKey_FailSafeArmed, val);
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::SetFailSafeArmed(bool val)
{
    return WriteConfigValue(ConfigClass::kConfigKey_FailSafeArmed, val);
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetBLEDeviceIdentificationInfo(BLEDeviceIdentificationInfo &info)
{
    info.Init();
    uint16_t vendorId = 0, productId = 0, discriminator = 0;
    ReturnErrorOnFailure(GetDeviceInstanceInfoProvider()->GetVendorId(vendorId));
    ReturnErrorOnFailure(GetDeviceInstanceInfoProvider()->GetProductId(productId));
    ReturnErrorOnFailure(GetCommissionableDataProvider()->GetSetupDiscriminator(discriminator));
    discriminator &= 0xFFF;
    info.DeviceDiscriminatorAndAdvVersion[0] = (uint8_t)discriminator;
    info.DeviceDiscriminatorAndAdvVersion[1] = (uint8_t)(discriminator >> 8);
    info.DeviceVendorId[0] = (uint8_t)vendorId;
    info.DeviceVendorId[1] = (uint8_t)(vendorId >> 8);
    info.DeviceProductId[0] = (uint8_t)productId;
    info.DeviceProductId[1] = (uint8_t)(productId >> 8);
    return CHIP_NO_ERROR;
}

template <class ConfigClass> bool GenericConfigurationManagerImpl<ConfigClass>::IsFullyProvisioned() { return true; }

template <class ConfigClass> void GenericConfigurationManagerImpl<ConfigClass>::InitiateFactoryReset() {}

template <class ConfigClass> void GenericConfigurationManagerImpl<ConfigClass>::LogDeviceConfig()
{
    DeviceInstanceInfoProvider *info = GetDeviceInstanceInfoProvider();
    ChipLogProgress(DeviceLayer, "Device Configuration:");
    {
        char serial[kMaxSerialNumberLength + 1] = {};
        if (info->GetSerialNumber(serial, sizeof(serial)) != CHIP_NO_ERROR) serial[0] = 0;
        serial[sizeof(serial) - 1] = 0;
        ChipLogProgress(DeviceLayer, "  Serial Number: %s", serial);
    }
    {
        uint16_t vendorId = 0;
        if (info->GetVendorId(vendorId) != CHIP_NO_ERROR) vendorId = 0;
        ChipLogProgress(DeviceLayer, "  Vendor Id: %u (0x%X)", vendorId, vendorId);
    }
    {
        uint16_t productId = 0;
        if (info->GetProductId(productId) != CHIP_NO_ERROR) productId = 0;
        ChipLogProgress(DeviceLayer, "  Product Id: %u (0x%X)", productId, productId);
    }
    {
        char name[33] = {};
        CHIP_ERROR err = info->GetProductName(name, sizeof(name));
        name[sizeof(name) - 1] = 0;
        if (err == CHIP_NO_ERROR)
            ChipLogProgress(DeviceLayer, "  Product Name: %s", name);
        else
            ChipLogError(DeviceLayer, "  Product Name: n/a (%" CHIP_ERROR_FORMAT ")", err.Format());
    }
    {
        uint16_t hardwareVersion = 0;
        if (info->GetHardwareVersion(hardwareVersion) != CHIP_NO_ERROR) hardwareVersion = 0;
        ChipLogProgress(DeviceLayer, "  Hardware Version: %u", hardwareVersion);
    }
    {
        uint16_t discriminator = 0;
        if (GetCommissionableDataProvider()->GetSetupDiscriminator(discriminator) != CHIP_NO_ERROR)
            discriminator = 0xFFFF;
        ChipLogProgress(DeviceLayer, "  Setup Discriminator (0xFFFF for UNKNOWN/ERROR): %u (0x%X)", discriminator,
                        discriminator);
    }
    {
        uint16_t year = 0;
        uint8_t month = 0, day = 0;
        if (info->GetManufacturingDate(year, month, day) == CHIP_NO_ERROR)
            ChipLogProgress(DeviceLayer, "  Manufacturing Date: %04u-%02u-%02u", year, month, day);
        else
            ChipLogProgress(DeviceLayer, "  Manufacturing Date: (not set)");
    }
    {
        uint32_t deviceType = 0;
        if (GetDeviceTypeId(deviceType) != CHIP_NO_ERROR) deviceType = 0;
        ChipLogProgress(DeviceLayer, "  Device Type: %lu (0x%lX)", (unsigned long)deviceType, (unsigned long)deviceType);
    }
}

template <class ConfigClass> bool GenericConfigurationManagerImpl<ConfigClass>::IsCommissionableDeviceTypeEnabled()
{
    return false;
}

template <class ConfigClass> CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetDeviceTypeId(uint32_t &deviceType)
{
    deviceType = kDeviceTypeId;
    return CHIP_NO_ERROR;
}

template <class ConfigClass> bool GenericConfigurationManagerImpl<ConfigClass>::IsCommissionableDeviceNameEnabled()
{
    return false;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetCommissionableDeviceName(char *buf, size_t bufSize)
{
    static const char kName[] = "Test Kitchen";
    if (bufSize <= strlen(kName)) return CHIP_ERROR_BUFFER_TOO_SMALL;
    memcpy(buf, kName, sizeof(kName));
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetInitialPairingHint(uint16_t &pairingHint)
{
    pairingHint = kInitialPairingHint;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetInitialPairingInstruction(char *buf, size_t bufSize)
{
    if (bufSize == 0) return CHIP_ERROR_BUFFER_TOO_SMALL;
    buf[0] = 0;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetSecondaryPairingHint(uint16_t &pairingHint)
{
    pairingHint = kSecondaryPairingHint;
    return CHIP_NO_ERROR;
}

template <class ConfigClass>
CHIP_ERROR GenericConfigurationManagerImpl<ConfigClass>::GetSecondaryPairingInstruction(char *buf, size_t bufSize)
{
    if (bufSize == 0) return CHIP_ERROR_BUFFER_TOO_SMALL;
    buf[0] = 0;
    return CHIP_NO_ERROR;
}

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
