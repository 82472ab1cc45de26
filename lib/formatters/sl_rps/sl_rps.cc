#include "sl_rps.h"

#include "core/check.h"

extern "C" void sl_rps_format_nwp_version(VetuString *string, const SlRpsNwpVersion *version)
{
    vetu_check(string);
    vetu_check(version);
    vetu_string_printf(string, "%x%x.%u.%u.%u.%u.%u.%u", version->chip_id, version->rom_id, version->major,
                       version->minor, version->security, version->patch, version->customer_id, version->build);
}
