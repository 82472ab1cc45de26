/*
 * velmo-sim's external link from the outside, over TCP: the peer is the
 * engine on the stream transport, as velmo runs it. A peer that stops
 * reading after the handshake is seen by the bridge within a few frames and
 * the firmware's link ends by its watchdog; later connections are answered
 * with one line and closed; an interrupt ends the simulator cleanly.
 *
 * With an external peer velmo-sim paces itself to real time, so these runs
 * take wall-clock seconds. Every wait runs to a condition; the wall clock
 * only bounds a run that hangs.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build/build_info.h"
#include "link_fd.h"

using namespace other_side;

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* A port on the loopback that nobody listens on just now. */
int free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, (sockaddr *)&a, &len);
    close(s);
    return ntohs(a.sin_port);
}

/* Polls `cond` until it holds or `limit_s` of wall-clock time have passed. */
bool wait_until(const std::function<bool()> &cond, double limit_s)
{
    auto end = Clock::now() + std::chrono::duration<double>(limit_s);
    while (!cond()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/* velmo-sim on a TCP port, its log and standard error in files. */
struct Sim {
    Sim()
    {
        char tmp[] = "/tmp/velmo-sim-link-test-XXXXXX";
        dir = mkdtemp(tmp);
        port = free_port();
        pid = fork();
        if (pid == 0) {
            int err = open((dir + "/sim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            close(err);
            std::string link = "tcp:" + std::to_string(port);
            std::string log = dir + "/sim.log";
            execl(VELMO_SIM_PROGRAM, VELMO_SIM_PROGRAM, "--link", link.c_str(), "--for", "600", "--log", log.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
    }
    ~Sim()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unlink((dir + "/sim.err").c_str());
        unlink((dir + "/sim.log").c_str());
        rmdir(dir.c_str());
    }
    std::string err() const { return read_file(dir + "/sim.err"); }
    std::string log() const { return read_file(dir + "/sim.log"); }
    bool err_has(const std::string &text) const { return err().find(text) != std::string::npos; }
    bool log_has(const std::string &text) const { return log().find(text) != std::string::npos; }
    std::string address() const { return "tcp:127.0.0.1:" + std::to_string(port); }
    bool listening(double limit_s = 20) const
    {
        return wait_until([this] { return err_has("waiting for the other side on tcp port"); }, limit_s);
    }
    /* Sends `sig` and returns the exit status (-1 if it did not end, 1000
     * and the signal's number if the signal killed it). */
    int stop(int sig)
    {
        kill(pid, sig);
        int st = 0;
        bool ended = wait_until([&] { return waitpid(pid, &st, WNOHANG) == pid; }, 20);
        if (!ended) return -1;
        pid = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    }
    std::string dump() const { return "--- velmo-sim stderr\n" + err() + "--- log\n" + log(); }

    std::string dir;
    int port = 0;
    pid_t pid = 0;
};

/* The other side as velmo runs it: the engine over the stream. */
struct Peer {
    explicit Peer(const std::string &address)
        : link(link_fd_now(), config()), transport(link, link_fd_open(address)) { }
    static LinkConfig config()
    {
        LinkConfig c;
        c.git_hash = build_git_hash();
        c.wake_line = false;
        return c;
    }
    /* One turn of the loop; events are dropped, the state is what counts. */
    bool step()
    {
        bool open = link_fd_step(link, transport, 10);
        while (link.next_event()) { }
        return open;
    }
    bool run_until(const std::function<bool()> &cond, double limit_s)
    {
        auto end = Clock::now() + std::chrono::duration<double>(limit_s);
        while (!cond()) {
            if (Clock::now() >= end || !step()) return false;
        }
        return true;
    }

    LinkEngine link;
    LinkFdTransport transport;
};

/* Everything a connection receives until the far end closes it. */
std::string read_to_end(const std::string &address, double limit_s)
{
    int fd = link_fd_open(address);
    std::string got;
    auto end = Clock::now() + std::chrono::duration<double>(limit_s);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            got += "<no end of stream>";
            break;
        }
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    close(fd);
    return got;
}

} // namespace

TEST(VelmoSimLink, APeerThatStopsReadingEndsTheFirmwaresLinkByItsWatchdog)
{
    Sim sim;
    ASSERT_TRUE(sim.listening()) << sim.dump();
    Peer peer(sim.address());
    ASSERT_TRUE(peer.run_until([&] { return peer.link.status() == IntercomStatusOk; }, 30)) << sim.dump();
    /* The firmware's first frames are in: from here on we read nothing. */
    ASSERT_TRUE(peer.run_until([&] { return peer.link.counters().frames_rx >= 2; }, 10)) << sim.dump();
    uint64_t read_before = peer.transport.bytes_read();
    peer.link.set_rx_paused(link_fd_now(), true);
    auto paused_at = Clock::now();

    /* The firmware's heartbeats, one every 5 s, fill what the stream takes;
     * then its CTS stays high and its transfer watchdog fires. */
    bool seen_hold = false;
    double hold_reported_s = 0;
    ASSERT_TRUE(peer.run_until(
        [&] {
            if (!seen_hold && sim.err_has("the other side is not reading")) {
                seen_hold = true;
                hold_reported_s = std::chrono::duration<double>(Clock::now() - paused_at).count();
            }
            return sim.log_has("Other side is not responding");
        },
        120))
        << sim.dump();
    double failed_s = std::chrono::duration<double>(Clock::now() - paused_at).count();
    EXPECT_TRUE(seen_hold) << "the bridge says why the firmware is held\n" << sim.dump();
    EXPECT_TRUE(wait_until([&] { return sim.log_has("Unrecoverable error encountered. Suspending service..."); }, 10))
        << sim.dump();
    EXPECT_EQ(peer.link.status(), IntercomStatusOk) << "our own pause is no failure of ours";

    /* What the stream had taken before the hold is still in it: read it
     * now, until the firmware, whose link is down, sends nothing more. */
    peer.link.set_rx_paused(link_fd_now(), false);
    uint64_t last = 0;
    auto quiet_since = Clock::now();
    while (Clock::now() - quiet_since < std::chrono::milliseconds(300)) {
        peer.step();
        if (peer.transport.bytes_read() != last) {
            last = peer.transport.bytes_read();
            quiet_since = Clock::now();
        }
    }
    uint64_t absorbed = peer.transport.bytes_read() - read_before;
    printf("a stalled peer was seen after %llu bytes of the firmware's (%.1f frames); the bridge reported the "
           "hold %.1f s and the firmware failed %.1f s after the stall\n",
           (unsigned long long)absorbed, (double)absorbed / kIntercomFrameSize, hold_reported_s, failed_s);
    /* Two frames in our own receive buffer, one the bridge let go before
     * it held the firmware, and the one the hold cut. */
    EXPECT_LE(absorbed, 5 * kIntercomFrameSize) << "more than a few frames went into a peer that does not read";
    EXPECT_GE(absorbed, 1u);
    EXPECT_EQ(sim.stop(SIGTERM), 128 + SIGTERM) << sim.dump();
    EXPECT_TRUE(sim.err_has("velmo-sim: stopped after")) << sim.dump();
}

TEST(VelmoSimLink, OnePeerPerBootLaterConnectionsAreToldSoAndAnInterruptEndsTheRun)
{
    Sim sim;
    ASSERT_TRUE(sim.listening()) << sim.dump();
    {
        Peer first(sim.address());
        ASSERT_TRUE(first.run_until([&] { return first.link.status() == IntercomStatusOk; }, 30)) << sim.dump();
        /* While it is connected, a second one is turned away. */
        EXPECT_EQ(read_to_end(sim.address(), 10),
                  "velmo-sim: the link already has its other side; one connection per boot\n");
        EXPECT_EQ(first.link.status(), IntercomStatusOk);
        EXPECT_TRUE(first.step());
    }
    ASSERT_TRUE(wait_until([&] { return sim.err_has("the other side went away"); }, 10)) << sim.dump();

    /* After it: velmo itself, told in words why nothing happens. */
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        std::string address = sim.address();
        execl(VELMO_TOOL, VELMO_TOOL, "link", "--connect", address.c_str(), "--for", "20", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string velmo;
    char buf[4096];
    for (;;) {
        pollfd p {out[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        velmo.append(buf, (size_t)n);
    }
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2) << velmo;
    EXPECT_NE(velmo.find("the far end said: velmo-sim: the link is down for this boot; restart velmo-sim to "
                         "connect again\n"),
              std::string::npos)
        << velmo;
    EXPECT_NE(velmo.find("connection ended: closed by peer"), std::string::npos) << velmo;
    /* And again: it keeps listening. */
    EXPECT_EQ(read_to_end(sim.address(), 10),
              "velmo-sim: the link is down for this boot; restart velmo-sim to connect again\n");
    EXPECT_TRUE(sim.err_has("turned away a second connection: the link is down for this boot")) << sim.dump();

    EXPECT_EQ(sim.stop(SIGINT), 128 + SIGINT) << sim.dump();
    EXPECT_TRUE(sim.err_has("velmo-sim: stopped after")) << sim.dump();
}
