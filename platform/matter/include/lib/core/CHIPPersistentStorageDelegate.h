#pragma once
/*
 * The server's persistent storage: synchronous get, set and delete by text
 * key. KvsPersistentStorageDelegate puts it on the key-value store.
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"

namespace chip {

class PersistentStorageDelegate {
public:
    static constexpr uint16_t kKeyLengthMax = 32;
    virtual ~PersistentStorageDelegate() = default;
    /* `size` in: the buffer's size; out: the bytes read (also with 0x19). */
    virtual CHIP_ERROR SyncGetKeyValue(const char *key, void *buffer, uint16_t &size) = 0;
    virtual CHIP_ERROR SyncSetKeyValue(const char *key, const void *value, uint16_t size) = 0;
    virtual CHIP_ERROR SyncDeleteKeyValue(const char *key) = 0;
    virtual bool SyncDoesKeyExist(const char *key)
    {
        uint16_t size = 0;
        CHIP_ERROR err = SyncGetKeyValue(key, nullptr, size);
        return err == CHIP_NO_ERROR || err == CHIP_ERROR_BUFFER_TOO_SMALL;
    }
};

class KvsPersistentStorageDelegate : public PersistentStorageDelegate {
public:
    CHIP_ERROR SyncGetKeyValue(const char *key, void *buffer, uint16_t &size) override;
    CHIP_ERROR SyncSetKeyValue(const char *key, const void *value, uint16_t size) override;
    CHIP_ERROR SyncDeleteKeyValue(const char *key) override;
};

} // namespace chip
