/*
 * The receive path's check of a CryptoBackup record: only what fits the
 * record and the key store's region is ever carried out.
 */
#include <string.h>

#include "crypto_backup_common.h"

extern "C" CryptoBackupDecodeResult crypto_backup_decode_event(const void *data, size_t size)
{
    if (data == NULL || size != sizeof(CryptoBackupEvent)) return CryptoBackupDecodeWrongSize;
    uint32_t cmd, address, data_size;
    memcpy(&cmd, (const uint8_t *)data + offsetof(CryptoBackupEvent, cmd), sizeof(cmd));
    memcpy(&address, (const uint8_t *)data + offsetof(CryptoBackupEvent, address), sizeof(address));
    memcpy(&data_size, (const uint8_t *)data + offsetof(CryptoBackupEvent, data_size), sizeof(data_size));
    if (cmd > CryptoBackupCmdUserDataWipe) return CryptoBackupDecodeUnknownCmd;
    if (cmd != CryptoBackupCmdWrite) return CryptoBackupDecodeOk;
    if (data_size > CRYPTO_BACKUP_DATA_MAX) return CryptoBackupDecodeBadDataSize;
    /* The flash refuses a transfer of no byte; the sum cannot wrap, both
     * terms are checked first. */
    if (data_size == 0 || address >= CRYPTO_BACKUP_REGION_START + CRYPTO_BACKUP_REGION_SIZE ||
        address + data_size > CRYPTO_BACKUP_REGION_START + CRYPTO_BACKUP_REGION_SIZE) {
        return CryptoBackupDecodeOutOfRegion;
    }
    return CryptoBackupDecodeOk;
}
