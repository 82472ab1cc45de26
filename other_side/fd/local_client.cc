/*
 * Keeps a Unix stream socket with a buffer on each side: outgoing messages wait in out_ until
 * flush() has written them, and incoming bytes gather in parser_ until take() finds a whole
 * message. Both ways of sending go through flush(), so bytes leave in the order they were queued,
 * and receive() also flushes while it waits.
 */
#include "local_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "link_fd.h"

namespace other_side {

std::string local_channels_default_path()
{
    const char *xdg = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // A relative path or one that is no existing directory falls through to /tmp, where the user
    // id keeps the paths of two users apart.
    if (xdg && *xdg == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(xdg) + "/velmo-sim/channels";
    return "/tmp/velmo-sim-" + std::to_string(getuid()) + "/channels";
}

LocalChannelClient::LocalChannelClient(const std::string &path)
{
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, so one that exactly fills sun_path is refused
    // too.
    if (path.size() >= sizeof a.sun_path) throw LocalClientError("the path " + path + " is too long for a socket");
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw LocalClientError(std::string("socket: ") + strerror(errno));
    if (connect(fd_, (sockaddr *)&a, sizeof a) != 0) {
        // close() may change errno, so it is kept first; the destructor does not run when a
        // constructor throws, so the descriptor is closed here.
        int e = errno;
        close(fd_);
        fd_ = -1;
        if (e == ENOENT || e == ECONNREFUSED)
            throw LocalClientError("no velmo-sim is serving its device at " + path +
                                   " (start one, e.g. `make run`, or give --device PATH)");
        throw LocalClientError("cannot connect to " + path + ": " + strerror(e));
    }
}

LocalChannelClient::~LocalChannelClient()
{
    if (fd_ >= 0) close(fd_);
}

bool LocalChannelClient::flush()
{
    while (!out_.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // process.
        ssize_t w = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            out_.erase(out_.begin(), out_.begin() + w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        throw LocalClientError("the simulator closed the connection");
    }
    return true;
}

bool LocalChannelClient::try_send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload)
{
    // Older bytes must be gone first: the assignment below replaces out_ and would otherwise cut a
    // half-sent message. True means the message was accepted, though its tail may still wait in
    // out_.
    if (!flush()) return false;
    out_ = local_encode(kind, channel, payload);
    flush();
    return true;
}

void LocalChannelClient::send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> m = local_encode(kind, channel, payload);
    out_.insert(out_.end(), m.begin(), m.end());
    while (!flush()) {
        pollfd p = {fd_, POLLOUT, 0};
        poll(&p, 1, 100);
    }
}

/* Reads what the socket has now; false at its end. */
bool LocalChannelClient::read_some()
{
    uint8_t buf[8192];
    for (;;) {
        ssize_t r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            parser_.feed(buf, (size_t)r);
            // A short read means the socket was drained; only a full buffer is worth another
            // recv().
            if ((size_t)r < sizeof buf) return true;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

std::optional<LocalMessage> LocalChannelClient::take()
{
    std::optional<LocalMessage> m;
    try {
        m = parser_.next();
    } catch (const LocalProtocolError &e) {
        throw LocalClientError(std::string("the socket does not speak the simulator's protocol: ") + e.what());
    }
    if (m && m->kind == LocalKind::Link) {
        link_status_ = m->channel;
        link_reason_.assign(m->payload.begin(), m->payload.end());
    }
    return m;
}

std::optional<LocalMessage> LocalChannelClient::poll_message()
{
    if (auto m = take()) return m;
    if (!read_some()) {
        // The last read may have brought whole messages before the end, so those are handed out
        // before the end is reported.
        if (auto m = take()) return m;
        throw LocalClientError("the simulator closed the connection");
    }
    return take();
}

std::optional<LocalMessage> LocalChannelClient::receive(LinkTimeNs deadline, const volatile sig_atomic_t *stop)
{
    for (;;) {
        if (auto m = poll_message()) return m;
        if (stop && *stop) return std::nullopt;
        LinkTimeNs now = link_fd_now();
        if (now >= deadline) return std::nullopt;
        LinkTimeNs left = deadline - now;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a timeout of 0.
        int ms = (int)(left / 1000000 + 1);
        if (ms > 200) ms = 200; /* look at `stop` now and then */
        pollfd p[1] = {{fd_, (short)(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0}};
        if (poll(p, 1, ms) > 0 && (p[0].revents & POLLOUT)) flush();
    }
}

} // namespace other_side
