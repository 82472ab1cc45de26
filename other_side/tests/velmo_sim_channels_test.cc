/*
 * velmo-sim's local channel service from the outside: clients on its Unix
 * socket ask for channels of the built-in other side. The firmware gets
 * each channel announced once; a channel belongs to one client at a time
 * and is free again when that client leaves; a stream that is not the
 * protocol is closed; a second simulator leaves the first one's socket
 * alone; the socket goes with the simulator.
 *
 * The simulator runs unpaced; every wait runs to a condition (a line on its
 * stderr, a message on the socket); the wall clock only bounds a hang.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/intercom_frame.h"
#include "link_fd.h"
#include "local/local_channels.h"
#include "local_client.h"
#include "velmo_sim_process.h"

using namespace other_side;

namespace {

/* The next message of a kind, skipping Link reports. */
std::optional<LocalMessage> next(LocalChannelClient &c, LocalKind kind)
{
    LinkTimeNs end = link_fd_now() + kGuardNs;
    while (auto m = c.receive(end, nullptr))
        if (m->kind == kind) return m;
    return std::nullopt;
}

std::string text(const LocalMessage &m) { return std::string(m.payload.begin(), m.payload.end()); }

struct TempDir {
    TempDir()
    {
        char tmpl[] = "/tmp/velmo-sim-channels-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { rmdir(path.c_str()); }
    std::string path;
};

TEST(VelmoSimChannels, ChannelsAreAnnouncedOnceAndHeldByOneClientAtATime)
{
    TempDir dir;
    std::string path = dir.path + "/channels";
    Sim sim(path);
    ASSERT_TRUE(sim.wait_for("serving the device's channels to velmo at " + path)) << sim.log;
    ASSERT_TRUE(sim.wait_for("other side: link Ok")) << sim.log;

    std::optional<LocalChannelClient> a;
    a.emplace(path);
    /* The link's state comes first, as it is now. */
    auto link = a->receive(link_fd_now() + kGuardNs, nullptr);
    ASSERT_TRUE(link && link->kind == LocalKind::Link);
    EXPECT_EQ(link->channel, IntercomStatusOk);

    a->send(LocalKind::Open, IntercomChannelIdWifiControl);
    auto opened = next(*a, LocalKind::Opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->channel, IntercomChannelIdWifiControl);
    ASSERT_TRUE(sim.wait_for("client 1 holds channel Wifi")) << sim.log;
    ASSERT_TRUE(sim.wait_for("meta tx: ChannelReady Wifi")) << sim.log;

    LocalChannelClient b(path);
    b.send(LocalKind::Open, IntercomChannelIdWifiControl);
    auto refused = next(b, LocalKind::Refused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(text(*refused), "channel Wifi is in use by another program");
    /* Other channels are free meanwhile, and what is not held cannot be
     * sent on. */
    b.send(LocalKind::Open, IntercomChannelIdWifiData);
    ASSERT_TRUE(next(b, LocalKind::Opened));
    const uint8_t payload[60] = {1};
    b.send(LocalKind::Data, IntercomChannelIdCli, payload);
    refused = next(b, LocalKind::Refused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(text(*refused), "channel Cli is not open here");
    b.send(LocalKind::Open, IntercomChannelIdDebug);
    refused = next(b, LocalKind::Refused);
    ASSERT_TRUE(refused);
    EXPECT_EQ(text(*refused), "no channel Debug to open");

    /* Once its holder has gone the channel can be had again; the firmware
     * heard of it once. */
    a.reset();
    ASSERT_TRUE(sim.wait_for("client 1 left; released Wifi")) << sim.log;
    b.send(LocalKind::Open, IntercomChannelIdWifiControl);
    opened = next(b, LocalKind::Opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->channel, IntercomChannelIdWifiControl);
    ASSERT_TRUE(sim.wait_for("holds channel Wifi")) << sim.log;
    EXPECT_EQ(sim.count("meta tx: ChannelReady Wifi\n"), 1u) << sim.log;

    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the socket outlived the simulator";
}

TEST(VelmoSimChannels, StrangersAndSecondSimulatorsAreTurnedAway)
{
    TempDir dir;
    std::string path = dir.path + "/channels";
    Sim sim(path);
    ASSERT_TRUE(sim.wait_for("serving the device's channels to velmo at " + path)) << sim.log;

    /* Not the protocol: closed, and said so. */
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(connect(fd, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(write(fd, "hello\n", 6), 6);
    ASSERT_TRUE(sim.wait_for("does not speak the channel protocol: closed")) << sim.log;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) { }
    EXPECT_EQ(n, 0);
    close(fd);

    /* A second simulator on the same path serves nothing and leaves the
     * first one's socket in place. */
    {
        Sim second(path);
        ASSERT_TRUE(second.wait_for("another velmo-sim serves its channels at " + path)) << second.log;
        EXPECT_EQ(second.stop(), 128 + SIGTERM);
    }
    LocalChannelClient c(path);
    c.send(LocalKind::Open, IntercomChannelIdCli);
    ASSERT_TRUE(next(c, LocalKind::Opened));

    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
    /* A socket left behind by a simulator that died is taken over. */
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(stale, (sockaddr *)&a, sizeof a), 0);
    close(stale);
    Sim third(path);
    ASSERT_TRUE(third.wait_for("serving the device's channels to velmo at " + path)) << third.log;
    LocalChannelClient d(path);
    d.send(LocalKind::Open, IntercomChannelIdCli);
    ASSERT_TRUE(next(d, LocalKind::Opened));
    EXPECT_EQ(third.stop(), 128 + SIGTERM);
}

} // namespace
