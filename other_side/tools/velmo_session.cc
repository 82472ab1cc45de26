#include "velmo_session.h"

namespace velmo_tool {

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

Session::Session(const std::string &path)
try : client_(path), path_(path) {
} catch (const LocalClientError &e) {
    throw Failure {kUnreachable, e.what()};
}

} // namespace velmo_tool
