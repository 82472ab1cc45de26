#pragma once
/*
 * Channel CryptoBackup (6): the raw bytes of the device's key store, the
 * common-flash region 0x0000 to 0x4FFF of its network processor (both
 * partitions, 20480 bytes), copied out and written back.
 *
 * One 524-byte record in both directions, its little-endian memory layout.
 * A backup is Read, answered by Ask and then 40 Read records of 512 bytes
 * in address order (a Nack instead of a block: the device could not read
 * its flash, no more blocks come). A restore is UserDataWipe (Ask or Nack)
 * and then Write records of at most 512 bytes each, each answered Ask or
 * Nack. One command at a time.
 *
 * The device does not consult its key store's access mode here: a
 * read-only store can be exported, wiped and rewritten.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

enum CryptoBackupCmd : uint32_t {
    CryptoBackupCmdRead = 0,
    CryptoBackupCmdWrite = 1,
    CryptoBackupCmdNwpInit = 2,
    CryptoBackupCmdNwpDeinit = 3,
    CryptoBackupCmdUserDataWipe = 4,
    CryptoBackupCmdAsk = 5, /* acknowledge */
    CryptoBackupCmdNack = 6,
    CryptoBackupCmdMax = 7,
    CryptoBackupCmdError = 0xFFFFFFFF, /* the device does not serve the command */
};

constexpr size_t kCryptoBackupEventSize = 524;
constexpr size_t kCryptoBackupDataMax = 512;
constexpr uint32_t kCryptoBackupRegionSize = 0x5000;
constexpr size_t kCryptoBackupBlocks = kCryptoBackupRegionSize / kCryptoBackupDataMax;

struct CryptoBackupEventRecord {
    uint32_t cmd;
    uint32_t address;   /* Write; 0 in the device's records */
    uint32_t data_size; /* 0 to 512 */
    uint8_t data[kCryptoBackupDataMax];
};
static_assert(sizeof(CryptoBackupEventRecord) == kCryptoBackupEventSize, "CryptoBackupEvent size");
static_assert(offsetof(CryptoBackupEventRecord, address) == 4, "CryptoBackupEvent.address");
static_assert(offsetof(CryptoBackupEventRecord, data_size) == 8, "CryptoBackupEvent.data_size");
static_assert(offsetof(CryptoBackupEventRecord, data) == 12, "CryptoBackupEvent.data");

/* "Read", "Ask", "Error"...; "unknown (N)" otherwise. */
std::string crypto_backup_cmd_get_name(uint32_t cmd);

using CryptoBackupBytes = std::vector<uint8_t>;

/* Read, NwpInit, NwpDeinit or UserDataWipe: the command, the rest zero.
 * Any other command throws std::invalid_argument. */
CryptoBackupBytes crypto_backup_encode_command(CryptoBackupCmd cmd);
/* Write of 1 to 512 bytes within the region, else std::invalid_argument. */
CryptoBackupBytes crypto_backup_encode_write(uint32_t address, std::span<const uint8_t> data);

class CryptoBackupDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CryptoBackupEventDecoded {
    CryptoBackupCmd cmd; /* Read (a block), Ask, Nack or Error */
    std::vector<uint8_t> data;
};

/* A record from the device. Throws CryptoBackupDecodeError for a size other
 * than 524, a command the device never sends (anything but Read, Ask, Nack
 * and Error), a data size above 512, or a Read block of other than 512. */
CryptoBackupEventDecoded crypto_backup_decode_event(std::span<const uint8_t> payload);

} // namespace other_side
