#pragma once
/*
 * The intercom link from the other side's end, without any I/O of its own.
 *
 * The engine is fed what happens on the wire (bytes the firmware sent, the
 * levels of the firmware's wake-up line and RTS) and the time, and answers
 * with what should happen: bytes to send, the level of its own RTS (the
 * firmware's CTS: presence, then flow control), the next moment it wants
 * to be called again, and events for the application. It reads no clock:
 * every call that can start, stop or run a timer takes `now`, in
 * nanoseconds on the caller's monotonic clock (virtual time in the
 * simulator, the host's steady clock against a running simulator). It calls
 * nobody: what happened during a call is queued as events that the caller
 * takes with next_event() once the call has returned, so the caller may
 * call the engine again while handling one. Transports around it (the
 * simulator's USART0, a socket, a pseudo-terminal) move the bytes and
 * levels; nothing here blocks, sleeps, starts a thread or touches the
 * operating system.
 *
 * The link's life from this end:
 * 1. Asleep: the firmware has not woken us; our RTS is high (absent).
 * 2. A falling edge of the wake-up line (or, for a stream whose connection
 *    stands for presence, the start) begins the bring-up: RTS goes low, so
 *    the firmware sees us present on its CTS.
 * 3. Handshake: the firmware sends each character of its build's git hash
 *    and waits for ours. For each character of OUR configured hash we read
 *    bytes until one equals it, discarding the others, and answer with that
 *    character. Echoing what arrives would pass any build; comparing with
 *    our own hash is the point of the exchange. Nothing follows our last
 *    character: the next byte on the wire is byte 0 of the first frame.
 * 4. Synced: we send nothing until the firmware's first frame has arrived
 *    (the firmware starts receiving frames only once its side is up).
 * 5. Up: frames of 1024 bytes both ways. We announce every channel opened
 *    here with ChannelReady, learn the firmware's from its ChannelReady,
 *    send heartbeats, and report each received frame as an event.
 * 6. Failed: a broken frame, a handshake that did not finish, or a
 *    transfer that stalled ends the link until the firmware wakes us again;
 *    there is no resynchronisation inside a byte stream without markers.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "link/intercom_frame.h"

namespace other_side {

/* Nanoseconds since an epoch of the caller's choosing, on a clock that
 * never goes back. A call given an earlier time than a previous one counts
 * as happening at the latest time seen. */
using LinkTimeNs = uint64_t;

constexpr LinkTimeNs link_ms(uint64_t ms) { return ms * 1000000ull; }

enum class LinkPhase : uint8_t {
    Asleep,    /* waiting for the wake-up pulse; not present */
    Presence,  /* present, waiting for the first handshake character */
    Handshake, /* characters being exchanged */
    Synced,    /* handshake done, waiting for the firmware's first frame */
    Up,        /* frames flow */
    Failed,    /* dead until the next wake-up (or restart) */
};

const char *link_phase_get_name(LinkPhase phase);

struct LinkConfig {
    /* Our own build's git hash, answered character by character. */
    std::string git_hash;
    /* true: the firmware's wake-up pulse starts the bring-up (a wired
     * link, the simulator). false: presence is implied from the start (a
     * stream whose connection stands for it). */
    bool wake_line = true;
    /* The whole handshake must end within this, counted from the wake-up
     * edge, or from the first received byte without a wake-up line. The
     * firmware gives presence and handshake 2000 ms after its 10 ms pulse. */
    uint32_t sync_timeout_ms = 2500;
    /* The firmware's first frame must follow the handshake within this. */
    uint32_t first_frame_timeout_ms = 1000;
    /* Every transfer unit (a frame, a handshake character) must leave the
     * wire within this once it is the oldest one pending, as on the
     * firmware's side. 0: no limit. */
    uint32_t tx_timeout_ms = 1000;
    /* Silence from the firmware for this long, while we are reading, ends
     * the link; it sends a heartbeat every 5000 ms. 0: no limit. */
    uint32_t rx_timeout_ms = 12000;
    /* Our heartbeat: at once when the link comes up, then at this period.
     * 0: none. */
    uint32_t heartbeat_period_ms = 5000;
    /* Bytes of frames that `send` may leave not yet off the wire (waiting
     * for the transport or in its hands); meta messages and raw sends are
     * not limited but count. 0: no limit. */
    size_t tx_queue_limit = 256 * kIntercomFrameSize;
};

struct LinkCounters {
    uint64_t frames_rx = 0; /* valid frames received */
    uint64_t frames_tx = 0; /* frames queued (payload, meta, raw) */
    uint64_t heartbeats_rx = 0;
    uint64_t heartbeats_tx = 0;
    uint64_t handshake_discarded = 0; /* bytes that were not the expected character */
    uint64_t bytes_ignored = 0;       /* bytes while asleep or failed */
    uint64_t frames_unhandled = 0;    /* payload frames on a channel not opened here */
    uint64_t protocol_violations = 0;
    uint64_t wake_pulses = 0;
};

/* ---- what the application hears of the link, in the order it happened ---- */

struct LinkPhaseChanged {
    LinkPhase phase;
};
/* Unknown on (re)start, Ok when the first frame arrived, an error when the
 * link ended; `reason` says why in words. */
struct LinkStatusChanged {
    IntercomStatus status;
    std::string reason;
};
/* The wake-up line went back high after `low_ns` low. */
struct LinkWakePulse {
    LinkTimeNs low_ns;
};
/* Character `index` of the hash arrived and was answered. */
struct LinkHandshakeChar {
    size_t index;
    uint8_t ch;
};
/* A byte other than character `index` of the hash was dropped. */
struct LinkHandshakeDiscarded {
    size_t index;
    uint8_t byte;
};
struct LinkMetaReceived {
    IntercomMetaFrame meta;
};
struct LinkMetaSent {
    IntercomMetaFrame meta;
};
/* A valid frame on a payload channel opened here: one frame's payload (at
 * most 1019 bytes; longer payloads arrive as consecutive frames). */
struct LinkFrameReceived {
    IntercomFrame frame;
    uint8_t channel_id() const { return frame.channel_id; }
    std::span<const uint8_t> payload() const { return {frame.data, frame.data_size}; }
};
/* A valid frame on a payload channel not opened here; dropped. */
struct LinkFrameUnhandled {
    IntercomFrame frame;
};
/* A valid frame outside the protocol (channel id above 12, a meta message
 * of a size other than 2, of an unknown type, or announcing a channel above
 * 11); it is dropped and the link stays up. */
struct LinkProtocolViolation {
    IntercomFrame frame;
    std::string what;
};
/* The frame that failed the validity rule and ended the link. */
struct LinkFrameInvalid {
    IntercomFrame frame;
};

using LinkEvent = std::variant<LinkPhaseChanged, LinkStatusChanged, LinkWakePulse, LinkHandshakeChar,
                               LinkHandshakeDiscarded, LinkMetaReceived, LinkMetaSent, LinkFrameReceived,
                               LinkFrameUnhandled, LinkProtocolViolation, LinkFrameInvalid>;

class LinkEngine {
public:
    /* Starts asleep or, without a wake-up line, with the bring-up begun at
     * `now`. */
    LinkEngine(LinkTimeNs now, LinkConfig config);
    LinkEngine(const LinkEngine &) = delete;
    LinkEngine &operator=(const LinkEngine &) = delete;

    /* ---- the wire, towards the engine ---- */

    /* Bytes the firmware transmitted, in order. */
    void rx(LinkTimeNs now, const uint8_t *data, size_t size);
    /* The firmware's wake-up line. A falling edge (re)starts the bring-up,
     * whatever the phase: the firmware pulses it once per boot. The line is
     * taken as high until told otherwise. */
    void set_wake_level(LinkTimeNs now, bool level);
    /* The firmware's RTS: high asks us to hold our transmitter. Recorded
     * for the transports that gate on it; the transfer watchdog counts the
     * time we are held. */
    void set_peer_rts(bool level);
    /* Runs the timers that are due at `now`. Call it at next_deadline();
     * no other call runs a timer. */
    void poll(LinkTimeNs now);

    /* ---- the wire, from the engine ----
     *
     * A byte to send goes through three states: waiting (in tx_peek()),
     * taken (the transport has it, for example in a socket or a UART's
     * queue), and off the wire (the far end has it; the transfer watchdog
     * and the queue limit stop counting it). A transport reports each step
     * once: tx_taken(n) when it takes the first `n` waiting bytes, and
     * tx_left_wire(now, n) as they leave. One that cannot tell when bytes
     * leave calls both, in that order, when it takes them. */

    /* Bytes waiting for the transport, oldest first. */
    std::span<const uint8_t> tx_peek() const;
    /* The transport took the first `n` bytes of tx_peek(). */
    void tx_taken(size_t n);
    /* `n` more of the taken bytes, oldest first, have left the wire at
     * `now`. More than were taken counts as all of them. */
    void tx_left_wire(LinkTimeNs now, size_t n);
    /* Taken but not yet off the wire. */
    uint64_t tx_in_transit() const { return taken_total_ - done_total_; }
    /* Our RTS, the firmware's CTS: low while present and reading. */
    bool rts_level() const;
    /* Whether the firmware's RTS asks us to hold. */
    bool peer_holding() const { return peer_rts_; }
    /* When poll() next has something to do; nothing while no timer runs. */
    std::optional<LinkTimeNs> next_deadline() const;

    /* ---- events ---- */

    /* The oldest event not yet taken, or nothing. Events wait until taken;
     * a caller takes them after each call that can produce them (any call
     * with `now`). */
    std::optional<LinkEvent> next_event();
    bool has_event() const { return !events_.empty(); }

    /* ---- the application ---- */

    /* Opens a payload channel (0 to 11) here: its frames become
     * LinkFrameReceived events, and the firmware is told with ChannelReady,
     * at once when the link is up, else as soon as it comes up. Opening
     * again announces the channel again. */
    void open_channel(LinkTimeNs now, uint8_t channel_id);
    bool channel_open(uint8_t channel_id) const;
    /* Whether the firmware announced the channel since the bring-up. */
    bool peer_channel_ready(uint8_t channel_id) const;
    /* Queues `size` bytes (at least one) on a payload channel as frames of
     * at most 1019 bytes. Returns the bytes taken: 0 unless the link is up
     * and the firmware announced the channel; fewer than `size` when the
     * transmit queue limit cuts the payload at a frame boundary. */
    size_t send(LinkTimeNs now, uint8_t channel_id, const void *data, size_t size);
    /* Queues a frame exactly as given (a wrong check, any channel, any
     * size), in any phase: for diagnostics and fault injection. */
    void send_frame(LinkTimeNs now, const IntercomFrame &frame);
    /* Queues bytes as they are, in any phase. */
    void send_raw(LinkTimeNs now, const uint8_t *data, size_t size);

    /* Stops reading: our RTS goes high so that the firmware holds its
     * transmitter; bytes still arriving are kept and handled on resuming,
     * and the silence timer does not run meanwhile. */
    void set_rx_paused(LinkTimeNs now, bool paused);
    bool rx_paused() const { return rx_paused_; }

    /* Forgets the link and waits for a new wake-up (or, without a wake-up
     * line, starts a new bring-up at once). Opened channels stay open and
     * are announced again. */
    void restart(LinkTimeNs now);

    LinkPhase phase() const { return phase_; }
    IntercomStatus status() const { return status_; }
    /* Why the link failed, empty while it has not. */
    const std::string &failure() const { return failure_; }
    const LinkCounters &counters() const { return counters_; }
    const LinkConfig &config() const { return cfg_; }
    /* Handshake characters matched so far. */
    size_t handshake_progress() const { return hash_index_; }

private:
    void at(LinkTimeNs now)
    {
        if (now > now_) now_ = now;
    }
    void emit(LinkEvent event) { events_.push_back(std::move(event)); }
    void set_phase(LinkPhase phase);
    void set_status(IntercomStatus status, const std::string &reason);
    void reset_link(LinkPhase phase);
    void begin_bring_up();
    void handshake_complete();
    void process(const uint8_t *data, size_t size);
    void handshake_byte(uint8_t byte);
    void frame_complete();
    void go_up();
    void dispatch(const IntercomFrame &frame);
    void dispatch_meta(const IntercomFrame &frame);
    void violation(const IntercomFrame &frame, const std::string &what);
    void fail(IntercomStatus status, const std::string &reason);
    void queue_unit(const uint8_t *data, size_t size);
    void queue_frame(const IntercomFrame &frame);
    void send_meta(IntercomMetaFrameType type, uint8_t channel_id);
    size_t untaken() const { return txq_.size() - txq_head_; }
    void drop_untaken();

    LinkConfig cfg_;
    /* The latest time a call was given. */
    LinkTimeNs now_ = 0;
    std::deque<LinkEvent> events_;

    LinkPhase phase_ = LinkPhase::Asleep;
    IntercomStatus status_ = IntercomStatusUnknown;
    std::string failure_;
    LinkCounters counters_;

    bool wake_level_ = true;
    LinkTimeNs wake_fell_at_ = 0;
    bool peer_rts_ = false;
    bool rx_paused_ = false;
    std::vector<uint8_t> rx_backlog_;

    size_t hash_index_ = 0;
    std::optional<LinkTimeNs> sync_deadline_;
    std::optional<LinkTimeNs> rx_deadline_;
    std::optional<LinkTimeNs> next_heartbeat_;

    std::array<uint8_t, kIntercomFrameSize> rx_buf_ {};
    size_t rx_fill_ = 0;

    /* Transmit queue: bytes not yet taken start at txq_head_; units are
     * the cumulative end offsets of what was queued, for the watchdog. */
    std::vector<uint8_t> txq_;
    size_t txq_head_ = 0;
    uint64_t queued_total_ = 0, taken_total_ = 0, done_total_ = 0;
    std::deque<uint64_t> unit_ends_;
    LinkTimeNs head_since_ = 0;

    std::array<bool, kIntercomChannelCount> opened_ {};
    std::array<bool, kIntercomChannelCount> peer_ready_ {};
};

} // namespace other_side
