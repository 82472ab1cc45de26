#include "velmo_session.h"

#include <cstdlib>

namespace velmo_tool {

bool parse_seconds(const char *text, double *out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    if (!*text || *end || !(v > 0)) return false;
    *out = v;
    return true;
}

} // namespace velmo_tool
