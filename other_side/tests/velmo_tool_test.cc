/*
 * The velmo program itself: `velmo link` against a scripted firmware over
 * TCP on the loopback, and its command line. The script waits for what
 * velmo sends, never for time; the wall clock only bounds a hung run.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/intercom_frame.h"
#include "velmo_run.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

// Milliseconds for one poll(), not for a whole test: each accept waits up to this long, and
// read_exact starts the wait afresh for every piece it reads.
constexpr int kGuardMs = 20000;

/* A listening socket on the loopback. */
struct Listener {
    // The zeroed address leaves the port at 0, so the kernel picks a free one at bind(), and
    // getsockname() has to read it back before address() can name it. As listen() is done here
    // too, velmo may connect before the script reaches accept_one(): the connection waits in the
    // backlog.
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (sockaddr *)&a, sizeof a);
        listen(fd, 1);
        socklen_t len = sizeof a;
        getsockname(fd, (sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    std::string address() const { return "tcp:127.0.0.1:" + std::to_string(port); }
    // Returns -1 when nobody connects in time. The caller owns the returned descriptor and closes
    // it; the destructor closes only the listening one.
    int accept_one() const
    {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, kGuardMs) <= 0) return -1;
        return accept(fd, nullptr, nullptr);
    }
    int fd;
    int port;
};

// TCP keeps no message boundaries, so a frame may arrive in pieces and the loop reads on until
// size bytes are in. False means time-out, end of stream or a read error, and the buffer may then
// be partly filled.
bool read_exact(int fd, void *buf, size_t size)
{
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (size) {
        pollfd pf {fd, POLLIN, 0};
        if (poll(&pf, 1, kGuardMs) <= 0) return false;
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// The struct goes out byte for byte as the wire format. A failed ASSERT here returns from this
// helper only; the calling script carries on.
void send_frame(int fd, const IntercomFrame &f) { ASSERT_EQ(write(fd, &f, sizeof f), (ssize_t)sizeof f); }

} // namespace

TEST(VelmoLink, BringsTheLinkUpAndShowsTheTraffic)
{
    Listener l;
    // An ASSERT inside the script leaves just the lambda, not the test. This flag is set on the
    // script's last line, so the check after the run can tell a finished script from one that gave
    // up halfway.
    bool script_ok = false;
    IntercomFrame from_velmo {};
    Result r = run_velmo({"link", "--connect", l.address(), "--hash", "abc123", "--open", "Cli,9", "--sync-timeout",
                          "0", "--rx-timeout", "0", "--heartbeat", "0"},
                         [&] {
                             int c = l.accept_one();
                             ASSERT_GE(c, 0);
                             // The handshake goes in lockstep: each character of the hash must
                             // come back from velmo before the next is sent.
                             for (char ch : std::string("abc123")) {
                                 ASSERT_EQ(write(c, &ch, 1), 1);
                                 char back = 0;
                                 ASSERT_TRUE(read_exact(c, &back, 1));
                                 ASSERT_EQ(back, ch);
                             }
                             IntercomFrame f {};
                             intercom_build_meta_frame(&f, IntercomMetaFrameTypeHeartbeat, 0);
                             send_frame(c, f);
                             ASSERT_TRUE(read_exact(c, &from_velmo, sizeof from_velmo));
                             // One ChannelReady is due for each entry of --open. Reading both
                             // before going on means velmo has announced its channels by the time
                             // data is sent. The 9 in "Cli,9" is a channel given by number, which
                             // the output shows as SlInfo.
                             IntercomFrame second {};
                             ASSERT_TRUE(read_exact(c, &second, sizeof second));
                             intercom_build_meta_frame(&f, IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli);
                             send_frame(c, f);
                             intercom_build_frame(&f, IntercomChannelIdCli, "hi", 2);
                             send_frame(c, f);
                             // Channel 13 is reported as a protocol violation but does not end the
                             // link: the Debug frame sent after it must still show up in the
                             // output.
                             intercom_build_frame(&f, 13, "?", 1);
                             send_frame(c, f);
                             // Debug is a valid channel that --open did not list, so velmo prints
                             // the byte count without the bytes, unlike the "hi" on Cli.
                             intercom_build_frame(&f, IntercomChannelIdDebug, "dbg", 3);
                             send_frame(c, f);
                             close(c);
                             script_ok = true;
                         });
    ASSERT_TRUE(script_ok) << r.output;
    // A peer that closes after the handshake is a normal end, status 0. Closing before the
    // handshake is done gives 2, as DroppedBytesAreShownOneLineARun expects.
    EXPECT_EQ(r.status, 0) << r.output;
    // Meta frames travel on the channel id IntercomChannelIdMax, with the frame type in data[0]
    // and the channel it concerns in data[1].
    EXPECT_EQ(from_velmo.channel_id, IntercomChannelIdMax);
    EXPECT_EQ(from_velmo.data[0], IntercomMetaFrameTypeChannelReady);
    EXPECT_EQ(from_velmo.data[1], IntercomChannelIdCli);
    // Each text is searched for on its own, so the order of the lines is not checked. "68 69" is
    // "hi" in hex.
    for (const char *line : {"hash \"abc123\"", "link: handshake done", "status: Ok", "meta rx: Heartbeat",
                             "meta tx: ChannelReady Cli", "meta tx: ChannelReady SlInfo", "meta rx: ChannelReady Cli",
                             "rx Cli: 2 bytes: 68 69", "protocol violation: frame on channel 13",
                             "rx Debug: 3 bytes on a channel not opened here", "connection ended: closed by peer"})
        EXPECT_NE(r.output.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << r.output;
}

TEST(VelmoLink, AHashMismatchFailsTheLink)
{
    Listener l;
    Result r = run_velmo({"link", "--connect", l.address(), "--hash", "123", "--sync-timeout", "200"}, [&] {
        int c = l.accept_one();
        ASSERT_GE(c, 0);
        for (char ch : std::string("12X")) {
            ASSERT_EQ(write(c, &ch, 1), 1);
            // X gets no echo, so waiting for one would stall the script. The 1 and 2 were
            // accepted, hence "2 of 3 characters"; X is 0x58, and "character 2" counts from 0.
            if (ch == 'X') break;
            char back = 0;
            ASSERT_TRUE(read_exact(c, &back, 1));
        }
        /* Held open: velmo ends on its own limit, not on the stream's end. */
        char dummy;
        read_exact(c, &dummy, 1);
        close(c);
    });
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("handshake: dropped 0x58 while waiting for character 2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("status: ErrorSync (handshake timed out after 2 of 3 characters"), std::string::npos)
        << r.output;
}

TEST(VelmoLink, DroppedBytesAreShownOneLineARun)
{
    struct Case {
        const char *name;
        std::string sent; /* before the stream ends, the handshake never begun */
        const char *shown;
    };
    // Readable text is quoted as the far end's words, while bytes with control characters among
    // them are counted and escaped in a single line. A lone byte is given in hex even when
    // printable: "?" is 0x3F. In the second case "ab" matches the hash "abc" and the "o" does not.
    const Case cases[] = {
        {"a far end that answers with a line and closes", "the link is down\n", "the far end said: the link is down\n"},
        /* Its first characters are the first of our hash, so velmo took
         * them as the handshake's: they are still part of what it said. */
        {"a far end whose line begins with our hash", "abort: the link is down\n",
         "the far end said: abort: the link is down\n"},
        {"line noise", std::string("\x01~\n\x7f", 4),
         "handshake: dropped 4 bytes while waiting for character 0: \"\\x01~\\n\\x7F\"\n"},
        {"one byte", "?", "handshake: dropped 0x3F while waiting for character 0\n"},
    };
    for (const Case &c : cases) {
        Listener l;
        Result r = run_velmo({"link", "--connect", l.address(), "--hash", "abc"}, [&] {
            int fd = l.accept_one();
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, c.sent.data(), c.sent.size()), (ssize_t)c.sent.size());
            /* Our end closes for writing, then takes whatever velmo answers
             * until it leaves: closing at once would answer its handshake
             * characters with a reset, which may discard our words unread. */
            shutdown(fd, SHUT_WR);
            char sink[64];
            while (read(fd, sink, sizeof sink) > 0) { }
            close(fd);
        });
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.shown), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find("connection ended: closed by peer"), std::string::npos) << c.name << "\n" << r.output;
        size_t dropped_lines = 0;
        // Stepping one past each match keeps find() from returning the same one forever. The
        // quoted-text cases may have no such line at all, so the limit is at most one.
        for (size_t at = 0; (at = r.output.find("handshake: dropped", at)) != std::string::npos; at++) dropped_lines++;
        EXPECT_LE(dropped_lines, 1u) << c.name << "\n" << r.output;
    }
}

TEST(VelmoLink, CommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *text;
    };
    /* A port that refuses: bound, never listening. */
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, (sockaddr *)&a, &len);
    std::string refused = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // Status 64 is for a bad command line, 2 for a connection that could not be made. The bad
    // --open, --for and --heartbeat values are paired with the refusing port and still expect 64,
    // so options must be checked before connecting. A malformed address counts as a connection
    // failure, not as usage.
    const Case cases[] = {
        {{}, 64, "usage: velmo"},
        {{"--help"}, 0, "velmo link --connect"},
        {{"frobnicate"}, 64, "unknown command"},
        {{"link"}, 64, "link needs --connect"},
        {{"link", "--connect", refused, "--open", "Wifi,Nope"}, 64, "unknown channel"},
        {{"link", "--connect", refused, "--for", "soon"}, 64, "--for needs"},
        {{"link", "--connect", refused, "--heartbeat", "-5"}, 64, "--heartbeat needs"},
        {{"link", "--connect", refused}, 2, "Connection refused"},
        {{"link", "--connect", "tcp:nowhere"}, 2, "expected tcp:HOST:PORT"},
    };
    for (const Case &c : cases) {
        Result r = run_velmo(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
    // Held until all cases have run: while it is bound, the port cannot be handed to another
    // program that might listen on it and accept velmo.
    close(s);
}
