/*
 * Supplies shared implementations for most of the configuration interface, on top of a store that
 * the platform chooses through the template argument. The public overrides form the side the SDK
 * calls, while the protected pure virtuals are the typed access to stored values that the derived
 * class provides. The class stays abstract until those are defined, so it serves only as a base.
 */
#pragma once
/*
 * The SDK's generic configuration manager over a configuration store
 * class (ConfigClass: its key names and typed reads and writes). A
 * platform derives from it, replaces what it knows better, and supplies the
 * typed forwarders to its store.
 */
#include "lib/core/Optional.h"
#include "platform/ConfigurationManager.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

// Besides the protected operations, a concrete class must still define CanFactoryReset,
// ReadPersistedStorageValue and WritePersistedStorageValue, which are not overridden here.
// GetLocationCapability keeps the interface's default unless it is replaced.
template <class ConfigClass> class GenericConfigurationManagerImpl : public ConfigurationManager {
public:
    CHIP_ERROR Init() override;
    CHIP_ERROR GetPrimaryMACAddress(MutableByteSpan buf) override;
    CHIP_ERROR GetPrimaryWiFiMACAddress(uint8_t *buf) override;
    CHIP_ERROR GetPrimary802154MACAddress(uint8_t *buf) override;
    CHIP_ERROR GetSoftwareVersionString(char *buf, size_t bufSize) override;
    CHIP_ERROR GetSoftwareVersion(uint32_t &softwareVer) override;
    CHIP_ERROR GetFirmwareBuildChipEpochTime(System::Clock::Seconds32 &buildTime) override;
    CHIP_ERROR SetFirmwareBuildChipEpochTime(System::Clock::Seconds32 buildTime) override;
    CHIP_ERROR GetRegulatoryLocation(uint8_t &location) override;
    CHIP_ERROR GetCountryCode(char *buf, size_t bufSize, size_t &codeLen) override;
    CHIP_ERROR StoreSerialNumber(const char *serialNum, size_t serialNumLen) override;
    CHIP_ERROR StoreManufacturingDate(const char *mfgDate, size_t mfgDateLen) override;
    CHIP_ERROR StoreSoftwareVersion(uint32_t softwareVer) override;
    CHIP_ERROR StoreHardwareVersion(uint16_t hardwareVer) override;
    CHIP_ERROR StoreRegulatoryLocation(uint8_t location) override;
    CHIP_ERROR StoreCountryCode(const char *code, size_t codeLen) override;
    CHIP_ERROR GetRebootCount(uint32_t &rebootCount) override;
    CHIP_ERROR StoreRebootCount(uint32_t rebootCount) override;
    CHIP_ERROR GetTotalOperationalHours(uint32_t &totalOperationalHours) override;
    CHIP_ERROR StoreTotalOperationalHours(uint32_t totalOperationalHours) override;
    CHIP_ERROR GetBootReason(uint32_t &bootReason) override;
    CHIP_ERROR StoreBootReason(uint32_t bootReason) override;
    CHIP_ERROR GetUniqueId(char *buf, size_t bufSize) override;
    CHIP_ERROR StoreUniqueId(const char *uniqueId, size_t uniqueIdLen) override;
    CHIP_ERROR GenerateUniqueId(char *buf, size_t bufSize) override;
    CHIP_ERROR GetFailSafeArmed(bool &val) override;
    CHIP_ERROR SetFailSafeArmed(bool val) override;
    CHIP_ERROR GetBLEDeviceIdentificationInfo(BLEDeviceIdentificationInfo &deviceIdInfo) override;
    bool IsFullyProvisioned() override;
    void InitiateFactoryReset() override;
    void LogDeviceConfig() override;
    bool IsCommissionableDeviceTypeEnabled() override;
    CHIP_ERROR GetDeviceTypeId(uint32_t &deviceType) override;
    bool IsCommissionableDeviceNameEnabled() override;
    CHIP_ERROR GetCommissionableDeviceName(char *buf, size_t bufSize) override;
    CHIP_ERROR GetInitialPairingHint(uint16_t &pairingHint) override;
    CHIP_ERROR GetInitialPairingInstruction(char *buf, size_t bufSize) override;
    CHIP_ERROR GetSecondaryPairingHint(uint16_t &pairingHint) override;
    CHIP_ERROR GetSecondaryPairingInstruction(char *buf, size_t bufSize) override;

    /* The build time's default: 2023-10-10 16:28:52 UTC from 2000-01-01. */
    static constexpr uint32_t kDefaultFirmwareBuildChipEpochTime = 750270532;
    static constexpr uint16_t kInitialPairingHint = 33;
    static constexpr uint16_t kSecondaryPairingHint = 36;
    // Held in 32 bits to match the output type of GetDeviceTypeId, although the value fits in 16.
    static constexpr uint32_t kDeviceTypeId = 0xFFFF;

protected:
    /* The platform's typed forwarders to its store. */
    virtual CHIP_ERROR ReadConfigValue(Key key, bool &val) = 0;
    // The overload is picked by the exact type of the variable, because a non-const reference does
    // not convert. A uint8_t location or uint16_t version has to be read into a uint32_t first and
    // then narrowed.
    virtual CHIP_ERROR ReadConfigValue(Key key, uint32_t &val) = 0;
    virtual CHIP_ERROR ReadConfigValue(Key key, uint64_t &val) = 0;
    // The length comes back separately from the buffer's size. The binary read below depends on it
    // even more, since its data may contain zero bytes and so has no end marker.
    virtual CHIP_ERROR ReadConfigValueStr(Key key, char *buf, size_t bufSize, size_t &outLen) = 0;
    virtual CHIP_ERROR ReadConfigValueBin(Key key, uint8_t *buf, size_t bufSize, size_t &outLen) = 0;
    virtual CHIP_ERROR WriteConfigValue(Key key, bool val) = 0;
    // Cast narrower values to uint32_t before the call. A uint16_t or a plain int converts equally
    // well to bool, uint32_t and uint64_t, so the compiler rejects the call as ambiguous.
    virtual CHIP_ERROR WriteConfigValue(Key key, uint32_t val) = 0;
    virtual CHIP_ERROR WriteConfigValue(Key key, uint64_t val) = 0;
    // Without a length the text must end in a zero byte. The overload below takes the length
    // instead, which suits callers such as StoreSerialNumber that receive a pointer and a count.
    virtual CHIP_ERROR WriteConfigValueStr(Key key, const char *str) = 0;
    virtual CHIP_ERROR WriteConfigValueStr(Key key, const char *str, size_t strLen) = 0;
    virtual CHIP_ERROR WriteConfigValueBin(Key key, const uint8_t *data, size_t dataLen) = 0;
    // Pure like the others, so a platform has to define it even if the body is empty.
    virtual void RunConfigUnitTest() = 0;

private:
    // Static, so all objects built on the same ConfigClass share one build time, while another
    // ConfigClass gets its own. The Optional keeps "never set" apart from a time of 0, which is
    // itself a valid value.
    static Optional<System::Clock::Seconds32> sFirmwareBuildChipEpochTime;
};

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
