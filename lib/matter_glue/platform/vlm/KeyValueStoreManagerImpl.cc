/*
 * Text keys on 255 NVM slots. The key map (object 0x87500) holds each
 * slot's key hash; it is saved 2000 ms after the last change, so a burst of
 * changes is one write. A slot object is the key's text without terminator
 * followed by the value.
 *
 * The slot does not say where its key ends, so a key that begins with
 * another key, under the same hash, would read as that key. Each slot's
 * key length is therefore kept as well (object 0x87600, one u16 per slot,
 * written before the slot whenever a slot gets a new key), and a lookup
 * takes a slot only when its whole key is the key sought. A slot whose
 * length is 0 was written before lengths were kept and is compared by its
 * key text alone, as it always was.
 *
 * A slot shorter than its key, a map of the wrong size and a length table
 * of the wrong size read as missing, with a log line.
 */
#include "KeyValueStoreManagerImpl.h"

#include <stdlib.h>
#include <string.h>

#include "SilabsConfig.h"
#include "core/check.h"
#include "core/thread.h"
#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/CHIPLogging.h"
#include "lib/support/CodeUtils.h"
#include "MigrationManager.h"
#include "platform/PlatformManager.h"
#include "system/SystemLayer.h"

namespace chip {
namespace DeviceLayer {
namespace PersistedStorage {

using Internal::SilabsConfig;

KeyValueStoreManagerImpl KeyValueStoreManagerImpl::sInstance;

KeyValueStoreManager &KeyValueStoreMgr() { return KeyValueStoreManagerImpl::sInstance; }
KeyValueStoreManagerImpl &KeyValueStoreMgrImpl() { return KeyValueStoreManagerImpl::sInstance; }

namespace {

uint16_t mKvsKeyMap[KeyValueStoreManagerImpl::kMaxEntries];
uint16_t mKvsKeyLengths[KeyValueStoreManagerImpl::kMaxEntries];

constexpr size_t kMapSize = sizeof(mKvsKeyMap);
static_assert(kMapSize == 510, "the stored key map is 255 u16");

void *alloc_or_die(size_t size)
{
    void *p = malloc(size ? size : 1);
    VerifyOrDie(p);
    return p;
}

/* Reads a table of 255 u16 into `table`; missing: zeros. */
CHIP_ERROR load_table(uint32_t nvmKey, uint16_t *table, const char *what)
{
    memset(table, 0, kMapSize);
    size_t size = 0;
    if (!SilabsConfig::ConfigValueExists(nvmKey, size)) return CHIP_NO_ERROR;
    if (size != kMapSize) {
        ChipLogError(DeviceLayer, "Kvs %s of %u bytes is damaged, ignored", what, (unsigned)size);
        return CHIP_NO_ERROR;
    }
    size_t read = 0;
    CHIP_ERROR err = SilabsConfig::ReadConfigValueBin(nvmKey, (uint8_t *)table, kMapSize, read);
    if (err == CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND) return CHIP_NO_ERROR;
    if (err != CHIP_NO_ERROR) memset(table, 0, kMapSize);
    return err;
}

CHIP_ERROR save_lengths()
{
    return SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsKeyLengths, (const uint8_t *)mKvsKeyLengths,
                                             kMapSize);
}

void free_cleanup_thread(VetuThread *thread, VetuThreadState state, void *context)
{
    if (state == VetuThreadStateStopped) vetu_thread_free(thread);
}

} // namespace

uint16_t KeyValueStoreManagerImpl::hashKvsKeyString(const char *key)
{
    uint8_t digest[Crypto::kSHA256_Hash_Length];
    Crypto::Hash_SHA256((const uint8_t *)key, strlen(key), digest);
    for (size_t i = 0; i + 1 < sizeof(digest); i++) {
        uint16_t h = (uint16_t)(digest[i] | (digest[i + 1] << 8));
        if (h) return h;
    }
    return 0;
}

bool KeyValueStoreManagerImpl::IsValidKvsNvm3Key(uint32_t nvmKey)
{
    return nvmKey >= SilabsConfig::kConfigKey_KvsFirstKeySlot && nvmKey <= SilabsConfig::kConfigKey_KvsLastKeySlot;
}

CHIP_ERROR KeyValueStoreManagerImpl::Init()
{
    ReturnErrorOnFailure(SilabsConfig::Init());
    Silabs::MigrationManager::GetMigrationInstance().applyMigrations();
    ReturnErrorOnFailure(LoadKeyMap());
    VetuThread *cleanup = vetu_thread_alloc_ex("KvsKeyMapCleanupTask", 2048, KvsKeyMapCleanup, nullptr);
    vetu_thread_set_priority(cleanup, VetuThreadPriorityLowest);
    vetu_thread_set_state_callback(cleanup, free_cleanup_thread);
    vetu_thread_start(cleanup);
    return CHIP_NO_ERROR;
}

CHIP_ERROR KeyValueStoreManagerImpl::LoadKeyMap()
{
    ReturnErrorOnFailure(load_table(SilabsConfig::kConfigKey_KvsStringKeyMap, mKvsKeyMap, "key map"));
    return load_table(SilabsConfig::kConfigKey_KvsKeyLengths, mKvsKeyLengths, "key length table");
}

CHIP_ERROR KeyValueStoreManagerImpl::MapKvsKeyToNvm3(const char *key, uint16_t hash, uint32_t &nvmKey, bool isNewKey)
{
    size_t keyLen = strlen(key);
    char *text = nullptr;
    size_t freeSlot = kMaxEntries;
    CHIP_ERROR result = isNewKey ? CHIP_ERROR_PERSISTED_STORAGE_FAILED : CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND;
    for (size_t i = 0; i < kMaxEntries; i++) {
        if (mKvsKeyMap[i] == 0) {
            if (isNewKey && freeSlot == kMaxEntries) freeSlot = i;
            continue;
        }
        if (mKvsKeyMap[i] != hash) continue;
        uint32_t slot = SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)i;
        size_t size = 0;
        if (!SilabsConfig::ConfigValueExists(slot, size)) {
            ChipLogError(DeviceLayer, "Key Hash with no associated NVM3 entry - potential Shadow key detected");
            continue;
        }
        /* Another key of the same hash, whose length is known. */
        if (mKvsKeyLengths[i] != 0 && mKvsKeyLengths[i] != keyLen) continue;
        if (size < keyLen) {
            ChipLogError(DeviceLayer, "Kvs slot %u is shorter than its key, ignored", (unsigned)i);
            continue;
        }
        if (!text) text = (char *)alloc_or_die(keyLen + 1);
        memset(text, 0, keyLen + 1);
        size_t read = 0;
        if (keyLen && SilabsConfig::ReadConfigValueBin(slot, (uint8_t *)text, keyLen, read) != CHIP_NO_ERROR &&
            read != keyLen)
            continue;
        if (memcmp(text, key, keyLen) == 0) {
            nvmKey = slot;
            result = CHIP_NO_ERROR;
            break;
        }
    }
    free(text);
    if (result != CHIP_NO_ERROR && isNewKey && freeSlot < kMaxEntries) {
        nvmKey = SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)freeSlot;
        result = CHIP_NO_ERROR;
    }
    return result;
}

CHIP_ERROR KeyValueStoreManagerImpl::_Get(const char *key, void *value, size_t value_size, size_t *read_bytes_size,
                                          size_t offset)
{
    size_t read = 0;
    CHIP_ERROR err = CHIP_ERROR_INVALID_ARGUMENT;
    if (key) {
        uint32_t slot = 0;
        err = MapKvsKeyToNvm3(key, hashKvsKeyString(key), slot, false);
        if (err == CHIP_NO_ERROR && value) {
            err = SilabsConfig::ReadConfigValueBin(slot, (uint8_t *)value, value_size, read, strlen(key) + offset);
            if (err == CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND) err = CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND;
        }
    }
    if (read_bytes_size) *read_bytes_size = read;
    return err;
}

CHIP_ERROR KeyValueStoreManagerImpl::_Put(const char *key, const void *value, size_t value_size)
{
    if (!key) return CHIP_ERROR_INVALID_ARGUMENT;
    if (!value && value_size) return CHIP_ERROR_INVALID_ARGUMENT;
    size_t keyLen = strlen(key);
    if (keyLen > 0xFFFF) return CHIP_ERROR_INVALID_ARGUMENT;
    uint16_t hash = hashKvsKeyString(key);
    uint32_t slot = 0;
    ReturnErrorOnFailure(MapKvsKeyToNvm3(key, hash, slot, true));
    size_t i = slot - SilabsConfig::kConfigKey_KvsFirstKeySlot;
    /* The slot's length first: a power cut after it leaves the slot's old
     * contents unreachable under the new length, never a key read as
     * another. */
    uint16_t previous = mKvsKeyLengths[i];
    if (previous != keyLen) {
        mKvsKeyLengths[i] = (uint16_t)keyLen;
        CHIP_ERROR err = save_lengths();
        if (err != CHIP_NO_ERROR) {
            mKvsKeyLengths[i] = previous;
            return err;
        }
    }
    uint8_t *buffer = (uint8_t *)alloc_or_die(keyLen + value_size);
    memcpy(buffer, key, keyLen);
    if (value_size) memcpy(buffer + keyLen, value, value_size);
    CHIP_ERROR err = SilabsConfig::WriteConfigValueBin(slot, buffer, keyLen + value_size);
    free(buffer);
    if (err != CHIP_NO_ERROR) {
        /* Nothing else changes: the slot's length goes back as well. */
        if (previous != keyLen) {
            mKvsKeyLengths[i] = previous;
            save_lengths();
        }
        return err;
    }
    mKvsKeyMap[i] = hash;
    ScheduleKeyMapSave();
    return CHIP_NO_ERROR;
}

CHIP_ERROR KeyValueStoreManagerImpl::_Delete(const char *key)
{
    if (!key) return CHIP_ERROR_INVALID_ARGUMENT;
    uint32_t slot = 0;
    ReturnErrorOnFailure(MapKvsKeyToNvm3(key, hashKvsKeyString(key), slot, false));
    ReturnErrorOnFailure(SilabsConfig::ClearConfigValue(slot));
    mKvsKeyMap[slot - SilabsConfig::kConfigKey_KvsFirstKeySlot] = 0;
    ScheduleKeyMapSave();
    return CHIP_NO_ERROR;
}

void KeyValueStoreManagerImpl::ErasePartition()
{
    for (uint32_t key = SilabsConfig::kConfigKey_KvsStringKeyMap; key <= SilabsConfig::kConfigKey_KvsLastKeySlot; key++)
        SilabsConfig::ClearConfigValue(key);
    SilabsConfig::ClearConfigValue(SilabsConfig::kConfigKey_KvsKeyLengths);
    memset(mKvsKeyMap, 0, sizeof(mKvsKeyMap));
    memset(mKvsKeyLengths, 0, sizeof(mKvsKeyLengths));
}

void KeyValueStoreManagerImpl::ScheduleKeyMapSave()
{
    (void)SystemLayer().StartTimer(System::Clock::Milliseconds32(kKeyMapSaveDelayMs), OnScheduledKeyMapSave, nullptr);
}

void KeyValueStoreManagerImpl::OnScheduledKeyMapSave(System::Layer *layer, void *context)
{
    SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsStringKeyMap, (const uint8_t *)mKvsKeyMap, kMapSize);
}

void KeyValueStoreManagerImpl::ForceKeyMapSave() { OnScheduledKeyMapSave(nullptr, nullptr); }

int32_t KeyValueStoreManagerImpl::KvsKeyMapCleanup(void *context)
{
    PlatformMgr().LockChipStack();
    bool cleared = false;
    for (size_t i = 0; i < kMaxEntries; i++) {
        if (mKvsKeyMap[i] && !SilabsConfig::ConfigValueExists(SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)i)) {
            mKvsKeyMap[i] = 0;
            cleared = true;
        }
    }
    if (cleared) ForceKeyMapSave();
    PlatformMgr().UnlockChipStack();
    return 0;
}

void KeyValueStoreManagerImpl::KvsMapMigration()
{
    constexpr size_t kOldTableSize = kOldMaxEntries * kOldNameSize;
    size_t size = 0;
    if (!SilabsConfig::ConfigValueExists(SilabsConfig::kConfigKey_KvsStringKeyMap, size)) return;
    /* A map of the current layout is no old table: converting it would
     * prefix existing slots with hashes read as names. */
    if (size == kMapSize) return;
    char *names = (char *)alloc_or_die(kOldTableSize);
    memset(names, 0, kOldTableSize);
    size_t read = 0;
    CHIP_ERROR err = SilabsConfig::ReadConfigValueBin(SilabsConfig::kConfigKey_KvsStringKeyMap, (uint8_t *)names,
                                                      kOldTableSize, read);
    if (err != CHIP_NO_ERROR) {
        free(names);
        if (err == CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND) return;
        ChipLogError(DeviceLayer, "Migration failed ! Kvs Key map could not be recovered %" CHIP_ERROR_FORMAT,
                     err.Format());
        KeyValueStoreMgrImpl().ErasePartition();
        return;
    }
    memset(mKvsKeyMap, 0, sizeof(mKvsKeyMap));
    memset(mKvsKeyLengths, 0, sizeof(mKvsKeyLengths));
    for (size_t i = 0; i < kOldMaxEntries; i++) {
        char name[kOldNameSize];
        memcpy(name, names + i * kOldNameSize, kOldNameSize);
        name[kOldNameSize - 1] = 0;
        if (name[0] == 0) continue;
        uint32_t slot = SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)i;
        size_t valueSize = 0;
        if (!SilabsConfig::ConfigValueExists(slot, valueSize)) continue;
        size_t nameLen = strlen(name);
        uint8_t *buffer = (uint8_t *)alloc_or_die(nameLen + valueSize);
        memcpy(buffer, name, nameLen);
        size_t got = 0;
        if (SilabsConfig::ReadConfigValueBin(slot, buffer + nameLen, valueSize, got) == CHIP_NO_ERROR &&
            SilabsConfig::WriteConfigValueBin(slot, buffer, nameLen + got) == CHIP_NO_ERROR) {
            mKvsKeyMap[i] = hashKvsKeyString(name);
            mKvsKeyLengths[i] = (uint16_t)nameLen;
        }
        free(buffer);
    }
    free(names);
    save_lengths();
    ForceKeyMapSave();
}

} // namespace PersistedStorage
} // namespace DeviceLayer
} // namespace chip
