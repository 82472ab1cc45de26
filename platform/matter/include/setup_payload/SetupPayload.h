#pragma once
/*
 * The onboarding payload and its two printed forms: the QR text ("MT:" and
 * Base38 of the packed payload) and the manual pairing code (decimal digits
 * with a check digit).
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"

namespace chip {

enum class CommissioningFlow : uint8_t { kStandard = 0, kUserActionRequired = 1, kCustom = 2 };

/* Discovery capabilities, one bit each. */
enum class RendezvousInformationFlag : uint8_t { kNone = 0, kSoftAP = 1, kBLE = 2, kOnNetwork = 4 };
using RendezvousInformationFlags = uint8_t;
constexpr RendezvousInformationFlags kAllRendezvousFlags = 0x07;

constexpr size_t kQRCodeBase38Length = 22;   /* "MT:" and 19 characters */
constexpr size_t kManualSetupCodeShort = 11; /* digits */
constexpr size_t kManualSetupCodeLong = 21;

struct SetupPayload {
    uint8_t version = 0;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    CommissioningFlow commissioningFlow = CommissioningFlow::kStandard;
    RendezvousInformationFlags rendezvousInformation = 0;
    uint16_t discriminator = 0; /* 12 bits */
    uint32_t setUpPINCode = 0;  /* 27 bits */

    /* 1 to 99999998, and none of the trivial codes (all one digit,
     * 12345678, 87654321). */
    static bool IsValidSetupPIN(uint32_t pin);
    bool isValidQRCodePayload() const;
    bool isValidManualCode() const;
};

class QRCodeSetupPayloadGenerator {
public:
    explicit QRCodeSetupPayloadGenerator(const SetupPayload &payload) : mPayload(payload) { }
    /* The terminated text into `out`, which shrinks to its length; 0x2F
     * for an invalid payload, 0x19 when `out` is too small. */
    CHIP_ERROR payloadBase38Representation(MutableCharSpan &out) const;

private:
    SetupPayload mPayload;
};

class ManualSetupPayloadGenerator {
public:
    explicit ManualSetupPayloadGenerator(const SetupPayload &payload) : mPayload(payload) { }
    /* The terminated digits (11, or 21 for a non-standard flow) into `out`,
     * which shrinks to their length. */
    CHIP_ERROR payloadDecimalStringRepresentation(MutableCharSpan &out) const;

private:
    SetupPayload mPayload;
};

/* The payload for this device from the installed providers: vendor and
 * product id, discriminator and passcode; flow Standard. */
CHIP_ERROR GetSetupPayload(SetupPayload &payload, RendezvousInformationFlags rendezvous);

} // namespace chip
