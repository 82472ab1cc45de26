/*
 * The stream transport: the engine over a socket pair, a TCP connection
 * and a pseudo-terminal, with the test playing the firmware's end. Time is
 * the test's own; every wait is a non-blocking look.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "link_fd.h"

using namespace other_side;

namespace {

// The eight characters both ends must agree on: stream_config() gives them to the engine and
// handshake() plays them from the peer. Its first character must differ from the "~" the bring-up
// test sends as noise, or that byte would count as a start.
const std::string kHash = "c0ffee42";
constexpr LinkTimeNs kMs = 1000000;

/* The time the transport and the engine are given. */
LinkTimeNs g_now = 0;
// Passed to link_fd_step as its clock. Time stands still unless a test changes g_now, so a slow
// machine cannot trip an engine timeout. Tests that run an engine reset g_now to 0 first, which
// keeps them independent of run order.
LinkTimeNs test_now() { return g_now; }

LinkConfig stream_config()
{
    LinkConfig c;
    c.git_hash = kHash;
    c.wake_line = false;
    return c;
}

void write_all(int fd, const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // write() may take only part of the data, so the loop advances by what was accepted. A size of
    // 0 writes nothing. The ASSERT ends only this helper, not the calling test.
    while (size) {
        ssize_t n = write(fd, p, size);
        ASSERT_GT(n, 0) << strerror(errno);
        p += n;
        size -= (size_t)n;
    }
}

/* Whatever is readable now, without waiting. */
std::vector<uint8_t> read_now(int fd)
{
    std::vector<uint8_t> v;
    uint8_t buf[8192];
    for (;;) {
        pollfd p {fd, POLLIN, 0};
        // The descriptor may be blocking, so read() is entered only when poll reports data. An
        // empty result therefore means either nothing pending or end of stream; callers cannot
        // tell the two apart.
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        v.insert(v.end(), buf, buf + n);
    }
    return v;
}

IntercomFrame meta(IntercomMetaFrameType type, uint8_t id)
{
    // Zeroed first because whole frames are later compared with memcmp, padding included.
    IntercomFrame f {};
    intercom_build_meta_frame(&f, type, id);
    return f;
}

/* The firmware's handshake over the stream, one character at a time. */
void handshake(LinkFdTransport &t, int peer)
{
    // Strict lockstep: each character must come back as exactly one echoed byte before the next is
    // sent. Reading the echo here also leaves the peer's side empty, so later reads see only
    // frames.
    for (char ch : kHash) {
        write_all(peer, &ch, 1);
        t.handle(g_now, POLLIN);
        std::vector<uint8_t> got = read_now(peer);
        ASSERT_EQ(got, std::vector<uint8_t> {(uint8_t)ch});
    }
}

// ours is handed to a LinkFdTransport by each test, so only peer is closed here. A test that
// closes peer itself must set it to -1, or the destructor would close that number a second time.
struct Pair {
    Pair()
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) abort();
        ours = sv[0];
        peer = sv[1];
    }
    ~Pair()
    {
        if (peer >= 0) close(peer);
    }
    int ours, peer;
};

} // namespace

/* Payloads received on a channel, from the engine's events. */
std::vector<std::string> take_payloads(LinkEngine &link, uint8_t channel)
{
    std::vector<std::string> got;
    // Drains the whole event queue: events of other kinds or channels are dropped, so a second
    // call for another channel finds nothing from before.
    while (std::optional<LinkEvent> e = link.next_event())
        if (auto *f = std::get_if<LinkFrameReceived>(&*e))
            if (f->channel_id() == channel) got.emplace_back(f->payload().begin(), f->payload().end());
    return got;
}

TEST(LinkFd, BringUpFramesAndEndOfStream)
{
    g_now = 0;
    LinkEngine link(g_now, stream_config());
    // Opened before the link is up, which is why our ChannelReady(Cli) is expected in the output
    // below, ahead of the heartbeat.
    link.open_channel(g_now, IntercomChannelIdCli);
    Pair p;
    LinkFdTransport t(link, p.ours);
    EXPECT_EQ(t.poll_events(), POLLIN) << "present and reading from the start";

    /* A byte of line noise first, then the characters. */
    write_all(p.peer, "~", 1);
    t.handle(g_now, POLLIN);
    EXPECT_TRUE(read_now(p.peer).empty());
    handshake(t, p.peer);
    EXPECT_EQ(link.phase(), LinkPhase::Synced);

    IntercomFrame hb = meta(IntercomMetaFrameTypeHeartbeat, 0);
    IntercomFrame ready = meta(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli);
    write_all(p.peer, &hb, sizeof hb);
    write_all(p.peer, &ready, sizeof ready);
    /* Through one loop turn, without waiting. */
    EXPECT_TRUE(link_fd_step(link, t, 0, test_now));
    EXPECT_EQ(link.status(), IntercomStatusOk);
    EXPECT_TRUE(link.peer_channel_ready(IntercomChannelIdCli));
    std::vector<uint8_t> out = read_now(p.peer);
    ASSERT_EQ(out.size(), 2 * sizeof(IntercomFrame));
    EXPECT_EQ(memcmp(out.data(), &ready, sizeof ready), 0) << "our ChannelReady(Cli) first";
    EXPECT_EQ(memcmp(out.data() + 1024, &hb, sizeof hb), 0) << "then our heartbeat";
    EXPECT_EQ(t.in_queue(), 0u) << "a socket pair's queue is not looked at";
    EXPECT_EQ(link.tx_in_transit(), 0u);

    IntercomFrame data {};
    intercom_build_frame(&data, IntercomChannelIdCli, "help\r", 5);
    write_all(p.peer, &data, sizeof data);
    EXPECT_TRUE(link_fd_step(link, t, 0, test_now));
    EXPECT_EQ(take_payloads(link, IntercomChannelIdCli), (std::vector<std::string> {"help\r"}));
    // Two payload bytes still travel as a full 1024-byte frame. The handle() call with no poll
    // events shows that output is pushed without waiting for POLLOUT.
    EXPECT_EQ(link.send(g_now, IntercomChannelIdCli, "ok", 2), 2u);
    EXPECT_TRUE(t.handle(g_now, 0));
    EXPECT_EQ(read_now(p.peer).size(), 1024u);

    close(p.peer);
    p.peer = -1;
    EXPECT_FALSE(link_fd_step(link, t, 0, test_now));
    EXPECT_TRUE(t.closed());
    EXPECT_EQ(t.error(), "closed by peer");
}

TEST(LinkFd, PausedReadingLeavesBytesInTheStream)
{
    g_now = 0;
    LinkEngine link(g_now, stream_config());
    Pair p;
    LinkFdTransport t(link, p.ours);
    link.set_rx_paused(g_now, true);
    EXPECT_EQ(t.poll_events() & POLLIN, 0);
    write_all(p.peer, kHash.data(), 1);
    // POLLIN is reported although reading is paused: the transport itself must hold back. The byte
    // stays in the kernel's buffer, and the second handle() call below picks up that same byte
    // without it being sent again.
    t.handle(g_now, POLLIN);
    EXPECT_EQ(link.phase(), LinkPhase::Presence) << "not read while paused";
    link.set_rx_paused(g_now, false);
    t.handle(g_now, POLLIN);
    EXPECT_EQ(link.phase(), LinkPhase::Handshake);
    EXPECT_EQ(read_now(p.peer), std::vector<uint8_t> {(uint8_t)kHash[0]});
}

TEST(LinkFd, AFullStreamHoldsUsAndLosesNothing)
{
    g_now = 0;
    LinkEngine link(g_now, stream_config());
    Pair p;
    // Small buffers make sure the roughly 200 KB sent below cannot fit in the stream at once.
    int small = 4096;
    setsockopt(p.ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(p.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    LinkFdTransport t(link, p.ours);
    handshake(t, p.peer);
    IntercomFrame hb = meta(IntercomMetaFrameTypeHeartbeat, 0);
    IntercomFrame ready = meta(IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiData);
    write_all(p.peer, &hb, sizeof hb);
    write_all(p.peer, &ready, sizeof ready);
    t.handle(g_now, POLLIN);
    ASSERT_EQ(link.status(), IntercomStatusOk);

    // 1019 bytes is one frame's full payload, so 200 * 1019 = 203800 bytes make exactly 200
    // frames.
    std::vector<uint8_t> payload(200 * 1019);
    // Mixing in the high byte makes neighbouring 256-byte blocks differ: index 0 gives 0, index
    // 256 gives 1. A plain counter would repeat every 256 bytes and could hide lost or swapped
    // data.
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (uint8_t)(i ^ (i >> 8));
    ASSERT_EQ(link.send(g_now, IntercomChannelIdWifiData, payload.data(), payload.size()), payload.size());
    t.handle(g_now, 0);
    EXPECT_FALSE(link.tx_peek().empty()) << "the stream is full";
    EXPECT_NE(t.poll_events() & POLLOUT, 0);

    std::vector<uint8_t> wire;
    // An empty engine queue is not enough to stop, as the last bytes may still sit in the kernel;
    // the 201 frames must also have arrived. The turn limit turns a stall into a failed assertion
    // instead of a hang.
    for (int turn = 0; turn < 100000 && !(link.tx_peek().empty() && wire.size() >= 201 * 1024); turn++) {
        std::vector<uint8_t> chunk = read_now(p.peer);
        wire.insert(wire.end(), chunk.begin(), chunk.end());
        t.handle(g_now, POLLOUT);
    }
    ASSERT_EQ(wire.size(), 201u * 1024) << "our heartbeat, then 200 frames";
    std::vector<uint8_t> received;
    // Starts at 1024 to skip the heartbeat. No channel was opened on our engine here, so no
    // ChannelReady of ours is in the count.
    for (size_t at = 1024; at < wire.size(); at += 1024) {
        IntercomFrame f;
        memcpy(&f, wire.data() + at, sizeof f);
        // Checked before data_size is used as a length into the frame.
        ASSERT_TRUE(intercom_frame_is_valid(&f));
        received.insert(received.end(), f.data, f.data + f.data_size);
    }
    EXPECT_EQ(received, payload);
}

TEST(LinkFd, OverTcpBytesCountAsGoneOnlyOnceTheFarEndHasThem)
{
    /* What the far end's system has not acknowledged stays ours: a far end
     * that stops reading shuts its window, and our transfer watchdog
     * fires, as it does against a firmware whose RTS holds us. */
    int srv = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(srv, 0);
    int rcvbuf = 4096;
    // Set before listen() so that the accepted socket inherits it and its window is small from the
    // start.
    ASSERT_EQ(setsockopt(srv, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf), 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(srv, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(srv, 1), 0);
    socklen_t len = sizeof a;
    // The port was left at 0 for the kernel to choose; this reads back the one it picked.
    getsockname(srv, (sockaddr *)&a, &len);
    int fd = link_fd_open("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    // Connecting first and accepting afterwards works in one thread because the listen backlog
    // completes the connection.
    int peer = accept(srv, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    close(srv);

    g_now = 0;
    LinkEngine link(g_now, stream_config());
    LinkFdTransport t(link, fd);
    handshake(t, peer);
    IntercomFrame hb = meta(IntercomMetaFrameTypeHeartbeat, 0);
    IntercomFrame ready = meta(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli);
    write_all(peer, &hb, sizeof hb);
    write_all(peer, &ready, sizeof ready);
    /* A reading far end: everything is acknowledged, nothing in transit. */
    for (int i = 0; i < 1000 && (link.status() != IntercomStatusOk || read_now(peer).size() || t.in_queue()); i++)
        link_fd_step(link, t, 1, test_now);
    ASSERT_EQ(link.status(), IntercomStatusOk);
    EXPECT_EQ(t.in_queue(), 0u);
    EXPECT_EQ(link.tx_in_transit(), 0u);

    /* The far end stops reading; we send until its window is shut. */
    std::string payload(1019, 'q');
    for (int i = 0; i < 200 && t.in_queue() == 0; i++) {
        ASSERT_EQ(link.send(g_now, IntercomChannelIdCli, payload.data(), payload.size()), payload.size());
        link_fd_step(link, t, 1, test_now);
    }
    ASSERT_GT(t.in_queue(), 0u) << "a far end that does not read never shuts its window";
    // Bytes in the kernel's queue are still counted by the engine, which may hold more of its own
    // on top.
    EXPECT_GE(link.tx_in_transit(), t.in_queue());
    /* Our time moves on: the oldest unit not acknowledged ends the link. */
    g_now += 999 * kMs;
    link_fd_step(link, t, 0, test_now);
    EXPECT_EQ(link.status(), IntercomStatusOk);
    // Everything was sent at time 0, so 999 ms is still within the limit and this last millisecond
    // reaches exactly 1000.
    g_now += 1 * kMs;
    link_fd_step(link, t, 0, test_now);
    EXPECT_EQ(link.status(), IntercomStatusErrorTimeout);
    EXPECT_NE(link.failure().find("not complete within 1000 ms"), std::string::npos) << link.failure();
    close(peer);
}

TEST(LinkFd, OpensTcpAndPseudoTerminals)
{
    /* TCP on the loopback. */
    int srv = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(srv, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(srv, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(srv, 1), 0);
    socklen_t len = sizeof a;
    getsockname(srv, (sockaddr *)&a, &len);
    int fd = link_fd_open("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    int conn = accept(srv, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    write_all(fd, "x", 1);
    char c = 0;
    ASSERT_EQ(read(conn, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    close(conn);
    close(fd);
    close(srv);

    /* A pseudo-terminal, switched to raw: bytes pass unchanged both ways. */
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal's other end cannot be opened until grantpt and unlockpt have both succeeded.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int tty = link_fd_open(ptsname(master));
    termios t {};
    ASSERT_EQ(tcgetattr(tty, &t), 0);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Bytes a cooked terminal may alter or act on: carriage return becomes newline, 0x03 raises an
    // interrupt and 0x7F erases.
    const uint8_t bytes[] = {'\r', '\n', 0x03, 0x7F, 0x00, 0xFF};
    write_all(master, bytes, sizeof bytes);
    uint8_t back[sizeof bytes];
    size_t got = 0;
    for (int i = 0; i < 1000 && got < sizeof back; i++) {
        pollfd p {tty, POLLIN, 1000};
        if (poll(&p, 1, 1000) <= 0) break;
        // A read may return only some of the bytes, so they are gathered at the offset reached so
        // far.
        ssize_t n = read(tty, back + got, sizeof back - got);
        if (n > 0) got += (size_t)n;
    }
    ASSERT_EQ(got, sizeof bytes);
    EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);
    close(tty);
    close(master);

    // Malformed addresses must throw: this one has no port, the next an empty host, and the
    // bracketed one lacks the colon before its port.
    EXPECT_THROW(link_fd_open("tcp:localhost"), std::runtime_error);
    EXPECT_THROW(link_fd_open("tcp::123"), std::runtime_error);
    EXPECT_THROW(link_fd_open("tcp:[::1]123"), std::runtime_error);
    EXPECT_THROW(link_fd_open("/nonexistent/velmo-link"), std::runtime_error);
    EXPECT_THROW(link_fd_open(""), std::runtime_error);
}
