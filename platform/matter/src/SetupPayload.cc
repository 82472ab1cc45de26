/* The onboarding payload's QR text and manual code. */
#include "setup_payload/SetupPayload.h"

#include <stdio.h>
#include <string.h>

#include "platform/DeviceInstanceInfoProvider.h"

namespace chip {

namespace {

// Turns a device's onboarding data into the two texts a commissioner can take in: a QR string and
// a decimal code. GetSetupPayload gathers the values from the platform's providers, and each
// generator validates its payload before it writes. The QR path packs the fields into a bit string
// and encodes that in base 38, while the manual path packs fewer bits into decimal groups and
// closes with a check digit. Both leave the output span covering the text without its terminator.
constexpr char kBase38[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.";
constexpr size_t kPayloadBytes = 11; /* 88 bits */

/* Appends `width` bits of `value` at bit `*at`, least significant first. */
void put_bits(uint8_t *bytes, size_t *at, uint32_t value, size_t width)
{
    // The cursor runs on from field to field across byte edges: after the 3-bit version, bit 0 of
    // the vendor ID lands in byte 0, bit 3. Bits are only set, never cleared, so the buffer must
    // start zeroed.
    for (size_t i = 0; i < width; i++, (*at)++)
        if (value & (1u << i)) bytes[*at / 8] |= (uint8_t)(1u << (*at % 8));
}

/* The Verhoeff check digit of a decimal text. */
char verhoeff(const char *digits, size_t n)
{
    static const uint8_t d[10][10] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
                                      {2, 3, 4, 0, 1, 7, 8, 9, 5, 6}, {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
                                      {4, 0, 1, 2, 3, 9, 5, 6, 7, 8}, {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
                                      {6, 5, 9, 8, 7, 1, 0, 4, 3, 2}, {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
                                      {8, 7, 6, 5, 9, 3, 2, 1, 0, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
    static const uint8_t p[8][10] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 5, 7, 6, 2, 8, 3, 0, 9, 4},
                                     {5, 8, 0, 3, 7, 9, 6, 1, 4, 2}, {8, 9, 1, 6, 0, 4, 3, 5, 2, 7},
                                     {9, 4, 5, 3, 1, 2, 6, 8, 7, 0}, {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
                                     {2, 7, 9, 3, 8, 0, 6, 4, 1, 5}, {7, 0, 4, 6, 9, 1, 3, 2, 5, 8}};
    static const uint8_t inv[10] = {0, 4, 3, 2, 1, 5, 6, 7, 8, 9};
    uint8_t c = 0;
    // Digits are taken from the right with positions counted from 1, because position 0 belongs to
    // the check digit that will be appended.
    for (size_t i = 0; i < n; i++) c = d[c][p[(i + 1) % 8][digits[n - 1 - i] - '0']];
    return (char)('0' + inv[c]);
}

} // namespace

bool SetupPayload::IsValidSetupPIN(uint32_t pin)
{
    if (pin == 0 || pin > 99999998 || pin == 12345678 || pin == 87654321) return false;
    // Catches eight equal digits, such as 33333333 for digit 3.
    for (uint32_t digit = 1; digit <= 9; digit++)
        if (pin == digit * 11111111) return false;
    return true;
}

bool SetupPayload::isValidQRCodePayload() const
{
    return version == 0 && discriminator < (1u << 12) && IsValidSetupPIN(setUpPINCode) &&
        (rendezvousInformation & ~kAllRendezvousFlags) == 0 && (uint8_t)commissioningFlow <= 2;
}

bool SetupPayload::isValidManualCode() const
{
    // The manual code carries neither version nor rendezvous flags, so those are not checked here.
    return discriminator < (1u << 12) && IsValidSetupPIN(setUpPINCode) && (uint8_t)commissioningFlow <= 2;
}

CHIP_ERROR QRCodeSetupPayloadGenerator::payloadBase38Representation(MutableCharSpan &out) const
{
    if (!mPayload.isValidQRCodePayload()) return CHIP_ERROR_INVALID_ARGUMENT;
    if (out.size() < kQRCodeBase38Length + 1) return CHIP_ERROR_BUFFER_TOO_SMALL;
    uint8_t bytes[kPayloadBytes] = {0};
    size_t at = 0;
    put_bits(bytes, &at, mPayload.version, 3);
    put_bits(bytes, &at, mPayload.vendorID, 16);
    put_bits(bytes, &at, mPayload.productID, 16);
    put_bits(bytes, &at, (uint32_t)mPayload.commissioningFlow, 2);
    put_bits(bytes, &at, mPayload.rendezvousInformation, 8);
    put_bits(bytes, &at, mPayload.discriminator, 12);
    put_bits(bytes, &at, mPayload.setUpPINCode, 27);
    // The fields take 3 + 16 + 16 + 2 + 8 + 12 + 27 = 84 bits; four zero bits fill the last byte.
    put_bits(bytes, &at, 0, 4);
    char *text = out.data();
    size_t n = 0;
    text[n++] = 'M', text[n++] = 'T', text[n++] = ':';
    for (size_t i = 0; i < kPayloadBytes; i += 3) {
        size_t chunk = kPayloadBytes - i < 3 ? kPayloadBytes - i : 3;
        uint32_t value = 0;
        for (size_t b = 0; b < chunk; b++) value |= (uint32_t)bytes[i + b] << (8 * b);
        // Enough base-38 digits for the largest chunk: 38^5 exceeds 2^24, 38^4 exceeds 2^16 and
        // 38^2 exceeds 2^8. Eleven bytes thus give 5 + 5 + 5 + 4 = 19 characters after the prefix.
        size_t chars = chunk == 3 ? 5 : chunk == 2 ? 4 : 2;
        for (size_t c = 0; c < chars; c++, value /= 38) text[n++] = kBase38[value % 38];
    }
    text[n] = '\0';
    out.reduce_size(n);
    return CHIP_NO_ERROR;
}

CHIP_ERROR ManualSetupPayloadGenerator::payloadDecimalStringRepresentation(MutableCharSpan &out) const
{
    if (!mPayload.isValidManualCode()) return CHIP_ERROR_INVALID_ARGUMENT;
    bool long_form = mPayload.commissioningFlow != CommissioningFlow::kStandard;
    size_t digits = long_form ? kManualSetupCodeLong : kManualSetupCodeShort;
    if (out.size() < digits + 1) return CHIP_ERROR_BUFFER_TOO_SMALL;
    // Only the top four of the discriminator's 12 bits fit in the manual code, so devices that
    // differ in the low eight share this part.
    uint32_t s = mPayload.discriminator >> 8;
    uint32_t pin = mPayload.setUpPINCode;
    char text[kManualSetupCodeLong + 1];
    // Always 1 + 5 + 4 = 10 digits. With discriminator 3840 and PIN 20202021, s is 15: the first
    // digit is 3, the next group is 49152 + 549 = 49701, and the last is 1233, giving 3497011233.
    snprintf(text, sizeof(text), "%u%05u%04u", (unsigned)(((long_form ? 1u : 0u) << 2) | (s >> 2)),
             (unsigned)(((s & 3) << 14) | (pin & 0x3FFF)), (unsigned)(pin >> 14));
    if (long_form)
        snprintf(text + 10, sizeof(text) - 10, "%05u%05u", (unsigned)mPayload.vendorID, (unsigned)mPayload.productID);
    // The check digit covers every digit before it, so it must come after the optional vendor and
    // product groups.
    text[digits - 1] = verhoeff(text, digits - 1);
    text[digits] = '\0';
    memcpy(out.data(), text, digits + 1);
    out.reduce_size(digits);
    return CHIP_NO_ERROR;
}

CHIP_ERROR GetSetupPayload(SetupPayload &payload, RendezvousInformationFlags rendezvous)
{
    // Starts from defaults, so the fields not set here do not keep a caller's old values. The
    // first provider error ends the chain and leaves the later fields at their defaults.
    payload = SetupPayload();
    payload.rendezvousInformation = rendezvous;
    CHIP_ERROR err = DeviceLayer::GetCommissionableDataProvider()->GetSetupDiscriminator(payload.discriminator);
    if (err == CHIP_NO_ERROR)
        err = DeviceLayer::GetCommissionableDataProvider()->GetSetupPasscode(payload.setUpPINCode);
    if (err == CHIP_NO_ERROR) err = DeviceLayer::GetDeviceInstanceInfoProvider()->GetVendorId(payload.vendorID);
    if (err == CHIP_NO_ERROR) err = DeviceLayer::GetDeviceInstanceInfoProvider()->GetProductId(payload.productID);
    return err;
}

} // namespace chip
