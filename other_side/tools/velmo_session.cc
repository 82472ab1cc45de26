/* The shared parts of velmo's commands on the local channel service. */
#include "velmo_session.h"

#include <cctype>

namespace velmo_tool {

volatile sig_atomic_t g_stop = 0;

namespace {
void on_signal(int) { g_stop = 1; }
} // namespace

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

} // namespace velmo_tool
