#pragma once
/*
 * The local channel service (local/local_channels.h) from a program on this
 * machine: where velmo-sim serves it, and a client over its Unix socket.
 */
#include <signal.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "link/link_engine.h"
#include "local/local_channels.h"

namespace other_side {

/* $XDG_RUNTIME_DIR/velmo-sim/channels when that folder is set, else
 * /tmp/velmo-sim-UID/channels. */
std::string local_channels_default_path();

/* What went wrong, in words a user can act on. */
class LocalClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalChannelClient {
public:
    /* Connects; a missing or dead socket throws LocalClientError saying that
     * no simulator serves there. */
    explicit LocalChannelClient(const std::string &path);
    ~LocalChannelClient();
    LocalChannelClient(const LocalChannelClient &) = delete;
    LocalChannelClient &operator=(const LocalChannelClient &) = delete;

    int fd() const { return fd_; }
    /* Writes the whole message, waiting while the socket is full; the end
     * of the connection throws LocalClientError. */
    void send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload = {});
    /* Writes what it can without waiting; false when the socket is full
     * (nothing written then, or the rest is kept and goes first next time). */
    bool try_send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload);
    bool flush();
    bool has_unsent() const { return !out_.empty(); }
    /* The next message, waiting until `deadline` (link_fd_now() time) or
     * until `*stop` is set; nullopt then. The end of the connection or a
     * stream that is not the service's throws LocalClientError. */
    std::optional<LocalMessage> receive(LinkTimeNs deadline, const volatile sig_atomic_t *stop);
    /* A message already here, without waiting (reads what the socket has). */
    std::optional<LocalMessage> poll_message();

    /* Last link status the service reported. */
    uint8_t link_status() const { return link_status_; }
    const std::string &link_reason() const { return link_reason_; }

private:
    std::optional<LocalMessage> take();
    bool read_some();

    int fd_ = -1;
    LocalParser parser_;
    std::vector<uint8_t> out_;
    uint8_t link_status_ = 1; /* Unknown */
    std::string link_reason_;
};

} // namespace other_side
