/*
 * Serves the device's channels to local programs over a Unix socket, each channel held by one
 * client at a time. start() must succeed first; after that service() does the socket work without
 * blocking: it accepts newcomers, hands their requests to handle() and sends what waits in each
 * client's out buffer. In the other direction on_event() takes what the link reports and queues it
 * for the channel's holder. It also keeps the link status, the latest WiFi state and the chip
 * information, so that a client connecting late can be told.
 */
#include "channel_service.h"

#include "board_world.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "channels/wifi_control.h"
#include "local/local_channels.h"
#include "vchip.h"

namespace velmo_sim {
namespace {

using other_side::LocalKind;

/* What a client may have unread before the firmware's payloads for it are
 * dropped: some hundred frames. */
constexpr size_t kClientBacklog = 512 * 1024;

void say(const std::string &text) { fprintf(stderr, "velmo-sim: %s\n", text.c_str()); }

// Makes the last directory of the path only: for "/run/a/x.sock" that is "/run/a", and a missing
// "/run" is an error. A path without a slash, or directly under the root, needs nothing made.
bool make_parent(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string dir = path.substr(0, slash);
    /* Only the user's: the channels carry keys and commands. */
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    say("cannot make " + dir + ": " + strerror(errno));
    return false;
}

} // namespace

// One connected program. It lives behind a unique_ptr, so references to it stay good when clients_
// grows.
struct ChannelService::Client {
    int fd;
    unsigned id;
    other_side::LocalParser parser;
    std::vector<uint8_t> out;
    /* A payload waiting for the firmware to take it: the client is not read
     * meanwhile. */
    bool pending = false;
    uint8_t pending_channel = 0;
    std::vector<uint8_t> pending_data;
    // How many bytes of pending_data the link has already taken.
    size_t pending_done = 0;
    // Running totals per channel that are not reset once told; dropped_untold marks those that
    // grew since the last notice.
    uint32_t dropped[other_side::kIntercomChannelCount] = {};
    bool dropped_untold[other_side::kIntercomChannelCount] = {};
    // At most one client has a given entry set: handle() asks holder() before setting it.
    bool holds[other_side::kIntercomChannelCount] = {};
};

ChannelService::ChannelService(std::string path) : path_(std::move(path)) { }

// listen_fd_ is set only after a successful start(), so a service that gave way to another
// simulator does not remove that one's socket.
ChannelService::~ChannelService()
{
    for (auto &c : clients_) close(c->fd);
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
}

bool ChannelService::start(other_side::LinkVchipAdapter *wire)
{
    wire_ = wire;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    // The terminating zero must fit as well: with Linux's 108 bytes, the longest path is 107
    // characters.
    if (path_.size() >= sizeof a.sun_path) {
        say("the path " + path_ + " is too long for a socket; not serving the channels");
        return false;
    }
    memcpy(a.sun_path, path_.c_str(), path_.size() + 1);
    if (!make_parent(path_)) return false;
    /* Somebody answering there is another simulator: leave it be. A socket
     * nobody answers on was left by one that ended: take its place. */
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0 && connect(probe, (sockaddr *)&a, sizeof a) == 0) {
        close(probe);
        say("another velmo-sim serves its channels at " + path_ + "; not serving this one's (use --serve PATH)");
        return false;
    }
    if (probe >= 0) close(probe);
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even if it leads to a socket.
    // The unlink below is needed because bind fails on an existing path.
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            say(path_ + " exists and is not a socket; not serving the channels");
            return false;
        }
        unlink(path_.c_str());
    }
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind creates the socket file under the umask, so this keeps it to the user. The mask belongs
    // to the whole process and is put back whether or not the calls worked.
    mode_t old = umask(0077);
    bool ok = listen_fd_ >= 0 && bind(listen_fd_, (sockaddr *)&a, sizeof a) == 0 && listen(listen_fd_, 8) == 0;
    umask(old);
    if (!ok) {
        // Said before close(), which could change errno.
        say("cannot serve the channels at " + path_ + ": " + strerror(errno));
        if (listen_fd_ >= 0) close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    say("serving the device's channels to velmo at " + path_);
    return true;
}

// Indexes holds without a check: the caller makes sure the channel is below kIntercomChannelCount.
ChannelService::Client *ChannelService::holder(uint8_t channel)
{
    for (auto &c : clients_)
        if (c->holds[channel]) return c.get();
    return nullptr;
}

// Appends a whole message or none of it, so a drop never cuts one in half. With 524,000 bytes
// waiting, a droppable message of 288 just fits the 524,288 and one of 300 is dropped and counted.
// Other messages go in past the limit; for them `channel` is not used.
void ChannelService::queue(Client &c, const std::vector<uint8_t> &msg, bool droppable, uint8_t channel)
{
    if (droppable && c.out.size() + msg.size() > kClientBacklog) {
        c.dropped[channel]++;
        c.dropped_untold[channel] = true;
        return;
    }
    c.out.insert(c.out.end(), msg.begin(), msg.end());
}

void ChannelService::on_event(const other_side::LinkEvent &event)
{
    if (auto *e = std::get_if<other_side::LinkStatusChanged>(&event)) {
        status_ = e->status;
        reason_ = e->reason;
        // Goes to every client, whether or not it holds a channel; accept_clients() sends the
        // stored values to those who come later.
        for (auto &c : clients_) queue(*c, other_side::local_encode_text(LocalKind::Link, status_, reason_), false, 0);
    } else if (auto *e = std::get_if<other_side::LinkMetaReceived>(&event)) {
        if (e->meta.type == other_side::IntercomMetaFrameTypeChannelReady &&
            e->meta.channel_ready.channel_id < other_side::kIntercomChannelCount) {
            uint8_t ch = e->meta.channel_ready.channel_id;
            if (Client *c = holder(ch)) queue(*c, other_side::local_encode(LocalKind::Ready, ch), false, ch);
        }
    } else if (auto *e = std::get_if<other_side::LinkFrameReceived>(&event)) {
        uint8_t ch = e->channel_id();
        if (ch >= other_side::kIntercomChannelCount) return;
        auto payload = e->payload();
        // Kept even when nobody holds the channel, each one replacing the last. The time is noted
        // so that handle() can tell a later client how old it is.
        if (ch == other_side::IntercomChannelIdWifiControl && payload.size() == other_side::kWifiResponseSize &&
            payload[0] == other_side::WifiRequestTypeBackendInfo) {
            last_state_.assign(payload.begin(), payload.end());
            last_state_ns_ = vchip::time_ns();
        }
        if (ch == other_side::IntercomChannelIdSlInfo) sl_info_.emplace_back(payload.begin(), payload.end());
        /* Nobody holds it: the payload goes where a main processor without
         * that driver running would put it. */
        if (Client *c = holder(ch)) queue(*c, other_side::local_encode(LocalKind::Data, ch, e->payload()), true, ch);
    }
}

void ChannelService::accept_clients()
{
    for (;;) {
        // The listening socket does not block, so the loop ends when nobody is waiting; after any
        // other failure the next service() tries again.
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->id = next_id_++;
        queue(*c, other_side::local_encode_text(LocalKind::Link, status_, reason_), false, 0);
        clients_.push_back(std::move(c));
    }
}

/* Gives the waiting payload to the link; true once it is all taken. */
bool ChannelService::hand_on(Client &c)
{
    if (!c.pending) return true;
    const other_side::LinkEngine &engine = wire_->engine();
    if (engine.phase() != other_side::LinkPhase::Up || !engine.peer_channel_ready(c.pending_channel)) return false;
    c.pending_done +=
        wire_->send(c.pending_channel, c.pending_data.data() + c.pending_done, c.pending_data.size() - c.pending_done);
    if (c.pending_done < c.pending_data.size()) return false;
    c.pending = false;
    c.pending_data.clear();
    return true;
}

// Carries out one request. read_client() calls it only when no payload is pending, which the Data
// case relies on, since it overwrites the pending fields.
void ChannelService::handle(Client &c, other_side::LocalMessage m)
{
    uint8_t ch = m.channel;
    // The debug channel can't be opened here, so it never has a holder.
    bool valid = ch < other_side::kIntercomChannelCount && ch != other_side::IntercomChannelIdDebug;
    std::string name = other_side::intercom_channel_describe(ch);
    switch (m.kind) {
    case LocalKind::Open: {
        if (!valid) {
            queue(c, other_side::local_encode_text(LocalKind::Refused, ch, "no channel " + name + " to open"), false,
                  0);
            return;
        }
        Client *h = holder(ch);
        // Opening a channel the client already holds is no error: it gets the same answers again.
        if (h && h != &c) {
            queue(c,
                  other_side::local_encode_text(LocalKind::Refused, ch,
                                                "channel " + name + " is in use by another program"),
                  false, 0);
            return;
        }
        c.holds[ch] = true;
        // A channel may be open on the link already, for example from a client that has left:
        // drop_client() does not close it there.
        if (!wire_->engine().channel_open(ch)) wire_->open_channel(ch);
        queue(c, other_side::local_encode(LocalKind::Opened, ch), false, 0);
        if (ch == other_side::IntercomChannelIdWifiControl && !last_state_.empty()) {
            uint64_t age = vchip::time_ns() - last_state_ns_;
            // The age in nanoseconds, lowest byte first, then the state as received. One second,
            // 0x3B9ACA00, becomes 00 CA 9A 3B 00 00 00 00. This m hides the message of the same
            // name.
            std::vector<uint8_t> m(8);
            for (int i = 0; i < 8; i++) m[i] = (uint8_t)(age >> (8 * i));
            m.insert(m.end(), last_state_.begin(), last_state_.end());
            queue(c, other_side::local_encode(LocalKind::Remembered, ch, m), false, 0);
        }
        // on_event() passes Ready only to whoever holds the channel at that moment, so a client
        // that opens it afterwards learns of it here.
        if (wire_->engine().peer_channel_ready(ch)) queue(c, other_side::local_encode(LocalKind::Ready, ch), false, 0);
        /* The device sends its chip information once per boot: a later
         * client gets it again from here, as it came. */
        if (ch == other_side::IntercomChannelIdSlInfo) {
            for (const auto &record : sl_info_)
                queue(c, other_side::local_encode(LocalKind::Data, ch, record), false, 0);
        }
        fprintf(stderr, "velmo-sim: %10.3f client %u holds channel %s\n", (double)vchip::time_ns() / 1e9, c.id,
                name.c_str());
        return;
    }
    case LocalKind::Data:
        if (!valid || !c.holds[ch]) {
            queue(c, other_side::local_encode_text(LocalKind::Refused, ch, "channel " + name + " is not open here"),
                  false, 0);
            return;
        }
        if (m.payload.empty()) return;
        c.pending = true;
        c.pending_channel = ch;
        c.pending_data = std::move(m.payload);
        c.pending_done = 0;
        // The result can be ignored: read_client() calls hand_on() again before it takes the next
        // message, and stops there while bytes are left.
        hand_on(c);
        return;
    case LocalKind::Board: {
        std::string answer = board_command(std::string(m.payload.begin(), m.payload.end()));
        fprintf(stderr, "velmo-sim: %10.3f board: %s\n", (double)vchip::time_ns() / 1e9, answer.c_str());
        queue(c, other_side::local_encode_text(LocalKind::Board, 0, answer), false, 0);
        return;
    }
    default: queue(c, other_side::local_encode_text(LocalKind::Refused, ch, "not a request"), false, 0); return;
    }
}

// Each round first finishes the waiting payload, then handles a message already in the parser, and
// only then reads the socket. While a payload waits nothing more is read, so the socket's buffer
// fills and slows the sender down instead of growing memory here.
void ChannelService::read_client(Client &c)
{
    for (;;) {
        if (!hand_on(c)) return;
        std::optional<other_side::LocalMessage> m = c.parser.next();
        if (m) {
            handle(c, std::move(*m));
            continue;
        }
        uint8_t buf[8192];
        ssize_t r = recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) {
            c.parser.feed(buf, (size_t)r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Reached on a real error and when recv returns 0, the end of the stream; service()
        // catches it and drops the client.
        throw std::runtime_error("gone");
    }
}

void ChannelService::write_client(Client &c)
{
    for (unsigned ch = 0; ch < other_side::kIntercomChannelCount; ch++) {
        // The notice waits until the buffer is back within the limit.
        if (!c.dropped_untold[ch] || c.out.size() > kClientBacklog) continue;
        uint32_t n = c.dropped[ch];
        // The total since the client connected, lowest byte first: 258 is 02 01 00 00. If 3
        // payloads are lost and later 2 more, the notices say 3 and then 5.
        uint8_t count[4] = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)};
        std::vector<uint8_t> m = other_side::local_encode(LocalKind::Dropped, (uint8_t)ch, count);
        c.out.insert(c.out.end(), m.begin(), m.end());
        c.dropped_untold[ch] = false;
    }
    size_t done = 0;
    while (done < c.out.size()) {
        // MSG_NOSIGNAL makes a vanished client an EPIPE error; without it SIGPIPE would end the
        // whole simulator by default.
        ssize_t w = send(c.fd, c.out.data() + done, c.out.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += (size_t)w;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        c.out.erase(c.out.begin(), c.out.begin() + (ptrdiff_t)done);
        throw std::runtime_error("gone");
    }
    // What the socket did not take stays at the front for the next call. Erasing once after the
    // loop avoids moving the rest after each send.
    c.out.erase(c.out.begin(), c.out.begin() + (ptrdiff_t)done);
}

// Nothing else is needed to free the channels, as holder() finds them only through the client. The
// log line comes first because the erase destroys the object c refers to.
void ChannelService::drop_client(size_t index, const char *why)
{
    Client &c = *clients_[index];
    std::string held;
    for (unsigned ch = 0; ch < other_side::kIntercomChannelCount; ch++)
        if (c.holds[ch])
            held += std::string(held.empty() ? "" : ", ") + other_side::intercom_channel_get_name((uint8_t)ch);
    fprintf(stderr, "velmo-sim: %10.3f client %u %s%s%s\n", (double)vchip::time_ns() / 1e9, c.id, why,
            held.empty() ? "" : "; released ", held.c_str());
    close(c.fd);
    clients_.erase(clients_.begin() + (ptrdiff_t)index);
}

void ChannelService::service()
{
    if (listen_fd_ < 0) return;
    accept_clients();
    for (size_t i = 0; i < clients_.size();) {
        Client &c = *clients_[i];
        try {
            read_client(c);
            write_client(c);
        } catch (const other_side::LocalProtocolError &) {
            drop_client(i, "does not speak the channel protocol: closed");
            // The erase moved the next client to index i, so i must not advance or that client
            // would miss its turn.
            continue;
        } catch (const std::runtime_error &) {
            drop_client(i, "left");
            continue;
        }
        i++;
    }
}

} // namespace velmo_sim
