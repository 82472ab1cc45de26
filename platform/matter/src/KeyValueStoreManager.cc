/* The SDK's forwarders to the platform's implementation class. */
#include "platform/KeyValueStoreManager.h"
#include "KeyValueStoreManagerImpl.h"

namespace chip {
namespace DeviceLayer {
namespace PersistedStorage {

// Forwards the key-value calls to the platform's class by a static downcast, which is valid only
// for an object that is a KeyValueStoreManagerImpl. Keys, buffers, the read offset and the result
// pass through untouched, so limits and error codes are those of the underscore methods.
KeyValueStoreManagerImpl *KeyValueStoreManager::Impl() { return static_cast<KeyValueStoreManagerImpl *>(this); }
CHIP_ERROR KeyValueStoreManager::Get(const char *key, void *value, size_t value_size, size_t *read_bytes_size,
                                     size_t offset)
{
    return Impl()->_Get(key, value, value_size, read_bytes_size, offset);
}
CHIP_ERROR KeyValueStoreManager::Put(const char *key, const void *value, size_t value_size)
{
    return Impl()->_Put(key, value, value_size);
}
CHIP_ERROR KeyValueStoreManager::Delete(const char *key) { return Impl()->_Delete(key); }

} // namespace PersistedStorage
} // namespace DeviceLayer
} // namespace chip
