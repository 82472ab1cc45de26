/*
 * Defines the abstract interface through which the device's settings are read and stored, plus the
 * byte record used in BLE advertising. Most operations report a CHIP_ERROR and hand their result
 * back through a reference or a caller's buffer, so an output counts only once the result has been
 * checked. Among the operations only GetLocationCapability has a body; a concrete platform class
 * has to supply the others. Calls go through virtual slots, so after a reorder all code that uses
 * the class must be rebuilt together.
 */
#pragma once
/*
 * The device layer's configuration manager: identity, counters and the
 * factory reset. The operations are virtual in this order; the SDK reaches
 * the platform's instance through ConfigurationMgr().
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"
#include "system/SystemClock.h"

namespace chip {
namespace DeviceLayer {

/* The BLE advertisement's identification record. */
struct BLEDeviceIdentificationInfo {
    // Each field is a byte or a byte array, so the record has no padding and takes 1 + 2 + 2 + 2 +
    // 1 = 8 bytes. Two-byte values are read low byte first whatever the core's byte order.
    uint8_t OpCode;
    uint8_t DeviceDiscriminatorAndAdvVersion[2];
    uint8_t DeviceVendorId[2];
    uint8_t DeviceProductId[2];
    uint8_t AdditionalDataFlag;
    // Assigns a zeroed temporary over the whole record, so it has to run before the fields are
    // filled in; a later call wipes them.
    void Init() { *this = BLEDeviceIdentificationInfo {}; }
    uint16_t GetDeviceDiscriminator() const
    {
        // The discriminator is the low 12 bits; the mask drops the top four bits of the second
        // byte, which share the array. Bytes 0x34, 0x12 combine to 0x1234 and give 0x234.
        return (uint16_t)((DeviceDiscriminatorAndAdvVersion[0] | (DeviceDiscriminatorAndAdvVersion[1] << 8)) & 0xFFF);
    }
    // All 16 bits count here, so there is no mask: bytes 0xF1, 0xFF give 0xFFF1.
    uint16_t GetVendorId() const { return (uint16_t)(DeviceVendorId[0] | (DeviceVendorId[1] << 8)); }
    uint16_t GetProductId() const { return (uint16_t)(DeviceProductId[0] | (DeviceProductId[1] << 8)); }
};

enum class RegulatoryLocationType : uint8_t {
    kIndoor = 0,
    kOutdoor = 1,
    kIndoorOutdoor = 2,
};

class ConfigurationManager {
public:
    using Key = uint32_t;

    static constexpr size_t kMaxSerialNumberLength = 32;
    static constexpr size_t kMaxUniqueIdLength = 32;
    static constexpr size_t kPrimaryMACAddressLength = 6;
    static constexpr size_t kMaxCommissionableDeviceNameLength = 32;

    virtual CHIP_ERROR GetPrimaryMACAddress(MutableByteSpan buf) = 0;
    // Takes a bare pointer with no size, so an implementation cannot check the room; the caller
    // must supply a buffer that holds the whole address. GetPrimaryMACAddress carries its size in
    // the span.
    virtual CHIP_ERROR GetPrimaryWiFiMACAddress(uint8_t *buf) = 0;
    virtual CHIP_ERROR GetPrimary802154MACAddress(uint8_t *buf) = 0;
    virtual CHIP_ERROR GetSoftwareVersionString(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetSoftwareVersion(uint32_t &softwareVer) = 0;
    virtual CHIP_ERROR GetFirmwareBuildChipEpochTime(System::Clock::Seconds32 &buildTime) = 0;
    virtual CHIP_ERROR SetFirmwareBuildChipEpochTime(System::Clock::Seconds32 buildTime) = 0;
    virtual CHIP_ERROR GetRegulatoryLocation(uint8_t &location) = 0;
    virtual CHIP_ERROR GetCountryCode(char *buf, size_t bufSize, size_t &codeLen) = 0;
    virtual CHIP_ERROR StoreSerialNumber(const char *serialNum, size_t serialNumLen) = 0;
    virtual CHIP_ERROR StoreManufacturingDate(const char *mfgDate, size_t mfgDateLen) = 0;
    virtual CHIP_ERROR StoreSoftwareVersion(uint32_t softwareVer) = 0;
    virtual CHIP_ERROR StoreHardwareVersion(uint16_t hardwareVer) = 0;
    virtual CHIP_ERROR StoreRegulatoryLocation(uint8_t location) = 0;
    virtual CHIP_ERROR StoreCountryCode(const char *code, size_t codeLen) = 0;
    // There is no increment operation: counting a boot means reading, adding one and storing, such
    // as 7 read and 8 stored. Two callers that interleave could both store 8.
    virtual CHIP_ERROR GetRebootCount(uint32_t &rebootCount) = 0;
    virtual CHIP_ERROR StoreRebootCount(uint32_t rebootCount) = 0;
    virtual CHIP_ERROR GetTotalOperationalHours(uint32_t &totalOperationalHours) = 0;
    virtual CHIP_ERROR StoreTotalOperationalHours(uint32_t totalOperationalHours) = 0;
    virtual CHIP_ERROR GetBootReason(uint32_t &bootReason) = 0;
    virtual CHIP_ERROR StoreBootReason(uint32_t bootReason) = 0;
    virtual CHIP_ERROR GetUniqueId(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR StoreUniqueId(const char *uniqueId, size_t uniqueIdLen) = 0;
    virtual CHIP_ERROR GenerateUniqueId(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetFailSafeArmed(bool &val) = 0;
    virtual CHIP_ERROR SetFailSafeArmed(bool val) = 0;
    virtual CHIP_ERROR GetBLEDeviceIdentificationInfo(BLEDeviceIdentificationInfo &deviceIdInfo) = 0;
    virtual bool IsFullyProvisioned() = 0;
    // Returns nothing, so a caller cannot learn from this call whether the reset went through.
    virtual void InitiateFactoryReset() = 0;
    virtual void LogDeviceConfig() = 0;
    virtual bool IsCommissionableDeviceTypeEnabled() = 0;
    virtual CHIP_ERROR GetDeviceTypeId(uint32_t &deviceType) = 0;
    virtual bool IsCommissionableDeviceNameEnabled() = 0;
    virtual CHIP_ERROR GetCommissionableDeviceName(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetInitialPairingHint(uint16_t &pairingHint) = 0;
    virtual CHIP_ERROR GetInitialPairingInstruction(char *buf, size_t bufSize) = 0;
    virtual CHIP_ERROR GetSecondaryPairingHint(uint16_t &pairingHint) = 0;
    virtual CHIP_ERROR GetSecondaryPairingInstruction(char *buf, size_t bufSize) = 0;
    /* The SDK's default: indoor and outdoor. */
    virtual CHIP_ERROR GetLocationCapability(uint8_t &location)
    {
        // A scoped enum does not convert to an integer by itself, hence the cast; the caller
        // receives 2.
        location = (uint8_t)RegulatoryLocationType::kIndoorOutdoor;
        return CHIP_NO_ERROR;
    }
    virtual CHIP_ERROR Init() = 0;
    virtual bool CanFactoryReset() = 0;
    virtual CHIP_ERROR ReadPersistedStorageValue(Key key, uint32_t &value) = 0;
    virtual CHIP_ERROR WritePersistedStorageValue(Key key, uint32_t value) = 0;
    virtual ~ConfigurationManager() = default;

protected:
    ConfigurationManager() = default;
};

ConfigurationManager &ConfigurationMgr();

} // namespace DeviceLayer
} // namespace chip
