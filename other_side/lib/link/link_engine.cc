/*
 * Runs the link as a state machine driven by its callers. Received bytes pass through process,
 * which hands them to the handshake or gathers them into whole frames for dispatch; poll ends the
 * link on an expired timer and sends heartbeats. Whatever is to be sent goes through queue_unit
 * into one byte queue, which the transport drains with tx_peek, tx_taken and tx_left_wire. Three
 * running totals (queued, taken, done) tie that queue to the transfer watchdog and the send limit.
 * Methods given a time call at first, so the timers they set count from the latest time seen.
 */
#include "link/link_engine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace other_side {

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // Longer text is cut to 255 characters; vsnprintf still terminates it.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Guards the calls that use the id as an array index; the two const queries return false for such
// an id instead.
void check_channel(uint8_t channel_id)
{
    if (channel_id >= kIntercomChannelCount) throw std::invalid_argument("intercom payload channel id above 11");
}

} // namespace

const char *link_phase_get_name(LinkPhase phase)
{
    switch (phase) {
    case LinkPhase::Asleep: return "Asleep";
    case LinkPhase::Presence: return "Presence";
    case LinkPhase::Handshake: return "Handshake";
    case LinkPhase::Synced: return "Synced";
    case LinkPhase::Up: return "Up";
    case LinkPhase::Failed: return "Failed";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Invalid";
}

LinkEngine::LinkEngine(LinkTimeNs now, LinkConfig config) : cfg_(std::move(config)), now_(now)
{
    // With a wake-up line the member defaults already describe a sleeping link. Without one, the
    // phase events of the bring-up are queued here, before the caller can make its first call.
    if (!cfg_.wake_line) begin_bring_up();
}

/* ---- state ---- */

void LinkEngine::set_phase(LinkPhase phase)
{
    // Entering the current phase again is silent: a restart while still in Presence queues no
    // phase event.
    if (phase == phase_) return;
    phase_ = phase;
    emit(LinkPhaseChanged {phase});
}

void LinkEngine::set_status(IntercomStatus status, const std::string &reason)
{
    // Only a change of status is reported, so a new reason for the same status is not passed on.
    if (status == status_) return;
    status_ = status;
    emit(LinkStatusChanged {status, reason});
}

void LinkEngine::drop_untaken()
{
    // Cuts the buffer at the first untaken byte and moves the queued total back to match. Units
    // queued later then end at offsets that still line up with done_total_, which goes on counting
    // the bytes in transit.
    txq_.resize(txq_head_);
    queued_total_ = taken_total_;
    /* What the transport already holds still goes out; only the watchdog
     * forgets it, so that it cannot end a link that is being rebuilt. */
    unit_ends_.clear();
}

void LinkEngine::reset_link(LinkPhase phase)
{
    // Clears everything learned from the peer, but keeps opened_, the counters, the levels of both
    // lines and the pause state, which outlive a single bring-up.
    drop_untaken();
    rx_backlog_.clear();
    rx_fill_ = 0;
    hash_index_ = 0;
    sync_deadline_.reset();
    rx_deadline_.reset();
    next_heartbeat_.reset();
    peer_ready_.fill(false);
    failure_.clear();
    set_status(IntercomStatusUnknown, phase == LinkPhase::Asleep ? "waiting for the wake-up pulse" : "bring-up");
    set_phase(phase);
}

void LinkEngine::begin_bring_up()
{
    reset_link(LinkPhase::Presence);
    /* Through a wake-up line the firmware's budget runs from its pulse;
     * over a stream the first character is the first sign of it. */
    if (cfg_.wake_line && cfg_.sync_timeout_ms) sync_deadline_ = now_ + link_ms(cfg_.sync_timeout_ms);
    // An empty hash has no character to wait for, and handshake_byte would index past its end, so
    // the link goes straight to Synced.
    if (cfg_.git_hash.empty()) handshake_complete();
}

void LinkEngine::handshake_complete()
{
    sync_deadline_.reset();
    // The byte after the last hash character is byte 0 of a frame, so the frame buffer must start
    // empty.
    rx_fill_ = 0;
    if (cfg_.first_frame_timeout_ms) rx_deadline_ = now_ + link_ms(cfg_.first_frame_timeout_ms);
    set_phase(LinkPhase::Synced);
}

void LinkEngine::fail(IntercomStatus status, const std::string &reason)
{
    // The first failure wins; a later one cannot overwrite its reason.
    if (phase_ == LinkPhase::Failed) return;
    drop_untaken();
    // With the timers cleared, next_deadline returns nothing and a failed link does not ask to be
    // polled.
    sync_deadline_.reset();
    rx_deadline_.reset();
    next_heartbeat_.reset();
    failure_ = reason;
    set_phase(LinkPhase::Failed);
    set_status(status, reason);
}

void LinkEngine::restart(LinkTimeNs now)
{
    at(now);
    if (cfg_.wake_line)
        reset_link(LinkPhase::Asleep);
    else
        begin_bring_up();
}

/* ---- inputs ---- */

void LinkEngine::set_wake_level(LinkTimeNs now, bool level)
{
    at(now);
    // Only edges count, so a transport may report the same level repeatedly without restarting the
    // link.
    if (level == wake_level_) return;
    wake_level_ = level;
    if (!level) {
        wake_fell_at_ = now_;
        counters_.wake_pulses++;
        begin_bring_up();
    } else {
        // The line starts out high, so a rising edge has always been preceded by a fall that set
        // wake_fell_at_.
        emit(LinkWakePulse {now_ - wake_fell_at_});
    }
}

void LinkEngine::set_peer_rts(bool level) { peer_rts_ = level; }

void LinkEngine::set_rx_paused(LinkTimeNs now, bool paused)
{
    at(now);
    if (paused == rx_paused_) return;
    rx_paused_ = paused;
    if (paused) return;
    /* The silence was ours: the firmware gets a full period again. */
    if (rx_deadline_) {
        // Synced is still waiting for the first frame and has its own limit; afterwards the
        // general silence limit applies.
        uint32_t ms = phase_ == LinkPhase::Synced ? cfg_.first_frame_timeout_ms : cfg_.rx_timeout_ms;
        rx_deadline_ = now_ + link_ms(ms);
    }
    // The swap leaves the member empty for the next pause. The deadline was renewed first, so
    // frames found in the backlog push it on from there.
    std::vector<uint8_t> backlog;
    backlog.swap(rx_backlog_);
    process(backlog.data(), backlog.size());
}

void LinkEngine::rx(LinkTimeNs now, const uint8_t *data, size_t size)
{
    at(now);
    if (rx_paused_) {
        // Held bytes are handled at the time of resuming, not at the time they arrived.
        rx_backlog_.insert(rx_backlog_.end(), data, data + size);
        return;
    }
    process(data, size);
}

void LinkEngine::process(const uint8_t *data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        // The phase is read again on each pass because the bytes themselves change it. With the
        // hash "ab" and 1026 bytes in one call, two go to the handshake and the other 1024 fill
        // the first frame.
        switch (phase_) {
        case LinkPhase::Asleep:
        // Also reached in mid-buffer: when a frame ends the link, the bytes behind it are counted
        // here and dropped.
        case LinkPhase::Failed: counters_.bytes_ignored += size - i; return;
        case LinkPhase::Presence:
        case LinkPhase::Handshake: handshake_byte(data[i++]); break;
        case LinkPhase::Synced:
        case LinkPhase::Up: {
            // Takes no more than the current frame still lacks: with 1000 bytes held and 100
            // arriving, 24 complete the frame and 76 start the next.
            size_t n = std::min(size - i, kIntercomFrameSize - rx_fill_);
            memcpy(rx_buf_.data() + rx_fill_, data + i, n);
            rx_fill_ += n;
            i += n;
            if (rx_fill_ == kIntercomFrameSize) {
                rx_fill_ = 0;
                frame_complete();
            }
            break;
        }
        }
    }
}

void LinkEngine::handshake_byte(uint8_t byte)
{
    if (phase_ == LinkPhase::Presence) {
        // With a wake-up line the deadline already runs from the pulse and must not be extended by
        // the first byte.
        if (!sync_deadline_ && cfg_.sync_timeout_ms) sync_deadline_ = now_ + link_ms(cfg_.sync_timeout_ms);
        set_phase(LinkPhase::Handshake);
    }
    uint8_t expected = (uint8_t)cfg_.git_hash[hash_index_];
    // A mismatch leaves hash_index_ where it is. For the hash "a1", the bytes x, a, 1 give one
    // discard and two answers.
    if (byte != expected) {
        counters_.handshake_discarded++;
        emit(LinkHandshakeDiscarded {hash_index_, byte});
        return;
    }
    /* Our own character, never the received one as such: equal here by
     * construction, but the point is that a different build never gets it. */
    queue_unit(&expected, 1);
    emit(LinkHandshakeChar {hash_index_, expected});
    if (++hash_index_ == cfg_.git_hash.size()) handshake_complete();
}

void LinkEngine::frame_complete()
{
    IntercomFrame frame;
    memcpy(&frame, rx_buf_.data(), sizeof frame);
    if (!intercom_frame_is_valid(&frame)) {
        // An oversized data_size is reported by itself; otherwise the message shows both the
        // received and the computed check.
        std::string why = frame.data_size > kIntercomFrameDataSize
            ? format("corrupt frame received: data_size %u", (unsigned)frame.data_size)
            : format("corrupt frame received: check 0x%04X, computed 0x%04X", (unsigned)frame.check,
                     (unsigned)intercom_frame_get_checksum(&frame));
        emit(LinkFrameInvalid {frame});
        fail(IntercomStatusErrorFraming, why);
        return;
    }
    counters_.frames_rx++;
    // This also replaces the first-frame deadline. With no silence limit it has to be cleared, or
    // it would later end a link that is up.
    if (cfg_.rx_timeout_ms)
        rx_deadline_ = now_ + link_ms(cfg_.rx_timeout_ms);
    else
        rx_deadline_.reset();
    // Going up before dispatching puts the Up and Ok events ahead of the event for the frame that
    // caused them.
    if (phase_ == LinkPhase::Synced) go_up();
    dispatch(frame);
}

void LinkEngine::go_up()
{
    set_phase(LinkPhase::Up);
    set_status(IntercomStatusOk, "first frame received");
    // Channels opened before the link came up were only recorded, so they are announced now.
    for (unsigned id = 0; id < kIntercomChannelCount; id++)
        if (opened_[id]) send_meta(IntercomMetaFrameTypeChannelReady, (uint8_t)id);
    if (cfg_.heartbeat_period_ms) {
        send_meta(IntercomMetaFrameTypeHeartbeat, 0);
        next_heartbeat_ = now_ + link_ms(cfg_.heartbeat_period_ms);
    }
}

void LinkEngine::dispatch(const IntercomFrame &frame)
{
    // Ids 0 to 11 carry payload, 12 carries meta messages, and anything higher is a violation.
    uint8_t id = frame.channel_id;
    if (id < kIntercomChannelCount) {
        if (opened_[id]) {
            emit(LinkFrameReceived {frame});
        } else {
            counters_.frames_unhandled++;
            emit(LinkFrameUnhandled {frame});
        }
    } else if (id == IntercomChannelIdMax) {
        dispatch_meta(frame);
    } else {
        violation(frame, format("frame on channel %u, above the meta channel", (unsigned)id));
    }
}

void LinkEngine::dispatch_meta(const IntercomFrame &frame)
{
    if (frame.data_size != sizeof(IntercomMetaFrame)) {
        violation(frame, format("meta frame of %u bytes", (unsigned)frame.data_size));
        return;
    }
    IntercomMetaFrame meta;
    // Copied out because the payload is plain bytes; the size check above makes the copy exact.
    memcpy(&meta, frame.data, sizeof meta);
    switch (meta.type) {
    case IntercomMetaFrameTypeChannelReady: {
        uint8_t id = meta.channel_ready.channel_id;
        // The id comes from the peer and indexes peer_ready_, so it is checked before use.
        if (id >= kIntercomChannelCount) {
            violation(frame, format("ChannelReady for channel %u", (unsigned)id));
            return;
        }
        peer_ready_[id] = true;
        emit(LinkMetaReceived {meta});
        return;
    }
    case IntercomMetaFrameTypeHeartbeat:
        // Nothing else to do: frame_complete has already renewed the silence deadline, as for any
        // valid frame.
        counters_.heartbeats_rx++;
        emit(LinkMetaReceived {meta});
        return;
    default: violation(frame, format("meta message of type %u", (unsigned)meta.type)); return;
    }
}

// Unlike fail, this leaves phase and timers alone: the frame was valid, so frame boundaries are
// still known.
void LinkEngine::violation(const IntercomFrame &frame, const std::string &what)
{
    counters_.protocol_violations++;
    emit(LinkProtocolViolation {frame, what});
}

/* ---- timers ---- */

std::optional<LinkTimeNs> LinkEngine::next_deadline() const
{
    std::optional<LinkTimeNs> d;
    auto take = [&d](std::optional<LinkTimeNs> t) {
        if (t && (!d || *t < *d)) d = t;
    };
    // These conditions must match those in poll; a deadline that poll does not act on would have
    // the caller return at once, again and again.
    if (phase_ != LinkPhase::Failed && cfg_.tx_timeout_ms && !unit_ends_.empty())
        take(head_since_ + link_ms(cfg_.tx_timeout_ms));
    if (!rx_paused_) take(rx_deadline_);
    take(sync_deadline_);
    take(next_heartbeat_);
    return d;
}

void LinkEngine::poll(LinkTimeNs now)
{
    at(now);
    LinkTimeNs t = now_;
    // The timers are checked in a fixed order, and the first that has expired ends the link and
    // the call.
    if (phase_ != LinkPhase::Failed && cfg_.tx_timeout_ms && !unit_ends_.empty() &&
        t >= head_since_ + link_ms(cfg_.tx_timeout_ms)) {
        fail(IntercomStatusErrorTimeout,
             format("transfer to the firmware not complete within %u ms%s", cfg_.tx_timeout_ms,
                    peer_rts_ ? " (held by its flow control)" : ""));
        return;
    }
    if (rx_deadline_ && !rx_paused_ && t >= *rx_deadline_) {
        if (phase_ == LinkPhase::Synced)
            fail(IntercomStatusErrorTimeout,
                 format("no frame from the firmware within %u ms of the handshake", cfg_.first_frame_timeout_ms));
        else
            fail(IntercomStatusErrorTimeout, format("no frame from the firmware for %u ms", cfg_.rx_timeout_ms));
        return;
    }
    if (sync_deadline_ && t >= *sync_deadline_) {
        std::string why = format("handshake timed out after %zu of %zu characters", hash_index_, cfg_.git_hash.size());
        if (phase_ == LinkPhase::Presence) why = "no handshake character from the firmware";
        fail(IntercomStatusErrorSync, why + ", possible version mismatch");
        return;
    }
    if (next_heartbeat_ && phase_ == LinkPhase::Up && t >= *next_heartbeat_) {
        send_meta(IntercomMetaFrameTypeHeartbeat, 0);
        *next_heartbeat_ += link_ms(cfg_.heartbeat_period_ms);
        // Normally the next beat follows the planned time: due at 5000 ms and polled at 5003, it
        // is set to 10000. If poll comes a whole period late, it counts from now, so missed beats
        // are not sent in a burst.
        if (*next_heartbeat_ <= t) *next_heartbeat_ = t + link_ms(cfg_.heartbeat_period_ms);
    }
}

/* ---- transmit ---- */

void LinkEngine::queue_unit(const uint8_t *data, size_t size)
{
    if (!size) return;
    // The watchdog times only the oldest unit. One queued behind others gets its start time when
    // tx_left_wire removes the unit before it.
    if (unit_ends_.empty()) head_since_ = now_;
    txq_.insert(txq_.end(), data, data + size);
    queued_total_ += size;
    unit_ends_.push_back(queued_total_);
}

void LinkEngine::queue_frame(const IntercomFrame &frame)
{
    counters_.frames_tx++;
    queue_unit(reinterpret_cast<const uint8_t *>(&frame), sizeof frame);
}

void LinkEngine::send_meta(IntercomMetaFrameType type, uint8_t channel_id)
{
    IntercomFrame frame {};
    intercom_build_meta_frame(&frame, type, channel_id);
    queue_frame(frame);
    if (type == IntercomMetaFrameTypeHeartbeat) counters_.heartbeats_tx++;
    IntercomMetaFrame meta;
    // Read back from the built frame, so the event shows exactly what was queued.
    memcpy(&meta, frame.data, sizeof meta);
    emit(LinkMetaSent {meta});
}

// The span points into the queue's storage, so it must not be kept across a call that queues or
// takes bytes.
std::span<const uint8_t> LinkEngine::tx_peek() const { return {txq_.data() + txq_head_, untaken()}; }

void LinkEngine::tx_taken(size_t n)
{
    n = std::min(n, untaken());
    txq_head_ += n;
    taken_total_ += n;
    /* Compact once most of the buffer has been taken, so the queue stays small. */
    if (txq_head_ >= 64 * 1024 && txq_head_ * 2 >= txq_.size()) {
        // Only the buffer position changes; the totals count from the engine's start and stay as
        // they are.
        txq_.erase(txq_.begin(), txq_.begin() + (ptrdiff_t)txq_head_);
        txq_head_ = 0;
    }
}

void LinkEngine::tx_left_wire(LinkTimeNs now, size_t n)
{
    at(now);
    n = (size_t)std::min<uint64_t>(n, taken_total_ - done_total_);
    if (!n) return;
    done_total_ += n;
    bool moved = false;
    // A unit is finished once its last byte has left. With units ending at 1024 and 2048, a done
    // total of 1500 removes only the first.
    while (!unit_ends_.empty() && unit_ends_.front() <= done_total_) {
        unit_ends_.pop_front();
        moved = true;
    }
    // The new oldest unit gets a full timeout from here. Progress inside a unit does not restart
    // the timer.
    if (moved) head_since_ = now_;
}

std::optional<LinkEvent> LinkEngine::next_event()
{
    if (events_.empty()) return std::nullopt;
    // Moved out and removed before returning, so the caller may call the engine while handling it.
    LinkEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool LinkEngine::rts_level() const { return phase_ == LinkPhase::Asleep || rx_paused_; }

void LinkEngine::open_channel(LinkTimeNs now, uint8_t channel_id)
{
    // Checked first, so a rejected id changes nothing, not even the engine's time.
    check_channel(channel_id);
    at(now);
    opened_[channel_id] = true;
    if (phase_ == LinkPhase::Up) send_meta(IntercomMetaFrameTypeChannelReady, channel_id);
}

bool LinkEngine::channel_open(uint8_t channel_id) const
{
    return channel_id < kIntercomChannelCount && opened_[channel_id];
}

bool LinkEngine::peer_channel_ready(uint8_t channel_id) const
{
    return channel_id < kIntercomChannelCount && peer_ready_[channel_id];
}

size_t LinkEngine::send(LinkTimeNs now, uint8_t channel_id, const void *data, size_t size)
{
    check_channel(channel_id);
    if (!data || !size) throw std::invalid_argument("intercom send needs a payload");
    at(now);
    if (phase_ != LinkPhase::Up || !peer_ready_[channel_id]) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    size_t sent = 0;
    while (sent < size) {
        // Counts bytes waiting and in transit, and admits whole frames only. With a limit of 2048
        // and 1024 bytes pending, one more frame fits and the next ends the loop.
        if (cfg_.tx_queue_limit && queued_total_ - done_total_ + kIntercomFrameSize > cfg_.tx_queue_limit) break;
        /* A fresh frame each time: nothing of an earlier payload rides in
         * the unused tail. */
        IntercomFrame frame {};
        // The builder returns how much payload it used: 2000 bytes go out as 1019 and then 981.
        sent += intercom_build_frame(&frame, channel_id, p + sent, size - sent);
        queue_frame(frame);
    }
    return sent;
}

void LinkEngine::send_frame(LinkTimeNs now, const IntercomFrame &frame)
{
    at(now);
    queue_frame(frame);
}

void LinkEngine::send_raw(LinkTimeNs now, const uint8_t *data, size_t size)
{
    at(now);
    // However long, the bytes form one unit and share one transfer timeout.
    queue_unit(data, size);
}

} // namespace other_side
