/*
 * A real network at both ends. Linux on the simulated LAN pings the
 * device's own link-local address and lwIP answers. And velmo-sim bridges the simulated LAN to a TAP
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
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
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

/* The skips both tests share: root, a TUN device, a simulator with a radio
 * world and an image with its Wi-Fi service. Empty when all is there. */
std::string missing_for_a_real_network(const std::string &world)
{
    if (geteuid() != 0) return "needs root for network namespaces and TAP interfaces";
    int tun = open("/dev/net/tun", O_RDWR);
    if (tun < 0) return std::string("/dev/net/tun is not usable: ") + strerror(errno);
    close(tun);
    Sim probe("none", {"--world", world, "--for", "1"});
    bool wifi = probe.wait_for("meta rx: ChannelReady Wifi\n");
    probe.stop();
    if (!wifi) return "this velmo-sim has no radio world, or its image no Wi-Fi service";
    return "";
}

/* What a test leaves behind goes, however it ends: its children (and with
 * them their namespaces and the TAP interface in one) and its files. */
struct Cleanup {
    std::string dir;
    std::vector<std::string> files;
    std::vector<pid_t> children;
    ~Cleanup()
    {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const std::string &f : files) unlink(f.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

/* The device's log line with its link-local address, read from the log
 * file as it grows, within `seconds` of wall time (a safety limit only). */
std::string wait_for_link_local(const std::string &log_path, int seconds)
{
    const std::string key = "IPv6 link-local addr: ";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(log_path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.find(key);
        if (at != std::string::npos) {
            size_t from = at + key.size();
            size_t to = text.find_first_of("\r\n", from);
            if (to != std::string::npos) return text.substr(from, to - from);
        }
        poll(nullptr, 0, 50);
    }
    return "";
}

/* Echo requests from Linux to `address` on `ifname`, one every 200 ms
 * until `wanted` replies with our identifier came back from it, for at
 * most `seconds` of wall time. The replies counted. */
int ping6(const std::string &address, const char *ifname, int wanted, int seconds, std::string *error)
{
    int s = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (s < 0) {
        *error = std::string("raw ICMPv6 socket: ") + strerror(errno);
        return 0;
    }
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
    setsockopt(s, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    sockaddr_in6 to {};
    to.sin6_family = AF_INET6;
    to.sin6_scope_id = if_nametoindex(ifname);
    if (inet_pton(AF_INET6, address.c_str(), &to.sin6_addr) != 1) {
        *error = "not an IPv6 address: " + address;
        close(s);
        return 0;
    }
    const uint16_t id = (uint16_t)getpid();
    int replies = 0;
    uint16_t seq = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (replies < wanted && std::chrono::steady_clock::now() < end) {
        uint8_t request[8 + 32];
        icmp6_hdr *h = (icmp6_hdr *)request;
        memset(request, 0, sizeof request);
        h->icmp6_type = ICMP6_ECHO_REQUEST;
        h->icmp6_id = htons(id);
        h->icmp6_seq = htons(++seq);
        for (size_t i = 8; i < sizeof request; i++) request[i] = (uint8_t)(i * 3 + seq);
        /* The kernel fills in the checksum of a raw ICMPv6 socket. A send
         * may fail while Linux's own address is still tentative. */
        (void)sendto(s, request, sizeof request, 0, (sockaddr *)&to, sizeof to);
        pollfd p {s, POLLIN, 0};
        while (poll(&p, 1, 200) > 0) {
            uint8_t reply[1500];
            sockaddr_in6 from {};
            socklen_t from_len = sizeof from;
            ssize_t n = recvfrom(s, reply, sizeof reply, 0, (sockaddr *)&from, &from_len);
            if (n < (ssize_t)sizeof request) continue;
            const icmp6_hdr *r = (const icmp6_hdr *)reply;
            if (r->icmp6_type != ICMP6_ECHO_REPLY || ntohs(r->icmp6_id) != id) continue;
            if (memcmp(&from.sin6_addr, &to.sin6_addr, sizeof to.sin6_addr) != 0) continue;
            uint16_t got_seq = ntohs(r->icmp6_seq);
            bool same = true;
            for (size_t i = 8; i < sizeof request; i++) same = same && reply[i] == (uint8_t)(i * 3 + got_seq);
            if (same) replies++;
            if (replies >= wanted) break;
        }
    }
    close(s);
    return replies;
}

/* Linux in the LAN's namespace pings the device's own link-local address
 * through the TAP bridge: the answers can only come from lwIP on the
 * device, once the station has joined and the address is valid. */
TEST(VelmoSimWifiNet, LinuxOnTheLanPingsTheDevicesLinkLocalAddress)
{
    /* Before the cleanup: a child's output is read to its end, which comes
     * once the cleanup has ended the child. */
    Output sim_out;
    Cleanup cleanup;
    char tmpl[] = "/tmp/velmo-sim-wifi-ping-XXXXXX";
    if (!mkdtemp(tmpl)) GTEST_SKIP() << "no temporary folder: " << strerror(errno);
    cleanup.dir = tmpl;
    std::string world = cleanup.dir + "/world.json", sock = cleanup.dir + "/channels", log = cleanup.dir + "/sim.log";
    cleanup.files = {world, sock, log};
    std::ofstream(world) << kWorld;
    std::string missing = missing_for_a_real_network(world);
    if (!missing.empty()) GTEST_SKIP() << missing;

    pid_t sim = spawn_in_new_netns(
        {VELMO_SIM_PROGRAM, "--rt", "--world", world, "--tap", "lan0", "--serve", sock, "--log", log},
        sim_out.writer());
    cleanup.children.push_back(sim);
    sim_out.parent_side();
    ASSERT_TRUE(sim_out.wait_for("meta rx: ChannelReady WifiData\n")) << sim_out.text;

    /* Linux's side of the LAN is up before the station joins, without a
     * duplicate-address wait of its own. */
    std::string error;
    bool lan_up = false;
    std::thread up([&] {
        if (!enter_netns(sim)) return;
        std::ofstream("/proc/sys/net/ipv6/conf/lan0/accept_dad") << "0\n";
        int s = socket(AF_INET6, SOCK_DGRAM, 0);
        ifreq ifr {};
        strcpy(ifr.ifr_name, "lan0");
        lan_up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags |= IFF_UP;
        lan_up = lan_up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
        close(s);
    });
    up.join();
    ASSERT_TRUE(lan_up) << "lan0 did not come up in the LAN's namespace";

    std::string cmd =
        std::string(VELMO_TOOL) + " wifi connect Lab lab-passphrase --timeout 30 --device " + sock + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;

    std::string address = wait_for_link_local(log, 30);
    ASSERT_FALSE(address.empty()) << "the device never logged its link-local address";
    ASSERT_EQ(address.rfind("FE80::", 0), 0u) << address;

    int replies = 0;
    std::thread lan([&] {
        if (!enter_netns(sim)) {
            error = "could not enter the LAN's namespace";
            return;
        }
        replies = ping6(address, "lan0", 3, 30, &error);
    });
    lan.join();
    EXPECT_EQ(replies, 3) << address << " " << error;

    kill(sim, SIGTERM);
    waitpid(sim, &st, 0);
    cleanup.children.clear();
    EXPECT_TRUE(WIFEXITED(st) || WIFSIGNALED(st));
}

TEST(VelmoSimWifiNet, TcpBothWaysBetweenTheLanAndTheOtherSidesInterface)
{
    Output sim_out, tap_out;
    Cleanup cleanup;
    char tmpl[] = "/tmp/velmo-sim-wifi-net-XXXXXX";
    if (!mkdtemp(tmpl)) GTEST_SKIP() << "no temporary folder: " << strerror(errno);
    cleanup.dir = tmpl;
    std::string dir = cleanup.dir;
    std::string world = dir + "/world.json", sock = dir + "/channels";
    cleanup.files = {world, sock, dir + "/sim.log"};
    std::ofstream(world) << kWorld;
    std::string missing = missing_for_a_real_network(world);
    if (!missing.empty()) GTEST_SKIP() << missing;

    pid_t sim = spawn_in_new_netns(
        {VELMO_SIM_PROGRAM, "--rt", "--world", world, "--tap", "lan0", "--serve", sock, "--log", dir + "/sim.log"},
        sim_out.writer());
    cleanup.children.push_back(sim);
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
    pid_t tap = spawn_in_new_netns({VELMO_TOOL, "wifi", "tap", "vt0", "--device", sock}, tap_out.writer());
    cleanup.children.push_back(tap);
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
    cleanup.children.clear();
}

} // namespace
