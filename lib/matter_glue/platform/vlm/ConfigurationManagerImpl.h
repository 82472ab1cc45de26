/*
 * Routes the stack's configuration queries to rows in SilabsConfig, with the generic template
 * doing the work that is not overridden here. Init runs the template's own Init and then advances
 * the boot count, so the count is current only after it. Typed reads and writes go through the
 * protected overrides, which forward to the same store. A factory reset is only queued by the
 * public call and runs later in a private static handler.
 */
#pragma once
/*
 * The configuration manager: the SDK's generic one on the port's
 * configuration store, with this device's software version, counters, boot
 * reason and factory reset.
 */
#include "SilabsConfig.h"
#include "platform/internal/GenericConfigurationManagerImpl.h"

namespace chip {
namespace DeviceLayer {

class ConfigurationManagerImpl : public Internal::GenericConfigurationManagerImpl<Internal::SilabsConfig> {
public:
    // The numeric and the text version are both produced from this constant, so changing it here
    // keeps the two in step.
    static constexpr uint32_t kSoftwareVersion = 3;

    static ConfigurationManagerImpl &GetDefaultInstance();

    CHIP_ERROR Init() override;
    CHIP_ERROR GetPrimaryWiFiMACAddress(uint8_t *buf) override;
    CHIP_ERROR GetSoftwareVersionString(char *buf, size_t bufSize) override;
    CHIP_ERROR GetSoftwareVersion(uint32_t &softwareVer) override;
    CHIP_ERROR GetRebootCount(uint32_t &rebootCount) override;
    CHIP_ERROR GetTotalOperationalHours(uint32_t &totalOperationalHours) override;
    CHIP_ERROR StoreTotalOperationalHours(uint32_t totalOperationalHours) override;
    CHIP_ERROR GetBootReason(uint32_t &bootReason) override;
    void InitiateFactoryReset() override;
    bool CanFactoryReset() override;
    // Both persisted-storage calls use the low byte of the key and refuse the one that would land
    // on the migration number.
    CHIP_ERROR ReadPersistedStorageValue(Key key, uint32_t &value) override;
    CHIP_ERROR WritePersistedStorageValue(Key key, uint32_t value) override;
    ~ConfigurationManagerImpl() override = default;

protected:
    CHIP_ERROR ReadConfigValue(Key key, bool &val) override;
    CHIP_ERROR ReadConfigValue(Key key, uint32_t &val) override;
    CHIP_ERROR ReadConfigValue(Key key, uint64_t &val) override;
    CHIP_ERROR ReadConfigValueStr(Key key, char *buf, size_t bufSize, size_t &outLen) override;
    CHIP_ERROR ReadConfigValueBin(Key key, uint8_t *buf, size_t bufSize, size_t &outLen) override;
    CHIP_ERROR WriteConfigValue(Key key, bool val) override;
    CHIP_ERROR WriteConfigValue(Key key, uint32_t val) override;
    CHIP_ERROR WriteConfigValue(Key key, uint64_t val) override;
    CHIP_ERROR WriteConfigValueStr(Key key, const char *str) override;
    CHIP_ERROR WriteConfigValueStr(Key key, const char *str, size_t strLen) override;
    CHIP_ERROR WriteConfigValueBin(Key key, const uint8_t *data, size_t dataLen) override;
    void RunConfigUnitTest() override;

private:
    // Static because ScheduleWork takes a plain function with one intptr_t argument; the argument
    // is not used.
    static void DoFactoryReset(intptr_t arg);
    static void IncreaseBootCount();
};

// The same object as ConfigurationMgr() returns, but with its concrete type.
inline ConfigurationManagerImpl &ConfigurationMgrImpl() { return ConfigurationManagerImpl::GetDefaultInstance(); }

} // namespace DeviceLayer
} // namespace chip
