/*
 * The configuration manager's own rows: software version 3, the boot count
 * (one more at every stack start), the operational hours, boot reason 0,
 * the persisted counters and the factory reset of the Matter data. Factory
 * data, the counters and the migration number survive a factory reset.
 */
#include "ConfigurationManagerImpl.h"

#include <new>
#include <stdio.h>

#include "KeyValueStoreManagerImpl.h"
#include "lib/support/CHIPLogging.h"
#include "platform/PlatformManager.h"
#include "platform/internal/GenericConfigurationManagerImpl.ipp"

namespace chip {
namespace DeviceLayer {

using Internal::SilabsConfig;

namespace Internal {
// The member definitions from the .ipp are compiled here, once, for SilabsConfig. Units that
// include only the header link against this instantiation.
template class GenericConfigurationManagerImpl<SilabsConfig>;
}

// The object is built by placement new in static storage on the first call. No destructor is
// registered for it, so references handed out stay valid until the program ends.
ConfigurationManagerImpl &ConfigurationManagerImpl::GetDefaultInstance()
{
    alignas(ConfigurationManagerImpl) static uint8_t sStorage[sizeof(ConfigurationManagerImpl)];
    static ConfigurationManagerImpl *sInstance = new (sStorage) ConfigurationManagerImpl();
    return *sInstance;
}

ConfigurationManager &ConfigurationMgr() { return ConfigurationManagerImpl::GetDefaultInstance(); }

CHIP_ERROR ConfigurationManagerImpl::Init()
{
    // The generic part comes first: if it fails, its error is returned and the boot count is left
    // as it was.
    ReturnErrorOnFailure(Internal::GenericConfigurationManagerImpl<SilabsConfig>::Init());
    IncreaseBootCount();
    return CHIP_NO_ERROR;
}

void ConfigurationManagerImpl::IncreaseBootCount()
{
    // With no row stored, the count stays 0 and the first start writes 1; a stored 7 becomes 8.
    // The result of the write is dropped, so a store that refuses it does not stop the stack from
    // starting.
    uint32_t count = 0;
    if (SilabsConfig::ConfigValueExists(SilabsConfig::kConfigKey_BootCount)) GetDefaultInstance().GetRebootCount(count);
    (void)SilabsConfig::WriteConfigValue(SilabsConfig::kConfigKey_BootCount, count + 1);
}

CHIP_ERROR ConfigurationManagerImpl::GetPrimaryWiFiMACAddress(uint8_t *buf)
{
    // The buffer is not written, so a caller must look at the error before using it.
    return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE;
}

CHIP_ERROR ConfigurationManagerImpl::GetSoftwareVersionString(char *buf, size_t bufSize)
{
    // The cast matches the %zu format. The text is "3", which takes two bytes with its terminator.
    snprintf(buf, bufSize, "%zu", (size_t)kSoftwareVersion);
    return CHIP_NO_ERROR;
}

CHIP_ERROR ConfigurationManagerImpl::GetSoftwareVersion(uint32_t &softwareVer)
{
    softwareVer = kSoftwareVersion;
    return CHIP_NO_ERROR;
}

CHIP_ERROR ConfigurationManagerImpl::GetRebootCount(uint32_t &rebootCount)
{
    // A missing row comes back as the store's error, not as 0; IncreaseBootCount therefore asks
    // whether the row exists before it calls this.
    return SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_BootCount, rebootCount);
}

CHIP_ERROR ConfigurationManagerImpl::GetTotalOperationalHours(uint32_t &totalOperationalHours)
{
    // A device that has never stored its hours reports 0 with success, so only a real read failure
    // reaches the caller as an error.
    if (!SilabsConfig::ConfigValueExists(SilabsConfig::kConfigKey_TotalOperationalHours)) {
        totalOperationalHours = 0;
        return CHIP_NO_ERROR;
    }
    return SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_TotalOperationalHours, totalOperationalHours);
}

CHIP_ERROR ConfigurationManagerImpl::StoreTotalOperationalHours(uint32_t totalOperationalHours)
{
    return SilabsConfig::WriteConfigValue(SilabsConfig::kConfigKey_TotalOperationalHours, totalOperationalHours);
}

CHIP_ERROR ConfigurationManagerImpl::GetBootReason(uint32_t &bootReason)
{
    bootReason = 0;
    return CHIP_NO_ERROR;
}

// The reset is queued for the Matter event loop and this returns before anything is erased. A
// caller must not take the return as the end of the reset.
void ConfigurationManagerImpl::InitiateFactoryReset() { (void)PlatformMgr().ScheduleWork(DoFactoryReset, 0); }

bool ConfigurationManagerImpl::CanFactoryReset() { return true; }

void ConfigurationManagerImpl::DoFactoryReset(intptr_t arg)
{
    ChipLogProgress(DeviceLayer, "Performing factory reset");
    // A failure here is logged and does not end the reset: the key-value partition is erased in
    // either case, so the stack's stored data goes even when the configuration rows could not be
    // cleared.
    CHIP_ERROR err = SilabsConfig::FactoryResetConfig();
    if (err != CHIP_NO_ERROR) ChipLogError(DeviceLayer, "Factory reset failed: %s", ErrorStr(err));
    PersistedStorage::KeyValueStoreMgrImpl().ErasePartition();
}

/* The counter of a persisted-storage key. The migration number is a value
 * object among the counters' keys: a counter written there would replace it,
 * and the next start would run every migration again. */
static bool persisted_counter(ConfigurationManager::Key key, uint8_t &counter)
{
    // Only the low byte of the key selects the counter: key 0x0105 gives counter 5, and so does
    // 0x0205. Keys must differ in that byte to have counters of their own.
    counter = (uint8_t)(key & 0xFF);
    return SilabsConfig::kMinConfigKey_MatterCounter + counter != SilabsConfig::kConfigKey_MigrationCounter;
}

CHIP_ERROR ConfigurationManagerImpl::ReadPersistedStorageValue(Key key, uint32_t &value)
{
    uint8_t counter = 0;
    // The key is checked before the store is touched, and `value` is left alone when it is
    // refused.
    if (!persisted_counter(key, counter)) return CHIP_ERROR_INVALID_ARGUMENT;
    CHIP_ERROR err = SilabsConfig::ReadConfigValueCounter(counter, value);
    // The store's "not found" becomes the persisted-storage one, so a caller can tell a counter
    // that was never written from a failed read. Other errors pass unchanged.
    if (err == CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND) err = CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND;
    return err;
}

CHIP_ERROR ConfigurationManagerImpl::WritePersistedStorageValue(Key key, uint32_t value)
{
    uint8_t counter = 0;
    // The same check as for reading, and the one that matters more: it keeps a counter write off
    // the migration number.
    if (!persisted_counter(key, counter)) return CHIP_ERROR_INVALID_ARGUMENT;
    return SilabsConfig::WriteConfigValueCounter(counter, value);
}

// This and the following overrides hand the key and value on unchanged. The type of the argument
// selects the overload, so a value must be read with the same width it was written with.
CHIP_ERROR ConfigurationManagerImpl::ReadConfigValue(Key key, bool &val)
{
    return SilabsConfig::ReadConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::ReadConfigValue(Key key, uint32_t &val)
{
    return SilabsConfig::ReadConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::ReadConfigValue(Key key, uint64_t &val)
{
    return SilabsConfig::ReadConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::ReadConfigValueStr(Key key, char *buf, size_t bufSize, size_t &outLen)
{
    return SilabsConfig::ReadConfigValueStr(key, buf, bufSize, outLen);
}
CHIP_ERROR ConfigurationManagerImpl::ReadConfigValueBin(Key key, uint8_t *buf, size_t bufSize, size_t &outLen)
{
    return SilabsConfig::ReadConfigValueBin(key, buf, bufSize, outLen, 0);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValue(Key key, bool val)
{
    return SilabsConfig::WriteConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValue(Key key, uint32_t val)
{
    return SilabsConfig::WriteConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValue(Key key, uint64_t val)
{
    return SilabsConfig::WriteConfigValue(key, val);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValueStr(Key key, const char *str)
{
    return SilabsConfig::WriteConfigValueStr(key, str);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValueStr(Key key, const char *str, size_t strLen)
{
    return SilabsConfig::WriteConfigValueStr(key, str, strLen);
}
CHIP_ERROR ConfigurationManagerImpl::WriteConfigValueBin(Key key, const uint8_t *data, size_t dataLen)
{
    return SilabsConfig::WriteConfigValueBin(key, data, dataLen);
}
// The override is empty, so calling it leaves the stored rows untouched.
void ConfigurationManagerImpl::RunConfigUnitTest() { }

} // namespace DeviceLayer
} // namespace chip
