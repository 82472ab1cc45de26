/*
 * The Matter key-value store over arbitrary stored slots: whatever the key
 * map, the slots' key lengths and the slot objects hold (entries without
 * slots, slots shorter than their keys, lengths that disagree, maps of any
 * size), loading them and looking keys up must never crash, and a value
 * read for a key must be what a slot holds after exactly that key. Putting
 * a key then reads back what was put.
 *
 * Input: records of a kind byte, an index byte, a length byte and that
 * many data bytes. Kinds: 0 a map entry (two data bytes as the hash, or
 * the hash of the data as a key), 1 a slot's key length (two bytes), 2 a
 * slot's contents, 3 a key to look up, 4 the map object's raw bytes in
 * place of the entries.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KeyValueStoreManagerImpl.h"
#include "SilabsConfig.h"
#include "fuzz_boot.h"
#include "matter_test.h"
#include "platform/KeyValueStoreManager.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;
using namespace chip::DeviceLayer::PersistedStorage;
using Internal::SilabsConfig;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slot_object(size_t i)
{
    Bytes b(4096);
    size_t n = 0;
    if (SilabsConfig::ReadConfigValueBin(SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)i, b.data(), b.size(),
                                         n) != CHIP_NO_ERROR)
        n = 0;
    b.resize(n);
    return b;
}

/* Some slot holds exactly `key` followed by `value`. */
bool held(const std::string &key, const Bytes &value)
{
    Bytes want(key.begin(), key.end());
    want.insert(want.end(), value.begin(), value.end());
    for (size_t i = 0; i < KeyValueStoreManagerImpl::kMaxEntries; i++)
        if (SilabsConfig::ConfigValueExists(SilabsConfig::kConfigKey_KvsFirstKeySlot + (uint32_t)i) &&
            slot_object(i) == want)
            return true;
    return false;
}

void run_input(const uint8_t *data, size_t size)
{
    uint16_t map[255] = {}, lengths[255] = {};
    std::vector<std::string> keys = {"a", "ab", "f/1/n", "g/userlbl/1", "g/userlbl/1/0"};
    Bytes raw_map;
    bool use_raw_map = false;
    KeyValueStoreMgrImpl().ErasePartition();
    for (size_t p = 0; p + 3 <= size;) {
        uint8_t kind = data[p] % 5, index = data[p + 1] % 255, len = data[p + 2];
        p += 3;
        size_t n = len < size - p ? len : size - p;
        const uint8_t *d = data + p;
        p += n;
        switch (kind) {
        case 0:
            if (n == 2)
                map[index] = (uint16_t)(d[0] | d[1] << 8);
            else
                map[index] = KeyValueStoreManagerImpl::hashKvsKeyString(std::string((const char *)d, n).c_str());
            break;
        case 1:
            if (n >= 2) lengths[index] = (uint16_t)(d[0] | d[1] << 8);
            break;
        case 2: SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsFirstKeySlot + index, d, n); break;
        case 3: keys.push_back(std::string((const char *)d, strnlen((const char *)d, n))); break;
        case 4:
            raw_map.insert(raw_map.end(), d, d + n);
            use_raw_map = true;
            break;
        }
    }
    if (use_raw_map)
        SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsStringKeyMap, raw_map.data(), raw_map.size());
    else
        SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsStringKeyMap, (const uint8_t *)map, sizeof(map));
    SilabsConfig::WriteConfigValueBin(SilabsConfig::kConfigKey_KvsKeyLengths, (const uint8_t *)lengths,
                                      sizeof(lengths));
    fwfuzz::require(KeyValueStoreMgrImpl().LoadKeyMap() == CHIP_NO_ERROR, "the key map loads");

    for (const std::string &key : keys) {
        uint8_t buf[600];
        size_t n = 0;
        CHIP_ERROR err = KeyValueStoreMgr().Get(key.c_str(), buf, sizeof(buf), &n);
        if (err == CHIP_NO_ERROR) fwfuzz::require(held(key, Bytes(buf, buf + n)), "a value read belongs to its key");
        uint8_t small[3];
        KeyValueStoreMgr().Get(key.c_str(), small, sizeof(small), &n, 2);
        fwfuzz::require(n <= sizeof(small), "a short read stays in its buffer");
    }
    for (const std::string &key : keys) {
        Bytes value(key.rbegin(), key.rend());
        value.push_back(0x5A);
        CHIP_ERROR err = KeyValueStoreMgr().Put(key.c_str(), value.data(), value.size());
        if (err != CHIP_NO_ERROR) {
            fwfuzz::require(err == CHIP_ERROR_PERSISTED_STORAGE_FAILED, "a put fails only for want of a slot");
            continue;
        }
        uint8_t buf[600];
        size_t n = 0;
        fwfuzz::require(KeyValueStoreMgr().Get(key.c_str(), buf, sizeof(buf), &n) == CHIP_NO_ERROR, "a put reads back");
        fwfuzz::require(Bytes(buf, buf + n) == value, "a put reads back its value");
    }
    /* A deleted key is missing, unless a slot written before key lengths
     * were kept still begins with it. */
    for (const std::string &key : keys) {
        KeyValueStoreMgr().Delete(key.c_str());
        uint8_t buf[600];
        size_t n = 0;
        if (KeyValueStoreMgr().Get(key.c_str(), buf, sizeof(buf), &n) == CHIP_NO_ERROR)
            fwfuzz::require(held(key, Bytes(buf, buf + n)), "a value read belongs to its key");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fwfuzz::run(
        [&] {
            PlatformMgr().LockChipStack();
            run_input(data, size);
            PlatformMgr().UnlockChipStack();
        },
        [] { mattertest::start_stack(); }, 60000);
    return 0;
}
