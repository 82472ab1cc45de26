/*
 * Wraps a 32-bit code in a small value type that functions return by value, with 0 as the only
 * success. The named codes are macros building such values, and the two macros at the end turn a
 * failed call or condition into an early return. Errors from the platform share the type but are
 * moved into their own range by FromPlatform, so they cannot equal any code named here.
 */
#pragma once
/*
 * The SDK's error value: 32 bits, 0 for success. Core statuses enter as
 * platform-range errors (0x01000000 with the status's low 24 bits).
 */
#include <stdint.h>

namespace chip {

class ChipError {
public:
    constexpr ChipError() : mValue(0) { }
    // Explicit, so a bare integer never becomes an error silently: a function returning CHIP_ERROR
    // cannot simply return 3.
    constexpr explicit ChipError(uint32_t value) : mValue(value) { }
    constexpr uint32_t AsInteger() const { return mValue; }
    constexpr bool IsSuccess() const { return mValue == 0; }
    /* For "%lx" in log formats. */
    constexpr unsigned long Format() const { return mValue; }
    constexpr bool operator==(const ChipError &other) const { return mValue == other.mValue; }
    constexpr bool operator!=(const ChipError &other) const { return mValue != other.mValue; }

    static constexpr uint32_t kPlatformRange = 0x01000000;
    // Masking drops the sign bits of a negative status before the range bit is set: -1 becomes
    // 0xFFFFFF, then 0x01FFFFFF. A status of 0 yields 0x01000000, which IsSuccess reports as a
    // failure, so success has to be handled before converting.
    static constexpr ChipError FromPlatform(int32_t status)
    {
        return ChipError(kPlatformRange | ((uint32_t)status & 0x00FFFFFF));
    }

private:
    uint32_t mValue;
};

/* "Error 0x%08lx" with the registered range's name when one is known; the
 * text lives in a static buffer until the next call. */
const char *ErrorStr(ChipError error);
void RegisterCHIPLayerErrorFormatter();
void RegisterDeviceLayerErrorFormatter();
void RegisterLwIPErrorFormatter();

} // namespace chip

using CHIP_ERROR = chip::ChipError;

// Holds no percent sign: the format string supplies it, and the matching argument is Format(),
// whose unsigned long fits "lx".
#define CHIP_ERROR_FORMAT "lx"

#define CHIP_NO_ERROR chip::ChipError(0)
#define CHIP_ERROR_INCORRECT_STATE chip::ChipError(0x03)
#define CHIP_ERROR_NO_MEMORY chip::ChipError(0x0B)
#define CHIP_ERROR_INVALID_KEY_LENGTH chip::ChipError(0x0F)
#define CHIP_ERROR_CRC chip::ChipError(0x13)
#define CHIP_ERROR_INVALID_SIGNATURE chip::ChipError(0x14)
#define CHIP_ERROR_BUFFER_TOO_SMALL chip::ChipError(0x19)
#define CHIP_ERROR_DUPLICATE chip::ChipError(0x1A)
#define CHIP_ERROR_KEYPAIR_NOT_INITIALIZED chip::ChipError(0x1C)
#define CHIP_ERROR_INVALID_STRING_LENGTH chip::ChipError(0x1E)
#define CHIP_ERROR_END_OF_TLV chip::ChipError(0x21)
#define CHIP_ERROR_WRONG_TLV_TYPE chip::ChipError(0x26)
#define CHIP_ERROR_INVALID_TLV_ELEMENT chip::ChipError(0x27)
#define CHIP_ERROR_TLV_UNDERRUN chip::ChipError(0x29)
#define CHIP_ERROR_NOT_IMPLEMENTED chip::ChipError(0x2D)
#define CHIP_ERROR_INVALID_ARGUMENT chip::ChipError(0x2F)
#define CHIP_ERROR_TIMEOUT chip::ChipError(0x32)
#define CHIP_ERROR_CERTIFICATION_DECLARATION_NOT_FOUND chip::ChipError(0x53)
#define CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE chip::ChipError(0x6C)
#define CHIP_ERROR_UNSUPPORTED_ATTRIBUTE chip::ChipError(0x86)
#define CHIP_ERROR_INVALID_INTEGER_VALUE chip::ChipError(0x8F)
#define CHIP_ERROR_PERSISTED_STORAGE_FAILED chip::ChipError(0x9F)
#define CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND chip::ChipError(0xA0)
#define CHIP_ERROR_INTERNAL chip::ChipError(0xAC)
#define CHIP_ERROR_FAIL_WRITE chip::ChipError(0xAF)
#define CHIP_ERROR_REAL_TIME_NOT_SYNCED chip::ChipError(0xBF)
#define CHIP_ERROR_NO_PRIMARY_MAC_ADDRESS chip::ChipError(0xD8)
#define CHIP_DEVICE_ERROR_CONFIG_NOT_FOUND chip::ChipError(0x201)

// Evaluates `expr` once and returns its error unchanged from the enclosing function, skipping any
// cleanup further down. The do/while (0) makes it one statement, so it works in an unbraced
// if/else.
#define ReturnErrorOnFailure(expr)                                                                                     \
    do {                                                                                                               \
        CHIP_ERROR __err = (expr);                                                                                     \
        if (__err != CHIP_NO_ERROR) return __err;                                                                      \
    } while (0)

// `err` is evaluated only when `cond` is false, and can be of whatever type the enclosing function
// returns.
#define VerifyOrReturnError(cond, err)                                                                                 \
    do {                                                                                                               \
        if (!(cond)) return (err);                                                                                     \
    } while (0)
