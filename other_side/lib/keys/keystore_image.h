#pragma once
/*
 * The device's key store as bytes: the 20480-byte common-flash image that
 * CryptoBackup reads and writes, laid out as the device lays out its slots,
 * so that this side can provision a device (build an image from a list of
 * items and restore it) and look into a backup.
 *
 * Two partitions: Main at 0x0000 (16 KiB) and User at 0x4000 (4 KiB). Each
 * holds slots one after the other from its start, up to the first erased
 * (0xFF) position: a 28-byte header (magic "VROM" in flash, 0xFFFF, size,
 * type, flags, id, 0xFFFFFFFF, CRC-32) and `size` data bytes. The CRC-32
 * covers header bytes 0 to 23 and the data zero-padded to 996 bytes.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

constexpr size_t kKeystoreImageSize = 0x5000;
constexpr size_t kKeystoreSlotHeaderSize = 28;
constexpr size_t kKeystoreDataMax = 996;
constexpr uint32_t kKeystoreMagic = 0x4D4F5256; /* "MORV" as a number */
constexpr uint32_t kKeystoreFlagWrap = 1;

enum KeystorePartition : uint8_t { KeystorePartitionMain = 0, KeystorePartitionUser = 1 };

struct KeystoreItem {
    KeystorePartition partition = KeystorePartitionMain;
    uint32_t type = 0; /* the device's key type number (0 Aes128 ... 15 MatterDeviceInfo) */
    uint32_t flags = 0;
    uint32_t id = 0;
    std::vector<uint8_t> data; /* 1 to 996 bytes */
    size_t offset = 0;         /* keystore_image_list: the slot's place in the image */
};

class KeystoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/* The type's name without its prefix, lower case ("crtderecdsa256"), or
 * "type N"; and back, by name or number (false when neither). */
std::string keystore_type_get_name(uint32_t type);
bool keystore_type_parse(const std::string &text, uint32_t *out);

uint32_t keystore_slot_crc(const uint8_t header[24], const uint8_t *data, size_t size);

/* An erased image with the items appended in order, each to its
 * partition. Throws KeystoreError for an item without data or longer than
 * 996 bytes, a (type, id) twice in one partition, or a partition that
 * cannot hold its items (a slot must end before the partition's last
 * byte, as the device requires). */
std::vector<uint8_t> keystore_image_build(const std::vector<KeystoreItem> &items);

/* Writes `item` as a slot at `offset` of `image` as it is, without the
 * checks of keystore_image_build (a test's damaged store: a duplicate, a
 * slot over an earlier one), and returns the offset after it. Throws
 * KeystoreError only for data that no slot can hold or a slot past the
 * image's end. */
size_t keystore_image_put_slot(std::vector<uint8_t> &image, size_t offset, const KeystoreItem &item);

struct KeystoreListing {
    std::vector<KeystoreItem> items; /* the readable slots, in order */
    size_t next[2] = {0, 0};         /* per partition: where the walk stopped */
    /* Per partition: where the walk stopped and why ("free", "end",
     * "damaged slot at 0x..."). */
    std::string end[2];
};
/* Walks both partitions as the device does; throws KeystoreError for an
 * image of another size. */
KeystoreListing keystore_image_list(const std::vector<uint8_t> &image);

/* Reads a list of items: one a line, "PARTITION TYPE ID SOURCE", where
 * PARTITION is main or user, TYPE a type name or number, ID a number (0x
 * for hexadecimal), SOURCE a file beside the list or hex:BYTES; "wrap" at
 * the end sets the wrap flag. '#' starts a comment. Throws KeystoreError
 * naming the line. */
std::vector<KeystoreItem> keystore_items_load(const std::string &path);

} // namespace other_side
