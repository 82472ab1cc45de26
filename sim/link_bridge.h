#pragma once
/*
 * The intercom link's far end as velmo-sim offers it.
 *
 * self: the other side's library, attached to the virtual USART0 and the
 * wake-up line inside the simulation, in virtual time.
 *
 * tcp:PORT and pty: the link's bytes exposed to an external other side. The
 * bridge is the far end of USART0 and of the wake-up line:
 * - every byte the firmware transmits goes to the stream as it ends on the
 *   line; bytes read from the stream are sent to the firmware's receiver at
 *   the line rate, held while the firmware's RTS says "hold";
 * - presence: the bridge drives the firmware's CTS low (present) while a
 *   peer is connected and no more than a few frames of the firmware's bytes
 *   wait to be written to it; otherwise high, which also holds the
 *   firmware's transmitter (flow control towards a slow peer);
 * - the wake-up line is held high (the other side's pull-up); its pulse is
 *   not carried: the connection stands for presence, so the peer runs
 *   without a wake-up line (stream mode);
 * - the boot starts only once the peer is connected, because the firmware
 *   gives presence and handshake 2000 ms after its wake-up pulse; with pty
 *   that is when the peer opens the terminal.
 * External peers need real-time pacing; velmo-sim turns it on.
 */
#include <memory>
#include <string>

namespace velmo_sim {

class LinkBridge {
public:
    virtual ~LinkBridge() = default;
    /* After power-on, before the first run. For external peers: waits for
     * the peer (false: it could not be set up; the reason is on stderr). */
    virtual bool attach() = 0;
    /* Between two slices of simulated time: moves bytes. */
    virtual void service() = 0;
    virtual bool external() const = 0;
};

/* "self", "tcp:PORT" or "pty"; nullptr for anything else. */
std::unique_ptr<LinkBridge> link_bridge_create(const std::string &mode);

} // namespace velmo_sim
