/*
 * The NVM3 store's recovery from an arbitrary flash image: whatever the
 * three pages hold (torn headers, records with any length, key, type and
 * CRC, pages of any sequence number), opening the store must either
 * succeed or report an error, never crash. Once it has opened, what it
 * shows must hold: every object it lists reads back at its listed size;
 * closing and opening again shows the same objects with the same values;
 * and writes of another object, enough to make the log compact, then a
 * third opening lose none of them.
 *
 * Input: one byte for the writes (how many, of what size), then the image
 * of the store's three pages from their start; what the input leaves out
 * reads as erased flash. With NVM3_FUZZ_DUMP=FILE in the environment, a
 * mismatch saves the flash region as it then is to FILE.
 */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/record.h"
#include "fuzz_boot.h"
#include "nvm.h"
#include "nvm3.h"
#include "vchip_flash.h"

namespace {

constexpr uint32_t kPages = 3;
constexpr size_t kImageSize = kPages * NVM3_PAGE_SIZE;
constexpr size_t kCacheEntries = 600;
constexpr nvm3_ObjectKey_t kWriteKey = 0xABCDEF;

using Bytes = std::vector<uint8_t>;
using Objects = std::map<nvm3_ObjectKey_t, Bytes>;

nvm3_Handle_t g_handle;
nvm3_Init_t g_init;
nvm3_CacheEntry_t g_cache[kCacheEntries];

/* The NVM service's start-up hook gives the store's lock hooks their mutex;
 * it waits for the Wi-Fi service's record. */
void setup()
{
    static int wifi_marker;
    vetu_record_create("wifi", &wifi_marker);
    nvm_on_system_start();
    vetu_record_open(RECORD_NVM);
    g_init.nvmAdr = NVM_FLASH_BASE;
    g_init.nvmSize = kImageSize;
    g_init.cachePtr = g_cache;
    g_init.cacheEntryCount = kCacheEntries;
    g_init.maxObjectSize = NVM3_MAX_OBJECT_SIZE;
    g_init.repackHeadroom = 0;
}

Ecode_t open_store()
{
    memset(&g_handle, 0, sizeof(g_handle));
    return nvm3_open(&g_handle, &g_init);
}

/* Every object the store lists, read back whole: a counter as 'C' and its
 * four bytes, data as 'D' and its bytes. */
Objects read_all()
{
    size_t count = nvm3_enumObjects(&g_handle, nullptr, 0, NVM3_KEY_MIN, NVM3_KEY_MAX);
    fwfuzz::require(count == nvm3_countObjects(&g_handle), "the object count and the key list disagree");
    std::vector<nvm3_ObjectKey_t> keys(count);
    fwfuzz::require(nvm3_enumObjects(&g_handle, keys.data(), count, NVM3_KEY_MIN, NVM3_KEY_MAX) == count,
                    "the key list changed between two calls");
    Objects objects;
    for (nvm3_ObjectKey_t key : keys) {
        fwfuzz::require(objects.count(key) == 0, "a key is listed twice");
        uint32_t type = 0;
        size_t len = 0;
        fwfuzz::require(nvm3_getObjectInfo(&g_handle, key, &type, &len) == ECODE_NVM3_OK, "a listed key has no info");
        Bytes value;
        if (type == NVM3_OBJECTTYPE_COUNTER) {
            fwfuzz::require(len == 4, "a counter's size is not four");
            uint32_t v = 0;
            fwfuzz::require(nvm3_readCounter(&g_handle, key, &v) == ECODE_NVM3_OK, "a listed counter does not read");
            value.push_back('C');
            value.insert(value.end(), (uint8_t *)&v, (uint8_t *)&v + 4);
        } else {
            fwfuzz::require(type == NVM3_OBJECTTYPE_DATA, "a listed object has an unknown type");
            fwfuzz::require(len <= NVM3_MAX_OBJECT_SIZE, "a listed object is larger than any object can be");
            Bytes data(len + 1);
            fwfuzz::require(nvm3_readData(&g_handle, key, data.data(), len) == ECODE_NVM3_OK,
                            "a listed object does not read at its size");
            value.push_back('D');
            value.insert(value.end(), data.begin(), data.begin() + len);
        }
        objects[key] = value;
    }
    return objects;
}

/* On a mismatch: what each side holds, key and size, for the report. */
void require_same(const Objects &got, const Objects &expected, const char *what)
{
    if (got == expected) return;
    for (const auto &[key, value] : expected) {
        auto it = got.find(key);
        if (it == got.end())
            fprintf(stderr, "fuzz: key 0x%06X (%zu bytes) is gone\n", (unsigned)key, value.size());
        else if (it->second != value)
            fprintf(stderr, "fuzz: key 0x%06X changed: %zu bytes, was %zu\n", (unsigned)key, it->second.size(),
                    value.size());
    }
    for (const auto &[key, value] : got)
        if (!expected.count(key))
            fprintf(stderr, "fuzz: key 0x%06X (%zu bytes) appeared\n", (unsigned)key, value.size());
    if (const char *dump = getenv("NVM3_FUZZ_DUMP")) vchip::flash_save(dump);
    fwfuzz::fail(what);
}

void check(uint8_t writes)
{
    if (open_store() != ECODE_NVM3_OK) return; /* reported: that is all a corrupt store owes */
    Objects first = read_all();
    fwfuzz::require(nvm3_close(&g_handle) == ECODE_NVM3_OK, "closing an open store failed");
    fwfuzz::require(open_store() == ECODE_NVM3_OK, "a store that opened once does not open again");
    require_same(read_all(), first, "opening again changed the objects");

    /* Writes of one more object, of up to 8 x 4092 bytes in all: at the top
     * sizes the log must compact. A full store may refuse them. */
    size_t count = 1 + (writes & 7);
    size_t len = (size_t)(writes >> 3) * (NVM3_MAX_OBJECT_SIZE / 31);
    Bytes value(len);
    bool written = false;
    Bytes last;
    for (size_t i = 0; i < count; i++) {
        for (size_t j = 0; j < len; j++) value[j] = (uint8_t)(i * 31 + j);
        Ecode_t e = nvm3_writeData(&g_handle, kWriteKey, value.data(), len);
        fwfuzz::require(e == ECODE_NVM3_OK || e == ECODE_NVM3_ERR_STORAGE_FULL, "a write failed other than full");
        if (e == ECODE_NVM3_OK) {
            written = true;
            last = value;
        }
    }
    Objects expected = first;
    if (written) {
        expected[kWriteKey] = Bytes(1, 'D');
        expected[kWriteKey].insert(expected[kWriteKey].end(), last.begin(), last.end());
    }
    Objects after = read_all();
    if (!written) after[kWriteKey] = expected[kWriteKey] = Bytes(); /* whatever it held before stays */
    require_same(after, expected, "writing one object changed or lost another");
    fwfuzz::require(nvm3_close(&g_handle) == ECODE_NVM3_OK, "closing an open store failed");
    fwfuzz::require(open_store() == ECODE_NVM3_OK, "the store does not open after the writes");
    Objects reopened = read_all();
    if (!written) reopened[kWriteKey] = Bytes();
    require_same(reopened, expected, "an object was lost or changed across the writes and a new opening");
    nvm3_close(&g_handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> image = vchip::flash_contents();
    std::fill(image.begin(), image.end(), 0xFF);
    size_t take = size - 1 < kImageSize ? size - 1 : kImageSize;
    memcpy(image.data(), data + 1, take);
    /* The first input boots the firmware, whose start-up opens the default
     * store on the whole region: it must find it erased. */
    static bool booted;
    if (booted) vchip::flash_set_contents(image);
    uint8_t writes = data[0];
    fwfuzz::run(
        [&] {
            if (!booted) return;
            check(writes);
        },
        setup, 60000);
    if (!booted) {
        booted = true;
        vchip::flash_set_contents(image);
        fwfuzz::run([&] { check(writes); });
    }
    return 0;
}
