#pragma once
/*
 * Channel CryptoBackup: the raw bytes of the key store's region of the
 * network processor's common flash (both partitions, 0x0000 to 0x4FFF),
 * copied out and written back by the other side. One 524-byte record in
 * both directions, its little-endian memory layout.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPTO_BACKUP_DATA_MAX 512
#define CRYPTO_BACKUP_REGION_START 0x0000U
#define CRYPTO_BACKUP_REGION_SIZE 0x5000U

typedef enum : uint32_t {
    CryptoBackupCmdRead = 0,
    CryptoBackupCmdWrite = 1,
    CryptoBackupCmdNwpInit = 2,
    CryptoBackupCmdNwpDeinit = 3,
    CryptoBackupCmdUserDataWipe = 4,
    CryptoBackupCmdAsk = 5, /* acknowledge */
    CryptoBackupCmdNack = 6,
    CryptoBackupCmdMax = 7,
    CryptoBackupCmdError = 0xFFFFFFFF,
} CryptoBackupCmd;

typedef struct {
    CryptoBackupCmd cmd;
    uint32_t address;   /* Write: common-flash address; 0 in every reply */
    uint32_t data_size; /* valid bytes of data, 0 to 512 */
    uint8_t data[CRYPTO_BACKUP_DATA_MAX];
} CryptoBackupEvent;

static_assert(sizeof(CryptoBackupEvent) == 524, "CryptoBackupEvent size");
static_assert(offsetof(CryptoBackupEvent, cmd) == 0, "CryptoBackupEvent.cmd");
static_assert(offsetof(CryptoBackupEvent, address) == 4, "CryptoBackupEvent.address");
static_assert(offsetof(CryptoBackupEvent, data_size) == 8, "CryptoBackupEvent.data_size");
static_assert(offsetof(CryptoBackupEvent, data) == 12, "CryptoBackupEvent.data");

/* What the receive path makes of a record from the other side. */
typedef enum : uint8_t {
    CryptoBackupDecodeOk = 0,
    CryptoBackupDecodeWrongSize = 1,   /* not one 524-byte record: dropped */
    CryptoBackupDecodeUnknownCmd = 2,  /* not a command this side serves: answered Error */
    CryptoBackupDecodeBadDataSize = 3, /* data_size above 512: answered Nack */
    CryptoBackupDecodeOutOfRegion = 4, /* a Write outside 0x0000 to 0x4FFF, or of no byte: answered Nack */
} CryptoBackupDecodeResult;

/* Checks `size` bytes at `data` as a command to this side, reading nothing
 * past them and writing nothing. */
CryptoBackupDecodeResult crypto_backup_decode_event(const void *data, size_t size);

#ifdef __cplusplus
}
#endif
