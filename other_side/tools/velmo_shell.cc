/*
 * velmo shell: the device's command shell in this terminal, through channel
 * Cli of a running velmo-sim (its built-in other side holds the link).
 *
 *   velmo shell [--device PATH] [--timeout SECONDS]
 *
 * The terminal goes into raw mode, so every key (Ctrl-C and Ctrl-D too)
 * goes to the device's shell; Ctrl-] leaves, as does `exit` or Ctrl-D in
 * the shell. The terminal is restored on every way out. The shell has no
 * login: whoever reaches the channel gets it.
 *
 * Exit status: 0 the session ended; 2 the device could not be reached (no
 * simulator, the channel held by another program, the link down, the
 * channel never announced) or the link failed; 3 no banner within the
 * time-out; 64 a usage error; 130 ended by a signal.
 */
#include "velmo_shell.h"

#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channels/cli.h"
#include "velmo_session.h"

namespace velmo_tool {
namespace {

/* The key that leaves: Ctrl-], which the device's shell ignores. */
constexpr uint8_t kLeaveKey = 0x1D;

/* The terminal as it was, put back however the command ends. */
struct RawTerminal {
    bool active = false;
    termios saved {};

    void enter()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios raw = saved;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) active = true;
    }
    void leave()
    {
        if (!active) return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        active = false;
    }
    ~RawTerminal() { leave(); }
};

RawTerminal g_terminal;

void restore_at_exit() { g_terminal.leave(); }

void write_all(int fd, const void *data, size_t size)
{
    const uint8_t *p = (const uint8_t *)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= (size_t)n;
    }
}

void send_cli(Session &s, const std::vector<uint8_t> &message)
{
    try {
        s.client().send(LocalKind::Data, IntercomChannelIdCli, message);
    } catch (const LocalClientError &e) {
        throw Failure {kUnreachable, e.what()};
    }
}

/* Passes the terminal's bytes to the shell and the shell's to the
 * terminal until the session ends; the status. `device_ended`: the device
 * ended the session. */
int bridge(Session &s, double timeout, bool *device_ended)
{
    bool banner = false;
    LinkTimeNs banner_deadline = deadline_after(timeout);
    /* Input from a pipe or a file ends: what it typed still runs, and the
     * session ends when the device ends it (`exit` in the input) or after
     * the time-out. */
    bool input_open = true;
    LinkTimeNs input_end_deadline = 0;
    for (;;) {
        if (g_stop) return kInterrupted;
        pollfd fds[2] = {{s.client().fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int n = poll(fds, input_open ? 2 : 1, 100);
        if (n < 0 && errno != EINTR) throw Failure {kUnreachable, std::string("poll: ") + strerror(errno)};
        if (!banner && link_fd_now() >= banner_deadline)
            throw Failure {kNoAnswer, "the device's shell did not answer in time"};
        if (!input_open && link_fd_now() >= input_end_deadline) return kOk;
        if (n > 0 && input_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            uint8_t keys[256];
            ssize_t got = read(STDIN_FILENO, keys, sizeof(keys));
            if (got <= 0) {
                input_open = false;
                input_end_deadline = deadline_after(timeout);
                continue;
            }
            const uint8_t *leave = (const uint8_t *)memchr(keys, kLeaveKey, (size_t)got);
            size_t take = leave ? (size_t)(leave - keys) : (size_t)got;
            for (const std::vector<uint8_t> &m : cli_data(std::span<const uint8_t>(keys, take))) send_cli(s, m);
            if (leave) return kOk;
        }
        for (;;) {
            std::optional<LocalMessage> m;
            try {
                m = s.client().poll_message();
            } catch (const LocalClientError &e) {
                throw Failure {kUnreachable, e.what()};
            }
            if (!m) break;
            if (m->kind == LocalKind::Link && s.link_failed())
                throw Failure {kUnreachable, "the device's link failed: " + s.link_text()};
            if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdCli) continue;
            std::optional<CliMessage> cli = cli_decode(m->payload);
            if (!cli) continue;
            if (cli->type == CliMessageType::Disconnect) {
                *device_ended = true;
                return kOk;
            }
            if (cli->type != CliMessageType::Data) continue;
            banner = true;
            write_all(STDOUT_FILENO, cli->payload.data(), cli->payload.size());
        }
    }
}

int run(const std::string &device, double timeout)
{
    Session s(device);
    s.open(IntercomChannelIdCli, deadline_after(timeout), "shell service");
    fprintf(stderr, "velmo: the device's shell; Ctrl-] leaves.\n");
    g_terminal.enter();
    send_cli(s, cli_control(CliMessageType::Spawn));
    int code = kOk;
    bool device_ended = false;
    try {
        code = bridge(s, timeout, &device_ended);
        /* Ended from here: the device ends its side too. */
        if (!device_ended) send_cli(s, cli_control(CliMessageType::Disconnect));
    } catch (...) {
        g_terminal.leave();
        throw;
    }
    g_terminal.leave();
    fprintf(stderr, "\r\nvelmo: the shell session ended.\n");
    return code;
}

} // namespace

void shell_usage(FILE *f)
{
    fprintf(f,
            "usage: velmo shell [--device PATH] [--timeout SECONDS]\n"
            "  the device's shell in this terminal; Ctrl-] leaves (so do `exit` and Ctrl-D)\n"
            "  --device   the simulator's channel socket (default %s)\n"
            "  --timeout  how long to wait for the device (30 s)\n",
            local_channels_default_path().c_str());
}

int cmd_shell(int argc, char **argv)
{
    std::string device = local_channels_default_path();
    double timeout = 30;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, "d:t:h", opts, nullptr)) != -1;) {
        bool bad = false;
        if (device_option(c, optarg, device, timeout, bad)) {
            if (bad) return kUsage;
            continue;
        }
        switch (c) {
        case 'h': shell_usage(stdout); return kOk;
        default: shell_usage(stderr); return kUsage;
        }
    }
    if (optind != argc) {
        shell_usage(stderr);
        return kUsage;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    atexit(restore_at_exit);
    try {
        return run(device, timeout);
    } catch (const Failure &f) {
        g_terminal.leave();
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        return f.code;
    }
}

} // namespace velmo_tool
