/* The Matter configuration store, its migrations from each older stored
 * layout, and the configuration manager: every row of its table, the boot
 * count and unique id across starts, the device dump, and the factory
 * reset. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigurationManagerImpl.h"
#include "KeyValueStoreManagerImpl.h"
#include "SilabsConfig.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "matter_test.h"
#include "nvm.h"
#include "platform/ConfigurationManager.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "platform/KeyValueStoreManager.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::log;
using Internal::SilabsConfig;
using mattertest::nvm_put;
using mattertest::nvm_size;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the raw bytes of a stored object through the configuration store itself. The read status
// is dropped and only the length counts, so an empty vector does not tell a missing object from an
// empty one. The tests use nvm_size, which gives -1 for a missing object, when absence matters.
Bytes nvm_object(uint32_t key)
{
    // Must be larger than any object compared here, because a longer one would come back cut to
    // the buffer. The largest one the tests store is the old name table of 120 * 33 = 3960 bytes.
    Bytes b(4096);
    size_t n = 0;
    SilabsConfig::ReadConfigValueBin(key, b.data(), b.size(), n);
    b.resize(n);
    return b;
}

// Lowest byte first, as the store lays out integers: 42 becomes 2A 00 00 00.
Bytes le32(uint32_t v) { return Bytes {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// Runs a test body on the Matter side of a started stack. The order matters: `before` runs once
// NVM is up but before the stack starts, because the migrations and the boot count happen during
// that start and must find the older layout in place. Left out, `before` is an empty function and
// is skipped.
void on_stack(const std::function<void()> &body, const std::function<void()> &before = {})
{
    fwtest::run_body([&] {
        mattertest::start_nvm();
        if (before) before();
        mattertest::start_stack(true, false);
        mattertest::on_matter(body);
    });
}

/* ---- the configuration store ---- */

TEST(MatterConfigStore, EncodingsSizesAndKeyRanges)
{
    on_stack([] {
        char buf[8];
        // Starts at a value that no read below returns, so the length of 0 checked first must have
        // been written by the call.
        size_t len = 99;
        /* Strings: the empty one is one NUL byte and reads back empty; the
         * terminator needs room. */
        EXPECT_EQ(SilabsConfig::WriteConfigValueStr(0x87300, ""), CHIP_NO_ERROR);
        // The braces make a vector of one zero byte, not an empty vector.
        EXPECT_EQ(nvm_object(0x87300), Bytes {0});
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87300, buf, sizeof(buf), len), CHIP_NO_ERROR);
        EXPECT_EQ(len, 0u);
        EXPECT_STREQ(buf, "");
        // A null buffer of size 0 asks for the length alone and is no error.
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87300, nullptr, 0, len), CHIP_NO_ERROR);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(SilabsConfig::WriteConfigValueStr(0x87301, "1234567"), CHIP_NO_ERROR);
        // Seven characters need eight bytes with the terminator. A size of 7 fails and reports
        // length 0, not a partial string, while a size of 8 succeeds with length 7.
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87301, buf, 7, len), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87301, buf, 8, len), CHIP_NO_ERROR);
        EXPECT_EQ(len, 7u);
        EXPECT_STREQ(buf, "1234567");
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87301, nullptr, 0, len), CHIP_NO_ERROR);
        EXPECT_EQ(len, 7u);
        // With an explicit length only that many characters are stored, and no NUL is added: three
        // bytes from "abcdef". The terminator belongs to the reader's buffer, not to the object.
        EXPECT_EQ(SilabsConfig::WriteConfigValueStr(0x87302, "abcdef", 3), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87302), (Bytes {'a', 'b', 'c'}));
        // Writing a null string succeeds but leaves no object. A null binary value of length 0,
        // written next, does leave an object, an empty one. That object is not a valid string,
        // since even the empty string takes one byte.
        EXPECT_EQ(SilabsConfig::WriteConfigValueStr(0x87303, nullptr), CHIP_NO_ERROR);
        EXPECT_FALSE(SilabsConfig::ConfigValueExists(0x87303));
        EXPECT_EQ(SilabsConfig::WriteConfigValueBin(0x87304, nullptr, 0), CHIP_NO_ERROR);
        EXPECT_EQ(SilabsConfig::ReadConfigValueStr(0x87304, buf, sizeof(buf), len), CHIP_ERROR_INVALID_STRING_LENGTH);

        /* Binary: a 10-byte object into 8 bytes, and from offset 4. */
        uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, out[8];
        EXPECT_EQ(SilabsConfig::WriteConfigValueBin(0x87305, ten, sizeof(ten)), CHIP_NO_ERROR);
        // Unlike a string read, a binary read that does not fit still fills the buffer and reports
        // what it copied, here 8 of the 10 bytes, along with the error.
        EXPECT_EQ(SilabsConfig::ReadConfigValueBin(0x87305, out, 8, len), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(len, 8u);
        EXPECT_EQ(memcmp(out, ten, 8), 0);
        // From offset 4 only 10 - 4 = 6 bytes remain, so the same 8-byte buffer is now large
        // enough and the length is what was left.
        EXPECT_EQ(SilabsConfig::ReadConfigValueBin(0x87305, out, 8, len, 4), CHIP_NO_ERROR);
        EXPECT_EQ(len, 6u);
        EXPECT_EQ(memcmp(out, ten + 4, 6), 0);
        // Offset 11 lies past the end of a 10-byte object and is an error, not an empty read.
        EXPECT_EQ(SilabsConfig::ReadConfigValueBin(0x87305, out, 8, len, 11), CHIP_ERROR_INTERNAL);
        // A null buffer gives length 0 here, so a binary read cannot be used to ask for the size
        // as a string read can.
        EXPECT_EQ(SilabsConfig::ReadConfigValueBin(0x87305, nullptr, 8, len), CHIP_NO_ERROR);
        EXPECT_EQ(len, 0u);
        // Null data is accepted only together with length 0.
        EXPECT_EQ(SilabsConfig::WriteConfigValueBin(0x87306, nullptr, 3), CHIP_ERROR_INVALID_ARGUMENT);

        /* Integers in their own sizes; a read of another size fails. */
        uint32_t u32 = 0;
        uint16_t u16 = 0;
        uint64_t u64 = 0;
        bool b = false;
        // The argument's type picks the stored width, so the cast decides that this object has two
        // bytes. Reading it into a 32-bit variable then fails instead of widening the value.
        EXPECT_EQ(SilabsConfig::WriteConfigValue(0x87307, (uint16_t)0xBEEF), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87307), (Bytes {0xEF, 0xBE}));
        EXPECT_EQ(SilabsConfig::ReadConfigValue(0x87307, u32), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(SilabsConfig::ReadConfigValue(0x87307, u16), CHIP_NO_ERROR);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(SilabsConfig::WriteConfigValue(0x87308, (uint64_t)0x0102030405060708ull), CHIP_NO_ERROR);
        EXPECT_EQ(SilabsConfig::ReadConfigValue(0x87308, u64), CHIP_NO_ERROR);
        EXPECT_EQ(u64, 0x0102030405060708ull);
        EXPECT_EQ(nvm_size(0x87308), 8);
        EXPECT_EQ(SilabsConfig::WriteConfigValue(0x87309, true), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87309), Bytes {1});
        EXPECT_EQ(SilabsConfig::ReadConfigValue(0x87309, b), CHIP_NO_ERROR);
        EXPECT_TRUE(b);
        // A key in the valid range that was never written gives the same error as a read from an
        // invalid key further down.
        EXPECT_EQ(SilabsConfig::ReadConfigValue(0x8730F, u32), CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND);

        /* Counters. */
        EXPECT_EQ(SilabsConfig::WriteConfigValueCounter(7, 41), CHIP_NO_ERROR);
        EXPECT_EQ(SilabsConfig::ReadConfigValueCounter(7, u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 41u);
        // A counter that was never written gives a different error from a missing configuration
        // value, so callers cannot test for both in the same way.
        EXPECT_EQ(SilabsConfig::ReadConfigValueCounter(8, u32), CHIP_ERROR_INTERNAL);

        /* Key ranges: below 0x10000 and 0x87200 to 0x876FF only. */
        const struct {
            // The keys sit on both sides of each limit: 0xFFFF and 0x10000, 0x871FF and 0x87200,
            // 0x876FF and 0x87700.
            uint32_t key;
            bool valid;
        } keys[] = {{0x0, true},     {0xFFFF, true},  {0x10000, false}, {0x871FF, false},
                    {0x87200, true}, {0x876FF, true}, {0x87700, false}, {0x88000, false}};
        for (auto k : keys) {
            EXPECT_EQ(SilabsConfig::ValidConfigKey(k.key), k.valid) << std::hex << k.key;
            // For an invalid key the integer write reports an invalid argument, while the string
            // and binary writes below report that the configuration was not found.
            CHIP_ERROR w = SilabsConfig::WriteConfigValue(k.key, (uint32_t)5);
            EXPECT_EQ(w, k.valid ? CHIP_NO_ERROR : CHIP_ERROR_INVALID_ARGUMENT) << std::hex << k.key;
            EXPECT_EQ(SilabsConfig::ReadConfigValue(k.key, u32),
                      k.valid ? CHIP_NO_ERROR : CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND);
            if (!k.valid) {
                EXPECT_EQ(SilabsConfig::WriteConfigValueStr(k.key, "x"), CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND);
                EXPECT_EQ(SilabsConfig::WriteConfigValueBin(k.key, ten, 1), CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND);
            }
        }
        EXPECT_EQ(SilabsConfig::ClearConfigValue(0x8730E), CHIP_NO_ERROR) << "nothing to clear";
    });
}

/* ---- migrations ---- */

/* An older layout, stored before the stack starts, and what the current
 * layout must hold after it. */
struct MigrationCase {
    const char *name;
    long stored_number; /* -1: none stored */
    // Runs before the stack starts and puts the old objects into NVM. Both members are plain
    // function pointers, so the lambdas in the table cannot capture anything and each check has to
    // repeat the values it expects.
    void (*store)();
    // Runs on the Matter side after the start, when the migrations are done.
    void (*check)();
};

class MatterMigration : public testing::TestWithParam<MigrationCase> { };

// Runs one row of the table. The second function passed to on_stack executes first: it stores the
// old number and layout, the stack start migrates them, and then the first function reads the
// results.
TEST_P(MatterMigration, MovesTheOlderLayout)
{
    const MigrationCase &c = GetParam();
    uint32_t number = 0;
    on_stack(
        [&] {
            EXPECT_EQ(SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_MigrationCounter, number), CHIP_NO_ERROR);
            c.check();
        },
        [&] {
            // Zero is stored as a real number, while a negative value leaves the key absent. The
            // two are different starting states, and both must run the migrations from the first
            // one.
            if (c.stored_number >= 0) {
                uint32_t n = (uint32_t)c.stored_number;
                nvm_put(SilabsConfig::kConfigKey_MigrationCounter, &n, 4);
            }
            c.store();
        });
    // Each case ends at 4 wherever it began. The stored number says how many migrations are
    // already done: 3 skips the first three and runs only the last, and a fresh device also ends
    // at 4.
    EXPECT_EQ(number, 4u);
}

// Stores the value in the machine's own byte order. Checks against le32 therefore match only on a
// little-endian host.
void put32(uint32_t key, uint32_t v) { nvm_put(key, &v, 4); }

const MigrationCase kMigrations[] = {
    {"KvsNameTable", -1,
     [] {
         /* 120 names of 33 bytes; names in entries 0 and 5 with their
          * values alone in their slots, an empty entry with a stray slot. */
         std::vector<char> table(120 * 33, 0);
         strcpy(&table[0], "f/1/n");
         // The longest name an entry can hold: 32 characters plus the NUL fill all 33 bytes, so a
         // migration that cut or overran the name would show here.
         strcpy(&table[5 * 33], "a-name-of-exactly-thirty-two-ch!");
         nvm_put(0x87500, table.data(), table.size());
         // The value of entry i lives at 0x87501 + i, so entry 0 is at 0x87501 and entry 5 at
         // 0x87506. The stray value at 0x87503 belongs to entry 2, whose name is empty.
         nvm_put(0x87501, "first", 5);
         nvm_put(0x87506, "sixth", 5);
         nvm_put(0x87503, "stray", 5);
     },
     [] {
         using PersistedStorage::KeyValueStoreManagerImpl;
         // The new map has 255 entries of two bytes, which gives 510.
         EXPECT_EQ(nvm_size(0x87500), 510);
         Bytes map = nvm_object(0x87500);
         // Entry i takes bytes 2i and 2i + 1, low byte first, so entry 5 is at bytes 10 and 11.
         // The names keep their old indexes, which is why their slots stay under the same keys.
         uint16_t e0 = (uint16_t)(map[0] | map[1] << 8), e5 = (uint16_t)(map[10] | map[11] << 8);
         EXPECT_EQ(e0, KeyValueStoreManagerImpl::hashKvsKeyString("f/1/n"));
         EXPECT_EQ(e5, KeyValueStoreManagerImpl::hashKvsKeyString("a-name-of-exactly-thirty-two-ch!"));
         // A zero hash marks a free entry. The old table had only 120 entries, so this also covers
         // the ones the new map adds.
         for (size_t i = 0; i < 255; i++) {
             if (i != 0 && i != 5) {
                 EXPECT_EQ(map[2 * i] | map[2 * i + 1], 0) << i;
             }
         }
         std::string first(32, 0);
         size_t n = 0;
         // Get returns the value alone and sets n to its length, so only the first n characters of
         // the buffer are compared.
         EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Get("f/1/n", first.data(), first.size(), &n), CHIP_NO_ERROR);
         EXPECT_EQ(first.substr(0, n), "first");
         EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Get("a-name-of-exactly-thirty-two-ch!", first.data(),
                                                            first.size(), &n),
                   CHIP_NO_ERROR);
         EXPECT_EQ(first.substr(0, n), "sixth");
         // In the new layout the slot holds the full name followed by the value, "f/1/n" and then
         // "first", whereas the old slot held only the value.
         Bytes slot = nvm_object(0x87501);
         EXPECT_EQ(std::string(slot.begin(), slot.end()), "f/1/nfirst");
         EXPECT_EQ(nvm_object(0x87503), (Bytes {'s', 't', 'r', 'a', 'y'})) << "no name: left alone";
     }},
    {"DacProviderKeys", 1,
     [] {
         // Fills 0x87321 to 0x87328 with a different value each, so that keys moved in the wrong
         // order would be noticed.
         for (uint32_t i = 0; i < 8; i++) put32(0x87321 + i, 0x100 + i);
     },
     [] {
         for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(nvm_object(0x87220 + i), le32(0x100 + i)) << i;
         // Starts at 2 because the first two old keys, 0x87321 and 0x87322, now serve as boot
         // count and operational hours and are checked on their own. Had the old value 0x100
         // stayed in the first one, the boot count would read 0x101 instead of 1.
         for (uint32_t i = 2; i < 8; i++) EXPECT_EQ(nvm_size(0x87321 + i), -1) << i;
         /* The boot count and hours keys were emptied by this move; the
          * stack's start then counts its first boot. */
         EXPECT_EQ(nvm_object(0x87321), le32(1));
         EXPECT_EQ(nvm_size(0x87322), -1);
     }},
    {"CounterConfigs", 2,
     [] {
         put32(0x87400, 41);
         put32(0x87401, 7);
     },
     [] {
         EXPECT_EQ(nvm_object(0x87321), le32(42)) << "the moved boot count, plus this start";
         EXPECT_EQ(nvm_object(0x87322), le32(7));
         // The old keys must go, since they lie in the range now used for persisted counters,
         // 0x87400 plus a low byte.
         EXPECT_EQ(nvm_size(0x87400), -1);
         EXPECT_EQ(nvm_size(0x87401), -1);
         uint32_t hours = 0;
         EXPECT_EQ(ConfigurationMgr().GetTotalOperationalHours(hours), CHIP_NO_ERROR);
         EXPECT_EQ(hours, 7u);
     }},
    {"HardwareVersion", 3,
     [] {
         uint16_t v = 0x0203;
         nvm_put(0x87308, &v, 2);
         /* Rows before the stored number do not run again. */
         put32(0x87400, 99);
     },
     [] {
         // The move keeps the two bytes as they were: 0x0203 is still 03 02 under the new key and
         // is not widened to four.
         EXPECT_EQ(nvm_object(0x87218), (Bytes {0x03, 0x02}));
         EXPECT_EQ(nvm_size(0x87308), -1);
         EXPECT_EQ(nvm_object(0x87400), le32(99));
     }},
    {"NothingToMoveOnAFreshDevice", -1, [] {},
     [] {
         // With nothing stored, no empty map or provider key may appear. The only trace checked is
         // the first boot being counted.
         EXPECT_EQ(nvm_size(0x87500), -1);
         EXPECT_EQ(nvm_size(0x87220), -1);
         EXPECT_EQ(nvm_object(0x87321), le32(1));
     }},
    {"AMapOfTheCurrentLayoutIsNoOldTable", 0,
     [] {
         /* The migration number lost while a current map exists. */
         uint16_t map[255] = {};
         // Builds a store already in the new layout: 510 bytes of hashes, and a slot that holds
         // the name "k" in front of "value". The stored number 0 makes the first migration look at
         // it again.
         map[0] = PersistedStorage::KeyValueStoreManagerImpl::hashKvsKeyString("k");
         nvm_put(0x87500, map, sizeof(map));
         nvm_put(0x87501, "kvalue", 6);
     },
     [] {
         // The slot must be unchanged, byte for byte. Taking the hashes for old names would damage
         // data that is already in its final form.
         EXPECT_EQ(nvm_object(0x87501), (Bytes {'k', 'v', 'a', 'l', 'u', 'e'}));
         char v[8] = {};
         size_t n = 0;
         EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Get("k", v, sizeof(v), &n), CHIP_NO_ERROR);
         EXPECT_EQ(std::string(v, n), "value");
     }},
};

// Makes one test of each row, so a new layout needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Layouts, MatterMigration, testing::ValuesIn(kMigrations), fwtest::CaseName());

/* ---- the configuration manager ---- */

class TestInstanceInfo : public DeviceInstanceInfoProvider {
public:
    // The getters that return an error stand for fields a product leaves out. The dump must get
    // past them and still print the rest.
    CHIP_ERROR GetVendorName(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetVendorId(uint16_t &v) override
    {
        v = 0xFFF1;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetProductName(char *buf, size_t size) override
    {
        snprintf(buf, size, "Velmo Light");
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetProductId(uint16_t &v) override
    {
        v = 0x8000;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetPartNumber(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductURL(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductLabel(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSerialNumber(char *buf, size_t size) override
    {
        /* Exactly as long as the buffer, without a terminator. */
        memset(buf, 'S', size);
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetManufacturingDate(uint16_t &y, uint8_t &m, uint8_t &d) override
    {
        // A month and a day of one digit show that the dump pads them: 2024, 3, 9 is logged as
        // 2024-03-09.
        y = 2024;
        m = 3;
        d = 9;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetHardwareVersion(uint16_t &v) override
    {
        // Differs from the 0x1234 that the test stores through the manager, so the logged 2 proves
        // that the dump asks the provider and not the store.
        v = 2;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetHardwareVersionString(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetRotatingDeviceIdUniqueId(MutableByteSpan &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

class TestCommissionableData : public CommissionableDataProvider {
public:
    CHIP_ERROR GetSetupDiscriminator(uint16_t &v) override
    {
        // Uses all 12 bits' worth of hex digits, so a cut in the identification data would change
        // it. The dump shows it as 3892 (0xF34).
        v = 0xF34;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR SetSetupDiscriminator(uint16_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pIterationCount(uint32_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pSalt(MutableByteSpan &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pVerifier(MutableByteSpan &, size_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSetupPasscode(uint32_t &v) override
    {
        // Given out only so that the test can look for it in the log and not find it.
        v = 20202021;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR SetSetupPasscode(uint32_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

// One long sequence on a single start: values stored early are still there later, so the order of
// the steps is part of the test. Absent values are read before they are stored, and the dump comes
// last.
TEST(MatterConfigManager, EveryRow)
{
    on_stack([] {
        ConfigurationManager &cm = ConfigurationMgr();
        // Filled with ones so that zeroing by the failing call is visible.
        uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
        EXPECT_EQ(cm.GetPrimaryMACAddress(MutableByteSpan(mac, 6)), CHIP_ERROR_NO_PRIMARY_MAC_ADDRESS);
        EXPECT_EQ(mac[0] | mac[5], 0) << "zeroed";
        // The span must be exactly six bytes; a shorter one is refused before the question of an
        // address arises.
        EXPECT_EQ(cm.GetPrimaryMACAddress(MutableByteSpan(mac, 5)), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(cm.GetPrimaryWiFiMACAddress(mac), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(cm.GetPrimary802154MACAddress(mac), CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND);

        char text[40];
        EXPECT_EQ(cm.GetSoftwareVersionString(text, sizeof(text)), CHIP_NO_ERROR);
        EXPECT_STREQ(text, "3");
        uint32_t u32 = 0;
        EXPECT_EQ(cm.GetSoftwareVersion(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 3u);
        EXPECT_EQ(cm.StoreSoftwareVersion(9), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);

        System::Clock::Seconds32 build;
        EXPECT_EQ(cm.GetFirmwareBuildChipEpochTime(build), CHIP_NO_ERROR);
        EXPECT_EQ(build.count(), 750270532u);
        EXPECT_EQ(cm.SetFirmwareBuildChipEpochTime(System::Clock::Seconds32(800000000)), CHIP_NO_ERROR);
        EXPECT_EQ(cm.GetFirmwareBuildChipEpochTime(build), CHIP_NO_ERROR);
        EXPECT_EQ(build.count(), 800000000u);

        /* Regulatory location: absent, the capability is taken and stored. */
        uint8_t location = 9, capability = 9;
        EXPECT_EQ(cm.GetLocationCapability(capability), CHIP_NO_ERROR);
        EXPECT_EQ(capability, 2);
        EXPECT_EQ(cm.GetRegulatoryLocation(location), CHIP_NO_ERROR);
        EXPECT_EQ(location, capability);
        // The interface takes one byte, but the object has four.
        EXPECT_EQ(nvm_object(0x87309), le32(capability));
        EXPECT_EQ(cm.StoreRegulatoryLocation(1), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87309), le32(1));
        EXPECT_EQ(cm.GetRegulatoryLocation(location), CHIP_NO_ERROR);
        EXPECT_EQ(location, 1);

        size_t len = 0;
        EXPECT_EQ(cm.StoreCountryCode("DE", 2), CHIP_NO_ERROR);
        // The stored code has no terminator. The read adds it, and the returned length does not
        // count it.
        EXPECT_EQ(cm.GetCountryCode(text, sizeof(text), len), CHIP_NO_ERROR);
        EXPECT_STREQ(text, "DE");
        EXPECT_EQ(len, 2u);
        EXPECT_EQ(nvm_object(0x8730A), (Bytes {'D', 'E'}));

        EXPECT_EQ(cm.StoreSerialNumber("SN-77", 5), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87200), (Bytes {'S', 'N', '-', '7', '7'}));
        EXPECT_EQ(cm.StoreManufacturingDate("2024-03-09", 10), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_size(0x87204), 10);
        // Stored as four bytes, 34 12 00 00, though the value has 16 bits. A version moved by the
        // migration has two bytes under this same key, so both sizes can occur.
        EXPECT_EQ(cm.StoreHardwareVersion(0x1234), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87218), le32(0x1234));

        // The stack start counted this boot. The count cannot be set from outside, which the
        // refused store confirms.
        EXPECT_EQ(cm.GetRebootCount(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 1u);
        EXPECT_EQ(cm.StoreRebootCount(5), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(cm.GetTotalOperationalHours(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 0u) << "absent reads as 0";
        EXPECT_EQ(cm.StoreTotalOperationalHours(12), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87322), le32(12));
        EXPECT_EQ(cm.GetTotalOperationalHours(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 12u);
        EXPECT_EQ(cm.GetBootReason(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 0u);
        EXPECT_EQ(cm.StoreBootReason(1), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);

        /* Unique id: generated at the first start, 16 upper-case digits. */
        char id[33];
        EXPECT_EQ(cm.GetUniqueId(id, sizeof(id)), CHIP_NO_ERROR);
        EXPECT_EQ(strlen(id), 16u);
        EXPECT_EQ(strspn(id, "0123456789ABCDEF"), 16u) << id;
        EXPECT_EQ(nvm_size(0x87318), 16);
        // The 16 digits are stored without a NUL, but the caller's buffer needs room for one: 16
        // fails and 17 is enough, both for reading and for generating.
        EXPECT_EQ(cm.GetUniqueId(id, 16), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cm.GenerateUniqueId(id, 16), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cm.GenerateUniqueId(id, 17), CHIP_NO_ERROR);
        EXPECT_EQ(strlen(id), 16u);
        // A stored id replaces the generated one and may be shorter; the 16 digits are a property
        // of generated ids only.
        EXPECT_EQ(cm.StoreUniqueId("CAFE", 4), CHIP_NO_ERROR);
        EXPECT_EQ(cm.GetUniqueId(id, sizeof(id)), CHIP_NO_ERROR);
        EXPECT_STREQ(id, "CAFE");

        bool armed = false;
        EXPECT_EQ(cm.SetFailSafeArmed(true), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(0x87306), Bytes {1});
        EXPECT_EQ(cm.GetFailSafeArmed(armed), CHIP_NO_ERROR);
        EXPECT_TRUE(armed);

        /* Without providers the identification fails; with them it holds
         * the ids and the 12-bit discriminator. */
        BLEDeviceIdentificationInfo ble;
        // Must come before the two setters below, since it checks the state without providers.
        EXPECT_EQ(cm.GetBLEDeviceIdentificationInfo(ble), CHIP_ERROR_NOT_IMPLEMENTED);
        // Static because the setters are given their addresses, and the dump at the end still
        // reads from them.
        static TestInstanceInfo info;
        static TestCommissionableData data;
        SetDeviceInstanceInfoProvider(&info);
        SetCommissionableDataProvider(&data);
        EXPECT_EQ(cm.GetBLEDeviceIdentificationInfo(ble), CHIP_NO_ERROR);
        EXPECT_EQ(ble.GetVendorId(), 0xFFF1);
        EXPECT_EQ(ble.GetProductId(), 0x8000);
        EXPECT_EQ(ble.GetDeviceDiscriminator(), 0xF34);

        EXPECT_TRUE(cm.IsFullyProvisioned());
        EXPECT_FALSE(cm.IsCommissionableDeviceTypeEnabled());
        EXPECT_EQ(cm.GetDeviceTypeId(u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 0xFFFFu);
        EXPECT_FALSE(cm.IsCommissionableDeviceNameEnabled());
        // The name has 12 characters, so 12 bytes lack room for the NUL and 13 are enough.
        EXPECT_EQ(cm.GetCommissionableDeviceName(text, 12), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cm.GetCommissionableDeviceName(text, 13), CHIP_NO_ERROR);
        EXPECT_STREQ(text, "Test Kitchen");
        uint16_t hint = 0;
        EXPECT_EQ(cm.GetInitialPairingHint(hint), CHIP_NO_ERROR);
        EXPECT_EQ(hint, 33);
        EXPECT_EQ(cm.GetSecondaryPairingHint(hint), CHIP_NO_ERROR);
        EXPECT_EQ(hint, 36);
        // Puts a character in front so that the empty string read afterwards must have been
        // written by the call. A size of 0 fails because even an empty string needs its
        // terminator.
        text[0] = 'x';
        EXPECT_EQ(cm.GetInitialPairingInstruction(text, 0), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cm.GetInitialPairingInstruction(text, 4), CHIP_NO_ERROR);
        EXPECT_STREQ(text, "");
        text[0] = 'x';
        EXPECT_EQ(cm.GetSecondaryPairingInstruction(text, 0), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cm.GetSecondaryPairingInstruction(text, 4), CHIP_NO_ERROR);
        EXPECT_STREQ(text, "");
        EXPECT_TRUE(cm.CanFactoryReset());

        /* Persisted counters: NVM counter 0x87400 + the key's low byte. */
        EXPECT_EQ(cm.WritePersistedStorageValue(0x1210, 77), CHIP_NO_ERROR);
        EXPECT_EQ(cm.ReadPersistedStorageValue(0x10, u32), CHIP_NO_ERROR);
        EXPECT_EQ(u32, 77u);
        EXPECT_EQ(cm.ReadPersistedStorageValue(0x11, u32), CHIP_ERROR_INTERNAL);
        /* The migration number's key is not a counter's. */
        EXPECT_EQ(cm.WritePersistedStorageValue(0x03, 1), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(cm.ReadPersistedStorageValue(0x03, u32), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(nvm_object(0x87403), le32(4));

        // The last step, so that the providers are in place. The log is examined once the body has
        // finished.
        cm.LogDeviceConfig();
    });
    EXPECT_NE(log().find("\b[DL] Device Configuration:\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("\b[DL]   Serial Number: SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS\r\n"), std::string::npos)
        << "cut to the buffer, terminated";
    EXPECT_NE(log().find("\b[DL]   Vendor Id: 65521 (0xFFF1)\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Product Id: 32768 (0x8000)\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Product Name: Velmo Light\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Hardware Version: 2\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Setup Discriminator (0xFFFF for UNKNOWN/ERROR): 3892 (0xF34)\r\n"),
              std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Manufacturing Date: 2024-03-09\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Device Type: 65535 (0xFFFF)\r\n"), std::string::npos);
    EXPECT_EQ(log().find("20202021"), std::string::npos) << "the passcode is never logged";
}

TEST(MatterConfigManager, DumpWithoutProviders)
{
    on_stack([] { ConfigurationMgr().LogDeviceConfig(); });
    // A text field that cannot be read is logged as an error with its code. Numbers print a
    // default instead: 0 for the vendor id, and 0xFFFF for the discriminator, which no 12-bit
    // value can equal.
    EXPECT_NE(log().find("[E][Matter] \033[0m\b[DL]   Product Name: n/a (2d)\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("\b[DL]   Vendor Id: 0 (0x0)\r\n"), std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Setup Discriminator (0xFFFF for UNKNOWN/ERROR): 65535 (0xFFFF)\r\n"),
              std::string::npos);
    EXPECT_NE(log().find("\b[DL]   Manufacturing Date: (not set)\r\n"), std::string::npos);
}

/* A later start keeps the unique id and counts one more boot. */
TEST(MatterConfigManager, SecondStartKeepsTheIdAndCountsTheBoot)
{
    std::string first, second;
    uint32_t boots = 0;
    on_stack([&] {
        char id[33];
        ConfigurationMgr().GetUniqueId(id, sizeof(id));
        first = id;
        // Plays the second start by initializing the manager again over the same NVM. The stack
        // start made the count 1, and this call makes it 2 and must find the stored id instead of
        // generating another.
        EXPECT_EQ(ConfigurationMgr().Init(), CHIP_NO_ERROR);
        ConfigurationMgr().GetUniqueId(id, sizeof(id));
        second = id;
        ConfigurationMgr().GetRebootCount(boots);
    });
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(boots, 2u);
}

/* The factory reset clears the run-time configuration and the key-value
 * store, and keeps factory data, counters and the migration number; a
 * later start generates a new unique id and counts boots from 1. */
TEST(MatterConfigManager, FactoryResetClearsWhatItShould)
{
    std::string id_before, id_after;
    uint32_t boots = 0;
    // Uses two separate blocks on the Matter side, which on_stack does not offer: the reset is
    // only scheduled in the first and has run by the time the second looks.
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            char id[33];
            ConfigurationMgr().GetUniqueId(id, sizeof(id));
            id_before = id;
            ConfigurationMgr().StoreSerialNumber("SN-1", 4);
            ConfigurationMgr().StoreTotalOperationalHours(3);
            ConfigurationMgr().SetFailSafeArmed(true);
            ConfigurationMgr().WritePersistedStorageValue(0x20, 5);
            PersistedStorage::KeyValueStoreMgr().Put("f/1/n", "x", 1);
            // Writes the key map to NVM now, so that the reset has a stored map to remove and its
            // absence later means something.
            PersistedStorage::KeyValueStoreManagerImpl::ForceKeyMapSave();
            ConfigurationMgr().InitiateFactoryReset();
            /* Scheduled, not done yet. */
            EXPECT_NE(nvm_size(0x87318), -1);
        });
        mattertest::on_matter([&] {
            // This range includes the fail-safe flag, the unique id, the boot count and the hours.
            // The counters that survive a reset are the persisted ones from 0x87400 on.
            for (uint32_t key = 0x87300; key <= 0x87322; key++) EXPECT_EQ(nvm_size(key), -1) << std::hex << key;
            // Covers the key map at 0x87500 and all 255 value slots, 0x87501 to 0x875FF.
            for (uint32_t key = 0x87500; key <= 0x875FF; key++) EXPECT_EQ(nvm_size(key), -1) << std::hex << key;
            EXPECT_EQ(nvm_size(0x87600), -1);
            char v[4];
            // Asks the store as well as NVM, so a map left over in use would also be noticed.
            EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Get("f/1/n", v, sizeof(v)),
                      CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);
            EXPECT_EQ(nvm_object(0x87200), (Bytes {'S', 'N', '-', '1'}));
            // Kept so that the next start does not take the device for one with an older layout
            // and run the migrations again.
            EXPECT_EQ(nvm_object(0x87403), le32(4));
            uint32_t counter = 0;
            EXPECT_EQ(ConfigurationMgr().ReadPersistedStorageValue(0x20, counter), CHIP_NO_ERROR);
            EXPECT_EQ(counter, 5u);
            /* What the next start does. */
            EXPECT_EQ(ConfigurationMgr().Init(), CHIP_NO_ERROR);
            char id[33];
            ConfigurationMgr().GetUniqueId(id, sizeof(id));
            id_after = id;
            ConfigurationMgr().GetRebootCount(boots);
        });
    });
    EXPECT_NE(log().find("[I][Matter] \033[0m\b[DL] Performing factory reset\r\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("Factory reset failed"), std::string::npos);
    EXPECT_EQ(id_after.size(), 16u);
    EXPECT_NE(id_after, id_before);
    // The reset removed the stored count, so this start is the first again; without a reset the
    // same second Init gives 2.
    EXPECT_EQ(boots, 1u);
}

} // namespace
