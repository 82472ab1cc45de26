/*
 * Gives each configuration item a fixed NVM key and reads and writes the items through static,
 * typed accessors. A key is built from a group and an id, and the group limits decide which keys
 * are accepted and which ones a factory reset clears. The accessors share one NVM handle, which
 * Init() has to set first. Results come back as a CHIP_ERROR, with the data in reference
 * parameters. The key numbers are the storage format: changing one cuts the item off from what a
 * device has already stored.
 */
#pragma once
/*
 * The Matter port's typed configuration store: booleans, integers, strings,
 * binary values and counters as objects of the NVM service under 32-bit
 * keys 0x87000 + group * 0x100 + id.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"

// A forward declaration is enough for the handle's pointer, so users of this header don't pull in
// nvm.h.
struct Nvm;

namespace chip {
namespace DeviceLayer {
namespace Internal {

/* The NVM object key of a configuration value. */
constexpr uint32_t SilabsConfigKey(uint8_t group, uint8_t id) { return 0x87000u + group * 0x100u + id; }

// Has static members only, so no object is needed. The overload picked for a value decides its
// size in storage, which makes the argument's C++ type part of the format.
class SilabsConfig {
public:
    using Key = uint32_t;

    // The group becomes the third hex digit from the right: group 2 with id 0x18 gives 0x87000 +
    // 0x200 + 0x18 = 0x87218.
    static constexpr uint8_t kMatterFactory_KeyBase = 2;
    static constexpr uint8_t kMatterConfig_KeyBase = 3;
    static constexpr uint8_t kMatterCounter_KeyBase = 4;
    static constexpr uint8_t kMatterKvs_KeyBase = 5;
    // Follows directly on group 5, so the key-value range is continuous from 0x87500 to 0x876FF.
    static constexpr uint8_t kMatterKvs_ExtendedRange = 6;

    static constexpr Key kConfigKey_SerialNum = SilabsConfigKey(kMatterFactory_KeyBase, 0x00);
    static constexpr Key kConfigKey_ManufacturingDate = SilabsConfigKey(kMatterFactory_KeyBase, 0x04);
    static constexpr Key kConfigKey_HardwareVersion = SilabsConfigKey(kMatterFactory_KeyBase, 0x18);
    static constexpr Key kConfigKey_Creds_KeyId = SilabsConfigKey(kMatterFactory_KeyBase, 0x20);
    static constexpr Key kConfigKey_Creds_Base_Addr = SilabsConfigKey(kMatterFactory_KeyBase, 0x21);
    static constexpr Key kConfigKey_Creds_DAC_Offset = SilabsConfigKey(kMatterFactory_KeyBase, 0x22);
    static constexpr Key kConfigKey_Creds_DAC_Size = SilabsConfigKey(kMatterFactory_KeyBase, 0x23);
    static constexpr Key kConfigKey_Creds_PAI_Offset = SilabsConfigKey(kMatterFactory_KeyBase, 0x24);
    static constexpr Key kConfigKey_Creds_PAI_Size = SilabsConfigKey(kMatterFactory_KeyBase, 0x25);
    static constexpr Key kConfigKey_Creds_CD_Offset = SilabsConfigKey(kMatterFactory_KeyBase, 0x26);
    static constexpr Key kConfigKey_Creds_CD_Size = SilabsConfigKey(kMatterFactory_KeyBase, 0x27);
    static constexpr Key kConfigKey_FailSafeArmed = SilabsConfigKey(kMatterConfig_KeyBase, 0x06);
    static constexpr Key kConfigKey_RegulatoryLocation = SilabsConfigKey(kMatterConfig_KeyBase, 0x09);
    static constexpr Key kConfigKey_CountryCode = SilabsConfigKey(kMatterConfig_KeyBase, 0x0A);
    static constexpr Key kConfigKey_UniqueId = SilabsConfigKey(kMatterConfig_KeyBase, 0x18);
    static constexpr Key kConfigKey_BootCount = SilabsConfigKey(kMatterConfig_KeyBase, 0x21);
    // Has the highest id of its group, equal to kMaxConfigKey_MatterConfig. An item with a higher
    // id needs that limit raised, or a factory reset would pass it by.
    static constexpr Key kConfigKey_TotalOperationalHours = SilabsConfigKey(kMatterConfig_KeyBase, 0x22);
    // The counter accessors take the index, here 3, and not this key.
    static constexpr Key kConfigKey_MigrationCounter = SilabsConfigKey(kMatterCounter_KeyBase, 0x03);
    static constexpr Key kConfigKey_KvsStringKeyMap = SilabsConfigKey(kMatterKvs_KeyBase, 0x00);
    // Slots use ids 0x01 to 0xFF, which makes 255 of them, as id 0x00 holds the key map.
    static constexpr Key kConfigKey_KvsFirstKeySlot = SilabsConfigKey(kMatterKvs_KeyBase, 0x01);
    static constexpr Key kConfigKey_KvsLastKeySlot = SilabsConfigKey(kMatterKvs_KeyBase, 0xFF);
    /* The length of the key in each slot, so that a lookup compares whole
     * keys (see the key-value store). */
    static constexpr Key kConfigKey_KvsKeyLengths = SilabsConfigKey(kMatterKvs_ExtendedRange, 0x00);

    // ValidConfigKey() uses the lowest factory key and the highest key-value key as its limits,
    // and FactoryResetConfig() uses the pair of the config group.
    static constexpr Key kMinConfigKey_MatterFactory = SilabsConfigKey(kMatterFactory_KeyBase, 0x00);
    static constexpr Key kMaxConfigKey_MatterFactory = SilabsConfigKey(kMatterFactory_KeyBase, 0x30);
    static constexpr Key kMinConfigKey_MatterConfig = SilabsConfigKey(kMatterConfig_KeyBase, 0x00);
    static constexpr Key kMaxConfigKey_MatterConfig = SilabsConfigKey(kMatterConfig_KeyBase, 0x22);
    static constexpr Key kMinConfigKey_MatterCounter = SilabsConfigKey(kMatterCounter_KeyBase, 0x00);
    static constexpr Key kMaxConfigKey_MatterCounter = SilabsConfigKey(kMatterCounter_KeyBase, 0x1F);
    static constexpr Key kMinConfigKey_MatterKvs = SilabsConfigKey(kMatterKvs_KeyBase, 0x00);
    static constexpr Key kMaxConfigKey_MatterKvs = SilabsConfigKey(kMatterKvs_ExtendedRange, 0xFF);

    /* Opens "nvm", waiting for it. */
    static CHIP_ERROR Init();
    static bool ValidConfigKey(Key key);

    // The typed reads change val only on success, so a caller can set a default beforehand.
    static CHIP_ERROR ReadConfigValue(Key key, bool &val);
    static CHIP_ERROR ReadConfigValue(Key key, uint16_t &val);
    static CHIP_ERROR ReadConfigValue(Key key, uint32_t &val);
    static CHIP_ERROR ReadConfigValue(Key key, uint64_t &val);
    // bufSize has to include room for the terminator.
    static CHIP_ERROR ReadConfigValueStr(Key key, char *buf, size_t bufSize, size_t &outLen);
    // Can read an object in pieces: CHIP_ERROR_BUFFER_TOO_SMALL means that outLen bytes were
    // delivered and more follow.
    static CHIP_ERROR ReadConfigValueBin(Key key, uint8_t *buf, size_t bufSize, size_t &outLen, size_t offset = 0);
    static CHIP_ERROR ReadConfigValueCounter(uint8_t counterIdx, uint32_t &val);
    static CHIP_ERROR WriteConfigValue(Key key, bool val);
    static CHIP_ERROR WriteConfigValue(Key key, uint16_t val);
    static CHIP_ERROR WriteConfigValue(Key key, uint32_t val);
    static CHIP_ERROR WriteConfigValue(Key key, uint64_t val);
    static CHIP_ERROR WriteConfigValueStr(Key key, const char *str);
    static CHIP_ERROR WriteConfigValueStr(Key key, const char *str, size_t strLen);
    static CHIP_ERROR WriteConfigValueBin(Key key, const uint8_t *data, size_t dataLen);
    static CHIP_ERROR WriteConfigValueCounter(uint8_t counterIdx, uint32_t val);
    // Also succeeds when there is nothing stored under the key.
    static CHIP_ERROR ClearConfigValue(Key key);
    static bool ConfigValueExists(Key key);
    static bool ConfigValueExists(Key key, size_t &size);
    static CHIP_ERROR FactoryResetConfig();

private:
    static Nvm *mNvmInstance;
};

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
