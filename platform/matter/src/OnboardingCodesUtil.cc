/* The onboarding codes of the installed providers. */
#include "app/server/OnboardingCodesUtil.h"

using namespace chip;

// Builds a fresh setup payload for the given rendezvous flags, then encodes it as base-38 QR text
// or as the decimal pairing code. If the payload cannot be built, that error returns before the
// caller's span is used.
CHIP_ERROR GetQRCode(MutableCharSpan &aQRCode, RendezvousInformationFlags aRendezvousFlags)
{
    SetupPayload payload;
    ReturnErrorOnFailure(GetSetupPayload(payload, aRendezvousFlags));
    return QRCodeSetupPayloadGenerator(payload).payloadBase38Representation(aQRCode);
}

CHIP_ERROR GetManualPairingCode(MutableCharSpan &aManualPairingCode, RendezvousInformationFlags aRendezvousFlags)
{
    SetupPayload payload;
    ReturnErrorOnFailure(GetSetupPayload(payload, aRendezvousFlags));
    return ManualSetupPayloadGenerator(payload).payloadDecimalStringRepresentation(aManualPairingCode);
}
