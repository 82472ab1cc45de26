#include "channels/crypto_backup.h"

#include <cstring>

#include "channels/channel_names.h"

namespace other_side {
namespace {

const char *const kCmdNames[] = {"Read", "Write", "NwpInit", "NwpDeinit", "UserDataWipe", "Ask", "Nack"};

CryptoBackupBytes encode(const CryptoBackupEventRecord &r)
{
    CryptoBackupBytes bytes(sizeof r);
    memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

} // namespace

std::string crypto_backup_cmd_get_name(uint32_t cmd)
{
    if (cmd == CryptoBackupCmdError) return "Error";
    return channel_enum_name(kCmdNames, cmd);
}

CryptoBackupBytes crypto_backup_encode_command(CryptoBackupCmd cmd)
{
    if (cmd != CryptoBackupCmdRead && cmd != CryptoBackupCmdNwpInit && cmd != CryptoBackupCmdNwpDeinit &&
        cmd != CryptoBackupCmdUserDataWipe)
        throw std::invalid_argument("not a command without data: " + crypto_backup_cmd_get_name(cmd));
    CryptoBackupEventRecord r {};
    r.cmd = cmd;
    return encode(r);
}

CryptoBackupBytes crypto_backup_encode_write(uint32_t address, std::span<const uint8_t> data)
{
    if (data.empty() || data.size() > kCryptoBackupDataMax)
        throw std::invalid_argument("a Write carries 1 to 512 bytes, not " + std::to_string(data.size()));
    if (address >= kCryptoBackupRegionSize || data.size() > kCryptoBackupRegionSize - address)
        throw std::invalid_argument("a Write of " + std::to_string(data.size()) + " bytes at " +
                                    std::to_string(address) + " reaches past the key store");
    CryptoBackupEventRecord r {};
    r.cmd = CryptoBackupCmdWrite;
    r.address = address;
    r.data_size = (uint32_t)data.size();
    memcpy(r.data, data.data(), data.size());
    return encode(r);
}

CryptoBackupEventDecoded crypto_backup_decode_event(std::span<const uint8_t> payload)
{
    if (payload.size() != kCryptoBackupEventSize)
        throw CryptoBackupDecodeError("a CryptoBackup record has " + std::to_string(kCryptoBackupEventSize) +
                                      " bytes, not " + std::to_string(payload.size()));
    CryptoBackupEventRecord r;
    memcpy(&r, payload.data(), sizeof r);
    if (r.cmd != CryptoBackupCmdRead && r.cmd != CryptoBackupCmdAsk && r.cmd != CryptoBackupCmdNack &&
        r.cmd != CryptoBackupCmdError)
        throw CryptoBackupDecodeError("a CryptoBackup record with command " + crypto_backup_cmd_get_name(r.cmd));
    if (r.data_size > kCryptoBackupDataMax)
        throw CryptoBackupDecodeError("a CryptoBackup record claims " + std::to_string(r.data_size) + " data bytes");
    if (r.cmd == CryptoBackupCmdRead && r.data_size != kCryptoBackupDataMax)
        throw CryptoBackupDecodeError("a backup block of " + std::to_string(r.data_size) + " bytes, not 512");
    CryptoBackupEventDecoded d;
    d.cmd = (CryptoBackupCmd)r.cmd;
    d.data.assign(r.data, r.data + r.data_size);
    return d;
}

} // namespace other_side
