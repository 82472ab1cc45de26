#pragma once
/*
 * Runs the velmo tool as a person would, for the tool's tests: its standard
 * output and error collected until it exits, while the test plays the far
 * end. The test program defines VELMO_TOOL, the tool's path.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace velmo_test {

constexpr int kVelmoGuardMs = 20000;

struct Result {
    int status = -1;
    std::string output;
};

/* Runs velmo with `args` while `script` plays the far end; collects its
 * standard output and error until it exits. */
inline Result run_velmo(const std::vector<std::string> &args, const std::function<void()> &script = nullptr)
{
    int out[2];
    if (pipe(out) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(VELMO_TOOL));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(VELMO_TOOL, argv.data());
        _exit(127);
    }
    close(out[1]);
    if (script) script();
    Result r;
    char buf[4096];
    for (;;) {
        pollfd p {out[0], POLLIN, 0};
        if (poll(&p, 1, kVelmoGuardMs) <= 0) {
            ADD_FAILURE() << "velmo did not finish; output so far:\n" << r.output;
            kill(pid, SIGKILL);
            break;
        }
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.output.append(buf, (size_t)n);
    }
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace velmo_test
