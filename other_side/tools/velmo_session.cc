#include "velmo_session.h"

#include <cstdlib>

namespace velmo_tool {

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

bool parse_timeout(const char *text, double *seconds)
{
    char *end = nullptr;
    double value = strtod(text, &end);
    if (!*text || *end || !(value > 0)) {
        fprintf(stderr, "velmo: --timeout needs a number of seconds\n");
        return false;
    }
    *seconds = value;
    return true;
}

Session::Session(const std::string &path)
try : client_(path), path_(path) {
} catch (const LocalClientError &e) {
    throw Failure {kUnreachable, e.what()};
}

} // namespace velmo_tool
