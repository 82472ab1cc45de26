#pragma once
/*
 * The key store in the network processor's common flash: key objects
 * (vetu_hal_crypto.h) of every type appended one after the other, never
 * changed in place, removed only by erasing a whole partition. A key is
 * addressed by partition, type and a 32-bit id; (type, id) is unique within
 * a partition.
 *
 * A slot is a 28-byte header (VetuHalCryptoKeySlotHeader) and `size` data
 * bytes right after it, with no padding; the next slot follows at once. The
 * first position whose magic reads 0xFFFFFFFF (erased) ends the list.
 *
 * A global access mode, kept in the NVM service, makes the store read-only:
 * writing and wiping are then refused, reading works.
 *
 * The store keeps nothing in memory: every operation reads the flash
 * afresh. Misuse stops the system: NULL key pointers, a partition outside
 * the enumeration.
 */
#include <stddef.h>
#include <stdint.h>

#include "vetu_hal_crypto.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    VetuHalCryptoPartitionMain = 0, /* common flash 0x0000 to 0x3FFF */
    VetuHalCryptoPartitionUser = 1, /* common flash 0x4000 to 0x4FFF */
    VetuHalCryptoPartitionMax = 2,
} VetuHalCryptoPartition;

/* "MORV" with 'M' the most significant byte: in flash "V", "R", "O", "M". */
#define VETU_HAL_CRYPTO_SLOT_MAGIC 0x4D4F5256u
#define VETU_HAL_CRYPTO_SLOT_HEADER_SIZE 28u
/* Common flash the store occupies, both partitions. */
#define VETU_HAL_CRYPTO_STORAGE_SIZE 0x5000u

typedef struct {
    VetuHalCryptoPartition partition;
    uint32_t offset; /* from the partition's start */
} VetuHalCryptoKeyAddress;

/* The position of the next slot to read. */
typedef struct {
    VetuHalCryptoKeyAddress address;
} VetuHalCryptoKeyIter;

/* As stored, little-endian. */
typedef struct __attribute__((packed)) {
    uint32_t magic_number; /* VETU_HAL_CRYPTO_SLOT_MAGIC */
    uint16_t reserved;     /* 0xFFFF */
    uint16_t size;         /* data bytes, 1 to 996 */
    uint32_t type;         /* VetuHalCryptoKeyType */
    uint32_t flags;        /* VetuHalCryptoKeyFlag */
    uint32_t id;
    uint32_t reserved1; /* 0xFFFFFFFF */
    /* CRC-32 over bytes 0 to 23 of this header, then the data zero-padded
     * to 996 bytes. */
    uint32_t crc32;
} VetuHalCryptoKeySlotHeader;

#ifdef __cplusplus
static_assert(sizeof(VetuHalCryptoKeySlotHeader) == VETU_HAL_CRYPTO_SLOT_HEADER_SIZE, "slot header");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, size) == 6, "slot size");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, type) == 8, "slot type");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, flags) == 12, "slot flags");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, id) == 16, "slot id");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, reserved1) == 20, "slot reserved1");
static_assert(__builtin_offsetof(VetuHalCryptoKeySlotHeader, crc32) == 24, "slot crc");
#endif

/* A slot as found in flash. */
typedef struct {
    VetuHalCryptoKeySlotHeader header;
    VetuHalCryptoKeyAddress address;
} VetuHalCryptoKeySlot;

typedef enum : uint8_t {
    VetuHalCryptoStorageAccessModeReadOnly = 0,
    VetuHalCryptoStorageAccessModeReadWrite = 1,
} VetuHalCryptoStorageAccessMode;

/* Appends `key` under `id`; `slot_out` (may be NULL) receives the header
 * written and its address. ErrorAccess when read-only, Duplicate when the
 * partition holds (type, id) already, StorageFull when it does not fit. */
VetuHalCryptoStatus vetu_hal_crypto_storage_write_ex(const VetuHalCryptoKey *key, VetuHalCryptoPartition partition,
                                                     uint32_t id, VetuHalCryptoKeySlot *slot_out);
/* A new key object with the item (type, id) in `*key_out`; `slot` (may be
 * NULL) receives its slot. */
VetuHalCryptoStatus vetu_hal_crypto_storage_read_ex(VetuHalCryptoKey **key_out, VetuHalCryptoKeySlot *slot,
                                                    VetuHalCryptoPartition partition, VetuHalCryptoKeyType type,
                                                    uint32_t id);
VetuHalCryptoStatus vetu_hal_crypto_storage_read(VetuHalCryptoKey **key_out, VetuHalCryptoPartition partition,
                                                 VetuHalCryptoKeyType type, uint32_t id);

/* An iterator at the partition's first slot. */
VetuHalCryptoKeyIter vetu_hal_crypto_key_iter_init(VetuHalCryptoPartition partition);
/* The slot at the iterator as a new key object and its slot; the iterator
 * moves past it. NotFound at the end of the list, StorageFull past the
 * partition's end; a slot that cannot be read is returned as its status and
 * the iterator stays. */
VetuHalCryptoStatus vetu_hal_crypto_key_iter_get_and_advance(VetuHalCryptoKeyIter *iter, VetuHalCryptoKey **key_out,
                                                             VetuHalCryptoKeySlot *slot_out);

/* Erases the whole partition (ErrorAccess when read-only). */
VetuHalCryptoStatus vetu_hal_crypto_storage_wipe(VetuHalCryptoPartition partition);

/* Fail when the NVM write fails. */
VetuHalCryptoStatus vetu_hal_crypto_storage_set_access_mode(VetuHalCryptoStorageAccessMode mode);
/* ReadWrite unless ReadOnly is stored. */
VetuHalCryptoStorageAccessMode vetu_hal_crypto_storage_get_access_mode(void);

#ifdef __cplusplus
}
#endif
