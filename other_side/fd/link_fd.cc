#include "link_fd.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace other_side {

namespace {

/* What the system doubles into room for about two frames: more, and a
 * receive queue that is not read gets compacted by the system and takes
 * several frames more before its window shuts. */
constexpr int kTcpReceiveBuffer = 2048;
/* How often to look at the output queue while bytes are still in it. */
constexpr int kQueueLookMs = 10;

std::runtime_error sys_error(const std::string &what) { return std::runtime_error(what + ": " + strerror(errno)); }

int open_tcp(const std::string &where, const std::string &rest)
{
    std::string host, port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            throw std::runtime_error(where + ": expected tcp:[ADDRESS]:PORT");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos) throw std::runtime_error(where + ": expected tcp:HOST:PORT");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || port.empty()) throw std::runtime_error(where + ": expected tcp:HOST:PORT");
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0) throw std::runtime_error(where + ": " + gai_strerror(rc));
    std::string last = "no address";
    int fd = -1;
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            last = strerror(errno);
            continue;
        }
        /* A small receive window, set before the connection is made: when
         * we stop reading, the far end's queue fills within a few frames
         * and it sees at once that we are not keeping up. */
        int rcvbuf = kTcpReceiveBuffer;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) break;
        last = strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) throw std::runtime_error(where + ": " + last);
    /* Frames are small and latency matters more than packing. */
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int open_unix(const std::string &where, const std::string &path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) throw std::runtime_error(where + ": bad socket path");
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw sys_error(where);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        throw sys_error(where);
    }
    return fd;
}

int open_device(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw sys_error(path);
    if (isatty(fd)) {
        /* Every byte as it is: no line discipline, no echo, no translation. */
        termios t {};
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    return fd;
}

} // namespace

int link_fd_open(const std::string &where)
{
    if (where.rfind("tcp:", 0) == 0) return open_tcp(where, where.substr(4));
    if (where.rfind("unix:", 0) == 0) return open_unix(where, where.substr(5));
    if (where.empty()) throw std::runtime_error("no link to connect to");
    return open_device(where);
}

LinkTimeNs link_fd_now()
{
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return (LinkTimeNs)std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

LinkFdTransport::LinkFdTransport(LinkEngine &engine, int fd) : engine_(engine), fd_(fd)
{
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    /* A TCP socket's output queue holds what the far end has not yet
     * acknowledged, a terminal's what has not yet gone out on the line. A
     * Unix socket's counts its buffers' sizes, not bytes: not used. */
    int protocol = 0;
    socklen_t len = sizeof protocol;
    if (getsockopt(fd_, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) == 0)
        queue_known_ = protocol == IPPROTO_TCP;
    else
        queue_known_ = isatty(fd_);
}

LinkFdTransport::~LinkFdTransport()
{
    if (fd_ >= 0) close(fd_);
}

short LinkFdTransport::poll_events() const
{
    if (closed_) return 0;
    short ev = 0;
    if (!engine_.rts_level()) ev |= POLLIN;
    if (!engine_.tx_peek().empty()) ev |= POLLOUT;
    return ev;
}

void LinkFdTransport::end(const std::string &why)
{
    if (closed_) return;
    closed_ = true;
    error_ = why;
}

void LinkFdTransport::read_some(LinkTimeNs now)
{
    uint8_t buf[4096];
    /* Stop as soon as the engine stops reading: what stays in the stream
     * is the far end's to hold. */
    while (!closed_ && !engine_.rts_level()) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
            read_ += (uint64_t)n;
            engine_.rx(now, buf, (size_t)n);
            continue;
        }
        if (n == 0) {
            end("closed by peer");
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            /* A pseudo-terminal whose other end closed reports EIO. */
            end(errno == EIO ? "closed by peer" : strerror(errno));
        }
        return;
    }
}

void LinkFdTransport::write_some()
{
    while (!closed_) {
        auto pending = engine_.tx_peek();
        if (pending.empty()) return;
        ssize_t n = write(fd_, pending.data(), pending.size());
        if (n > 0) {
            engine_.tx_taken((size_t)n);
            written_ += (uint64_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        end(n < 0 ? strerror(errno) : "write returned 0");
        return;
    }
}

void LinkFdTransport::report_left(LinkTimeNs now)
{
    uint64_t left = written_;
    int queued = 0;
    if (queue_known_ && !closed_ && ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
        left = written_ - std::min<uint64_t>((uint64_t)queued, written_ - left_);
    if (left <= left_) return;
    engine_.tx_left_wire(now, (size_t)(left - left_));
    left_ = left;
}

bool LinkFdTransport::handle(LinkTimeNs now, short revents)
{
    if (closed_) return false;
    /* Input first: it is what makes the engine answer. Hang-ups are seen
     * by the read that returns the end of the stream. */
    if (revents & (POLLIN | POLLHUP | POLLERR) || revents == 0) read_some(now);
    /* A hang-up while we do not read would be reported again at every
     * poll: the stream is over either way. */
    if (!closed_ && (revents & POLLHUP) && engine_.rts_level()) end("closed by peer");
    write_some();
    report_left(now);
    if (!closed_ && (revents & POLLNVAL)) end("descriptor not open");
    return !closed_;
}

bool link_fd_step(LinkEngine &engine, LinkFdTransport &transport, int max_wait_ms, LinkTimeNs (*now)())
{
    if (transport.closed()) return false;
    int timeout = max_wait_ms;
    auto at_most = [&timeout](uint64_t ms) {
        if (timeout < 0 || ms < (uint64_t)timeout) timeout = (int)std::min<uint64_t>(ms, 1u << 30);
    };
    if (auto d = engine.next_deadline()) {
        LinkTimeNs t = now();
        at_most(*d > t ? (*d - t + 999999) / 1000000 : 0);
    }
    /* Nothing wakes us when the far end acknowledges: look again soon. */
    if (transport.in_queue()) at_most(kQueueLookMs);
    pollfd p {transport.fd(), transport.poll_events(), 0};
    int rc = poll(&p, 1, timeout);
    transport.handle(now(), rc > 0 ? p.revents : 0);
    engine.poll(now());
    /* Timers may have queued bytes (a heartbeat): out with them now. */
    if (!transport.closed() && !engine.tx_peek().empty()) transport.handle(now(), POLLOUT);
    return !transport.closed();
}

} // namespace other_side
