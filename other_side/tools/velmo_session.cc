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

bool device_option(int ch, const char *arg, std::string &device, double &timeout, bool &bad)
{
    if (ch == 'd') {
        device = arg;
        return true;
    }
    if (ch != 't') return false;
    if (!parse_seconds(arg, &timeout)) {
        fprintf(stderr, "velmo: --timeout needs a number of seconds\n");
        bad = true;
    }
    return true;
}

void device_options_usage(FILE *f)
{
    fprintf(f,
            "  --device PATH    the simulator's channel socket (default %s)\n"
            "  --timeout SECS   how long to wait for the device (default 30)\n",
            local_channels_default_path().c_str());
}

} // namespace velmo_tool
