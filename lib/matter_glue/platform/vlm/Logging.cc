/* Matter's log lines become core log lines under the tag "Matter", the
 * module in brackets after a backspace, the text printed verbatim. */
#include "core/log.h"
#include "core/string.h"
#include "lib/support/CHIPLogging.h"

namespace chip {
namespace Logging {
namespace Platform {

void LogV(const char *module, uint8_t category, const char *format, va_list args)
{
    VetuLogLevel level = VetuLogLevelInfo;
    if (category == kLogCategory_Error)
        level = VetuLogLevelError;
    else if (category == kLogCategory_Detail)
        level = VetuLogLevelDebug;
    VetuString *text = vetu_string_alloc_printf("\b[%s] ", module);
    va_list copy;
    va_copy(copy, args);
    VetuString *message = vetu_string_alloc_vprintf(format, copy);
    va_end(copy);
    vetu_string_cat(text, message);
    vetu_log_print_format(level, "Matter", "%s", vetu_string_get_cstr(text));
    vetu_string_free(message);
    vetu_string_free(text);
}

} // namespace Platform
} // namespace Logging
} // namespace chip
