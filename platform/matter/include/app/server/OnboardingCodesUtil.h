#pragma once
/*
 * The device's onboarding codes from the installed providers: the QR text
 * and the manual pairing code (digits only), each terminated in `aQRCode` /
 * `aManualPairingCode`, which shrink to the text's length.
 */
#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"
#include "setup_payload/SetupPayload.h"

CHIP_ERROR GetQRCode(chip::MutableCharSpan &aQRCode, chip::RendezvousInformationFlags aRendezvousFlags);
CHIP_ERROR GetManualPairingCode(chip::MutableCharSpan &aManualPairingCode,
                                chip::RendezvousInformationFlags aRendezvousFlags);
