/*
 * The key store in the network processor's common flash: slots appended
 * one after the other in two partitions, each a 28-byte header and its
 * data, checked by a CRC-32 over the header's first 24 bytes and the data
 * zero-padded to 996 bytes. Flash goes only through the SDK's two
 * common-flash commands; nothing is kept in memory.
 *
 * Reading stops at the first slot that cannot be read or checked: the
 * slots behind a damaged one cannot be reached until the partition is
 * wiped. Finding room therefore checks every slot it walks past, not only
 * its header, and refuses to write behind a damaged slot: a key written
 * there would be reported stored and could never be read back. A write
 * reported Ok is thus always readable, and a damaged partition takes no
 * new keys until it is wiped.
 *
 * The access mode lives in the NVM service (record "nvm"), as a counter; a
 * missing counter, a failed read and a value above 1 all mean ReadWrite.
 */
#include "vetu_hal_crypto_storage.h"
#include "vetu_hal_crypto_i.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/record.h"
#include "crc32_calc.h"
#include "nvm.h"
#include "sl_si91x_common_flash.h"

#define TAG "VetuHalCryptoStorage"

namespace {

constexpr uint32_t kHeaderSize = VETU_HAL_CRYPTO_SLOT_HEADER_SIZE;
constexpr uint32_t kDataSize = VETU_HAL_CRYPTO_KEY_DATA_SIZE;
constexpr uint32_t kErased = 0xFFFFFFFFu;

uint32_t get_partition_start(VetuHalCryptoPartition partition)
{
    vetu_assert(partition < VetuHalCryptoPartitionMax);
    return partition == VetuHalCryptoPartitionMain ? 0x0000u : 0x4000u;
}

/* The last byte address of the partition. */
uint32_t get_partition_end(VetuHalCryptoPartition partition)
{
    vetu_assert(partition < VetuHalCryptoPartitionMax);
    return partition == VetuHalCryptoPartitionMain ? 0x3FFFu : 0x4FFFu;
}

uint32_t get_abs_address(const VetuHalCryptoKeyAddress *address)
{
    return get_partition_start(address->partition) + address->offset;
}

bool flash_read(uint32_t address, uint32_t length, void *buffer)
{
    sl_status_t status = sl_si91x_command_to_read_common_flash(address, length, (uint8_t *)buffer);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to read from NWP flash: 0x%08lx\r\n", (unsigned long)status);
        return false;
    }
    return true;
}

bool flash_program(uint32_t address, const void *data, uint16_t length)
{
    sl_status_t status = sl_si91x_command_to_write_common_flash(address, (const uint8_t *)data, length, 0);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to write to NWP flash: 0x%08lx\r\n", (unsigned long)status);
        return false;
    }
    return true;
}

/* Over header bytes 0 to 23 and the data zero-padded to 996 bytes. */
uint32_t slot_crc(const VetuHalCryptoKeySlotHeader *header, const uint8_t *data, uint32_t size)
{
    static const uint8_t zeros[64] = {};
    uint32_t crc = crc32_calc_buffer(0, header, __builtin_offsetof(VetuHalCryptoKeySlotHeader, crc32));
    crc = crc32_calc_buffer(crc, data, size);
    for (uint32_t left = kDataSize - size; left;) {
        uint32_t n = left < sizeof zeros ? left : (uint32_t)sizeof zeros;
        crc = crc32_calc_buffer(crc, zeros, n);
        left -= n;
    }
    return crc;
}

VetuHalCryptoKey *key_alloc(void)
{
    return vetu_hal_crypto_key_alloc(VetuHalCryptoKeyTypeAes128, VetuHalCryptoKeyFlagNone, 0);
}

/* Reads and checks the header at `address` into `slot`. */
VetuHalCryptoStatus open_slot(const VetuHalCryptoKeyAddress *address, VetuHalCryptoKeySlot *slot)
{
    uint32_t abs = get_abs_address(address);
    uint32_t end = get_partition_end(address->partition);
    /* No header fits from here on. */
    if (abs >= end || abs + kHeaderSize > end + 1) return VetuHalCryptoStatusStorageFull;
    if (!flash_read(abs, kHeaderSize, &slot->header)) return VetuHalCryptoStatusFail;
    const VetuHalCryptoKeySlotHeader *h = &slot->header;
    if (h->magic_number != VETU_HAL_CRYPTO_SLOT_MAGIC) return VetuHalCryptoStatusNotFound;
    /* No slot that a write made has an empty or oversized body, or one
     * that runs past its partition. */
    if (h->size == 0 || h->size > kDataSize || abs + kHeaderSize + h->size > end + 1) {
        return VetuHalCryptoStatusNotFound;
    }
    slot->address = *address;
    return VetuHalCryptoStatusOk;
}

/* Reads and checks the data of an opened slot into `key`. */
VetuHalCryptoStatus load_key(const VetuHalCryptoKeySlot *slot, VetuHalCryptoKey *key)
{
    const VetuHalCryptoKeySlotHeader *h = &slot->header;
    vetu_check(h->size <= kDataSize);
    if (!flash_read(get_abs_address(&slot->address) + kHeaderSize, h->size, key->data)) {
        return VetuHalCryptoStatusFail;
    }
    key->length = h->size;
    key->type = (VetuHalCryptoKeyType)h->type;
    key->flags = (VetuHalCryptoKeyFlag)h->flags;
    if (slot_crc(h, key->data, h->size) != h->crc32) {
        VETU_LOG_E(TAG, "Error: Key CRC32 mismatch for read key\r\n");
        return VetuHalCryptoStatusErrorCrc;
    }
    return VetuHalCryptoStatusOk;
}

/* A header and its data at an absolute address, unchecked: the write's
 * read-back. */
VetuHalCryptoStatus vetu_hal_crypto_storage_read_address(uint32_t abs, VetuHalCryptoKeySlotHeader *header,
                                                         VetuHalCryptoKey *key)
{
    if (!flash_read(abs, kHeaderSize, header)) return VetuHalCryptoStatusFail;
    uint32_t size = header->size < kDataSize ? header->size : kDataSize;
    if (size && !flash_read(abs + kHeaderSize, size, key->data)) return VetuHalCryptoStatusFail;
    key->length = (uint16_t)size;
    return VetuHalCryptoStatusOk;
}

/* The whole slot from the first free position on is erased and inside the
 * partition. */
VetuHalCryptoStatus vetu_hal_crypto_storage_check_key_slot_is_free(const VetuHalCryptoKeyAddress *address,
                                                                   uint16_t length)
{
    uint32_t abs = get_abs_address(address);
    uint32_t need = kHeaderSize + length;
    if (abs + need > get_partition_end(address->partition)) {
        VETU_LOG_E(TAG, "Key exceeds storage limits");
        return VetuHalCryptoStatusStorageFull;
    }
    uint8_t *buffer = (uint8_t *)vetu_hal_crypto_zalloc(need);
    VetuHalCryptoStatus status = VetuHalCryptoStatusOk;
    if (!flash_read(abs, need, buffer)) {
        status = VetuHalCryptoStatusFail;
    } else {
        for (uint32_t i = 0; i < need; i++) {
            if (buffer[i] != 0xFF) {
                status = VetuHalCryptoStatusFail;
                break;
            }
        }
    }
    vetu_hal_crypto_wipe_free(buffer, need);
    return status;
}

/* The first free position of the partition for `key` under `id`. Every
 * slot before it is read and checked: behind a slot that cannot be, a new
 * one could never be read back, so the walk ends with that slot's status. */
VetuHalCryptoStatus vetu_hal_crypto_storage_find_empty_slot(const VetuHalCryptoKey *key,
                                                            VetuHalCryptoPartition partition, uint32_t id,
                                                            VetuHalCryptoKeyAddress *address)
{
    VetuHalCryptoKeyAddress at = {partition, 0};
    uint32_t end = get_partition_end(partition);
    VetuHalCryptoKey *scratch = key_alloc();
    VetuHalCryptoStatus status;
    for (;;) {
        uint32_t abs = get_abs_address(&at);
        if (abs + kHeaderSize >= end) {
            status = VetuHalCryptoStatusStorageFull;
            break;
        }
        VetuHalCryptoKeySlot slot;
        if (!flash_read(abs, kHeaderSize, &slot.header)) {
            status = VetuHalCryptoStatusFail;
            break;
        }
        if (slot.header.magic_number == kErased) {
            status = vetu_hal_crypto_storage_check_key_slot_is_free(&at, key->length);
            if (status == VetuHalCryptoStatusOk) *address = at;
            break;
        }
        if (slot.header.magic_number != VETU_HAL_CRYPTO_SLOT_MAGIC) {
            /* Neither a slot nor free: the store is damaged here. */
            status = VetuHalCryptoStatusFail;
            break;
        }
        status = open_slot(&at, &slot);
        if (status == VetuHalCryptoStatusOk) status = load_key(&slot, scratch);
        if (status != VetuHalCryptoStatusOk) {
            /* A damaged slot ends every read here. */
            if (status == VetuHalCryptoStatusNotFound) status = VetuHalCryptoStatusFail;
            break;
        }
        if (slot.header.type == (uint32_t)key->type && slot.header.id == id) {
            status = VetuHalCryptoStatusDuplicate;
            break;
        }
        at.offset += kHeaderSize + slot.header.size;
    }
    vetu_hal_crypto_key_free(scratch);
    return status;
}

bool writable(void) { return vetu_hal_crypto_storage_get_access_mode() == VetuHalCryptoStorageAccessModeReadWrite; }

} // namespace

extern "C" VetuHalCryptoStatus vetu_hal_crypto_storage_write_ex(const VetuHalCryptoKey *key,
                                                                VetuHalCryptoPartition partition, uint32_t id,
                                                                VetuHalCryptoKeySlot *slot_out)
{
    vetu_check(key != NULL);
    vetu_check(key->length <= kDataSize);
    vetu_assert(partition < VetuHalCryptoPartitionMax);
    if (!writable()) return VetuHalCryptoStatusErrorAccess;
    /* The SDK refuses a zero-byte transfer: an empty key cannot be stored. */
    if (key->length == 0) return VetuHalCryptoStatusInvalidParameter;

    VetuHalCryptoKeyAddress address = {partition, 0};
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_find_empty_slot(key, partition, id, &address);
    if (status == VetuHalCryptoStatusDuplicate) {
        VETU_LOG_E(TAG, "Key with type %d and id 0x%08lx already exists", (int)key->type, (unsigned long)id);
    } else if (status == VetuHalCryptoStatusStorageFull) {
        VETU_LOG_E(TAG, "No free space for key storage");
    } else if (status != VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "Failed to find a clean place for key storage: %d", (int)status);
    }
    if (status != VetuHalCryptoStatusOk) return status;

    VetuHalCryptoKeySlotHeader header;
    header.magic_number = VETU_HAL_CRYPTO_SLOT_MAGIC;
    header.reserved = 0xFFFF;
    header.size = key->length;
    header.type = (uint32_t)key->type;
    header.flags = (uint32_t)key->flags;
    header.id = id;
    header.reserved1 = 0xFFFFFFFFu;
    uint8_t *padded = (uint8_t *)vetu_hal_crypto_zalloc(kDataSize);
    memcpy(padded, key->data, key->length);
    header.crc32 = slot_crc(&header, padded, kDataSize);
    vetu_hal_crypto_wipe_free(padded, kDataSize);
    if (slot_out) {
        slot_out->header = header;
        slot_out->address = address;
    }

    uint32_t abs = get_abs_address(&address);
    if (!flash_program(abs, &header, kHeaderSize) || !flash_program(abs + kHeaderSize, key->data, key->length)) {
        return VetuHalCryptoStatusFail;
    }

    VetuHalCryptoKey *back = key_alloc();
    VetuHalCryptoKeySlotHeader back_header;
    status = vetu_hal_crypto_storage_read_address(abs, &back_header, back);
    if (status == VetuHalCryptoStatusOk &&
        (memcmp(&back_header, &header, kHeaderSize) != 0 || back->length != key->length ||
         memcmp(back->data, key->data, key->length) != 0)) {
        VETU_LOG_E(TAG, "Failed to write key\r\n");
        status = VetuHalCryptoStatusFailWrite;
    }
    vetu_hal_crypto_key_free(back);
    return status;
}

extern "C" VetuHalCryptoKeyIter vetu_hal_crypto_key_iter_init(VetuHalCryptoPartition partition)
{
    vetu_assert(partition < VetuHalCryptoPartitionMax);
    VetuHalCryptoKeyIter iter = {{partition, 0}};
    return iter;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_key_iter_get_and_advance(VetuHalCryptoKeyIter *iter,
                                                                        VetuHalCryptoKey **key_out,
                                                                        VetuHalCryptoKeySlot *slot_out)
{
    vetu_check(iter != NULL && key_out != NULL && slot_out != NULL);
    if (get_abs_address(&iter->address) >= get_partition_end(iter->address.partition)) {
        return VetuHalCryptoStatusStorageFull;
    }
    VetuHalCryptoKeySlot slot;
    VetuHalCryptoStatus status = open_slot(&iter->address, &slot);
    if (status != VetuHalCryptoStatusOk) return status;
    VetuHalCryptoKey *key = key_alloc();
    status = load_key(&slot, key);
    if (status != VetuHalCryptoStatusOk) {
        vetu_hal_crypto_key_free(key);
        return status;
    }
    iter->address.offset += kHeaderSize + slot.header.size;
    *key_out = key;
    *slot_out = slot;
    return VetuHalCryptoStatusOk;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_storage_read_ex(VetuHalCryptoKey **key_out, VetuHalCryptoKeySlot *slot,
                                                               VetuHalCryptoPartition partition,
                                                               VetuHalCryptoKeyType type, uint32_t id)
{
    vetu_check(key_out != NULL);
    VetuHalCryptoKeyIter iter = vetu_hal_crypto_key_iter_init(partition);
    for (;;) {
        VetuHalCryptoKey *key = NULL;
        VetuHalCryptoKeySlot found;
        VetuHalCryptoStatus status = vetu_hal_crypto_key_iter_get_and_advance(&iter, &key, &found);
        if (status == VetuHalCryptoStatusStorageFull) return VetuHalCryptoStatusNotFound;
        if (status != VetuHalCryptoStatusOk) return status;
        if (found.header.type == (uint32_t)type && found.header.id == id) {
            *key_out = key;
            if (slot) *slot = found;
            return VetuHalCryptoStatusOk;
        }
        vetu_hal_crypto_key_free(key);
    }
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_storage_read(VetuHalCryptoKey **key_out,
                                                            VetuHalCryptoPartition partition, VetuHalCryptoKeyType type,
                                                            uint32_t id)
{
    return vetu_hal_crypto_storage_read_ex(key_out, NULL, partition, type, id);
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_storage_wipe(VetuHalCryptoPartition partition)
{
    uint32_t start = get_partition_start(partition);
    uint32_t end = get_partition_end(partition);
    if (!writable()) return VetuHalCryptoStatusErrorAccess;
    sl_status_t status = sl_si91x_command_to_write_common_flash(start, NULL, (uint16_t)(end - start + 1), 1);
    return status == SL_STATUS_OK ? VetuHalCryptoStatusOk : VetuHalCryptoStatusFail;
}

extern "C" VetuHalCryptoStatus vetu_hal_crypto_storage_set_access_mode(VetuHalCryptoStorageAccessMode mode)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    bool ok = nvm_write_counter(nvm, NvmKeyCryptoAccessMode, (uint32_t)mode);
    vetu_record_close(RECORD_NVM);
    return ok ? VetuHalCryptoStatusOk : VetuHalCryptoStatusFail;
}

extern "C" VetuHalCryptoStorageAccessMode vetu_hal_crypto_storage_get_access_mode(void)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    uint32_t value = 0;
    bool ok = nvm_read_counter(nvm, NvmKeyCryptoAccessMode, &value);
    vetu_record_close(RECORD_NVM);
    if (ok && value == VetuHalCryptoStorageAccessModeReadOnly) return VetuHalCryptoStorageAccessModeReadOnly;
    return VetuHalCryptoStorageAccessModeReadWrite;
}
