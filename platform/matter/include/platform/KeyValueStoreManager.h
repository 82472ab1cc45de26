#pragma once
/*
 * The SDK's key-value store: values under text keys, reached through
 * KeyValueStoreMgr() and forwarded to the platform's
 * KeyValueStoreManagerImpl.
 */
#include <stddef.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace DeviceLayer {
namespace PersistedStorage {

class KeyValueStoreManagerImpl;

class KeyValueStoreManager {
public:
    /* From `offset` of the value, at most `value_size` bytes; 0xA0 when the
     * key is not stored. */
    CHIP_ERROR Get(const char *key, void *value, size_t value_size, size_t *read_bytes_size = nullptr,
                   size_t offset = 0);
    CHIP_ERROR Put(const char *key, const void *value, size_t value_size);
    CHIP_ERROR Delete(const char *key);

protected:
    KeyValueStoreManager() = default;

private:
    KeyValueStoreManagerImpl *Impl();
};

KeyValueStoreManager &KeyValueStoreMgr();
KeyValueStoreManagerImpl &KeyValueStoreMgrImpl();

} // namespace PersistedStorage
} // namespace DeviceLayer
} // namespace chip
