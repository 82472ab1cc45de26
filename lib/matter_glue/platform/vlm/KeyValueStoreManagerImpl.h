#pragma once
/*
 * The Matter key-value store on NVM: each text key takes one of 255 slot
 * objects, found through a 16-bit hash of the key in a key map, and the
 * slot holds the key's text followed by the value.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "platform/KeyValueStoreManager.h"

namespace chip {
namespace System {
class Layer;
}
namespace DeviceLayer {
namespace PersistedStorage {

class KeyValueStoreManagerImpl final : public KeyValueStoreManager {
public:
    static constexpr size_t kMaxEntries = 255;
    static constexpr uint32_t kKeyMapSaveDelayMs = 2000;
    /* Names of the old layout's table. */
    static constexpr size_t kOldMaxEntries = 120;
    static constexpr size_t kOldNameSize = 33;

    CHIP_ERROR Init();
    /* Reads the key map and the slots' key lengths from NVM, as a start
     * does. */
    CHIP_ERROR LoadKeyMap();
    CHIP_ERROR _Get(const char *key, void *value, size_t value_size, size_t *read_bytes_size = nullptr,
                    size_t offset = 0);
    CHIP_ERROR _Put(const char *key, const void *value, size_t value_size);
    CHIP_ERROR _Delete(const char *key);
    void ErasePartition();

    static void ScheduleKeyMapSave();
    static void OnScheduledKeyMapSave(System::Layer *layer, void *context);
    static void ForceKeyMapSave();
    static int32_t KvsKeyMapCleanup(void *context);
    static void KvsMapMigration();
    static bool IsValidKvsNvm3Key(uint32_t nvmKey);
    static uint16_t hashKvsKeyString(const char *key);
    /* The slot of `key` (hash `hash`), or with `isNewKey` the lowest free
     * one: 0xA0 when not stored, 0x9F when no slot is free. */
    static CHIP_ERROR MapKvsKeyToNvm3(const char *key, uint16_t hash, uint32_t &nvmKey, bool isNewKey);

    static KeyValueStoreManagerImpl sInstance;
};

} // namespace PersistedStorage
} // namespace DeviceLayer
} // namespace chip
