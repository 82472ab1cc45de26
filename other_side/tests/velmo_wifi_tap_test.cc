/*
 * `velmo wifi tap`: the Linux interface on the other side's end of WifiData,
 * against the stand-in channel service. Frames from the device (one payload,
 * and a 1514-byte IPv4 frame in two) come out of the interface whole; a
 * frame that Linux sends on it reaches the device as one payload, padded to
 * the Ethernet minimum. The interface is made in a network namespace of the
 * test's own and seen through a packet socket.
 *
 * Needs root (CAP_NET_ADMIN) and /dev/net/tun: skipped with the reason
 * where either is missing.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "channels/wifi_control.h"
#include "channels/wifi_data.h"
#include "local_stand_in.h"

using namespace other_side;

namespace {

constexpr uint16_t kTestEtherType = 0x88B5; /* local experimental */
const uint8_t kStationMac[6] = {0x02, 0x5e, 0x10, 0x00, 0x00, 0x2a};
const uint8_t kPeerMac[6] = {0x02, 0x5e, 0x10, 0x00, 0x00, 0x99};

std::string why_no_tap()
{
    if (geteuid() != 0) return "needs root to make a network interface";
    int fd = open("/dev/net/tun", O_RDWR);
    if (fd < 0) return std::string("/dev/net/tun is not usable: ") + strerror(errno);
    close(fd);
    if (unshare(CLONE_NEWNET) != 0) return std::string("cannot make a network namespace: ") + strerror(errno);
    return "";
}

std::vector<uint8_t> frame(const uint8_t *dst, const uint8_t *src, uint16_t type, size_t size, uint8_t seed)
{
    std::vector<uint8_t> f(size);
    for (size_t i = 0; i < size; i++) f[i] = (uint8_t)(seed + i * 13);
    memcpy(&f[0], dst, 6);
    memcpy(&f[6], src, 6);
    f[12] = (uint8_t)(type >> 8);
    f[13] = (uint8_t)type;
    return f;
}

/* velmo running in the background, its output read on demand. */
struct Velmo {
    pid_t pid = -1;
    int out = -1;
    std::string output;

    explicit Velmo(const std::vector<std::string> &args, bool without_net_admin = false)
    {
        int p[2];
        if (pipe(p) != 0) abort();
        pid = fork();
        if (pid == 0) {
            dup2(p[1], 1);
            dup2(p[1], 2);
            close(p[0]);
            close(p[1]);
            /* Out of the bounding set, so that not even root's exec gets it. */
            if (without_net_admin && prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0) != 0 && geteuid() == 0) _exit(126);
            std::vector<char *> argv = {const_cast<char *>(VELMO_TOOL)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(VELMO_TOOL, argv.data());
            _exit(127);
        }
        close(p[1]);
        out = p[0];
    }
    bool wait_for(const std::string &text)
    {
        while (output.find(text) == std::string::npos) {
            pollfd p {out, POLLIN, 0};
            if (poll(&p, 1, kStandInGuardMs) <= 0) return false;
            char buf[1024];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, (size_t)n);
        }
        return true;
    }
    int interrupt()
    {
        kill(pid, SIGINT);
        wait_for("\xff"); /* the rest, up to its end */
        int st = 0;
        waitpid(pid, &st, 0);
        close(out);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

/* A packet socket on the interface: what velmo writes into the interface
 * arrives here, and what is sent here leaves through velmo. */
struct PacketSocket {
    int fd;
    int ifindex;
    explicit PacketSocket(const char *name)
    {
        ifindex = (int)if_nametoindex(name);
        fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        sockaddr_ll a {};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ALL);
        a.sll_ifindex = ifindex;
        if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0) ADD_FAILURE() << "packet socket: " << strerror(errno);
    }
    ~PacketSocket() { close(fd); }
    /* The next incoming frame of the test's EtherType. */
    std::vector<uint8_t> next_incoming()
    {
        for (;;) {
            pollfd p {fd, POLLIN, 0};
            if (poll(&p, 1, kStandInGuardMs) <= 0) return {};
            uint8_t buf[4096];
            sockaddr_ll from {};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (sockaddr *)&from, &len);
            if (n <= 0) return {};
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            if (n >= 14 && buf[12] == (kTestEtherType >> 8) && buf[13] == (kTestEtherType & 0xff))
                return std::vector<uint8_t>(buf, buf + n);
            if (n >= 14 && buf[12] == 0x08 && buf[13] == 0x00) return std::vector<uint8_t>(buf, buf + n);
        }
    }
    void send_frame(const std::vector<uint8_t> &f)
    {
        sockaddr_ll a {};
        a.sll_family = AF_PACKET;
        a.sll_ifindex = ifindex;
        a.sll_halen = 6;
        memcpy(a.sll_addr, f.data(), 6);
        ASSERT_EQ(sendto(fd, f.data(), f.size(), 0, (sockaddr *)&a, sizeof a), (ssize_t)f.size()) << strerror(errno);
    }
};

TEST(VelmoWifiTap, FramesCrossTheInterfaceBothWays)
{
    std::string why = why_no_tap();
    if (!why.empty()) GTEST_SKIP() << why;

    StandIn s;
    Velmo v({"wifi", "tap", "vtap0", "--device", s.path});
    /* velmo connects for the data first, then asks the station's MAC on a
     * connection of its own, which it closes before taking WifiData. */
    auto data = s.accept_conn();
    ASSERT_TRUE(data);
    {
        auto ctl = s.accept_conn();
        ASSERT_TRUE(ctl);
        ASSERT_TRUE(ctl->grant(IntercomChannelIdWifiControl));
        std::vector<uint8_t> init(kWifiRequestSize, 0);
        EXPECT_EQ(ctl->payload(IntercomChannelIdWifiControl), init);
        std::vector<uint8_t> mac(kWifiResponseSize, 0);
        memcpy(&mac[4], kStationMac, 6);
        ctl->send(LocalKind::Data, IntercomChannelIdWifiControl, mac);
        EXPECT_FALSE(ctl->next()); /* closed */
    }
    ASSERT_TRUE(data->grant(IntercomChannelIdWifiData));
    ASSERT_TRUE(v.wait_for("vtap0 carries the device's Wi-Fi (MAC 02:5e:10:00:00:2a, MTU 1005")) << v.output;

    /* The interface has the station's address, fits a payload, and is up. */
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr {};
    strcpy(ifr.ifr_name, "vtap0");
    ASSERT_EQ(ioctl(sock, SIOCGIFHWADDR, &ifr), 0);
    EXPECT_EQ(memcmp(ifr.ifr_hwaddr.sa_data, kStationMac, 6), 0);
    ASSERT_EQ(ioctl(sock, SIOCGIFMTU, &ifr), 0);
    EXPECT_EQ(ifr.ifr_mtu, 1005);
    ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
    EXPECT_TRUE(ifr.ifr_flags & IFF_UP);
    close(sock);

    PacketSocket ps("vtap0");
    /* From the device: a short frame as one payload, and a 1514-byte IPv4
     * frame as 1019 + 495. */
    auto small = frame(kStationMac, kPeerMac, kTestEtherType, 60, 1);
    data->send(LocalKind::Data, IntercomChannelIdWifiData, small);
    EXPECT_EQ(ps.next_incoming(), small);
    auto big = frame(kStationMac, kPeerMac, 0x0800, 1514, 7);
    big[14] = 0x45;
    big[16] = 1500 >> 8;
    big[17] = 1500 & 0xff;
    auto parts = wifi_data_split(big);
    data->send(LocalKind::Data, IntercomChannelIdWifiData, parts[0]);
    data->send(LocalKind::Data, IntercomChannelIdWifiData, parts[1]);
    EXPECT_EQ(ps.next_incoming(), big);

    /* From Linux: a 42-byte frame reaches the device as one payload of 60,
     * zero-padded. */
    auto out = frame(kPeerMac, kStationMac, kTestEtherType, 42, 3);
    ps.send_frame(out);
    std::vector<uint8_t> got;
    for (;;) {
        got = data->payload(IntercomChannelIdWifiData);
        ASSERT_FALSE(got.empty()) << "nothing reached the device";
        if (got.size() >= 14 && got[12] == (kTestEtherType >> 8) && got[13] == (kTestEtherType & 0xff)) break;
    }
    std::vector<uint8_t> want = out;
    want.resize(60, 0);
    EXPECT_EQ(got, want);

    EXPECT_EQ(v.interrupt(), 0) << v.output;
    EXPECT_NE(v.output.find("from it (1 put together from two payloads, 0 halves lost"), std::string::npos) << v.output;
}

TEST(VelmoWifiTap, WithoutTheRightToMakeInterfacesItSaysSo)
{
    /* As root, velmo runs without CAP_NET_ADMIN to see the refusal. */
    StandIn s;
    Velmo v({"wifi", "tap", "vtap1", "--mac", "02:00:00:00:00:01", "--device", s.path}, true);
    auto data = s.accept_conn();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->grant(IntercomChannelIdWifiData));
    ASSERT_TRUE(v.wait_for("velmo: making a network interface needs root or CAP_NET_ADMIN (try sudo)")) << v.output;
    EXPECT_EQ(v.interrupt(), 2) << v.output;
}

} // namespace
