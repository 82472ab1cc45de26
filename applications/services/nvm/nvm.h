#pragma once
/*
 * The NVM service: persistent settings as NVM3 objects under 32-bit keys,
 * each module owning a range of keys. A start-up hook opens the store and
 * publishes the service object as the record "nvm"; opening the record is
 * how a user waits for the store. Every call works on the default instance
 * and returns true exactly when the store reported success. A null instance,
 * and a null buffer or value where one is read or written, is a check
 * failure.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_NVM "nvm"

typedef struct Nvm Nvm;

typedef enum : uint32_t {
    NvmKeyRangeMin = 0x0,
    NvmKeyRangeUser1Min = 0x10000,
    NvmKeyBlePairingData = 0x10001,   /* data object: the BLE bond record */
    NvmKeyCryptoAccessMode = 0x10002, /* counter object: the key store's access mode */
    NvmKeyRangeUser1Max = 0x87000,
    /* The keys up to NvmKeyRangeUser2Min belong to the Matter layer. */
    NvmKeyRangeUser2Min = 0x88000,
    NvmKeyRangeMax = 0x1000000,
} NvmKey;

/* An object (data or counter) exists under `key`; `len`, when not null,
 * receives its size. */
bool nvm_exists(Nvm *instance, uint32_t key, size_t *len);
/* Reads `len` bytes of the data object under `key`. */
bool nvm_read(Nvm *instance, uint32_t key, void *data, size_t len);
bool nvm_read_partial(Nvm *instance, uint32_t key, void *data, size_t offset, size_t len);
/* Creates or replaces a data object. */
bool nvm_write(Nvm *instance, uint32_t key, const void *data, size_t len);
bool nvm_read_counter(Nvm *instance, uint32_t key, uint32_t *value);
bool nvm_write_counter(Nvm *instance, uint32_t key, uint32_t value);
bool nvm_delete(Nvm *instance, uint32_t key);

/* The start-up hook: waits for "wifi", opens the store, creates "nvm". */
void nvm_on_system_start(void);

#ifdef __cplusplus
}
#endif
