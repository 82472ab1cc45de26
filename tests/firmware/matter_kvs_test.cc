/* The Matter key-value store on NVM: values under text keys, the slots and
 * their key map, whole-key matching under colliding hashes and prefix
 * keys, damaged stored slots, the map's delayed save and the cleanup pass,
 * power cuts at every flash write of a mixed workload, and values kept
 * across a restart from the saved flash. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeyValueStoreManagerImpl.h"
#include "SilabsConfig.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "matter_test.h"
#include "nvm3.h"
#include "platform/KeyValueStoreManager.h"
#include "platform/PlatformManager.h"
#include "vchip_flash.h"

using namespace chip;
using namespace chip::DeviceLayer;
using namespace chip::DeviceLayer::PersistedStorage;
using fwtest::log;
using Internal::SilabsConfig;

namespace {

constexpr uint32_t kMap = 0x87500, kFirstSlot = 0x87501;

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

/* The value under `key`, or nothing when the store says it is missing. */
std::optional<Bytes> get(const char *key)
{
    uint8_t buf[600];
    size_t n = 0;
    CHIP_ERROR err = KeyValueStoreMgr().Get(key, buf, sizeof(buf), &n);
    if (err == CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND) return std::nullopt;
    EXPECT_EQ(err, CHIP_NO_ERROR) << key;
    return Bytes(buf, buf + n);
}

CHIP_ERROR put(const char *key, const Bytes &v) { return KeyValueStoreMgr().Put(key, v.data(), v.size()); }

Bytes nvm_object(uint32_t key)
{
    Bytes b(4096);
    size_t n = 0;
    SilabsConfig::ReadConfigValueBin(key, b.data(), b.size(), n);
    b.resize(n);
    return b;
}

/* Runs `body` on the Matter thread with the stack running. */
void on_stack(const std::function<void()> &body, uint64_t ms = 20000)
{
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            mattertest::on_matter(body);
        },
        ms);
}

TEST(MatterKvs, PutGetOffsetsShortBuffersDeleteOverwrite)
{
    on_stack([] {
        Bytes value = bytes("0123456789");
        EXPECT_EQ(put("fabric/1", value), CHIP_NO_ERROR);
        EXPECT_EQ(get("fabric/1"), value);
        /* The slot is the key's text followed by the value. */
        EXPECT_EQ(nvm_object(kFirstSlot), bytes("fabric/10123456789"));

        uint8_t buf[4];
        size_t n = 99;
        EXPECT_EQ(KeyValueStoreMgr().Get("fabric/1", buf, sizeof(buf), &n, 3), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(memcmp(buf, "3456", 4), 0);
        EXPECT_EQ(KeyValueStoreMgr().Get("fabric/1", buf, sizeof(buf), &n, 7), CHIP_NO_ERROR);
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(memcmp(buf, "789", 3), 0);
        EXPECT_EQ(KeyValueStoreMgr().Get("fabric/1", buf, sizeof(buf), &n, 11), CHIP_ERROR_INTERNAL) << "past the end";
        EXPECT_EQ(KeyValueStoreMgr().Get("fabric/1", nullptr, 0, &n), CHIP_NO_ERROR);
        EXPECT_EQ(n, 0u);
        n = 99;
        EXPECT_EQ(KeyValueStoreMgr().Get("fabric/2", buf, sizeof(buf), &n),
                  CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);
        EXPECT_EQ(n, 0u) << "bytes read is written whatever the result";
        EXPECT_EQ(KeyValueStoreMgr().Get(nullptr, buf, sizeof(buf)), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(KeyValueStoreMgr().Put(nullptr, buf, 1), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(KeyValueStoreMgr().Delete(nullptr), CHIP_ERROR_INVALID_ARGUMENT);

        /* Overwrite in place, longer and shorter; an empty value. */
        EXPECT_EQ(put("fabric/1", bytes("a much longer value than before")), CHIP_NO_ERROR);
        EXPECT_EQ(get("fabric/1"), bytes("a much longer value than before"));
        EXPECT_EQ(put("fabric/1", bytes("x")), CHIP_NO_ERROR);
        EXPECT_EQ(get("fabric/1"), bytes("x"));
        EXPECT_EQ(put("fabric/1", Bytes()), CHIP_NO_ERROR);
        EXPECT_EQ(get("fabric/1"), Bytes());
        EXPECT_EQ(nvm_object(kFirstSlot), bytes("fabric/1"));

        EXPECT_EQ(KeyValueStoreMgr().Delete("fabric/1"), CHIP_NO_ERROR);
        EXPECT_EQ(get("fabric/1"), std::nullopt);

        /* A write the store refuses (larger than an NVM object) changes
         * nothing: the key stays missing and its slot free. */
        EXPECT_EQ(put("big", Bytes(5000, 1)), CHIP_ERROR_INTERNAL);
        EXPECT_EQ(get("big"), std::nullopt);
        EXPECT_EQ(put("next", bytes("n")), CHIP_NO_ERROR);
        EXPECT_EQ(nvm_object(kFirstSlot), bytes("nextn"));
        EXPECT_EQ(KeyValueStoreMgr().Delete("next"), CHIP_NO_ERROR);
        EXPECT_EQ(KeyValueStoreMgr().Delete("fabric/1"), CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);

        /* The server's storage delegate over it. */
        KvsPersistentStorageDelegate storage;
        EXPECT_EQ(storage.SyncSetKeyValue("g/acl", "abc", 3), CHIP_NO_ERROR);
        char out[8];
        uint16_t size = sizeof(out);
        EXPECT_EQ(storage.SyncGetKeyValue("g/acl", out, size), CHIP_NO_ERROR);
        EXPECT_EQ(size, 3u);
        size = 2;
        EXPECT_EQ(storage.SyncGetKeyValue("g/acl", out, size), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(size, 2u);
        EXPECT_TRUE(storage.SyncDoesKeyExist("g/acl"));
        EXPECT_EQ(storage.SyncDeleteKeyValue("g/acl"), CHIP_NO_ERROR);
        EXPECT_FALSE(storage.SyncDoesKeyExist("g/acl"));
    });
}

TEST(MatterKvs, HashOfAbc)
{
    uint16_t h = 0;
    fwtest::run_body([&] { h = KeyValueStoreManagerImpl::hashKvsKeyString("abc"); });
    EXPECT_EQ(h, 0x78BA);
}

/* 255 keys fit, the 256th does not; a deleted key's slot is the next new
 * key's. */
TEST(MatterKvs, TwoHundredFiftyFiveKeys)
{
    on_stack(
        [] {
            char key[16];
            for (int i = 0; i < 255; i++) {
                snprintf(key, sizeof(key), "k%d", i);
                ASSERT_EQ(put(key, bytes(std::to_string(i * 7))), CHIP_NO_ERROR) << key;
            }
            EXPECT_EQ(put("one-too-many", bytes("x")), CHIP_ERROR_PERSISTED_STORAGE_FAILED);
            EXPECT_EQ(get("one-too-many"), std::nullopt);
            for (int i = 0; i < 255; i++) {
                snprintf(key, sizeof(key), "k%d", i);
                EXPECT_EQ(get(key), bytes(std::to_string(i * 7))) << key;
            }
            EXPECT_EQ(KeyValueStoreMgr().Delete("k40"), CHIP_NO_ERROR);
            EXPECT_EQ(put("newcomer", bytes("n")), CHIP_NO_ERROR);
            EXPECT_EQ(nvm_object(kFirstSlot + 40), bytes("newcomern"));
        },
        60000);
}

/* Keys whose hashes collide, and a key that begins with another key under
 * the same hash, each read back as their own: the whole key is compared. */
TEST(MatterKvs, CollidingHashesAndPrefixKeys)
{
    on_stack(
        [] {
            /* A longer key with the short key's hash. */
            const std::string shorter = "g/userlbl/1";
            uint16_t h = KeyValueStoreManagerImpl::hashKvsKeyString(shorter.c_str());
            std::string longer;
            for (uint32_t i = 0; longer.empty(); i++) {
                std::string k = shorter + "/" + std::to_string(i);
                if (KeyValueStoreManagerImpl::hashKvsKeyString(k.c_str()) == h) longer = k;
            }
            /* Two unrelated keys of one hash. */
            std::map<uint16_t, std::string> seen;
            std::string a, b;
            for (uint32_t i = 0; a.empty(); i++) {
                std::string k = "c" + std::to_string(i);
                uint16_t hk = KeyValueStoreManagerImpl::hashKvsKeyString(k.c_str());
                auto it = seen.find(hk);
                if (it != seen.end()) {
                    a = it->second;
                    b = k;
                } else
                    seen[hk] = k;
            }
            ASSERT_EQ(put(longer.c_str(), bytes("long value")), CHIP_NO_ERROR);
            ASSERT_EQ(put(shorter.c_str(), bytes("short")), CHIP_NO_ERROR);
            ASSERT_EQ(put(a.c_str(), bytes("A")), CHIP_NO_ERROR);
            ASSERT_EQ(put(b.c_str(), bytes("B")), CHIP_NO_ERROR);
            EXPECT_EQ(get(longer.c_str()), bytes("long value"));
            EXPECT_EQ(get(shorter.c_str()), bytes("short"));
            EXPECT_EQ(get(a.c_str()), bytes("A"));
            EXPECT_EQ(get(b.c_str()), bytes("B"));
            /* Each in a slot of its own. */
            EXPECT_EQ(nvm_object(kFirstSlot), bytes(longer + "long value"));
            EXPECT_EQ(nvm_object(kFirstSlot + 1), bytes(shorter + "short"));
            EXPECT_EQ(KeyValueStoreMgr().Delete(longer.c_str()), CHIP_NO_ERROR);
            EXPECT_EQ(get(longer.c_str()), std::nullopt);
            EXPECT_EQ(get(shorter.c_str()), bytes("short"));
            EXPECT_EQ(put(shorter.c_str(), bytes("again")), CHIP_NO_ERROR);
            EXPECT_EQ(nvm_object(kFirstSlot + 1), bytes(shorter + "again"));
            EXPECT_EQ(nvm_object(kFirstSlot), Bytes()) << "the deleted slot stays empty";

            /* A stale map entry after a restart: the key's slot was deleted
             * and reused by a longer key beginning with it before the map
             * was saved. The stale entry must not find the longer key. */
            KeyValueStoreManagerImpl::ForceKeyMapSave();
            EXPECT_EQ(put("node", bytes("1")), CHIP_NO_ERROR);
            KeyValueStoreManagerImpl::ForceKeyMapSave();
            EXPECT_EQ(KeyValueStoreMgr().Delete("node"), CHIP_NO_ERROR);
            EXPECT_EQ(put("node/extra", bytes("2")), CHIP_NO_ERROR);
            EXPECT_EQ(nvm_object(kFirstSlot), bytes("node/extra2")) << "the freed slot was reused";
            EXPECT_EQ(KeyValueStoreMgrImpl().LoadKeyMap(), CHIP_NO_ERROR);
            EXPECT_EQ(get("node"), std::nullopt);
            EXPECT_EQ(KeyValueStoreMgr().Put("node", "3", 1), CHIP_NO_ERROR);
            EXPECT_EQ(nvm_object(kFirstSlot), bytes("node/extra2")) << "the longer key is left alone";
            EXPECT_EQ(get("node"), bytes("3"));
        },
        120000);
}

/* The map is written once, 2000 ms after the last of a burst of changes. */
TEST(MatterKvs, MapSavedAfterTheQuietPeriod)
{
    struct Seen {
        long before = 0, just_before = 0, after = 0;
        Bytes map;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack();
        for (int i = 0; i < 3; i++) {
            mattertest::on_matter([i] { put(("burst" + std::to_string(i)).c_str(), bytes("v")); });
            vetu_delay_ms(500);
        }
        /* 500 ms after the last put. */
        seen.before = mattertest::nvm_size(kMap);
        vetu_delay_ms(1500 - 5);
        seen.just_before = mattertest::nvm_size(kMap);
        vetu_delay_ms(10);
        seen.after = mattertest::nvm_size(kMap);
        mattertest::on_matter([&] { seen.map = nvm_object(kMap); });
    });
    EXPECT_EQ(seen.before, -1);
    EXPECT_EQ(seen.just_before, -1);
    EXPECT_EQ(seen.after, 510);
    ASSERT_EQ(seen.map.size(), 510u);
    for (size_t i = 0; i < 255; i++) EXPECT_EQ((seen.map[2 * i] | seen.map[2 * i + 1]) != 0, i < 3) << i;
}

/* Stored data the store cannot trust reads as missing, with a log line:
 * a slot shorter than its key, a map entry without its slot (cleared and
 * saved by the cleanup pass), a map or length table of the wrong size. */
TEST(MatterKvs, DamagedSlotsReadAsMissing)
{
    struct Seen {
        std::optional<Bytes> truncated, shadow, good;
        Bytes map_after_cleanup;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_nvm();
        uint16_t map[255] = {};
        map[3] = KeyValueStoreManagerImpl::hashKvsKeyString("abcdef");
        map[4] = KeyValueStoreManagerImpl::hashKvsKeyString("gone");
        map[5] = KeyValueStoreManagerImpl::hashKvsKeyString("good");
        mattertest::nvm_put(kMap, map, sizeof(map));
        mattertest::nvm_put(kFirstSlot + 3, "abc", 3);
        mattertest::nvm_put(kFirstSlot + 5, "goodvalue", 9);
        uint32_t migrated = 4;
        mattertest::nvm_put(SilabsConfig::kConfigKey_MigrationCounter, &migrated, 4);
        mattertest::start_stack(true, false);
        mattertest::on_matter([&] {
            seen.truncated = get("abcdef");
            seen.shadow = get("gone");
            seen.good = get("good");
        });
        vetu_delay_ms(100);
        mattertest::on_matter([&] { seen.map_after_cleanup = nvm_object(kMap); });
    });
    EXPECT_EQ(seen.truncated, std::nullopt);
    EXPECT_EQ(seen.shadow, std::nullopt);
    EXPECT_EQ(seen.good, bytes("value"));
    EXPECT_NE(log().find("Kvs slot 3 is shorter than its key, ignored"), std::string::npos) << log();
    EXPECT_NE(log().find("Key Hash with no associated NVM3 entry - potential Shadow key detected"), std::string::npos);
    ASSERT_EQ(seen.map_after_cleanup.size(), 510u);
    EXPECT_EQ(seen.map_after_cleanup[8] | seen.map_after_cleanup[9], 0) << "the shadow entry is cleared";
    EXPECT_NE(seen.map_after_cleanup[10] | seen.map_after_cleanup[11], 0);
}

TEST(MatterKvs, MapOfTheWrongSizeIsIgnored)
{
    std::optional<Bytes> got;
    CHIP_ERROR err;
    fwtest::run_body([&] {
        mattertest::start_nvm();
        uint8_t junk[300];
        memset(junk, 0x5A, sizeof(junk));
        mattertest::nvm_put(kMap, junk, sizeof(junk));
        mattertest::nvm_put(SilabsConfig::kConfigKey_KvsKeyLengths, junk, 7);
        uint32_t migrated = 4;
        mattertest::nvm_put(SilabsConfig::kConfigKey_MigrationCounter, &migrated, 4);
        mattertest::Stack stack = mattertest::start_stack(true, false);
        err = stack.init_error;
        mattertest::on_matter([&] {
            EXPECT_EQ(put("after", bytes("ok")), CHIP_NO_ERROR);
            got = get("after");
        });
    });
    EXPECT_EQ(err, CHIP_NO_ERROR);
    EXPECT_EQ(got, bytes("ok"));
    EXPECT_NE(log().find("Kvs key map of 300 bytes is damaged, ignored"), std::string::npos) << log();
    EXPECT_NE(log().find("Kvs key length table of 7 bytes is damaged, ignored"), std::string::npos);
}

/* ---- power cuts and restarts ---- */

struct Op {
    enum Kind { Put, Delete } kind;
    std::string key;
    Bytes value;
};

using Model = std::map<std::string, Bytes>;

std::vector<Op> workload()
{
    std::vector<Op> ops;
    const char *keys[] = {"f/1/n", "f/1/k", "f/1", "g/acl/1", "g/acl/1/0", "long/key/with/more/text", "c", "f/2"};
    for (int i = 0; i < 36; i++) {
        const char *key = keys[(i * 5) % 8];
        if (i % 7 == 4)
            ops.push_back({Op::Delete, key, {}});
        else
            ops.push_back({Op::Put, key, Bytes((size_t)(3 + (i * 37) % 120), (uint8_t)(0x30 + i))});
    }
    return ops;
}

/* One operation and the map's save that follows it. */
void apply(const Op &op)
{
    if (op.kind == Op::Put)
        KeyValueStoreMgr().Put(op.key.c_str(), op.value.data(), op.value.size());
    else
        KeyValueStoreMgr().Delete(op.key.c_str());
    KeyValueStoreManagerImpl::ForceKeyMapSave();
}

void apply(Model &m, const Op &op)
{
    if (op.kind == Op::Put)
        m[op.key] = op.value;
    else
        m.erase(op.key);
}

/* The store as a restart finds it: the flash opened anew, the map read. */
void restart()
{
    nvm3_deinitDefault();
    ASSERT_EQ(nvm3_initDefault(), ECODE_NVM3_OK);
    ASSERT_EQ(KeyValueStoreMgrImpl().LoadKeyMap(), CHIP_NO_ERROR);
}

std::optional<Bytes> in(const Model &m, const std::string &k)
{
    auto it = m.find(k);
    return it == m.end() ? std::nullopt : std::optional<Bytes>(it->second);
}

/* The workload runs once uncut, keeping the flash image before each
 * operation. Then, for every flash write of every operation, that image is
 * restored and the operation run with the power cut at that write; after a
 * restart every key reads as before the operation, except the operation's
 * own key, which may read as before or after it, and the store goes on: a
 * further put of that key lands. */
TEST(MatterKvs, PowerCutAtEveryWriteKeepsTheLastOrPreviousValue)
{
    on_stack(
        [] {
            std::vector<Op> ops = workload();
            std::vector<std::vector<uint8_t>> images;
            std::vector<Model> models(1);
            std::vector<uint64_t> writes;
            for (const Op &op : ops) {
                images.push_back(vchip::flash_contents());
                uint64_t w = vchip::flash_write_count();
                apply(op);
                writes.push_back(vchip::flash_write_count() - w);
                models.push_back(models.back());
                apply(models.back(), op);
            }
            for (auto &kv : models.back()) ASSERT_EQ(get(kv.first.c_str()), kv.second) << kv.first;
            uint64_t cuts = 0;
            for (size_t j = 0; j < ops.size(); j++) {
                for (uint64_t n = 0; n < writes[j]; n++) {
                    std::string where = "op " + std::to_string(j) + " write " + std::to_string(n);
                    vchip::flash_set_contents(images[j]);
                    restart();
                    vchip::flash_cut_after(n);
                    apply(ops[j]);
                    ASSERT_TRUE(vchip::flash_cut_happened()) << where;
                    vchip::flash_power_restore();
                    restart();
                    cuts++;
                    std::map<std::string, int> keys;
                    for (auto &kv : models[j]) keys[kv.first] = 1;
                    for (auto &kv : models[j + 1]) keys[kv.first] = 1;
                    for (auto &k : keys) {
                        std::optional<Bytes> got = get(k.first.c_str());
                        if (k.first == ops[j].key)
                            EXPECT_TRUE(got == in(models[j], k.first) || got == in(models[j + 1], k.first))
                                << where << " " << k.first;
                        else
                            EXPECT_EQ(got, in(models[j], k.first)) << where << " " << k.first;
                    }
                    EXPECT_EQ(put(ops[j].key.c_str(), bytes("after the cut")), CHIP_NO_ERROR) << where;
                    EXPECT_EQ(get(ops[j].key.c_str()), bytes("after the cut")) << where;
                    if (testing::Test::HasFailure()) return;
                }
            }
            EXPECT_GT(cuts, 300u);
        },
        3600000);
}

/* Values written and their map saved come back from the saved flash image,
 * as velmo-sim's state folder keeps it between runs. */
TEST(MatterKvs, ValuesSurviveARestartFromTheSavedFlash)
{
    std::string path = testing::TempDir() + "matter_kvs_flash.bin";
    std::optional<Bytes> a, b, gone;
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([] {
            put("f/1/n", bytes("fabric one"));
            put("g/gcc", bytes("12345"));
            put("tmp", bytes("x"));
            KeyValueStoreMgr().Delete("tmp");
        });
        vetu_delay_ms(2100);
        mattertest::on_matter([&] {
            EXPECT_TRUE(vchip::flash_save(path));
            vchip::flash_erase_all();
            EXPECT_TRUE(vchip::flash_load(path));
            restart();
            a = get("f/1/n");
            b = get("g/gcc");
            gone = get("tmp");
        });
    });
    std::remove(path.c_str());
    EXPECT_EQ(a, bytes("fabric one"));
    EXPECT_EQ(b, bytes("12345"));
    EXPECT_EQ(gone, std::nullopt);
}

} // namespace
