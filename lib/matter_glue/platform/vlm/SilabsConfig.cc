/*
 * Typed values as NVM objects: integers little-endian in their own size,
 * strings without terminator (the empty string as one NUL byte), binary
 * values unchanged, counters as NVM counter objects 0x87400 + n.
 */
#include "SilabsConfig.h"

#include <string.h>

#include "core/record.h"
#include "nvm.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

// Null until Init() sets it, and passed to each NVM call below, so Init() must come before any
// access to a stored value.
Nvm *SilabsConfig::mNvmInstance;

namespace {

// A key outside the valid ranges reads as "not found", the same as an absent object. The stored
// size must equal sizeof(T): a value written as uint16_t and read as uint32_t gives
// CHIP_ERROR_INVALID_ARGUMENT, not a widened number.
template <typename T> CHIP_ERROR read_value(Nvm *nvm, SilabsConfig::Key key, T &val)
{
    size_t size = 0;
    if (!SilabsConfig::ValidConfigKey(key) || !nvm_exists(nvm, key, &size)) return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
    if (size != sizeof(T)) return CHIP_ERROR_INVALID_ARGUMENT;
    // The local copy keeps the caller's value unchanged when the read fails.
    T v;
    if (!nvm_read(nvm, key, &v, sizeof(v))) return CHIP_ERROR_INTERNAL;
    val = v;
    return CHIP_NO_ERROR;
}

// Here a key outside the ranges is an invalid argument, unlike in read_value(). The type of val
// fixes the object's size, so a key has to keep the type it was first written with to stay
// readable.
template <typename T> CHIP_ERROR write_value(Nvm *nvm, SilabsConfig::Key key, T val)
{
    if (!SilabsConfig::ValidConfigKey(key)) return CHIP_ERROR_INVALID_ARGUMENT;
    return nvm_write(nvm, key, &val, sizeof(val)) ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

} // namespace

CHIP_ERROR SilabsConfig::Init()
{
    mNvmInstance = (Nvm *)vetu_record_open(RECORD_NVM);
    return CHIP_NO_ERROR;
}

bool SilabsConfig::ValidConfigKey(Key key)
{
    // The first range runs from 0x87200 to 0x876FF without a break, so unused ids between the
    // groups, such as 0x87231, pass as well.
    return (key >= kMinConfigKey_MatterFactory && key <= kMaxConfigKey_MatterKvs) || key < 0x10000;
}

CHIP_ERROR SilabsConfig::ReadConfigValue(Key key, bool &val)
{
    uint8_t v = 0;
    CHIP_ERROR err = read_value(mNvmInstance, key, v);
    if (err == CHIP_NO_ERROR) val = v != 0;
    return err;
}
CHIP_ERROR SilabsConfig::ReadConfigValue(Key key, uint16_t &val) { return read_value(mNvmInstance, key, val); }
CHIP_ERROR SilabsConfig::ReadConfigValue(Key key, uint32_t &val) { return read_value(mNvmInstance, key, val); }
CHIP_ERROR SilabsConfig::ReadConfigValue(Key key, uint64_t &val) { return read_value(mNvmInstance, key, val); }

// outLen never counts a terminator. A null buf asks for the length only.
CHIP_ERROR SilabsConfig::ReadConfigValueStr(Key key, char *buf, size_t bufSize, size_t &outLen)
{
    outLen = 0;
    size_t size = 0;
    if (!ValidConfigKey(key) || !nvm_exists(mNvmInstance, key, &size)) return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
    if (size == 0) return CHIP_ERROR_INVALID_STRING_LENGTH;
    if (!buf) {
        // One stored byte is either a one-character string or the NUL that stands for the empty
        // string, so the byte itself has to be read to tell length 1 from 0.
        if (size == 1) {
            char c = 0;
            if (!nvm_read(mNvmInstance, key, &c, 1)) return CHIP_ERROR_INTERNAL;
            outLen = c ? 1 : 0;
        } else
            outLen = size;
        return CHIP_NO_ERROR;
    }
    // Equality is refused too, since the terminator needs a byte: a 5-byte string needs a bufSize
    // of 6.
    if (size >= bufSize) return CHIP_ERROR_BUFFER_TOO_SMALL;
    if (!nvm_read(mNvmInstance, key, buf, size)) return CHIP_ERROR_INTERNAL;
    buf[size] = 0;
    outLen = (size == 1 && buf[0] == 0) ? 0 : size;
    return CHIP_NO_ERROR;
}

CHIP_ERROR SilabsConfig::ReadConfigValueBin(Key key, uint8_t *buf, size_t bufSize, size_t &outLen, size_t offset)
{
    outLen = 0;
    size_t size = 0;
    if (!ValidConfigKey(key) || !nvm_exists(mNvmInstance, key, &size)) return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
    // Without a buffer this only tells whether the object exists. outLen stays 0, and the size
    // comes from ConfigValueExists().
    if (!buf) return CHIP_NO_ERROR;
    if (offset > size) return CHIP_ERROR_INTERNAL;
    size_t available = size - offset;
    size_t n = available < bufSize ? available : bufSize;
    if (n && !nvm_read_partial(mNvmInstance, key, buf, offset, n)) return CHIP_ERROR_INTERNAL;
    outLen = n;
    // A short buffer still gets valid data. With 10 bytes stored, offset 4 and bufSize 4, 6 are
    // available, 4 are copied and outLen is 4 beside the error. A next call at offset 8 returns
    // the last 2 with success.
    return available > bufSize ? CHIP_ERROR_BUFFER_TOO_SMALL : CHIP_NO_ERROR;
}

CHIP_ERROR SilabsConfig::ReadConfigValueCounter(uint8_t counterIdx, uint32_t &val)
{
    uint32_t v = 0;
    if (!nvm_read_counter(mNvmInstance, kMinConfigKey_MatterCounter + counterIdx, &v)) return CHIP_ERROR_INTERNAL;
    val = v;
    return CHIP_NO_ERROR;
}

CHIP_ERROR SilabsConfig::WriteConfigValue(Key key, bool val) { return write_value(mNvmInstance, key, (uint8_t)val); }
CHIP_ERROR SilabsConfig::WriteConfigValue(Key key, uint16_t val) { return write_value(mNvmInstance, key, val); }
CHIP_ERROR SilabsConfig::WriteConfigValue(Key key, uint32_t val) { return write_value(mNvmInstance, key, val); }
CHIP_ERROR SilabsConfig::WriteConfigValue(Key key, uint64_t val) { return write_value(mNvmInstance, key, val); }

CHIP_ERROR SilabsConfig::WriteConfigValueStr(Key key, const char *str) { return WriteConfigValueStr(key, str, 0); }

// A strLen of 0 means "measure it", so str must then be NUL-terminated. A null str succeeds and
// leaves the stored object as it is.
CHIP_ERROR SilabsConfig::WriteConfigValueStr(Key key, const char *str, size_t strLen)
{
    if (!ValidConfigKey(key)) return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
    if (!str) return CHIP_NO_ERROR;
    if (strLen == 0) strLen = strlen(str);
    static const char kEmpty = 0;
    bool ok = strLen == 0 ? nvm_write(mNvmInstance, key, &kEmpty, 1) : nvm_write(mNvmInstance, key, str, strLen);
    return ok ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR SilabsConfig::WriteConfigValueBin(Key key, const uint8_t *data, size_t dataLen)
{
    if (!ValidConfigKey(key)) return CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND;
    if (!data && dataLen) return CHIP_ERROR_INVALID_ARGUMENT;
    // Stands in for a null data pointer, which is accepted with length 0 only, so that nvm_write()
    // gets a real address.
    static const uint8_t kNothing = 0;
    return nvm_write(mNvmInstance, key, data ? data : &kNothing, dataLen) ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR SilabsConfig::WriteConfigValueCounter(uint8_t counterIdx, uint32_t val)
{
    return nvm_write_counter(mNvmInstance, kMinConfigKey_MatterCounter + counterIdx, val) ? CHIP_NO_ERROR
                                                                                          : CHIP_ERROR_INTERNAL;
}

CHIP_ERROR SilabsConfig::ClearConfigValue(Key key)
{
    // An absent object counts as cleared, which lets FactoryResetConfig() walk over ids that were
    // never written.
    if (!nvm_exists(mNvmInstance, key, nullptr)) return CHIP_NO_ERROR;
    return nvm_delete(mNvmInstance, key) ? CHIP_NO_ERROR : CHIP_ERROR_INTERNAL;
}

bool SilabsConfig::ConfigValueExists(Key key) { return nvm_exists(mNvmInstance, key, nullptr); }

bool SilabsConfig::ConfigValueExists(Key key, size_t &size) { return nvm_exists(mNvmInstance, key, &size); }

CHIP_ERROR SilabsConfig::FactoryResetConfig()
{
    // Covers 0x87300 to 0x87322, bounds included. The first failed delete ends the loop and leaves
    // the later keys in place, while the factory, counter and key-value groups are not touched at
    // all.
    for (Key key = kMinConfigKey_MatterConfig; key <= kMaxConfigKey_MatterConfig; key++)
        ReturnErrorOnFailure(ClearConfigValue(key));
    return CHIP_NO_ERROR;
}

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
