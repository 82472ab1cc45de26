#include "link_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "build/build_info.h"
#include "channel_service.h"
#include "link/link_engine.h"
#include "link_vchip.h"
#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_uart.h"

namespace velmo_sim {
namespace {

constexpr uint32_t kUsart0 = 0x44000000u;
/* The board's wake-up line to the other side. */
constexpr vchip::PinDomain kWakeDomain = vchip::PinDomain::Ulp;
constexpr unsigned kWakePin = 1;
constexpr size_t kFrame = other_side::kIntercomFrameSize;
/* Firmware bytes the peer has not taken beyond which its CTS holds it: a
 * peer that keeps up takes each frame as it is written. */
constexpr size_t kHoldAbove = kFrame;
/* The firmware's bytes go to the stream a frame's worth at a time as they
 * come off the line, the rest between two slices. */
constexpr size_t kWriteChunk = kFrame;
/* Peer bytes queued towards the firmware's receiver at most. */
constexpr size_t kFeedBelow = 2048;
/* Socket buffers (the system doubles them): the send side's keeps what is
 * on its way to the peer to a few frames, the receive side's lets a peer
 * that counts its own bytes see a firmware that stopped reading soon. */
constexpr int kSendBuffer = 4096;
constexpr int kReceiveBuffer = 2048;
/* A hold this long is reported on stderr. */
constexpr uint64_t kHoldReportNs = 500 * 1000000ull;

const char kLinkDown[] = "velmo-sim: the link is down for this boot; restart velmo-sim to connect again\n";
const char kLinkTaken[] = "velmo-sim: the link already has its other side; one connection per boot\n";

void line(const std::string &text)
{
    fprintf(stderr, "velmo-sim: %10.3f other side: %s\n", (double)vchip::time_ns() / 1e9, text.c_str());
}

/* Reports the built-in other side's link status and meta traffic on
 * stderr, stamped with the virtual time. */
void print_event(const other_side::LinkEvent &event)
{
    if (auto *e = std::get_if<other_side::LinkStatusChanged>(&event))
        line("link " + std::string(other_side::intercom_status_get_name(e->status)) + (e->reason.empty() ? "" : ": ") +
             e->reason);
    else if (auto *e = std::get_if<other_side::LinkMetaReceived>(&event))
        line("meta rx: " + other_side::intercom_meta_describe(e->meta));
    else if (auto *e = std::get_if<other_side::LinkMetaSent>(&event))
        line("meta tx: " + other_side::intercom_meta_describe(e->meta));
}

class SelfBridge : public LinkBridge {
public:
    explicit SelfBridge(const std::string &serve_path)
    {
        if (!serve_path.empty()) service_ = std::make_unique<ChannelService>(serve_path);
    }
    bool attach(const std::function<bool()> &) override
    {
        other_side::LinkConfig cfg;
        cfg.git_hash = other_side::build_git_hash();
        wire_ = std::make_unique<other_side::LinkVchipAdapter>(cfg, [this](const other_side::LinkEvent &event) {
            print_event(event);
            if (service_) service_->on_event(event);
        });
        /* Without its socket the simulation runs as it would unserved. */
        if (service_ && !service_->start(wire_.get())) service_.reset();
        return true;
    }
    void service() override
    {
        if (service_) service_->service();
    }
    bool external() const override { return false; }
    bool serving() const override { return service_ != nullptr; }
    bool has_clients() const override { return service_ && service_->has_clients(); }

private:
    std::unique_ptr<ChannelService> service_;
    std::unique_ptr<other_side::LinkVchipAdapter> wire_;
};

class StreamBridge : public LinkBridge, private vchip::UartEndpoint {
public:
    explicit StreamBridge(int port) : port_(port) { }
    ~StreamBridge() override
    {
        vchip::uart_attach(kUsart0, nullptr);
        if (fd_ >= 0) close(fd_);
        if (listen_fd_ >= 0) close(listen_fd_);
    }

    bool attach(const std::function<bool()> &interrupted) override
    {
        if (!(port_ > 0 ? accept_tcp(interrupted) : open_pty(interrupted))) return false;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        vchip::uart_attach(kUsart0, this);
        vchip::uart_set_peer_line(kUsart0, 0, true);
        vchip::gpio_drive(kWakeDomain, kWakePin, true);
        update_cts();
        return true;
    }

    void service() override
    {
        answer_late_peers();
        if (fd_ < 0 || gone_) return;
        write_out();
        while (!gone_ && vchip::uart_peer_pending(kUsart0) < kFeedBelow) {
            uint8_t buf[1024];
            ssize_t r = read(fd_, buf, sizeof buf);
            if (r > 0) {
                vchip::uart_peer_send(kUsart0, buf, (size_t)r);
                continue;
            }
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) went_away();
            break;
        }
        if (gone_) return;
        /* A socket is looked at at every write and here; a pseudo-terminal
         * here only, and only while something of ours may be in it: the
         * look costs an open. */
        if (port_ > 0 || held_ || in_stream_ || looked_below_ != written_) look();
        update_cts();
        if (held_ && !hold_reported_ && vchip::time_ns() - held_since_ >= kHoldReportNs) {
            hold_reported_ = true;
            fprintf(stderr,
                    "velmo-sim: the other side is not reading: %zu bytes not taken for %.1f s; the firmware is held\n",
                    not_taken(), (double)(vchip::time_ns() - held_since_) / 1e9);
        }
    }

    bool external() const override { return true; }

private:
    void uart_tx_byte(uint8_t byte) override
    {
        if (gone_) return;
        out_.push_back(byte);
        if (out_.size() >= kWriteChunk) write_out();
        /* Mid-frame if need be: the firmware stops at the byte boundary. */
        if (!held_ && not_taken() > kHoldAbove) update_cts();
    }

    size_t not_taken() const { return out_.size() + in_stream_; }

    /* Present (low) while connected and keeping up; high holds the
     * firmware's transmitter and, before the bring-up, means "absent". */
    void update_cts()
    {
        bool hold = gone_ || not_taken() > kHoldAbove;
        if (hold == held_ && cts_set_) return;
        cts_set_ = true;
        held_ = hold;
        vchip::uart_set_cts(kUsart0, hold);
        if (hold) {
            held_since_ = vchip::time_ns();
        } else if (hold_reported_) {
            hold_reported_ = false;
            fprintf(stderr, "velmo-sim: the other side is reading again\n");
        }
    }

    void write_out()
    {
        size_t done = 0;
        while (done < out_.size()) {
            ssize_t w = port_ > 0 ? send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL)
                                  : write(fd_, out_.data() + done, out_.size() - done);
            if (w > 0) {
                done += (size_t)w;
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            went_away();
            return;
        }
        out_.erase(out_.begin(), out_.begin() + (ptrdiff_t)done);
        written_ += done;
        /* A socket's queue is cheap to read: at every write. */
        if (port_ > 0 && done) look();
    }

    /* What the stream holds of ours that the peer has not taken. */
    void look()
    {
        int n = 0;
        if (port_ > 0) {
            /* Sent but not acknowledged, and not yet sent. */
            if (ioctl(fd_, SIOCOUTQ, &n) != 0) n = 0;
        } else {
            /* What waits in the terminal for the peer to read, seen from an
             * end of our own, opened for the look only so that the peer's
             * close still ends the stream. */
            int tty = open(pty_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (tty < 0 || ioctl(tty, FIONREAD, &n) != 0) n = 0;
            if (tty >= 0) close(tty);
        }
        in_stream_ = n > 0 ? (size_t)n : 0;
        looked_below_ = written_;
    }

    void went_away()
    {
        if (gone_) return;
        gone_ = true;
        out_.clear();
        in_stream_ = 0;
        fprintf(stderr, "velmo-sim: the other side went away; the link is down for this boot\n");
        update_cts();
        close(fd_);
        fd_ = -1;
    }

    /* A connection after the first gets one line and is closed. */
    void answer_late_peers()
    {
        if (listen_fd_ < 0) return;
        for (;;) {
            int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) return;
            const char *text = gone_ ? kLinkDown : kLinkTaken;
            ssize_t ignored = send(c, text, strlen(text), MSG_NOSIGNAL);
            (void)ignored;
            /* Whatever it sent is dropped first, so that the close is a
             * plain end of stream and the line is not lost to a reset. */
            char sink[256];
            while (read(c, sink, sizeof sink) > 0) { }
            shutdown(c, SHUT_WR);
            close(c);
            fprintf(stderr, "velmo-sim: turned away a second connection: %s\n",
                    gone_ ? "the link is down for this boot" : "the link already has its other side");
        }
    }

    /* Waits until `fd` is readable (a listening socket) or no longer hung
     * up (a terminal's master, once its other end is open), or until
     * `interrupted` says to stop. */
    static bool wait_for_peer(int fd, bool terminal, const std::function<bool()> &interrupted)
    {
        for (;;) {
            if (interrupted()) {
                fprintf(stderr, "velmo-sim: interrupted while waiting for the other side\n");
                return false;
            }
            pollfd p = {fd, POLLIN, 0};
            int rc = poll(&p, 1, 100);
            if (rc < 0) {
                if (errno != EINTR) return false;
                continue;
            }
            /* While nobody holds the terminal's other end, its master
             * reports a hang-up. */
            if (terminal ? !(p.revents & POLLHUP) : rc > 0) return true;
        }
    }

    bool accept_tcp(const std::function<bool()> &interrupted)
    {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        int rcvbuf = kReceiveBuffer;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port_);
        /* Loopback only: the link carries keys and commands. */
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listen_fd_ < 0 || setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
            /* Before the connection, so that its window starts small. */
            setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) != 0 ||
            bind(listen_fd_, (sockaddr *)&a, sizeof a) != 0 || listen(listen_fd_, 8) != 0) {
            fprintf(stderr, "velmo-sim: cannot listen on tcp port %d: %s\n", port_, strerror(errno));
            return false;
        }
        fprintf(stderr, "velmo-sim: waiting for the other side on tcp port %d\n", port_);
        for (;;) {
            if (!wait_for_peer(listen_fd_, false, interrupted)) return false;
            fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd_ >= 0) break;
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                fprintf(stderr, "velmo-sim: accept: %s\n", strerror(errno));
                return false;
            }
        }
        int sndbuf = kSendBuffer;
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fprintf(stderr, "velmo-sim: the other side is connected\n");
        return true;
    }

    bool open_pty(const std::function<bool()> &interrupted)
    {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
            fprintf(stderr, "velmo-sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
            return false;
        }
        termios t;
        if (tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
        pty_path_ = ptsname(fd_);
        /* A master reports a hang-up only once its other end has been
         * closed: open and close it once, so that the wait below sees the
         * peer's open. */
        int slave = open(pty_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) close(slave);
        fprintf(stderr, "velmo-sim: the link is at %s; waiting for the other side to open it\n", pty_path_.c_str());
        if (!wait_for_peer(fd_, true, interrupted)) return false;
        fprintf(stderr, "velmo-sim: the other side opened the link\n");
        return true;
    }

    int port_;
    int fd_ = -1;
    int listen_fd_ = -1;
    std::string pty_path_;
    bool gone_ = false;
    std::vector<uint8_t> out_;
    uint64_t written_ = 0;
    /* The stream's share of what is not taken, as of the last look, and
     * how much had been written then. */
    size_t in_stream_ = 0;
    uint64_t looked_below_ = 0;
    bool cts_set_ = false;
    bool held_ = false;
    uint64_t held_since_ = 0;
    bool hold_reported_ = false;
};

} // namespace

std::unique_ptr<LinkBridge> link_bridge_create(const std::string &mode, const std::string &serve_path)
{
    if (mode == "self") return std::make_unique<SelfBridge>(serve_path);
    if (mode == "pty") return std::make_unique<StreamBridge>(0);
    if (mode.rfind("tcp:", 0) == 0) {
        char *end = nullptr;
        long port = strtol(mode.c_str() + 4, &end, 10);
        if (end && *end == '\0' && port > 0 && port < 65536) return std::make_unique<StreamBridge>((int)port);
    }
    return nullptr;
}

} // namespace velmo_sim
