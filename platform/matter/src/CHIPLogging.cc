/* The SDK's log front: every line goes to the platform's sink with its
 * module's short name. */
#include "lib/support/CHIPLogging.h"

namespace chip {
namespace Logging {

const char *GetModuleName(LogModule module)
{
    static const char *const kNames[kLogModule_Max] = {"-", "DL", "CR", "ZCL", "SVR", "IN", "SPT", "FP"};
    return module < kLogModule_Max ? kNames[module] : "-";
}

void Log(LogModule module, LogCategory category, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Platform::LogV(GetModuleName(module), category, format, args);
    va_end(args);
}

} // namespace Logging
} // namespace chip
