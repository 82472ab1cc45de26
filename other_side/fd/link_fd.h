#pragma once
/*
 * The link over a byte stream: a connection to a running simulator's link
 * bridge (TCP or a Unix socket), or a pseudo-terminal or serial device.
 * This is the only part of the other side's library that touches the
 * operating system; the engine itself stays free of it.
 *
 * The stream carries the link's bytes and nothing else. Presence is implied
 * by the connection (run the engine without a wake-up line); flow control
 * is the stream's own: while the engine holds its RTS high we stop reading,
 * so the stream's buffers fill and hold the far end, and a full send
 * buffer holds us. Both ends keep those buffers small, so that an end that
 * stops reading is seen within a few frames: a TCP connection is opened
 * with a small receive buffer, and our bytes count as off the wire only
 * once the far end's system has acknowledged them (the socket's or the
 * terminal's output queue says what is still on its way). This transport is
 * small on purpose: a bridge that carries the lines as well gets a
 * transport of its own beside it.
 */
#include <string>

#include "link/link_engine.h"

namespace other_side {

class LinkFdTransport {
public:
    /* Takes `fd` over (it is closed with the transport) and makes it
     * non-blocking. */
    LinkFdTransport(LinkEngine &engine, int fd);
    ~LinkFdTransport();
    LinkFdTransport(const LinkFdTransport &) = delete;
    LinkFdTransport &operator=(const LinkFdTransport &) = delete;

    int fd() const { return fd_; }
    /* What to poll the descriptor for now: input while the engine reads,
     * output while it has bytes waiting. */
    short poll_events() const;
    /* Moves what it can in both directions after poll reported `revents`
     * (0 just tries), and tells the engine what has left the wire, at
     * `now`. Returns false once the stream has ended. */
    bool handle(LinkTimeNs now, short revents);
    /* Bytes written to the descriptor that its output queue still holds. */
    uint64_t in_queue() const { return written_ - left_; }
    /* Bytes read from the stream and written to it so far. */
    uint64_t bytes_read() const { return read_; }
    uint64_t bytes_written() const { return written_; }
    bool closed() const { return closed_; }
    /* Why the stream ended: "closed by peer" or the system's error text. */
    const std::string &error() const { return error_; }

private:
    void read_some(LinkTimeNs now);
    void write_some();
    void report_left(LinkTimeNs now);
    void end(const std::string &why);

    LinkEngine &engine_;
    int fd_;
    /* Whether the descriptor can say how much of its output is still
     * queued (a TCP socket, a terminal). */
    bool queue_known_ = false;
    uint64_t written_ = 0, left_ = 0, read_ = 0;
    bool closed_ = false;
    std::string error_;
};

/* Opens a stream: "tcp:HOST:PORT" (HOST may be a bracketed IPv6 address),
 * "unix:PATH", or the path of a terminal device (a pseudo-terminal; set to
 * raw mode). Throws std::runtime_error with the reason. */
int link_fd_open(const std::string &where);

/* The host's monotonic clock, in the engine's nanoseconds. */
LinkTimeNs link_fd_now();

/* One turn of an event loop over the transport: waits for the stream until
 * the engine's next deadline, at most `max_wait_ms` (negative: no limit
 * but the deadline), moves bytes, runs the engine's timers, with the time
 * taken from `now`. Returns false once the stream has ended; a signal only
 * cuts the wait short. The caller takes the engine's events afterwards. */
bool link_fd_step(LinkEngine &engine, LinkFdTransport &transport, int max_wait_ms, LinkTimeNs (*now)() = link_fd_now);

} // namespace other_side
