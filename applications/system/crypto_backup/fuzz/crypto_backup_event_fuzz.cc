/*
 * The CryptoBackup receive path's check of a record: any bytes of any size,
 * in a buffer of their exact size (a read past it is the address
 * sanitizer's to report). What must come of each: a size other than 524 is
 * WrongSize (no buffer is ever made of it, so 0 bytes never reach the
 * allocator); a command above UserDataWipe is UnknownCmd; a Write is Ok
 * only with 1 to 512 bytes that lie within 0x0000 to 0x4FFF, so that the
 * worker never reads past the record nor writes outside the key store;
 * the other commands are Ok whatever their other fields hold.
 */
#include <string.h>

#include <vector>

#include "fuzz_host.h"

#include "crypto_backup_common.h"

static void require(bool cond, const char *what) { fuzzhost::require(cond, "crypto_backup_event_fuzz", what); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    exact.shrink_to_fit();
    CryptoBackupDecodeResult result = crypto_backup_decode_event(exact.empty() ? NULL : exact.data(), size);
    if (size != sizeof(CryptoBackupEvent)) {
        require(result == CryptoBackupDecodeWrongSize, "a record of the wrong size was not refused");
        return 0;
    }
    CryptoBackupEvent event;
    memcpy(&event, data, sizeof(event));
    if (event.cmd > CryptoBackupCmdUserDataWipe) {
        require(result == CryptoBackupDecodeUnknownCmd, "a command this side does not serve was not refused");
        return 0;
    }
    if (event.cmd != CryptoBackupCmdWrite) {
        require(result == CryptoBackupDecodeOk, "a command without data was refused");
        return 0;
    }
    uint64_t end = (uint64_t)event.address + event.data_size;
    bool fits = event.data_size >= 1 && event.data_size <= 512 && end <= 0x5000;
    require((result == CryptoBackupDecodeOk) == fits, "a Write was judged against its bounds wrongly");
    if (event.data_size > 512) require(result == CryptoBackupDecodeBadDataSize, "an over-long Write was not named so");
    return 0;
}
