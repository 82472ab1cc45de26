/* The server's persistent storage on the key-value store. */
#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "platform/KeyValueStoreManager.h"

namespace chip {

using DeviceLayer::PersistedStorage::KeyValueStoreMgr;

// Adapts the server's storage interface to the key-value store. For a read, size is the buffer's
// capacity on entry and the store's count of bytes read on return, even when the read fails.
CHIP_ERROR KvsPersistentStorageDelegate::SyncGetKeyValue(const char *key, void *buffer, uint16_t &size)
{
    size_t read = 0;
    // A null buffer is passed with capacity 0, whatever size says.
    CHIP_ERROR err = KeyValueStoreMgr().Get(key, buffer, buffer ? size : 0, &read);
    size = (uint16_t)read;
    return err;
}

CHIP_ERROR KvsPersistentStorageDelegate::SyncSetKeyValue(const char *key, const void *value, uint16_t size)
{
    return KeyValueStoreMgr().Put(key, value, size);
}

CHIP_ERROR KvsPersistentStorageDelegate::SyncDeleteKeyValue(const char *key) { return KeyValueStoreMgr().Delete(key); }

} // namespace chip
