#pragma once
/*
 * velmo-sim as a child process of a test, serving its channels at a path
 * of the test's, with its standard error read on demand. Waits run to a
 * line appearing; the wall clock only bounds a hang.
 */
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link_fd.h"

namespace other_side {

constexpr LinkTimeNs kGuardNs = 30000000000ll;

/* A velmo-sim with its stderr read here. */
class Sim {
public:
    explicit Sim(const std::string &serve, const std::vector<std::string> &more = {})
    {
        int err[2];
        if (pipe(err) != 0) abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], 2);
            close(err[0]);
            close(err[1]);
            std::vector<const char *> argv = {VELMO_SIM_PROGRAM, "--serve", serve.c_str(), "--log", "/dev/null"};
            for (const std::string &a : more) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execv(VELMO_SIM_PROGRAM, const_cast<char *const *>(argv.data()));
            _exit(127);
        }
        close(err[1]);
        err_ = err[0];
    }
    ~Sim()
    {
        if (pid_ > 0) stop();
        close(err_);
    }

    /* Reads stderr until `text` has appeared (after what was matched
     * before, so that a line can be awaited twice). */
    bool wait_for(const std::string &text)
    {
        LinkTimeNs end = link_fd_now() + kGuardNs;
        for (;;) {
            size_t found = log.find(text, matched_);
            if (found != std::string::npos) {
                matched_ = found + text.size();
                return true;
            }
            LinkTimeNs now = link_fd_now();
            if (now >= end) return false;
            pollfd p {err_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) return false;
            log.append(buf, (size_t)n);
        }
    }
    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }

    /* SIGTERM, then its exit status. */
    int stop()
    {
        kill(pid_, SIGTERM);
        wait_for("stopped after");
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::string log;

private:
    pid_t pid_ = -1;
    int err_ = -1;
    size_t matched_ = 0;
};

} // namespace other_side
