/* The NVM3 object store on the flash region: objects, sizes and errors, the
 * log's compaction, a full store, persistence of the flash image, and power
 * cuts at every flash write of a sequence of operations. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/record.h"
#include "firmware_test.h"
#include "nvm.h"
#include "nvm3.h"
#include "vchip_flash.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kCacheEntries = 600;

/* A handle of its own on the first `pages` pages of the region, with the
 * default instance's limits. */
struct Store {
    explicit Store(uint32_t pages = 3)
    {
        init.nvmAdr = NVM_FLASH_BASE;
        init.nvmSize = pages * NVM3_PAGE_SIZE;
        init.cachePtr = cache;
        init.cacheEntryCount = kCacheEntries;
        init.maxObjectSize = NVM3_MAX_OBJECT_SIZE;
        init.repackHeadroom = 0;
        memset(&handle, 0, sizeof(handle));
    }
    Ecode_t open() { return nvm3_open(&handle, &init); }

    nvm3_Handle_t handle;
    nvm3_Init_t init;
    nvm3_CacheEntry_t cache[kCacheEntries];
};

/* Runs `body` on "Init" with the NVM service started, so that the store's
 * lock hooks have their mutex. The default instance is then open on the
 * region; the tests use handles of their own and leave it alone. */
void run_with_store(std::function<void()> body, uint64_t ms = 60000)
{
    fwtest::run_body(
        [body] {
            static int wifi_marker;
            vetu_record_create("wifi", &wifi_marker);
            nvm_on_system_start();
            vetu_record_open(RECORD_NVM);
            body();
        },
        ms);
}

Bytes pattern(size_t len, uint32_t seed)
{
    Bytes b(len);
    for (size_t i = 0; i < len; i++) b[i] = (uint8_t)(seed * 131u + i * 7u + (i >> 8));
    return b;
}

std::optional<Bytes> read_object(Store &s, uint32_t key)
{
    uint32_t type = 99;
    size_t len = 0;
    if (nvm3_getObjectInfo(&s.handle, key, &type, &len) != ECODE_NVM3_OK) return std::nullopt;
    Bytes b(len);
    if (type == NVM3_OBJECTTYPE_COUNTER) {
        uint32_t v = 0;
        EXPECT_EQ(nvm3_readCounter(&s.handle, key, &v), ECODE_NVM3_OK);
        memcpy(b.data(), &v, 4);
        b.insert(b.begin(), 'C');
    } else {
        EXPECT_EQ(nvm3_readData(&s.handle, key, b.data(), len), ECODE_NVM3_OK);
        b.insert(b.begin(), 'D');
    }
    return b;
}

TEST(Nvm3, ObjectsSizesAndErrors)
{
    run_with_store([] {
        Store s;
        ASSERT_EQ(s.open(), ECODE_NVM3_OK);
        nvm3_Handle_t *h = &s.handle;

        Bytes big = pattern(NVM3_MAX_OBJECT_SIZE, 1), small = pattern(5, 2);
        EXPECT_EQ(nvm3_writeData(h, 0x10001, big.data(), big.size()), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_writeCounter(h, 0x10002, 0xDEADBEEF), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_writeData(h, NVM3_KEY_MAX, small.data(), small.size()), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_writeData(h, 7, small.data(), 0), ECODE_NVM3_OK);

        uint32_t type = 99;
        size_t len = 0;
        EXPECT_EQ(nvm3_getObjectInfo(h, 0x10001, &type, &len), ECODE_NVM3_OK);
        EXPECT_EQ(type, NVM3_OBJECTTYPE_DATA);
        EXPECT_EQ(len, NVM3_MAX_OBJECT_SIZE);
        EXPECT_EQ(nvm3_getObjectInfo(h, 0x10002, &type, &len), ECODE_NVM3_OK);
        EXPECT_EQ(type, NVM3_OBJECTTYPE_COUNTER);
        EXPECT_EQ(len, 4u);
        EXPECT_EQ(nvm3_getObjectInfo(h, 7, &type, &len), ECODE_NVM3_OK);
        EXPECT_EQ(len, 0u);

        Bytes got(big.size());
        EXPECT_EQ(nvm3_readData(h, 0x10001, got.data(), got.size()), ECODE_NVM3_OK);
        EXPECT_EQ(got, big);
        Bytes part(10);
        EXPECT_EQ(nvm3_readPartialData(h, 0x10001, part.data(), 4000, 10), ECODE_NVM3_OK);
        EXPECT_EQ(part, Bytes(big.begin() + 4000, big.begin() + 4010));
        uint32_t counter = 0;
        EXPECT_EQ(nvm3_readCounter(h, 0x10002, &counter), ECODE_NVM3_OK);
        EXPECT_EQ(counter, 0xDEADBEEFu);
        EXPECT_EQ(nvm3_incrementCounter(h, 0x10002, &counter), ECODE_NVM3_OK);
        EXPECT_EQ(counter, 0xDEADBEF0u);

        /* Replacing changes type and size; the old value is gone. */
        EXPECT_EQ(nvm3_writeData(h, 0x10002, small.data(), small.size()), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_getObjectInfo(h, 0x10002, &type, &len), ECODE_NVM3_OK);
        EXPECT_EQ(type, NVM3_OBJECTTYPE_DATA);
        EXPECT_EQ(len, small.size());

        struct Case {
            const char *what;
            Ecode_t got, expected;
        } cases[] = {
            {"missing key", nvm3_readData(h, 0x555, got.data(), 1), ECODE_NVM3_ERR_KEY_NOT_FOUND},
            {"info of missing key", nvm3_getObjectInfo(h, 0x555, &type, &len), ECODE_NVM3_ERR_KEY_NOT_FOUND},
            {"delete missing key", nvm3_deleteObject(h, 0x555), ECODE_NVM3_ERR_KEY_NOT_FOUND},
            {"key above 24 bits", nvm3_writeData(h, NVM3_KEY_MAX + 1, small.data(), 1), ECODE_NVM3_ERR_KEY_INVALID},
            {"object too large", nvm3_writeData(h, 9, got.data(), NVM3_MAX_OBJECT_SIZE + 1),
             ECODE_NVM3_ERR_WRITE_DATA_SIZE},
            {"read more than the object", nvm3_readData(h, 0x10002, got.data(), small.size() + 1),
             ECODE_NVM3_ERR_READ_DATA_SIZE},
            {"partial read past the end", nvm3_readPartialData(h, 0x10002, got.data(), 3, 3),
             ECODE_NVM3_ERR_READ_DATA_SIZE},
            {"partial read at a huge offset", nvm3_readPartialData(h, 0x10002, got.data(), (size_t)-2, 3),
             ECODE_NVM3_ERR_READ_DATA_SIZE},
            {"data read as counter", nvm3_readCounter(h, 0x10001, &counter), ECODE_NVM3_ERR_OBJECT_IS_NOT_A_COUNTER},
            {"null data with a length", nvm3_writeData(h, 9, nullptr, 4), ECODE_NVM3_ERR_PARAMETER},
        };
        for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
        EXPECT_EQ(nvm3_writeCounter(h, 0x10003, 1), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_readData(h, 0x10003, got.data(), 4), ECODE_NVM3_ERR_OBJECT_IS_NOT_DATA);
        EXPECT_EQ(nvm3_readPartialData(h, 0x10002, got.data(), 5, 0), ECODE_NVM3_OK);

        nvm3_ObjectKey_t keys[8] = {};
        EXPECT_EQ(nvm3_countObjects(h), 5u);
        EXPECT_EQ(nvm3_enumObjects(h, keys, 8, 0x10000, 0x1FFFF), 3u);
        EXPECT_EQ(nvm3_deleteObject(h, 0x10001), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_getObjectInfo(h, 0x10001, &type, &len), ECODE_NVM3_ERR_KEY_NOT_FOUND);
        EXPECT_EQ(nvm3_countObjects(h), 4u);

        /* What a fresh open reads is what was written. */
        Store again;
        ASSERT_EQ(again.open(), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_countObjects(&again.handle), 4u);
        EXPECT_EQ(read_object(again, 0x10001), std::nullopt);
        Bytes expect_small = small;
        expect_small.insert(expect_small.begin(), 'D');
        EXPECT_EQ(read_object(again, 0x10002), expect_small);
        EXPECT_EQ(read_object(again, NVM3_KEY_MAX), expect_small);

        /* Closed handles refuse work. */
        EXPECT_EQ(nvm3_close(h), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_readData(h, 0x10002, got.data(), 1), ECODE_NVM3_ERR_NOT_OPENED);
        EXPECT_EQ(nvm3_writeCounter(h, 1, 1), ECODE_NVM3_ERR_NOT_OPENED);
    });
}

TEST(Nvm3, OpenChecksTheArea)
{
    run_with_store([] {
        struct Case {
            const char *what;
            uint32_t adr;
            size_t size, max_object;
            Ecode_t expected;
        } cases[] = {
            {"two pages", NVM_FLASH_BASE, 2 * NVM3_PAGE_SIZE, NVM3_MAX_OBJECT_SIZE, ECODE_NVM3_ERR_SIZE_TOO_SMALL},
            {"not whole pages", NVM_FLASH_BASE, 3 * NVM3_PAGE_SIZE + 4, NVM3_MAX_OBJECT_SIZE,
             ECODE_NVM3_ERR_ALIGNMENT_INVALID},
            {"misaligned", NVM_FLASH_BASE + 4, 3 * NVM3_PAGE_SIZE, NVM3_MAX_OBJECT_SIZE,
             ECODE_NVM3_ERR_ALIGNMENT_INVALID},
            {"outside the flash", NVM_FLASH_BASE + NVM_FLASH_SIZE, 3 * NVM3_PAGE_SIZE, NVM3_MAX_OBJECT_SIZE,
             ECODE_NVM3_ERR_PARAMETER},
            {"objects too large", NVM_FLASH_BASE, 3 * NVM3_PAGE_SIZE, NVM3_MAX_OBJECT_SIZE + 1,
             ECODE_NVM3_ERR_PARAMETER},
        };
        for (const Case &c : cases) {
            Store s;
            s.init.nvmAdr = c.adr;
            s.init.nvmSize = c.size;
            s.init.maxObjectSize = c.max_object;
            EXPECT_EQ(s.open(), c.expected) << c.what;
        }
        Store s;
        ASSERT_EQ(s.open(), ECODE_NVM3_OK);
        EXPECT_EQ(s.open(), ECODE_NVM3_OK) << "same parameters again";
        nvm3_Init_t other = s.init;
        other.nvmSize = 4 * NVM3_PAGE_SIZE;
        EXPECT_EQ(nvm3_open(&s.handle, &other), ECODE_NVM3_ERR_OPENED_WITH_OTHER_PARAMETERS);
    });
}

/* Thousands of replacements wrap the log many times; every object keeps its
 * newest value through the compactions, in the handle and after a reopen. */
TEST(Nvm3, CompactionKeepsEveryObjectWhileTheLogWraps)
{
    run_with_store([] {
        Store s;
        ASSERT_EQ(s.open(), ECODE_NVM3_OK);
        uint64_t erases_before = vchip::flash_erase_count();
        std::map<uint32_t, Bytes> model;
        for (uint32_t i = 0; i < 3000; i++) {
            uint32_t key = 0x100 + (i * 7) % 23;
            Bytes v = pattern(1 + (i * 37) % 700, i);
            ASSERT_EQ(nvm3_writeData(&s.handle, key, v.data(), v.size()), ECODE_NVM3_OK) << i;
            v.insert(v.begin(), 'D');
            model[key] = v;
            if (i % 500 == 0) {
                uint32_t gone = 0x100 + (i % 23);
                if (model.count(gone)) {
                    ASSERT_EQ(nvm3_deleteObject(&s.handle, gone), ECODE_NVM3_OK);
                    model.erase(gone);
                }
            }
        }
        /* Each 8 KB page is two sectors; the log went round many times. */
        EXPECT_GT(vchip::flash_erase_count() - erases_before, 2u * 30u);
        Store again;
        ASSERT_EQ(again.open(), ECODE_NVM3_OK);
        for (Store *st : {&s, &again}) {
            EXPECT_EQ(nvm3_countObjects(&st->handle), model.size());
            for (auto &[key, v] : model) EXPECT_EQ(read_object(*st, key), v) << std::hex << key;
        }
    });
}

/* Distinct objects until the store refuses: the refusal leaves everything
 * written before intact, and deleting makes room again. */
TEST(Nvm3, FullStoreRefusesAndRecoversAfterDeletes)
{
    run_with_store([] {
        Store s(5);
        ASSERT_EQ(s.open(), ECODE_NVM3_OK);
        std::map<uint32_t, Bytes> model;
        uint32_t key = 0x2000;
        Ecode_t err = ECODE_NVM3_OK;
        for (; key < 0x2100; key++) {
            Bytes v = pattern(1000, key);
            err = nvm3_writeData(&s.handle, key, v.data(), v.size());
            if (err != ECODE_NVM3_OK) break;
            v.insert(v.begin(), 'D');
            model[key] = v;
        }
        EXPECT_EQ(err, ECODE_NVM3_ERR_STORAGE_FULL);
        /* Four of five pages hold live data, less a record's worth each for
         * the packing; one page is kept for compaction. */
        EXPECT_EQ(model.size(), 28u);
        EXPECT_EQ(read_object(s, key), std::nullopt);
        /* A full store still takes replacements that do not grow, again and
         * again (each one wants compaction). */
        for (uint32_t i = 0; i < 100; i++) {
            uint32_t k = 0x2000 + i % 28;
            Bytes same = pattern(1000 - i % 3, 77 + i);
            ASSERT_EQ(nvm3_writeData(&s.handle, k, same.data(), same.size()), ECODE_NVM3_OK) << i;
            same.insert(same.begin(), 'D');
            model[k] = same;
        }
        Bytes grown = pattern(1100, 1);
        EXPECT_EQ(nvm3_writeData(&s.handle, 0x2005, grown.data(), grown.size()), ECODE_NVM3_ERR_STORAGE_FULL);
        for (uint32_t k = 0x2001; k < 0x2005; k++) {
            ASSERT_EQ(nvm3_deleteObject(&s.handle, k), ECODE_NVM3_OK);
            model.erase(k);
        }
        /* Room for as many new objects as were deleted, and no more. */
        for (uint32_t k = 0x3000; k < 0x3004; k++) {
            Bytes v = pattern(1000, k);
            ASSERT_EQ(nvm3_writeData(&s.handle, k, v.data(), v.size()), ECODE_NVM3_OK);
            v.insert(v.begin(), 'D');
            model[k] = v;
        }
        Bytes v = pattern(1000, 5);
        EXPECT_EQ(nvm3_writeData(&s.handle, 0x3004, v.data(), v.size()), ECODE_NVM3_ERR_STORAGE_FULL);
        Store again(5);
        ASSERT_EQ(again.open(), ECODE_NVM3_OK);
        for (Store *st : {&s, &again}) {
            EXPECT_EQ(nvm3_countObjects(&st->handle), model.size());
            for (auto &[k, val] : model) EXPECT_EQ(read_object(*st, k), val) << std::hex << k;
        }
    });
}

/* The flash image saved to a file and loaded back carries the objects; a
 * file of the wrong size is refused and leaves the flash alone. */
TEST(Nvm3, FlashImagePersistsThroughAFile)
{
    std::string path = testing::TempDir() + "nvm3_test_image_" + std::to_string(getpid());
    run_with_store([path] {
        Store s;
        ASSERT_EQ(s.open(), ECODE_NVM3_OK);
        ASSERT_EQ(nvm3_writeCounter(&s.handle, 0x10002, 1), ECODE_NVM3_OK);
        ASSERT_TRUE(vchip::flash_save(path));
        vchip::flash_erase_all();
        Store empty;
        ASSERT_EQ(empty.open(), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_countObjects(&empty.handle), 0u);
        ASSERT_TRUE(vchip::flash_load(path));
        Store loaded;
        ASSERT_EQ(loaded.open(), ECODE_NVM3_OK);
        uint32_t v = 0;
        EXPECT_EQ(nvm3_readCounter(&loaded.handle, 0x10002, &v), ECODE_NVM3_OK);
        EXPECT_EQ(v, 1u);

        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("short", f);
        fclose(f);
        EXPECT_FALSE(vchip::flash_load(path));
        EXPECT_FALSE(vchip::flash_load(path + ".missing"));
        Store still;
        ASSERT_EQ(still.open(), ECODE_NVM3_OK);
        EXPECT_EQ(nvm3_readCounter(&still.handle, 0x10002, &v), ECODE_NVM3_OK);
    });
    remove(path.c_str());
}

/* ---- power cuts ---- */

struct Op {
    enum Kind { Write, Counter, Delete } kind;
    uint32_t key;
    Bytes data;
    uint32_t value;
};

using Model = std::map<uint32_t, Bytes>;

std::vector<Op> cut_sequence()
{
    std::vector<Op> ops;
    std::map<uint32_t, bool> present;
    /* Long-lived objects, so that compactions have records to copy, then
     * churn on a few keys; now and then a long-lived one changes. */
    for (uint32_t i = 0; i < 24; i++) ops.push_back({Op::Write, 0x200 + i, pattern(100 + i * 9, i), 0});
    for (uint32_t i = 0; i < 800; i++) {
        uint32_t key = 0x10 + (i * 5) % 11;
        if (i % 37 == 3)
            ops.push_back({Op::Write, 0x200 + (i / 37) % 24, pattern(60 + i % 200, i), 0});
        else if (i % 13 == 6 && present[key]) {
            ops.push_back({Op::Delete, key, {}, 0});
            present[key] = false;
        } else if (i % 4 == 1)
            ops.push_back({Op::Counter, 0x90 + i % 3, {}, i * 0x01010101u});
        else {
            ops.push_back({Op::Write, key, pattern(4 + (i * 53) % 150, i), 0});
            present[key] = true;
        }
    }
    return ops;
}

Ecode_t apply(nvm3_Handle_t *h, const Op &op)
{
    switch (op.kind) {
    case Op::Write: return nvm3_writeData(h, op.key, op.data.data(), op.data.size());
    case Op::Counter: return nvm3_writeCounter(h, op.key, op.value);
    case Op::Delete: return nvm3_deleteObject(h, op.key);
    }
    return ECODE_NVM3_ERR_PARAMETER;
}

void apply(Model &m, const Op &op)
{
    switch (op.kind) {
    case Op::Write: {
        Bytes b = op.data;
        b.insert(b.begin(), 'D');
        m[op.key] = b;
        return;
    }
    case Op::Counter: {
        Bytes b(5, 'C');
        memcpy(b.data() + 1, &op.value, 4);
        m[op.key] = b;
        return;
    }
    case Op::Delete: m.erase(op.key); return;
    }
}

/* Every key of `before` and `after` reads back as in `after`, except
 * `key`, which may read as either. */
void expect_state(Store &s, const Model &before, const Model &after, uint32_t key, const std::string &where)
{
    std::map<uint32_t, int> keys;
    for (auto &kv : before) keys[kv.first] = 1;
    for (auto &kv : after) keys[kv.first] = 1;
    keys[key] = 1;
    for (auto &kv : keys) {
        auto got = read_object(s, kv.first);
        auto in = [](const Model &m, uint32_t k) -> std::optional<Bytes> {
            auto it = m.find(k);
            return it == m.end() ? std::nullopt : std::optional<Bytes>(it->second);
        };
        if (kv.first == key)
            EXPECT_TRUE(got == in(before, kv.first) || got == in(after, kv.first)) << where << " key " << kv.first;
        else
            EXPECT_EQ(got, in(after, kv.first)) << where << " key " << kv.first;
    }
}

/* The sequence runs once uncut, keeping the flash image before each
 * operation. Then, for every flash write of every operation, the image
 * before it is restored, the store opened, and the operation run with the
 * power cut at that write. A fresh open must see the operation's object at
 * its last or previous value and every other object unchanged, and the
 * store must go on: the next operation, and another open, see it done. */
TEST(Nvm3, PowerCutAtEveryWriteKeepsTheLastOrPreviousValue)
{
    run_with_store(
        [] {
            std::vector<Op> ops = cut_sequence();
            std::vector<Bytes> images;
            std::vector<Model> models(1);
            std::vector<uint64_t> writes;
            vchip::flash_erase_all();
            uint64_t erases_before = vchip::flash_erase_count();
            {
                Store s;
                ASSERT_EQ(s.open(), ECODE_NVM3_OK);
                for (const Op &op : ops) {
                    images.push_back(vchip::flash_contents());
                    uint64_t w = vchip::flash_write_count();
                    ASSERT_EQ(apply(&s.handle, op), ECODE_NVM3_OK);
                    writes.push_back(vchip::flash_write_count() - w);
                    models.push_back(models.back());
                    apply(models.back(), op);
                }
            }
            /* The sequence made the log wrap: pages were compacted. */
            ASSERT_GE(vchip::flash_erase_count() - erases_before, 10u);

            uint64_t cuts = 0, repair_cuts = 0;
            for (size_t j = 0; j + 1 < ops.size(); j++) {
                for (uint64_t n = 0; n < writes[j]; n++) {
                    std::string where = "op " + std::to_string(j) + " write " + std::to_string(n);
                    vchip::flash_set_contents(images[j]);
                    {
                        Store s;
                        ASSERT_EQ(s.open(), ECODE_NVM3_OK) << where;
                        vchip::flash_cut_after(n);
                        apply(&s.handle, ops[j]);
                        ASSERT_TRUE(vchip::flash_cut_happened()) << where;
                        vchip::flash_power_restore();
                        cuts++;
                    }
                    /* An open that repairs (erases a damaged page, undoes
                     * a compaction) may be cut as well, at each of its
                     * writes. */
                    Bytes cut_image = vchip::flash_contents();
                    uint64_t before_open = vchip::flash_write_count();
                    {
                        Store probe;
                        ASSERT_EQ(probe.open(), ECODE_NVM3_OK) << where;
                    }
                    uint64_t repairs = vchip::flash_write_count() - before_open;
                    for (uint64_t m = 0; m < repairs; m++) {
                        vchip::flash_set_contents(cut_image);
                        {
                            Store s;
                            vchip::flash_cut_after(m);
                            s.open();
                            vchip::flash_power_restore();
                        }
                        Store s;
                        ASSERT_EQ(s.open(), ECODE_NVM3_OK) << where << " repair write " << m;
                        expect_state(s, models[j], models[j + 1], ops[j].key, where + " repair " + std::to_string(m));
                        repair_cuts++;
                    }
                    vchip::flash_set_contents(cut_image);
                    Store s;
                    ASSERT_EQ(s.open(), ECODE_NVM3_OK) << where;
                    expect_state(s, models[j], models[j + 1], ops[j].key, where);
                    /* Going on from there: the next operation lands. */
                    const Op &next = ops[j + 1];
                    Model expected;
                    for (auto &kv : models[j + 1]) {
                        auto got = read_object(s, kv.first);
                        if (got) expected[kv.first] = *got;
                    }
                    if (!read_object(s, ops[j].key))
                        expected.erase(ops[j].key);
                    else
                        expected[ops[j].key] = *read_object(s, ops[j].key);
                    ASSERT_EQ(apply(&s.handle, next), ECODE_NVM3_OK) << where;
                    apply(expected, next);
                    Store again;
                    ASSERT_EQ(again.open(), ECODE_NVM3_OK) << where;
                    EXPECT_EQ(nvm3_countObjects(&again.handle), expected.size()) << where;
                    for (auto &kv : expected) EXPECT_EQ(read_object(again, kv.first), kv.second) << where;
                    if (testing::Test::HasFailure()) return;
                }
            }
            EXPECT_GT(cuts, 3000u);
            EXPECT_GT(repair_cuts, 0u);
        },
        600000);
}

/* Store images as a corrupt flash may hold them, written independently of
 * the store: a page header and records in the documented layout. */
uint32_t crc32(const uint8_t *p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put_word(Bytes &image, size_t at, uint32_t w) { memcpy(&image[at], &w, 4); }

/* A data record of `key` at `at`; returns the offset behind it. */
size_t put_record(Bytes &image, size_t at, uint32_t key, const Bytes &data)
{
    uint32_t len = (uint32_t)data.size(), padded = (len + 3u) & ~3u;
    put_word(image, at, len | ((len ^ 0xFFFFu) << 16));
    put_word(image, at + 4, key | (1u << 24));
    memset(&image[at + 8], 0xFF, padded);
    memcpy(&image[at + 8], data.data(), len);
    put_word(image, at + 8 + padded, crc32(&image[at], 8 + padded));
    return at + 12 + padded;
}

void put_page_header(Bytes &image, size_t page, uint32_t seq)
{
    size_t at = page * NVM3_PAGE_SIZE;
    put_word(image, at, 0x4C4F4756u);
    put_word(image, at + 4, seq);
    put_word(image, at + 8, ~seq);
    put_word(image, at + 12, 0xFFFFFFFFu);
}

/* Found by the fuzz target nvm3_open_fuzz: an image whose page holds bytes
 * that are not erased behind the first free word (as no cut of this
 * store's writes leaves, but a corrupt flash may). The store took that word
 * for the start of the page's free room and programmed its next record over
 * the stale bytes; the write reported success, and the object read back
 * other bytes than written (and was gone at the next opening, its CRC
 * broken). Such a page now takes no more appends: the write goes to an
 * erased page, and every object reads back before and after a new
 * opening. */
TEST(Nvm3, AppendsNeverProgramOverWordsThatAreNotErased)
{
    run_with_store([] {
        for (size_t junk_at : {4u, 200u, 8000u}) {
            SCOPED_TRACE("stale bytes " + std::to_string(junk_at) + " bytes behind the free word");
            Bytes image = vchip::flash_contents();
            std::fill(image.begin(), image.end(), 0xFF);
            put_page_header(image, 0, 1);
            size_t end = put_record(image, 16, 1, {'h', 'e', 'l', 'l', 'o'});
            /* A word of all ones, then bytes of an earlier life of the page. */
            for (size_t i = end + junk_at; i < end + junk_at + 8; i++) image[i] = (uint8_t)(0x5A ^ i);
            vchip::flash_set_contents(image);

            Store s;
            ASSERT_EQ(s.open(), ECODE_NVM3_OK);
            Bytes value = pattern(264, 3);
            ASSERT_EQ(nvm3_writeData(&s.handle, 0xABCDEF, value.data(), value.size()), ECODE_NVM3_OK);
            Bytes expected_value = value;
            expected_value.insert(expected_value.begin(), 'D');
            Bytes hello = {'D', 'h', 'e', 'l', 'l', 'o'};
            EXPECT_EQ(read_object(s, 0xABCDEF), expected_value);
            EXPECT_EQ(read_object(s, 1), hello);
            ASSERT_EQ(nvm3_close(&s.handle), ECODE_NVM3_OK);
            Store again;
            ASSERT_EQ(again.open(), ECODE_NVM3_OK);
            EXPECT_EQ(read_object(again, 0xABCDEF), expected_value);
            EXPECT_EQ(read_object(again, 1), hello);
            EXPECT_EQ(nvm3_countObjects(&again.handle), 2u);
        }
    });
}

} // namespace
