#pragma once
/*
 * The intercom link's far end as velmo-sim offers it.
 *
 * self: the other side's library, attached to the virtual USART0 and the
 * wake-up line inside the simulation, in virtual time; its channels can be
 * served to programs on this machine (channel_service.h).
 *
 * tcp:PORT and pty: the link's bytes exposed to an external other side. The
 * bridge is the far end of USART0 and of the wake-up line:
 * - every byte the firmware transmits goes to the stream as it ends on the
 *   line; bytes read from the stream are sent to the firmware's receiver at
 *   the line rate, held while the firmware's RTS says "hold";
 * - presence and flow control: the bridge drives the firmware's CTS low
 *   (present) while a peer is connected and keeping up, otherwise high,
 *   which also holds the firmware's transmitter. Keeping up counts what the
 *   peer has not yet taken: the firmware's bytes the bridge still holds
 *   plus those the stream still holds (a TCP socket's bytes not yet
 *   acknowledged by the peer's system, kept few by a small send buffer; the
 *   bytes waiting in the pseudo-terminal for the peer to read). More than
 *   a frame of it holds the firmware, so a peer that stops reading is seen
 *   within a few frames and the firmware's transfer watchdog ends the
 *   link. What the peer's own system has acknowledged counts as taken: its
 *   receive buffer adds to the few frames (velmo keeps its own to about
 *   two; a program with the system's default takes some hundred);
 * - the wake-up line is held high (the other side's pull-up); its pulse is
 *   not carried: the connection stands for presence, so the peer runs
 *   without a wake-up line (stream mode);
 * - the boot starts only once the peer is connected, because the firmware
 *   gives presence and handshake 2000 ms after its wake-up pulse; with pty
 *   that is when the peer opens the terminal;
 * - one peer per boot: the firmware cannot bring its link up again without
 *   a new boot, so over TCP the bridge keeps listening and answers any
 *   later connection with one line saying so, then closes it.
 * External peers need real-time pacing; velmo-sim turns it on.
 */
#include <functional>
#include <memory>
#include <string>

namespace velmo_sim {

class LinkBridge {
public:
    virtual ~LinkBridge() = default;
    /* After power-on, before the first run. For external peers: waits for
     * the peer, looking at `interrupted` now and then (false: it could not
     * be set up, or the wait was interrupted; the reason is on stderr). */
    virtual bool attach(const std::function<bool()> &interrupted) = 0;
    /* Between two slices of simulated time: moves bytes. */
    virtual void service() = 0;
    virtual bool external() const = 0;
    /* Whether the built-in other side serves its channels locally
     * (channel_service.h), and whether anybody uses them now. */
    virtual bool serving() const { return false; }
    virtual bool has_clients() const { return false; }
};

/* "self", "tcp:PORT" or "pty"; nullptr for anything else. With "self" and a
 * non-empty `serve_path`, the built-in other side's channels are served at
 * that path. */
std::unique_ptr<LinkBridge> link_bridge_create(const std::string &mode, const std::string &serve_path = "");

} // namespace velmo_sim
