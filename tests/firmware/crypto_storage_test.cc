/* The key store on the network processor model's common flash: the slot
 * bytes as they land in flash (header, checksum computed here
 * independently), duplicates, partitions and their ends, an erased store,
 * tampered and torn slots, the access mode from the NVM service, wiping,
 * and the AES known-answer flow with wrapped keys read from the store. The
 * common-flash calls of the SDK underneath: what they refuse. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/record.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "nvm.h"
#include "nwp_boot.h"
#include "sl_si91x_common_flash.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

using fwtest::Bytes;
using fwtest::hex;
using fwtest::log;

namespace {

// Only its address is used, as the data of the "wifi" record; nothing here reads its value.
int g_wifi_marker;

/* The network processor up, the NVM service up (it waits for "wifi"),
 * then `body` on "Init". */
void run_store(std::function<void()> body)
{
    // The lambda takes its own copy of `body`, but the bodies the tests pass capture their locals
    // by reference. Those locals have to live until the firmware run is over, which is why the
    // tests declare them before this call and check them after it.
    fwtest::run_with_nwp([body] {
        vetu_record_create("wifi", &g_wifi_marker);
        fwtest::spawn(
            "nvm_start", 20, [] { nvm_on_system_start(); }, 2560);
        (void)vetu_record_open(RECORD_NVM);
        // The pointer from the open above is discarded, so it is closed at once to keep opens and
        // closes balanced. A test that needs the NVM service itself opens the record again inside
        // its body.
        vetu_record_close(RECORD_NVM);
        body();
    });
}

// Test data that can be told apart by its seed: byte i is seed + 13 * i, modulo 256, so
// pattern(16, 3) starts 03 10 1D 2A. Two seeds that differ modulo 256 give bytes that differ at
// every position, so a mix-up of two keys shows wherever one looks.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(seed + i * 13);
    return b;
}

/* Stores raw bytes as a key of `type`; the store's status. */
VetuHalCryptoStatus store(VetuHalCryptoKeyType type, const Bytes &data, VetuHalCryptoPartition partition, uint32_t id,
                          VetuHalCryptoKeySlot *slot = nullptr)
{
    VetuHalCryptoKey *key = nullptr;
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, so it compiles only
    // in a function that returns void.
    EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, type, data.data(), data.size()), VetuHalCryptoStatusOk);
    VetuHalCryptoStatus s = vetu_hal_crypto_storage_write_ex(key, partition, id, slot);
    // The key is freed whether or not the write succeeded, so a caller owns nothing afterwards and
    // has only the status, and the slot if it asked for one, to look at.
    vetu_hal_crypto_key_free(key);
    return s;
}

/* The lookup's status and, on success, the bytes. */
VetuHalCryptoStatus lookup(VetuHalCryptoPartition partition, VetuHalCryptoKeyType type, uint32_t id,
                           Bytes *data = nullptr)
{
    VetuHalCryptoKey *key = nullptr;
    VetuHalCryptoStatus s = vetu_hal_crypto_storage_read(&key, partition, type, id);
    // Only an Ok lookup hands over a key that has to be freed. On any other status `data` is left
    // as it was, so a test that ignores the status still sees the failure as an empty vector that
    // does not match.
    if (s == VetuHalCryptoStatusOk) {
        if (data) data->assign(key->data, key->data + key->length);
        vetu_hal_crypto_key_free(key);
    }
    return s;
}

/* The standard CRC-32, bit by bit: a second implementation beside the
 * firmware's. */
uint32_t crc32_bitwise(const Bytes &b)
{
    // This is the reflected form, with all ones as the start value and a final inversion. For the
    // ASCII digits "123456789" it gives the well-known check value 0xCBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : b) {
        crc ^= byte;
        // 0u - (crc & 1) is all ones when the lowest bit is set and zero when it is not, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Appends the value lowest byte first, whatever the byte order of the host: 0x12345678 goes in as
// 78 56 34 12.
void put32(Bytes *b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b->push_back((uint8_t)(v >> (8 * i)));
}

/* The slot as the stored format gives it, built here from its fields. */
Bytes expected_slot(uint32_t type, uint32_t flags, uint32_t id, const Bytes &data)
{
    // The length is a 16-bit number, low byte first: 996 is 0x03E4 and becomes E4 03. These eight
    // bytes and the four words after them make the 24 header bytes in front of the checksum, and
    // the checksum brings the header to 28.
    Bytes h = {'V', 'R', 'O', 'M', 0xFF, 0xFF, (uint8_t)data.size(), (uint8_t)(data.size() >> 8)};
    put32(&h, type);
    put32(&h, flags);
    put32(&h, id);
    put32(&h, 0xFFFFFFFFu);
    // The copy has to be taken before the checksum is appended, since the checksum does not cover
    // itself.
    Bytes covered = h;
    covered.insert(covered.end(), data.begin(), data.end());
    // The checksum runs over the data area at its full 996 bytes, padded with zeros, however short
    // the key is. A 1-byte key is therefore checked over 1020 bytes although only 28 + 1 reach the
    // flash; without the padding the result would match for 996-byte keys alone.
    covered.resize(24 + 996, 0);
    put32(&h, crc32_bitwise(covered));
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// Copies n bytes from an offset into the whole common flash, not into a partition: Main starts at
// 0 and User at 0x4000. The range has to lie within the 0x5000 bytes, as nothing here checks it.
Bytes flash(uint32_t at, size_t n)
{
    // Both iterators below must belong to the same vector, hence one local copy instead of two
    // calls.
    Bytes all = vnwp::common_flash_contents();
    return Bytes(all.begin() + at, all.begin() + at + n);
}

} // namespace

/* A 1-byte key takes 29 bytes of flash and a 996-byte key 1024, header and
 * checksum exactly as the stored format gives them, one right after the
 * other; both read back, and the iteration walks them in order. */
TEST(CryptoStorage, SlotBytesInFlash)
{
    // Results are collected while the firmware runs and judged after it. A failed ASSERT inside
    // the body returns from the lambda only, and the checks below still run, so each status starts
    // at a value they reject; a step that was not reached cannot pass for a good one.
    struct Seen {
        VetuHalCryptoStatus empty_iter = VetuHalCryptoStatusOk, empty_lookup = VetuHalCryptoStatusOk;
        VetuHalCryptoKeySlot first = {}, second = {}, third = {};
        Bytes one, big;
        std::vector<uint32_t> walk_ids;
        VetuHalCryptoStatus walk_end = VetuHalCryptoStatusOk;
        uint32_t walk_offset = 0;
    } seen;
    const Bytes one = {0x5C}, big = pattern(996, 1);
    run_store([&] {
        VetuHalCryptoKeyIter it = vetu_hal_crypto_key_iter_init(VetuHalCryptoPartitionMain);
        VetuHalCryptoKey *key = nullptr;
        VetuHalCryptoKeySlot slot;
        // On an erased partition both ways of searching report NotFound, the iterator at its first
        // step and the lookup by type and id. This has to run before the first store.
        seen.empty_iter = vetu_hal_crypto_key_iter_get_and_advance(&it, &key, &slot);
        seen.empty_lookup = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeHmacSha1, 1);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeHmacSha1, one, VetuHalCryptoPartitionMain, 0x12345678, &seen.first),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeCrtDerEcdsa256, big, VetuHalCryptoPartitionMain, 0x11, &seen.second),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeMatterSetup, one, VetuHalCryptoPartitionMain, 2, &seen.third),
                  VetuHalCryptoStatusOk);
        EXPECT_EQ(lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeHmacSha1, 0x12345678, &seen.one),
                  VetuHalCryptoStatusOk);
        EXPECT_EQ(lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x11, &seen.big),
                  VetuHalCryptoStatusOk);
        it = vetu_hal_crypto_key_iter_init(VetuHalCryptoPartitionMain);
        for (;;) {
            // Each Ok step hands over a new key that the loop must free. The step that ends the
            // walk breaks out before the free, as it yields none.
            seen.walk_end = vetu_hal_crypto_key_iter_get_and_advance(&it, &key, &slot);
            if (seen.walk_end != VetuHalCryptoStatusOk) break;
            seen.walk_ids.push_back(slot.header.id);
            vetu_hal_crypto_key_free(key);
        }
        // After NotFound the iterator stands on the first free byte, which is where the next slot
        // would go: 29 + 1024 + 29 = 1082.
        seen.walk_offset = it.address.offset;
    });
    EXPECT_EQ(seen.empty_iter, VetuHalCryptoStatusNotFound);
    EXPECT_EQ(seen.empty_lookup, VetuHalCryptoStatusNotFound);
    EXPECT_EQ(seen.first.address.offset, 0u);
    EXPECT_EQ(seen.second.address.offset, 29u) << "a 1-byte key takes 29 bytes";
    EXPECT_EQ(seen.third.address.offset, 29u + 1024u) << "a 996-byte key takes 1024 bytes";
    EXPECT_EQ(hex(flash(0, 29)), hex(expected_slot(VetuHalCryptoKeyTypeHmacSha1, 0, 0x12345678, one)));
    EXPECT_EQ(hex(flash(29, 1024)), hex(expected_slot(VetuHalCryptoKeyTypeCrtDerEcdsa256, 0, 0x11, big)));
    // Here the checksum is computed from the header bytes that are really in flash, not from a
    // slot built by the test, and compared with the header handed back by the write. That ties the
    // returned slot to the stored one: 24 header bytes, the one data byte, then zeros up to 1020.
    EXPECT_EQ(seen.first.header.crc32, crc32_bitwise([&] {
                  Bytes c = flash(0, 24);
                  c.push_back(0x5C);
                  c.resize(1020, 0);
                  return c;
              }()));
    EXPECT_EQ(flash(29 + 1024 + 29, 16), Bytes(16, 0xFF)) << "nothing written past the last slot";
    EXPECT_EQ(seen.one, one);
    EXPECT_EQ(seen.big, big);
    EXPECT_EQ(seen.walk_ids, (std::vector<uint32_t> {0x12345678, 0x11, 2}));
    EXPECT_EQ(seen.walk_end, VetuHalCryptoStatusNotFound);
    EXPECT_EQ(seen.walk_offset, 29u + 1024u + 29u);
}

/* (type, id) is unique within a partition, whatever the data; the same
 * pair may be once in Main and once in User; another type or id is
 * another item. */
TEST(CryptoStorage, DuplicatesAndPartitions)
{
    struct Seen {
        VetuHalCryptoStatus dup = VetuHalCryptoStatusOk, user = VetuHalCryptoStatusFail,
                            other_type = VetuHalCryptoStatusFail, other_id = VetuHalCryptoStatusFail;
        Bytes main, in_user;
        VetuHalCryptoKeySlot user_slot = {};
    } seen;
    run_store([&] {
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes256, pattern(32, 1), VetuHalCryptoPartitionMain, 5),
                  VetuHalCryptoStatusOk);
        // Same type and id but other data than the first key, so that the lookup further down can
        // tell whether the refused write changed anything.
        seen.dup = store(VetuHalCryptoKeyTypeAes256, pattern(32, 9), VetuHalCryptoPartitionMain, 5);
        seen.user = store(VetuHalCryptoKeyTypeAes256, pattern(32, 2), VetuHalCryptoPartitionUser, 5, &seen.user_slot);
        seen.other_type = store(VetuHalCryptoKeyTypeAes128, pattern(16, 3), VetuHalCryptoPartitionMain, 5);
        seen.other_id = store(VetuHalCryptoKeyTypeAes256, pattern(32, 4), VetuHalCryptoPartitionMain, 6);
        // The statuses of these two lookups are not kept. If one fails, its vector stays empty and
        // the comparison with the pattern fails instead.
        lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, 5, &seen.main);
        lookup(VetuHalCryptoPartitionUser, VetuHalCryptoKeyTypeAes256, 5, &seen.in_user);
    });
    EXPECT_EQ(seen.dup, VetuHalCryptoStatusDuplicate);
    EXPECT_NE(log().find("Key with type 2 and id 0x00000005 already exists"), std::string::npos) << log();
    EXPECT_EQ(seen.user, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.user_slot.address.partition, VetuHalCryptoPartitionUser);
    EXPECT_EQ(seen.user_slot.address.offset, 0u);
    // Offsets in a slot's address count from the start of its partition, so offset 0 in User is
    // 0x4000 in the common flash. The slot is 28 + 32 = 60 bytes long.
    EXPECT_EQ(hex(flash(0x4000, 60)), hex(expected_slot(VetuHalCryptoKeyTypeAes256, 0, 5, pattern(32, 2))));
    EXPECT_EQ(seen.other_type, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.other_id, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.main, pattern(32, 1)) << "the first one stays";
    EXPECT_EQ(seen.in_user, pattern(32, 2));
}

/* Main takes fifteen 996-byte keys and then exactly 995 bytes more: the
 * last slot ends at 0x3FFF; a sixteenth full key, or anything after the
 * last, is StorageFull. The User partition is not touched. */
TEST(CryptoStorage, StorageFullAtThePartitionsEnd)
{
    std::vector<VetuHalCryptoStatus> fills;
    VetuHalCryptoStatus too_big = VetuHalCryptoStatusOk, exact = VetuHalCryptoStatusFail, after = VetuHalCryptoStatusOk,
                        walk = VetuHalCryptoStatusOk;
    VetuHalCryptoKeySlot last = {};
    size_t walked = 0;
    Bytes read_last;
    run_store([&] {
        // Each full slot takes 28 + 996 = 1024 bytes, so fifteen of them end at 0x3C00 and leave
        // 1024 bytes of Main's 0x4000.
        for (uint32_t id = 0; id < 15; id++) {
            fills.push_back(
                store(VetuHalCryptoKeyTypeMatterDeviceInfo, pattern(996, id), VetuHalCryptoPartitionMain, id));
        }
        // This slot would need all of the 1024 bytes left and end exactly at 0x4000, and that is
        // already refused. With one data byte less the slot ends at 0x3FFF and fits, so the last
        // byte of the partition is never used.
        too_big = store(VetuHalCryptoKeyTypeMatterDeviceInfo, pattern(996, 99), VetuHalCryptoPartitionMain, 99);
        exact = store(VetuHalCryptoKeyTypeMatterDeviceInfo, pattern(995, 98), VetuHalCryptoPartitionMain, 98, &last);
        // One byte is left by now, while even the smallest key here needs 29.
        after = store(VetuHalCryptoKeyTypeMatterDeviceInfo, pattern(1, 97), VetuHalCryptoPartitionMain, 97);
        lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeMatterDeviceInfo, 98, &read_last);
        VetuHalCryptoKeyIter it = vetu_hal_crypto_key_iter_init(VetuHalCryptoPartitionMain);
        VetuHalCryptoKey *key;
        VetuHalCryptoKeySlot slot;
        // In a full partition the walk ends with StorageFull, not with the NotFound it gives on
        // reaching erased flash. Code that loops over keys has to take both as an ordinary end.
        while ((walk = vetu_hal_crypto_key_iter_get_and_advance(&it, &key, &slot)) == VetuHalCryptoStatusOk) {
            walked++;
            vetu_hal_crypto_key_free(key);
        }
    });
    EXPECT_EQ(fills, std::vector<VetuHalCryptoStatus>(15, VetuHalCryptoStatusOk));
    EXPECT_EQ(too_big, VetuHalCryptoStatusStorageFull);
    EXPECT_NE(log().find("Key exceeds storage limits"), std::string::npos) << log();
    EXPECT_NE(log().find("No free space for key storage"), std::string::npos) << log();
    EXPECT_EQ(exact, VetuHalCryptoStatusOk);
    // The last slot starts at 0x3C00 = 15360, and 15360 + 28 + 995 = 16383, which is 0x3FFF.
    EXPECT_EQ(last.address.offset + 28 + 995, 0x3FFFu);
    EXPECT_EQ(read_last, pattern(995, 98));
    EXPECT_EQ(after, VetuHalCryptoStatusStorageFull);
    EXPECT_EQ(walked, 16u);
    EXPECT_EQ(walk, VetuHalCryptoStatusStorageFull) << "the walk ends at the partition's end";
    EXPECT_EQ(flash(0x4000, 0x1000), Bytes(0x1000, 0xFF)) << "Main's slots stay in Main";
}

/* A slot altered in flash reads ErrorCrc and ends every walk there. A
 * write after it is refused instead of reporting Ok for a key that could
 * never be read; the keys before it stay readable. */
TEST(CryptoStorage, TamperedSlotEndsReadsAndRefusesWritesBehindIt)
{
    struct Seen {
        VetuHalCryptoStatus a = VetuHalCryptoStatusFail, b = VetuHalCryptoStatusOk, c = VetuHalCryptoStatusOk,
                            write = VetuHalCryptoStatusOk, walk = VetuHalCryptoStatusOk,
                            after_wipe = VetuHalCryptoStatusFail, read_after_wipe = VetuHalCryptoStatusFail;
        size_t walked = 0;
        Bytes tail_before, tail_after;
    } seen;
    run_store([&] {
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes256, pattern(32, 1), VetuHalCryptoPartitionMain, 1),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes256, pattern(32, 2), VetuHalCryptoPartitionMain, 2),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes256, pattern(32, 3), VetuHalCryptoPartitionMain, 3),
                  VetuHalCryptoStatusOk);
        /* One data byte of the second slot. */
        vnwp::common_flash_poke(60 + 28 + 7, {0x00});
        // The slots are 60 bytes each, so the second one starts at 60 and its data at 88. The
        // altered byte 95 is the eighth data byte, 2 + 7 * 13 = 93 in pattern(32, 2), so writing 0
        // there does change it. The three lookups then try the key before the damage, the damaged
        // one and the one behind it.
        seen.a = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, 1);
        seen.b = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, 2);
        seen.c = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, 3);
        VetuHalCryptoKeyIter it = vetu_hal_crypto_key_iter_init(VetuHalCryptoPartitionMain);
        VetuHalCryptoKey *key;
        VetuHalCryptoKeySlot slot;
        while ((seen.walk = vetu_hal_crypto_key_iter_get_and_advance(&it, &key, &slot)) == VetuHalCryptoStatusOk) {
            seen.walked++;
            vetu_hal_crypto_key_free(key);
        }
        // Three slots of 60 bytes end at 180, where a fourth would be written. The 64 bytes
        // compared before and after the refused write cover that whole slot.
        seen.tail_before = flash(180, 64);
        seen.write = store(VetuHalCryptoKeyTypeAes256, pattern(32, 4), VetuHalCryptoPartitionMain, 4);
        seen.tail_after = flash(180, 64);
        // Wiping is what makes the partition usable again: the same key that was just refused is
        // stored and read back after it.
        ASSERT_EQ(vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionMain), VetuHalCryptoStatusOk);
        seen.after_wipe = store(VetuHalCryptoKeyTypeAes256, pattern(32, 4), VetuHalCryptoPartitionMain, 4);
        seen.read_after_wipe = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, 4);
    });
    EXPECT_EQ(seen.a, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.b, VetuHalCryptoStatusErrorCrc);
    EXPECT_NE(log().find("Error: Key CRC32 mismatch for read key\r\n"), std::string::npos);
    EXPECT_EQ(seen.c, VetuHalCryptoStatusErrorCrc) << "keys behind a damaged slot are unreachable";
    EXPECT_EQ(seen.walked, 1u);
    EXPECT_EQ(seen.walk, VetuHalCryptoStatusErrorCrc);
    // The first check holds the rule that must survive any change of status codes, the second one
    // the status given now.
    EXPECT_NE(seen.write, VetuHalCryptoStatusOk) << "a key that can never be read must not be reported stored";
    EXPECT_EQ(seen.write, VetuHalCryptoStatusErrorCrc);
    EXPECT_NE(log().find("Failed to find a clean place for key storage: 6"), std::string::npos) << log();
    EXPECT_EQ(seen.tail_after, seen.tail_before) << "nothing programmed";
    EXPECT_EQ(seen.after_wipe, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.read_after_wipe, VetuHalCryptoStatusOk);
}

/* Writes cut short: a header programmed without its data is a damaged
 * slot, which the write reports as Fail and the next write refuses to pass;
 * a cut header write leaves bytes that are neither a slot nor free, which
 * the next write reports instead of stopping the system. */
TEST(CryptoStorage, TornWritesNeverLeaveAnOkThatCannotBeRead)
{
    struct Seen {
        VetuHalCryptoStatus torn_data = VetuHalCryptoStatusOk, next = VetuHalCryptoStatusOk,
                            next_read = VetuHalCryptoStatusOk, first = VetuHalCryptoStatusFail,
                            torn_header = VetuHalCryptoStatusOk, after_header = VetuHalCryptoStatusOk,
                            read_error = VetuHalCryptoStatusOk;
    } seen;
    run_store([&] {
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 1), VetuHalCryptoPartitionMain, 1),
                  VetuHalCryptoStatusOk);
        /* The header goes in, its data does not. */
        vnwp::common_flash_tear_next_program(0, 1);
        // The header and the data are programmed separately, header first, so a cut between them
        // leaves a complete header announcing 16 bytes over data that is still erased. The
        // checksum does not match that, and the slot reads as damaged.
        seen.torn_data = store(VetuHalCryptoKeyTypeAes128, pattern(16, 2), VetuHalCryptoPartitionMain, 2);
        seen.next = store(VetuHalCryptoKeyTypeAes128, pattern(16, 3), VetuHalCryptoPartitionMain, 3);
        // This search has to pass the damaged slot, so it cannot succeed whatever the refused
        // write did. The next lookup asks for a key in front of the damage and must still find it.
        seen.next_read = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes128, 3);
        seen.first = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes128, 1);

        // The second case moves to an erased User partition, so that the damaged slot in Main has
        // no part in its results.
        ASSERT_EQ(vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionUser), VetuHalCryptoStatusOk);
        /* Two bytes of the magic only. */
        vnwp::common_flash_tear_next_program(2);
        // The cut now hits the header itself: two bytes of the magic are followed by erased flash.
        // The next write finds neither a full magic nor free space at offset 0 and has to give up
        // with Fail.
        seen.torn_header = store(VetuHalCryptoKeyTypeAes128, pattern(16, 4), VetuHalCryptoPartitionUser, 4);
        seen.after_header = store(VetuHalCryptoKeyTypeAes128, pattern(16, 5), VetuHalCryptoPartitionUser, 5);

        vnwp::fail_next(NWP_CMD_FLASH_READ, 0x7);
        // The same key was read without trouble a moment ago, so the Fail here comes from the
        // injected read error, whose code 7 also has to show up in the log.
        seen.read_error = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes128, 1);
    });
    EXPECT_EQ(seen.torn_data, VetuHalCryptoStatusFail);
    EXPECT_NE(log().find("Failed to write to NWP flash: 0x00000001\r\n"), std::string::npos) << log();
    EXPECT_NE(seen.next, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.next, VetuHalCryptoStatusErrorCrc);
    EXPECT_NE(seen.next_read, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.first, VetuHalCryptoStatusOk) << "what was stored before stays readable";
    EXPECT_EQ(seen.torn_header, VetuHalCryptoStatusFail);
    EXPECT_EQ(seen.after_header, VetuHalCryptoStatusFail);
    EXPECT_NE(log().find("Failed to find a clean place for key storage: 1"), std::string::npos) << log();
    EXPECT_EQ(seen.read_error, VetuHalCryptoStatusFail);
    EXPECT_NE(log().find("Failed to read from NWP flash: 0x00000007\r\n"), std::string::npos) << log();
}

/* ReadOnly refuses writes and wipes (silently) and still reads; a stored
 * value of 7 counts as ReadWrite, as does no value at all. */
TEST(CryptoStorage, AccessModeFromTheNvmCounter)
{
    struct Seen {
        // Every mode starts as the opposite of what the checks expect, for the same reason as the
        // statuses. The counter starts at 99, so a read that stores nothing would be noticed too.
        VetuHalCryptoStorageAccessMode fresh = VetuHalCryptoStorageAccessModeReadOnly,
                                       read_only = VetuHalCryptoStorageAccessModeReadWrite,
                                       seven = VetuHalCryptoStorageAccessModeReadOnly;
        VetuHalCryptoStatus write = VetuHalCryptoStatusOk, wipe = VetuHalCryptoStatusOk, read = VetuHalCryptoStatusFail,
                            write_seven = VetuHalCryptoStatusFail;
        uint32_t counter = 99;
        bool logged = true;
        Bytes flash_before, flash_after;
    } seen;
    run_store([&] {
        seen.fresh = vetu_hal_crypto_storage_get_access_mode();
        // Stored while the mode is still ReadWrite; it is the key that must stay readable once
        // writing is refused.
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 1), VetuHalCryptoPartitionMain, 1),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(vetu_hal_crypto_storage_set_access_mode(VetuHalCryptoStorageAccessModeReadOnly),
                  VetuHalCryptoStatusOk);
        Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
        // Reading the counter past the crypto calls shows that the mode is kept in the NVM
        // service, and that ReadOnly is stored there as 0.
        nvm_read_counter(nvm, NvmKeyCryptoAccessMode, &seen.counter);
        seen.read_only = vetu_hal_crypto_storage_get_access_mode();
        // This is the log's size in bytes, not a number of lines. It is taken after the mode
        // change and compared before the next lookup, so it covers only the refused write and the
        // refused wipe.
        size_t lines = log().size();
        // The whole flash is compared, not just Main, so a refused call that touched any other
        // place would be seen as well.
        seen.flash_before = vnwp::common_flash_contents();
        seen.write = store(VetuHalCryptoKeyTypeAes128, pattern(16, 2), VetuHalCryptoPartitionMain, 2);
        seen.wipe = vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionMain);
        seen.flash_after = vnwp::common_flash_contents();
        seen.logged = log().size() != lines;
        seen.read = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes128, 1);
        // The value is written straight to the counter, since the setter takes one of the named
        // modes. It also shows that ReadOnly guards the key store and not the NVM service, which
        // still accepts the write.
        ASSERT_TRUE(nvm_write_counter(nvm, NvmKeyCryptoAccessMode, 7));
        vetu_record_close(RECORD_NVM);
        seen.seven = vetu_hal_crypto_storage_get_access_mode();
        // The very key that was refused under ReadOnly goes in now, so nothing but the mode had
        // stood in its way.
        seen.write_seven = store(VetuHalCryptoKeyTypeAes128, pattern(16, 2), VetuHalCryptoPartitionMain, 2);
    });
    EXPECT_EQ(seen.fresh, VetuHalCryptoStorageAccessModeReadWrite);
    EXPECT_EQ(seen.counter, 0u);
    EXPECT_EQ(seen.read_only, VetuHalCryptoStorageAccessModeReadOnly);
    EXPECT_EQ(seen.write, VetuHalCryptoStatusErrorAccess);
    EXPECT_EQ(seen.wipe, VetuHalCryptoStatusErrorAccess);
    EXPECT_FALSE(seen.logged) << "a refused write logs nothing";
    EXPECT_EQ(seen.flash_after, seen.flash_before);
    EXPECT_EQ(seen.read, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.seven, VetuHalCryptoStorageAccessModeReadWrite);
    EXPECT_EQ(seen.write_seven, VetuHalCryptoStatusOk);
}

/* Wiping Main erases its 16 KiB and leaves User; the next write lands at
 * offset 0 again. */
TEST(CryptoStorage, WipeErasesOnePartition)
{
    struct Seen {
        VetuHalCryptoStatus gone = VetuHalCryptoStatusOk, user = VetuHalCryptoStatusFail;
        VetuHalCryptoKeySlot again = {};
        Bytes main;
    } seen;
    run_store([&] {
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 1), VetuHalCryptoPartitionMain, 1),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 2), VetuHalCryptoPartitionMain, 2),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 3), VetuHalCryptoPartitionUser, 3),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionMain), VetuHalCryptoStatusOk);
        // 0x4000 bytes are the whole of Main, four sectors of 4 KiB. The copy has to be taken
        // before the store below puts a slot there again.
        seen.main = flash(0, 0x4000);
        seen.gone = lookup(VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes128, 1);
        seen.user = lookup(VetuHalCryptoPartitionUser, VetuHalCryptoKeyTypeAes128, 3);
        // Type and id 2 were in Main before the wipe. Had that slot survived, this write would be
        // refused as a duplicate.
        ASSERT_EQ(store(VetuHalCryptoKeyTypeAes128, pattern(16, 2), VetuHalCryptoPartitionMain, 2, &seen.again),
                  VetuHalCryptoStatusOk);
    });
    EXPECT_EQ(seen.main, Bytes(0x4000, 0xFF));
    EXPECT_EQ(seen.gone, VetuHalCryptoStatusNotFound);
    EXPECT_EQ(seen.user, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.again.address.offset, 0u);
}

/* The verification's known-answer flow on the engine: five wrapped
 * AES-256 keys stored under ids 0 to 4, each read back, run in ECB over one
 * block, give what OpenSSL gives under the clear keys. */
TEST(CryptoStorage, AesKnownAnswersFromWrappedStoredKeys)
{
    if (!fwtest::have_openssl()) GTEST_SKIP() << "openssl is not installed (make setup)";
    // Sixteen bytes, exactly one AES block, so ECB can run on it without padding.
    const Bytes block = fwtest::unhex("56656c6d6f206b6e6f776e20616e7377");
    // The outputs are sized up front because the body fills them by index. A key whose round is
    // not reached keeps an empty entry, which cannot match a ciphertext.
    std::vector<Bytes> clear, outputs(5);
    // Seeds 0x40 to 0x44 give five keys that differ in every byte, so reading back the key of
    // another id would change the ciphertext.
    for (uint8_t id = 0; id < 5; id++) clear.push_back(pattern(32, (uint8_t)(0x40 + id)));
    run_store([&] {
        for (uint32_t id = 0; id < 5; id++) {
            VetuHalCryptoKey *key = nullptr, *wrapped = nullptr;
            ASSERT_EQ(vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeAes256, clear[id].data(), 32),
                      VetuHalCryptoStatusOk);
            ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &wrapped), VetuHalCryptoStatusOk);
            ASSERT_EQ(vetu_hal_crypto_storage_write_ex(wrapped, VetuHalCryptoPartitionMain, id, nullptr),
                      VetuHalCryptoStatusOk);
            // Wrapping gives a second key object beside the clear one, and both have to be freed.
            // Only the wrapped one is stored.
            vetu_hal_crypto_key_free(wrapped);
            vetu_hal_crypto_key_free(key);
        }
        for (uint32_t id = 0; id < 5; id++) {
            VetuHalCryptoKey *key = nullptr;
            ASSERT_EQ(vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, id),
                      VetuHalCryptoStatusOk);
            // The wrapped state has to survive the way through flash, because the engine is given
            // the key as it was read and nothing here marks it as wrapped again.
            EXPECT_TRUE(vetu_hal_crypto_key_is_wrapped(key));
            VetuHalCryptoAes *aes = nullptr;
            ASSERT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeECB, key), VetuHalCryptoStatusOk);
            // The key is freed before the encryption on purpose of the check: the AES context has
            // to work without the key object it was made from.
            vetu_hal_crypto_key_free(key);
            outputs[id].resize(16);
            ASSERT_EQ(vetu_hal_crypto_aes_encrypt(aes, nullptr, block.data(), 16, outputs[id].data()),
                      VetuHalCryptoStatusOk);
            vetu_hal_crypto_aes_deinit(aes);
        }
    });
    fwtest::TempDir dir("crypto_kat");
    std::string in = dir.write("in", block);
    for (size_t id = 0; id < 5; id++) {
        // OpenSSL runs on the host with the clear key, while the firmware used the wrapped one.
        // Without -nopad it would add a full block of padding and give 32 bytes instead of 16. The
        // output file is overwritten in each round, so it is compared before the next one.
        fwtest::Shell sh = fwtest::shell("openssl enc -aes-256-ecb -nopad -K " + hex(clear[id]) + " -in " + in +
                                         " -out " + dir.file("out"));
        ASSERT_EQ(sh.status, 0) << sh.output;
        EXPECT_EQ(hex(outputs[id]), hex(dir.read("out"))) << "key " << id;
    }
}

/* The SDK's common-flash calls: zero bytes, ranges outside the 20 KiB and
 * a missing buffer are refused before the processor sees them; programming
 * clears bits only; an erase covers whole 4 KiB sectors; reads longer than
 * one command are split. */
TEST(CryptoStorage, CommonFlashCalls)
{
    struct Seen {
        std::vector<sl_status_t> refused;
        Bytes anded, erased_neighbour, long_read;
        sl_status_t long_status = 1;
        uint32_t commands_before = 0, commands_after = 0;
    } seen;
    run_store([&] {
        uint8_t b[4] = {0xF0, 0x0F, 0x55, 0xAA};
        uint8_t out[4];
        auto count = [] {
            uint32_t n = 0;
            // Only flash commands are counted, by their range of ids, so traffic of other kinds
            // between the two counts does not disturb the comparison.
            for (uint32_t c : vnwp::commands()) n += c >= NWP_CMD_FLASH_READ && c <= NWP_CMD_FLASH_ERASE;
            return n;
        };
        seen.commands_before = count();
        // Elements of a braced list are evaluated in order. Lengths of zero are tried for write,
        // erase and read; 0x4FFE + 4 = 0x5002 runs past the end at 0x5000, and 0x5000 starts
        // there. The last two pass no buffer: that is accepted only for an erase, which the final
        // argument 1 selects.
        seen.refused = {
            sl_si91x_command_to_write_common_flash(0x100, b, 0, 0),
            sl_si91x_command_to_write_common_flash(0x100, nullptr, 0, 1),
            sl_si91x_command_to_read_common_flash(0x100, 0, out),
            sl_si91x_command_to_read_common_flash(0x4FFE, 4, out),
            sl_si91x_command_to_write_common_flash(0x5000, b, 1, 0),
            sl_si91x_command_to_write_common_flash(0x100, nullptr, 4, 0),
            sl_si91x_command_to_read_common_flash(0x100, 4, nullptr),
        };
        seen.commands_after = count();
        // The address is chosen so that the four bytes straddle the sector border at 0x2000, two
        // on each side; the erase below depends on that.
        ASSERT_EQ(sl_si91x_command_to_write_common_flash(0x1FFE, b, 4, 0), SL_STATUS_OK);
        uint8_t c[4] = {0xFF, 0xFF, 0x0F, 0x0F};
        // Programming again without an erase keeps only the bits set in both values: 0x55 & 0x0F =
        // 0x05 and 0xAA & 0x0F = 0x0A, while 0xFF leaves the first two bytes as they were.
        ASSERT_EQ(sl_si91x_command_to_write_common_flash(0x1FFE, c, 4, 0), SL_STATUS_OK);
        seen.anded = flash(0x1FFE, 4);
        /* Erasing one byte of the sector 0x1000 erases all of it, not the
         * next one. */
        ASSERT_EQ(sl_si91x_command_to_write_common_flash(0x1800, nullptr, 1, 1), SL_STATUS_OK);
        // The erased sector ends at 0x1FFF, so the first two of these bytes become 0xFF and the
        // two from 0x2000 on keep 05 0A.
        seen.erased_neighbour = flash(0x1FFE, 4);
        Bytes big(0x5000);
        // The read starts at 0 and ends exactly at 0x5000, the longest range that is allowed. The
        // buffer starts as zeros and erased flash is 0xFF, so a part that was left out would show
        // up in the comparison with the model's contents.
        seen.long_status = sl_si91x_command_to_read_common_flash(0, 0x5000, big.data());
        seen.long_read = big;
    });
    EXPECT_EQ(seen.refused, std::vector<sl_status_t>(7, SL_STATUS_INVALID_PARAMETER));
    EXPECT_EQ(seen.commands_after, seen.commands_before) << "refused before the processor";
    EXPECT_EQ(seen.anded, (Bytes {0xF0, 0x0F, 0x05, 0x0A})) << "programming only clears bits";
    EXPECT_EQ(seen.erased_neighbour, (Bytes {0xFF, 0xFF, 0x05, 0x0A}));
    EXPECT_EQ(seen.long_status, SL_STATUS_OK);
    EXPECT_EQ(seen.long_read, vnwp::common_flash_contents());
}
