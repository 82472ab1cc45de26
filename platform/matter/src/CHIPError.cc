/* Error texts: the value, with the name of its range once the range's
 * formatter is registered. */
#include <stdio.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace {
bool sChipLayer, sDeviceLayer, sLwIP;
char sText[48];
} // namespace

void RegisterCHIPLayerErrorFormatter() { sChipLayer = true; }
void RegisterDeviceLayerErrorFormatter() { sDeviceLayer = true; }
void RegisterLwIPErrorFormatter() { sLwIP = true; }

const char *ErrorStr(ChipError error)
{
    uint32_t v = error.AsInteger();
    const char *range = "";
    if (v >= ChipError::kPlatformRange)
        range = "Platform ";
    else if (v >= 0x200 && v < 0x300 && sDeviceLayer)
        range = "Device Layer ";
    else if (v < 0x200 && sChipLayer)
        range = "CHIP ";
    else if (v >= 0x300 && v < 0x400 && sLwIP)
        range = "LwIP ";
    snprintf(sText, sizeof(sText), "%sError 0x%08lX", range, (unsigned long)v);
    return sText;
}

} // namespace chip
