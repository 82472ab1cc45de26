/* The NVM service: its start-up hook waits for "wifi" before the store is
 * opened and "nvm" published; the calls over the default instance, the key
 * layout, failures as false, and broken contracts. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel.h"
#include "core/record.h"
#include "firmware_test.h"
#include "nvm.h"
#include "nvm3.h"
#include "vchip_flash.h"

using fwtest::log;

namespace {

// The whole line is matched byte for byte, colour codes and "\r\n" included, so a change of tag,
// colour or line ending fails the start-up test. The other searches look for the bare "Init OK",
// because they want it absent in whatever form.
const char *const kInitOk = "\033[0;32m[I][Nvm] \033[0mInit OK\r\n";

// Only the address is used, as the data of the "wifi" record; the value is never read here.
int wifi_marker;

/* Starts the service as the hook table would and returns "nvm". */
Nvm *start_nvm()
{
    // "wifi" has to be published first: the hook waits for it, and the open below waits for the
    // hook, so without this line neither would go on.
    vetu_record_create("wifi", &wifi_marker);
    // The hook gets a thread of its own because it blocks, as it would block the caller if run in
    // place.
    fwtest::spawn(
        "nvm_start", 20, [] { nvm_on_system_start(); }, 2560);
    return (Nvm *)vetu_record_open(RECORD_NVM);
}

TEST(NvmService, RecordAppearsOnlyOnceWifiExistsAndTheStoreIsOpen)
{
    // Each field starts out as the opposite of what is expected, so a body that never reaches an
    // assignment fails the checks instead of passing by default.
    struct Seen {
        bool nvm_before_wifi = true, log_before_wifi = true, done = false;
        uint64_t writes_before_wifi = 1;
        Nvm *nvm = nullptr;
        double wifi_ms = 0, nvm_ms = 0;
    } seen;
    fwtest::run_body([&] {
        fwtest::spawn(
            "nvm_start", 20, [] { nvm_on_system_start(); }, 2560);
        // This thread probes at 500 ms, just before it publishes "wifi". By then the hook has had
        // half a second to run ahead wrongly, which would show as a record, a log line or a flash
        // write.
        fwtest::spawn("wifi", 20, [&] {
            vetu_delay_ms(500);
            // The 0 asks for no waiting. A plain open would block here for good, since this same
            // thread is the one that has yet to publish "wifi".
            seen.nvm_before_wifi = vetu_record_open_ex(RECORD_NVM, 0) != nullptr;
            seen.log_before_wifi = log().find("Init OK") != std::string::npos;
            seen.writes_before_wifi = vchip::flash_write_count();
            seen.wifi_ms = fwtest::now_ms();
            vetu_record_create("wifi", &wifi_marker);
        });
        // Blocks until the hook publishes "nvm", so the time taken right after it is the moment
        // the record became available.
        seen.nvm = (Nvm *)vetu_record_open(RECORD_NVM);
        seen.nvm_ms = fwtest::now_ms();
        /* The store is open: a call works at once. */
        seen.done = nvm_write_counter(seen.nvm, NvmKeyCryptoAccessMode, 1);
    });
    EXPECT_FALSE(seen.nvm_before_wifi) << "\"nvm\" must wait for \"wifi\"";
    EXPECT_FALSE(seen.log_before_wifi) << log();
    /* Nothing touched the flash before "wifi" (a fresh flash needs no repair). */
    EXPECT_EQ(seen.writes_before_wifi, 0u);
    // Equal times are allowed, since the hook may finish in the same instant in which "wifi"
    // appears.
    EXPECT_GE(seen.nvm_ms, seen.wifi_ms);
    EXPECT_GE(seen.wifi_ms, 500.0);
    EXPECT_NE(seen.nvm, nullptr);
    EXPECT_TRUE(seen.done);
    EXPECT_NE(log().find(kInitOk), std::string::npos) << log();
}

/* The calls over the default instance, across the key layout. */
TEST(NvmService, OperationsAcrossTheKeyLayout)
{
    fwtest::run_body([] {
        Nvm *nvm = start_nvm();
        // A fatal assertion returns from this lambda alone; it ends the body before the null
        // instance can be used below.
        ASSERT_NE(nvm, nullptr);
        size_t len = 99;
        EXPECT_FALSE(nvm_exists(nvm, NvmKeyBlePairingData, &len));
        EXPECT_EQ(len, 99u) << "a missing object leaves len alone";

        uint8_t bond[118];
        // The values wrap at 256 (i = 86 gives 258, stored as 2), but as 3 is odd no two of the
        // 118 bytes are equal. A read from the wrong offset therefore cannot match.
        for (size_t i = 0; i < sizeof(bond); i++) bond[i] = (uint8_t)(i * 3);
        EXPECT_TRUE(nvm_write(nvm, NvmKeyBlePairingData, bond, sizeof(bond)));
        EXPECT_TRUE(nvm_exists(nvm, NvmKeyBlePairingData, nullptr));
        EXPECT_TRUE(nvm_exists(nvm, NvmKeyBlePairingData, &len));
        EXPECT_EQ(len, sizeof(bond));
        uint8_t got[118] = {};
        EXPECT_TRUE(nvm_read(nvm, NvmKeyBlePairingData, got, sizeof(got)));
        EXPECT_EQ(memcmp(got, bond, sizeof(bond)), 0);
        uint8_t part[8] = {};
        // The last two arguments are offset and length: 110 + 8 = 118 ends exactly with the
        // object, while 111 + 8 = 119 below is one byte too far and fails as a whole.
        EXPECT_TRUE(nvm_read_partial(nvm, NvmKeyBlePairingData, part, 110, 8));
        EXPECT_EQ(memcmp(part, bond + 110, 8), 0);
        EXPECT_FALSE(nvm_read_partial(nvm, NvmKeyBlePairingData, part, 111, 8)) << "past the end";
        uint8_t longer[119];
        EXPECT_FALSE(nvm_read(nvm, NvmKeyBlePairingData, longer, sizeof(longer))) << "more than the object";

        // Starting from 7 proves that the 0 read back was really stored. A counter of 0 is a
        // present object, not a missing one.
        uint32_t mode = 7;
        EXPECT_FALSE(nvm_read_counter(nvm, NvmKeyCryptoAccessMode, &mode));
        EXPECT_TRUE(nvm_write_counter(nvm, NvmKeyCryptoAccessMode, 0));
        EXPECT_TRUE(nvm_read_counter(nvm, NvmKeyCryptoAccessMode, &mode));
        EXPECT_EQ(mode, 0u);
        EXPECT_TRUE(nvm_exists(nvm, NvmKeyCryptoAccessMode, &len));
        EXPECT_EQ(len, 4u);
        // The size fits, 4 bytes for a 4-byte counter, so the refusal rests on the kind of object
        // and not on its length.
        EXPECT_FALSE(nvm_read(nvm, NvmKeyCryptoAccessMode, got, 4)) << "a counter is not data";
        EXPECT_FALSE(nvm_read_counter(nvm, NvmKeyBlePairingData, &mode)) << "data is not a counter";

        /* Every range holds objects; the end of the key space does not. */
        const uint32_t keys[] = {NvmKeyRangeMin, NvmKeyRangeUser1Max - 1, 0x87200,
                                 0x876FF,        NvmKeyRangeUser2Min,     NvmKeyRangeMax - 1};
        // Each object holds its own key, so two keys that landed on the same object would show up
        // as a wrong value. The upper bound is exclusive: NvmKeyRangeMax - 1 is accepted here and
        // NvmKeyRangeMax is refused below.
        for (uint32_t key : keys) {
            EXPECT_TRUE(nvm_write(nvm, key, &key, sizeof(key))) << std::hex << key;
            uint32_t back = 0;
            EXPECT_TRUE(nvm_read(nvm, key, &back, sizeof(back))) << std::hex << key;
            EXPECT_EQ(back, key);
        }
        EXPECT_FALSE(nvm_write(nvm, NvmKeyRangeMax, bond, 4));
        EXPECT_FALSE(nvm_write_counter(nvm, NvmKeyRangeMax, 1));
        EXPECT_FALSE(nvm_exists(nvm, NvmKeyRangeMax, &len));

        EXPECT_TRUE(nvm_delete(nvm, NvmKeyBlePairingData));
        EXPECT_FALSE(nvm_exists(nvm, NvmKeyBlePairingData, &len));
        EXPECT_FALSE(nvm_delete(nvm, NvmKeyBlePairingData)) << "already gone";
        EXPECT_FALSE(nvm_read(nvm, NvmKeyBlePairingData, got, 1));

        std::vector<uint8_t> big(NVM3_MAX_OBJECT_SIZE + 1, 0x5A);
        // One byte over the limit is refused, and the refusal leaves the key usable: the next line
        // writes exactly the maximum under it.
        EXPECT_FALSE(nvm_write(nvm, 0x10010, big.data(), big.size()));
        EXPECT_TRUE(nvm_write(nvm, 0x10010, big.data(), NVM3_MAX_OBJECT_SIZE));
    });
}

/* Threads calling at once are serialised by the one mutex: each sees its
 * own objects, and no call is left holding the lock. */
TEST(NvmService, ConcurrentCallersAreSerialised)
{
    fwtest::run_body(
        [] {
            Nvm *nvm = start_nvm();
            // Static, so that the thread bodies reach them without a capture; nvm and t are
            // captured by value, because t changes while the threads start.
            static bool ok[3];
            static int finished;
            for (int t = 0; t < 3; t++) {
                fwtest::spawn("nvm_user", (uint8_t)(16 + t), [nvm, t] {
                    bool good = true;
                    for (uint32_t i = 0; i < 200; i++) {
                        // Each thread cycles through five keys in a block of 16, so the blocks
                        // never overlap: t = 2, i = 7 gives key 0x88022 and value 23. The value
                        // modulo 3 equals t, so a value from another thread would be noticed.
                        uint32_t key = 0x88000 + (uint32_t)t * 16 + i % 5, value = i * 3 + (uint32_t)t, back = 0;
                        // After a first failure the && skips the remaining calls, but the loop
                        // still runs out and the thread still counts itself as finished, so the
                        // main body does not wait for ever.
                        good = good && nvm_write_counter(nvm, key, value);
                        good = good && nvm_read_counter(nvm, key, &back) && back == value;
                        // Sleeping on every tenth round lets the other threads get in between the
                        // calls.
                        if (i % 10 == 0) vetu_delay_ms(1);
                    }
                    ok[t] = good;
                    finished++;
                });
            }
            while (finished < 3) vetu_delay_ms(10);
            for (int t = 0; t < 3; t++) EXPECT_TRUE(ok[t]) << t;
            // The key lies outside the blocks of the three threads. Had one of them kept the lock,
            // this call could not complete.
            EXPECT_TRUE(nvm_write_counter(nvm, 0x88100, 1));
        },
        60000);
}

// Bitwise CRC-32 in its reflected form, starting from all ones and inverted at the end; the ASCII
// text "123456789" gives 0xCBF43926.
uint32_t crc32(const uint8_t *p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in without a branch.
        for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Stores the word in the byte order of the machine and works at any alignment. There is no bounds
// check: off + 4 must not exceed the image size.
void put_word(std::vector<uint8_t> &image, size_t off, uint32_t w) { memcpy(image.data() + off, &w, 4); }

/* A flash image, built by hand, whose first page holds `count` empty data
 * objects (keys 0 to count - 1). */
std::vector<uint8_t> image_with_objects(uint32_t count)
{
    // Erased flash reads as 0xFF, so whatever is not written below looks like free space.
    std::vector<uint8_t> image(NVM_FLASH_SIZE, 0xFF);
    put_word(image, 0, 0x4C4F4756u);
    put_word(image, 4, 1);
    // The complement of the word before it; the two have to be changed together.
    put_word(image, 8, ~1u);
    size_t off = 16;
    // The objects follow the 16-byte page header at 12 bytes each: key 0 at 16, key 1 at 28, key 2
    // at 40. The count must be small enough for them to stay within the first page.
    for (uint32_t key = 0; key < count; key++, off += 12) {
        // The key shares its word with bit 24, so it must stay below 1 << 24; key 2 gives
        // 0x01000002.
        uint32_t w[2] = {0xFFFF0000u, key | (1u << 24)};
        put_word(image, off, w[0]);
        put_word(image, off + 4, w[1]);
        put_word(image, off + 8, crc32((const uint8_t *)w, 8));
    }
    return image;
}

/* What the flash holds when the service starts is what it serves. */
TEST(NvmService, ServesWhatTheFlashHolds)
{
    // The flash has to be filled before the service starts, since the store is read when it is
    // opened.
    vchip::flash_set_contents(image_with_objects(3));
    fwtest::run_body([] {
        Nvm *nvm = start_nvm();
        size_t len = 9;
        for (uint32_t key = 0; key < 3; key++) {
            EXPECT_TRUE(nvm_exists(nvm, key, &len)) << key;
            EXPECT_EQ(len, 0u);
        }
        EXPECT_FALSE(nvm_exists(nvm, 3, &len));
    });
}

/* A store that cannot be opened stops the system: here an area with more
 * objects than the default instance can index. */
TEST(NvmService, StoreThatCannotBeOpenedStopsTheSystem)
{
    vchip::flash_set_contents(image_with_objects(513));
    // start_nvm is not expected to return: the check fails in the hook's thread before "nvm" is
    // published, so the open inside it has nothing to find.
    fwtest::boot_core([] { start_nvm(); });
    fwtest::expect_crash("vetu_check failed", 5000);
    EXPECT_EQ(log().find("Init OK"), std::string::npos) << log();
}

// The null-instance cases do not start the service and pass otherwise valid arguments, which
// leaves the null instance as the one broken rule.
void null_instance_exists() { nvm_exists(nullptr, 1, nullptr); }
void null_instance_read()
{
    uint8_t b[4];
    nvm_read(nullptr, 1, b, 4);
}
void null_instance_read_partial()
{
    uint8_t b[4];
    nvm_read_partial(nullptr, 1, b, 0, 4);
}
void null_instance_write() { nvm_write(nullptr, 1, "abcd", 4); }
void null_instance_read_counter()
{
    uint32_t v;
    nvm_read_counter(nullptr, 1, &v);
}
void null_instance_write_counter() { nvm_write_counter(nullptr, 1, 1); }
void null_instance_delete() { nvm_delete(nullptr, 1); }
// From here on the service is started first, so the instance is valid. Key 1 has not been written,
// yet the null pointer must crash and not come back as the false of a missing object.
void null_data_read() { nvm_read(start_nvm(), 1, nullptr, 4); }
void null_data_read_partial() { nvm_read_partial(start_nvm(), 1, nullptr, 0, 4); }
void null_data_write() { nvm_write(start_nvm(), 1, nullptr, 4); }
void null_value_read_counter() { nvm_read_counter(start_nvm(), 1, nullptr); }
void second_start()
{
    // "wifi" exists after the first start, so the second run of the hook gets past its wait and it
    // is the repeated start itself that crashes.
    start_nvm();
    nvm_on_system_start();
}

// Each entry holds a name, the misuse and the text expected in the crash. gtest needs parameter
// names that are unique and free of spaces and punctuation, which new entries must respect.
const fwtest::MisuseCase kMisuse[] = {
    {"NullInstanceExists", null_instance_exists, "vetu_check failed"},
    {"NullInstanceRead", null_instance_read, "vetu_check failed"},
    {"NullInstanceReadPartial", null_instance_read_partial, "vetu_check failed"},
    {"NullInstanceWrite", null_instance_write, "vetu_check failed"},
    {"NullInstanceReadCounter", null_instance_read_counter, "vetu_check failed"},
    {"NullInstanceWriteCounter", null_instance_write_counter, "vetu_check failed"},
    {"NullInstanceDelete", null_instance_delete, "vetu_check failed"},
    {"NullDataRead", null_data_read, "vetu_check failed"},
    {"NullDataReadPartial", null_data_read_partial, "vetu_check failed"},
    {"NullDataWrite", null_data_write, "vetu_check failed"},
    {"NullValueReadCounter", null_value_read_counter, "vetu_check failed"},
    {"SecondStart", second_start, "vetu_check failed"},
};

class NvmMisuse : public testing::TestWithParam<fwtest::MisuseCase> { };
TEST_P(NvmMisuse, IsCheckFailure) { fwtest::expect_misuse_crash(GetParam(), 5000); }
INSTANTIATE_TEST_SUITE_P(Cases, NvmMisuse, testing::ValuesIn(kMisuse), fwtest::CaseName());

} // namespace
