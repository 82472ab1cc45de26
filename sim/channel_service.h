#pragma once
/*
 * The built-in other side's channels, served to programs on this machine
 * (velmo) over a Unix socket, in the local channel protocol
 * (other_side/lib/local/local_channels.h).
 *
 * The built-in other side owns the link; a client asks for channels, and
 * the service announces each to the firmware (once; the link cannot take an
 * announcement back) and forwards payloads both ways: the client's as it
 * sends them, once the firmware has announced the channel; the firmware's
 * as they arrive, to the client that holds the channel, or nowhere when
 * none does. One client per channel; several clients at once, each on its
 * own channels. A client that does not read has the firmware's payloads
 * dropped for it (counted and told), never the firmware held.
 *
 * The socket is made only if nothing answers at the path: a second
 * simulator leaves the first one's socket alone and says so.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/link_engine.h"
#include "link_vchip.h"
#include "local/local_channels.h"

namespace velmo_sim {

class ChannelService {
public:
    explicit ChannelService(std::string path);
    ~ChannelService();
    ChannelService(const ChannelService &) = delete;
    ChannelService &operator=(const ChannelService &) = delete;

    /* Makes the socket and says where on stderr; false (with the reason
     * said) when it cannot, in which case the simulation runs without. */
    bool start(other_side::LinkVchipAdapter *wire);
    /* Every event of the built-in other side's engine. */
    void on_event(const other_side::LinkEvent &event);
    /* Between two slices of simulated time: accepts, reads, writes. */
    void service();
    bool has_clients() const { return !clients_.empty(); }

private:
    struct Client;
    void accept_clients();
    void read_client(Client &c);
    void handle(Client &c, other_side::LocalMessage m);
    bool hand_on(Client &c);
    void queue(Client &c, const std::vector<uint8_t> &msg, bool droppable, uint8_t channel);
    void write_client(Client &c);
    void drop_client(size_t index, const char *why);
    Client *holder(uint8_t channel);

    std::string path_;
    other_side::LinkVchipAdapter *wire_ = nullptr;
    int listen_fd_ = -1;
    std::vector<std::unique_ptr<Client>> clients_;
    uint8_t status_ = other_side::IntercomStatusUnknown;
    std::string reason_;
    unsigned next_id_ = 1;
    /* The device's last BackendInfo and when it came (virtual ns). */
    std::vector<uint8_t> last_state_;
    uint64_t last_state_ns_ = 0;
    /* The chip information the device sent on SlInfo (once per boot), for
     * every later client that opens the channel. */
    std::vector<std::vector<uint8_t>> sl_info_;
};

} // namespace velmo_sim
