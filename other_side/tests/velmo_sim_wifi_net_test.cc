/*
 * A real network at both ends: velmo-sim bridges the simulated LAN to a TAP
 * interface in one network namespace, `velmo wifi tap` makes the other
 * side's interface in a second one, and a TCP transfer of 1 MiB each way
 * between Linux in the two goes through the firmware's data path, the link
 * and velmo, with the bytes checked at the far end. Paced to real time, as
 * a bridged simulator is.
 *
 * Needs root, /dev/net/tun, network namespaces, a simulator with a radio
 * world and an image with its Wi-Fi service: skipped with the reason
 * otherwise. The addresses are from the documentation range, inside the
 * test's own namespaces.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "velmo_sim_process.h"

using namespace other_side;

namespace {

/* A child in a network namespace of its own, running a program. */
pid_t spawn_in_new_netns(const std::vector<std::string> &args, int out_fd)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(125);
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

/* Enters `pid`'s network namespace on the calling thread. */
bool enter_netns(pid_t pid)
{
    int fd = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

/* A child's output, read until a line appears, then drained on a thread
 * of its own so that the child never blocks on it. */
struct Output {
    int fds[2];
    std::string text;
    std::thread drain;
    Output()
    {
        if (pipe(fds) != 0) abort();
    }
    ~Output()
    {
        if (drain.joinable()) drain.join();
        close(fds[0]);
    }
    int writer() const { return fds[1]; }
    /* After the child has been started. */
    void parent_side() { close(fds[1]); }
    bool wait_for(const std::string &line)
    {
        while (text.find(line) == std::string::npos) {
            pollfd p {fds[0], POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return false;
            char buf[1024];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) return false;
            text.append(buf, (size_t)n);
        }
        drain = std::thread([this] {
            char buf[1024];
            while (read(fds[0], buf, sizeof buf) > 0) { }
        });
        return true;
    }
};

/* Gives the interface an IPv4 address /24 and brings it up. */
bool configure(const char *name, const char *address)
{
    if (!if_nametoindex(name)) return false;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr {};
    strcpy(ifr.ifr_name, name);
    auto *sin = (sockaddr_in *)&ifr.ifr_addr;
    sin->sin_family = AF_INET;
    inet_pton(AF_INET, address, &sin->sin_addr);
    bool ok = ioctl(s, SIOCSIFADDR, &ifr) == 0;
    inet_pton(AF_INET, "255.255.255.0", &sin->sin_addr);
    ok = ok && ioctl(s, SIOCSIFNETMASK, &ifr) == 0;
    ok = ok && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

bool send_all(int fd, const uint8_t *p, size_t n)
{
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

std::vector<uint8_t> recv_all(int fd, size_t n)
{
    std::vector<uint8_t> v;
    uint8_t buf[65536];
    while (v.size() < n) {
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        v.insert(v.end(), buf, buf + r);
    }
    return v;
}

const char kWorld[] = R"({"access_points": [{"ssid": "Lab", "bssid": "02:11:22:33:44:0a", "security": "wpa2",
  "passphrase": "lab-passphrase", "channel": 1, "rssi": -50}]})";

TEST(VelmoSimWifiNet, TcpBothWaysBetweenTheLanAndTheOtherSidesInterface)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces and TAP interfaces";
    int tun = open("/dev/net/tun", O_RDWR);
    if (tun < 0) GTEST_SKIP() << "/dev/net/tun is not usable: " << strerror(errno);
    close(tun);
    char tmpl[] = "/tmp/velmo-sim-wifi-net-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string world = dir + "/world.json", sock = dir + "/channels";
    std::ofstream(world) << kWorld;
    {
        Sim probe("none", {"--world", world, "--for", "1"});
        bool wifi = probe.wait_for("meta rx: ChannelReady Wifi\n");
        probe.stop();
        if (!wifi) {
            unlink(world.c_str());
            rmdir(dir.c_str());
            GTEST_SKIP() << "this velmo-sim has no radio world, or its image no Wi-Fi service";
        }
    }

    Output sim_out;
    pid_t sim = spawn_in_new_netns(
        {VELMO_SIM_PROGRAM, "--rt", "--world", world, "--tap", "lan0", "--serve", sock, "--log", dir + "/sim.log"},
        sim_out.writer());
    sim_out.parent_side();
    /* The LAN's interface exists before the boot; the Wi-Fi service has
     * opened its channels once it announced WifiData. */
    ASSERT_TRUE(sim_out.wait_for("meta rx: ChannelReady WifiData\n")) << sim_out.text;
    auto velmo = [&](const std::string &args) {
        std::string cmd = std::string(VELMO_TOOL) + " " + args + " --device " + sock + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        int st = pclose(p);
        return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1, out);
    };
    auto [rc, out] = velmo("wifi connect Lab lab-passphrase --timeout 30");
    ASSERT_EQ(rc, 0) << out;
    Output tap_out;
    pid_t tap = spawn_in_new_netns({VELMO_TOOL, "wifi", "tap", "vt0", "--device", sock}, tap_out.writer());
    tap_out.parent_side();
    ASSERT_TRUE(tap_out.wait_for("vt0 carries the device's Wi-Fi")) << tap_out.text;

    /* The LAN's host listens; the other side's host connects, sends 1 MiB,
     * and gets 1 MiB back. */
    std::mt19937 rng(7);
    std::vector<uint8_t> up(1 << 20), down(1 << 20);
    for (auto &b : up) b = (uint8_t)rng();
    for (auto &b : down) b = (uint8_t)rng();
    std::vector<uint8_t> got_up, got_down;
    bool lan_ok = false, side_ok = false;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::thread lan([&] {
        /* However this ends, the other side's host stops waiting for it. */
        struct Release {
            int fd;
            ~Release() { close(fd); }
        } release {ready[1]};
        if (!enter_netns(sim) || !configure("lan0", "192.0.2.1")) return;
        int l = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(5001);
        inet_pton(AF_INET, "192.0.2.1", &a.sin_addr);
        if (bind(l, (sockaddr *)&a, sizeof a) != 0 || listen(l, 1) != 0) return;
        (void)!write(ready[1], "r", 1);
        timeval tv {60, 0};
        setsockopt(l, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int c = accept(l, nullptr, nullptr);
        if (c < 0) return;
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        got_up = recv_all(c, up.size());
        lan_ok = send_all(c, down.data(), down.size());
        close(c);
        close(l);
    });
    std::thread side([&] {
        char r;
        if (read(ready[0], &r, 1) != 1) return;
        if (!enter_netns(tap) || !configure("vt0", "192.0.2.2")) return;
        int c = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv {60, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(5001);
        inet_pton(AF_INET, "192.0.2.1", &a.sin_addr);
        if (connect(c, (sockaddr *)&a, sizeof a) != 0) return;
        side_ok = send_all(c, up.data(), up.size());
        got_down = recv_all(c, down.size());
        close(c);
    });
    side.join();
    lan.join();
    close(ready[0]);
    EXPECT_TRUE(side_ok);
    EXPECT_TRUE(lan_ok);
    EXPECT_TRUE(got_up == up) << got_up.size() << " of " << up.size() << " bytes reached the LAN intact";
    EXPECT_TRUE(got_down == down) << got_down.size() << " of " << down.size() << " bytes came back intact";

    kill(tap, SIGINT);
    int st = 0;
    waitpid(tap, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    kill(sim, SIGTERM);
    waitpid(sim, &st, 0);
    for (const char *f : {"/world.json", "/sim.log"}) unlink((dir + f).c_str());
    rmdir(dir.c_str());
}

} // namespace
