/* The stored layouts' migrations, in the order they must run: the
 * credentials' move empties the boot count and hours keys before the
 * counters' move fills them. */
#include "MigrationManager.h"

#include "KeyValueStoreManagerImpl.h"
#include "SilabsConfig.h"

namespace chip {
namespace DeviceLayer {
namespace Silabs {

using Internal::SilabsConfig;

namespace {

// Does nothing when no key map is stored or when it already has the current size.
void MigrateKvsMap() { PersistedStorage::KeyValueStoreManagerImpl::KvsMapMigration(); }

void MigrateDacProvider()
{
    // Moves eight consecutive keys, each to the same offset from the credentials' first key.
    for (uint32_t i = 0; i < 8; i++)
        MigrationManager::MigrateUint32(SilabsConfig::kConfigKey_BootCount + i,
                                        SilabsConfig::kConfigKey_Creds_KeyId + i);
}

void MigrateCounterConfigs()
{
    MigrationManager::MigrateUint32(SilabsConfig::kMinConfigKey_MatterCounter, SilabsConfig::kConfigKey_BootCount);
    MigrationManager::MigrateUint32(SilabsConfig::kMinConfigKey_MatterCounter + 1,
                                    SilabsConfig::kConfigKey_TotalOperationalHours);
}

void MigrateHardwareVersion()
{
    MigrationManager::MigrateUint16(Internal::SilabsConfigKey(SilabsConfig::kMatterConfig_KeyBase, 0x08),
                                    SilabsConfig::kConfigKey_HardwareVersion);
}

struct Migration {
    uint32_t number;
    void (*function)();
};

// Numbers are compared with the stored counter, so an entry's number must stay as it is and a new
// entry needs a higher one.
const Migration migrationTable[] = {
    {1, MigrateKvsMap},
    {2, MigrateDacProvider},
    {3, MigrateCounterConfigs},
    {4, MigrateHardwareVersion},
};

template <typename T> void migrate(uint32_t oldKey, uint32_t newKey)
{
    // Without an old value the new key is left untouched; with one, whatever the new key held is
    // overwritten.
    if (!SilabsConfig::ConfigValueExists(oldKey)) return;
    T value = 0;
    if (SilabsConfig::ReadConfigValue(oldKey, value) != CHIP_NO_ERROR) return;
    if (SilabsConfig::WriteConfigValue(newKey, value) != CHIP_NO_ERROR) return;
    // Cleared last: an interruption before this leaves the value under both keys rather than under
    // neither.
    SilabsConfig::ClearConfigValue(oldKey);
}

} // namespace

MigrationManager &MigrationManager::GetMigrationInstance()
{
    static MigrationManager sInstance;
    return sInstance;
}

void MigrationManager::MigrateUint16(uint32_t oldKey, uint32_t newKey) { migrate<uint16_t>(oldKey, newKey); }
void MigrationManager::MigrateUint32(uint32_t oldKey, uint32_t newKey) { migrate<uint32_t>(oldKey, newKey); }

void MigrationManager::applyMigrations()
{
    uint32_t last = 0;
    // An unreadable counter counts as 0, so the whole table runs.
    if (SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_MigrationCounter, last) != CHIP_NO_ERROR) last = 0;
    uint32_t done = last;
    for (const Migration &m : migrationTable) {
        // With 2 stored, entries 1 and 2 are skipped, 3 and 4 run, and 4 is stored.
        if (m.number <= last) continue;
        m.function();
        if (m.number > done) done = m.number;
    }
    // Written even when nothing ran. The key-value store calls this before loading its key map, so
    // it loads the converted one.
    SilabsConfig::WriteConfigValue(SilabsConfig::kConfigKey_MigrationCounter, done);
}

} // namespace Silabs
} // namespace DeviceLayer
} // namespace chip
