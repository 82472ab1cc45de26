#include "link_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <variant>
#include <vector>

#include "build/build_info.h"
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
/* Firmware bytes waiting for a slow peer beyond which its CTS holds it. */
constexpr size_t kHoldAbove = 16 * 1024;
/* Peer bytes queued towards the firmware's receiver at most. */
constexpr size_t kFeedBelow = 2048;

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
    bool attach() override
    {
        other_side::LinkConfig cfg;
        cfg.git_hash = other_side::build_git_hash();
        wire_ = std::make_unique<other_side::LinkVchipAdapter>(cfg, print_event);
        return true;
    }
    void service() override {}
    bool external() const override { return false; }

private:
    std::unique_ptr<other_side::LinkVchipAdapter> wire_;
};

class StreamBridge : public LinkBridge, private vchip::UartEndpoint {
public:
    explicit StreamBridge(int port) : port_(port) {}
    ~StreamBridge() override
    {
        vchip::uart_attach(kUsart0, nullptr);
        if (fd_ >= 0) close(fd_);
    }

    bool attach() override
    {
        if (!(port_ > 0 ? accept_tcp() : open_pty())) return false;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        vchip::uart_attach(kUsart0, this);
        vchip::uart_set_peer_line(kUsart0, 0, true);
        vchip::gpio_drive(kWakeDomain, kWakePin, true);
        update_cts();
        return true;
    }

    void service() override
    {
        if (fd_ < 0 || gone_) return;
        while (!out_.empty()) {
            uint8_t chunk[4096];
            size_t n = 0;
            while (n < sizeof chunk && n < out_.size()) chunk[n] = out_[n], n++;
            ssize_t w = write(fd_, chunk, n);
            if (w <= 0) {
                if (w < 0 && (errno == EAGAIN || errno == EINTR)) break;
                went_away();
                return;
            }
            out_.erase(out_.begin(), out_.begin() + w);
        }
        while (vchip::uart_peer_pending(kUsart0) < kFeedBelow) {
            uint8_t buf[1024];
            ssize_t r = read(fd_, buf, sizeof buf);
            if (r > 0) {
                vchip::uart_peer_send(kUsart0, buf, (size_t)r);
                continue;
            }
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) went_away();
            break;
        }
        update_cts();
    }

    bool external() const override { return true; }

private:
    void uart_tx_byte(uint8_t byte) override
    {
        out_.push_back(byte);
        if (out_.size() == kHoldAbove + 1) update_cts();
    }

    /* Present (low) while connected and keeping up; high holds the
     * firmware's transmitter and, before the bring-up, means "absent". */
    void update_cts() { vchip::uart_set_cts(kUsart0, gone_ || out_.size() > kHoldAbove); }

    void went_away()
    {
        if (gone_) return;
        gone_ = true;
        fprintf(stderr, "velmo-sim: the other side went away\n");
        update_cts();
    }

    bool accept_tcp()
    {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port_);
        /* Loopback only: the link carries keys and commands. */
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s < 0 || bind(s, (sockaddr *)&a, sizeof a) != 0 || listen(s, 1) != 0) {
            fprintf(stderr, "velmo-sim: cannot listen on tcp port %d: %s\n", port_, strerror(errno));
            if (s >= 0) close(s);
            return false;
        }
        fprintf(stderr, "velmo-sim: waiting for the other side on tcp port %d\n", port_);
        fd_ = accept(s, nullptr, nullptr);
        close(s);
        if (fd_ < 0) {
            fprintf(stderr, "velmo-sim: accept: %s\n", strerror(errno));
            return false;
        }
        int nodelay = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
        fprintf(stderr, "velmo-sim: the other side is connected\n");
        return true;
    }

    bool open_pty()
    {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
            fprintf(stderr, "velmo-sim: cannot open a pseudo-terminal: %s\n", strerror(errno));
            return false;
        }
        termios t;
        if (tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
        fprintf(stderr, "velmo-sim: the link is at %s; waiting for the other side to open it\n", ptsname(fd_));
        /* While nobody holds the terminal's other end, its master reports a
         * hang-up. */
        for (;;) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 100) < 0 && errno != EINTR) return false;
            if (!(p.revents & POLLHUP)) break;
        }
        fprintf(stderr, "velmo-sim: the other side opened the link\n");
        return true;
    }

    int port_;
    int fd_ = -1;
    bool gone_ = false;
    std::deque<uint8_t> out_;
};

} // namespace

std::unique_ptr<LinkBridge> link_bridge_create(const std::string &mode)
{
    if (mode == "self") return std::make_unique<SelfBridge>();
    if (mode == "pty") return std::make_unique<StreamBridge>(0);
    if (mode.rfind("tcp:", 0) == 0) {
        char *end = nullptr;
        long port = strtol(mode.c_str() + 4, &end, 10);
        if (end && *end == '\0' && port > 0 && port < 65536) return std::make_unique<StreamBridge>((int)port);
    }
    return nullptr;
}

} // namespace velmo_sim
