/* The shared parts of velmo's commands on the local channel service. */
#include "velmo_session.h"

#include <cctype>
#include <cstdlib>

namespace velmo_tool {

// Helpers that commands share: SIGINT and SIGTERM become a flag, text is made fit for the
// terminal, and the device and time-out options are parsed. The handler only sets g_stop, so a
// loop that waits must look at it itself.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void install_signals()
{
    struct sigaction sa { };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

std::string printable(const std::string &text)
{
    std::string s;
    for (unsigned char c : text) {
        if (isprint(c) && c != '\\') {
            s += (char)c;
        } else {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        }
    }
    return s;
}

bool parse_seconds(const char *text, double *out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    // Refuses empty text, trailing characters as in "5s", zero, negatives and NaN (no comparison
    // with NaN holds); *out is left alone then.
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
    // The return value only says that the option was one of these two; a bad number is told
    // through `bad`, so the caller checks both.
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
