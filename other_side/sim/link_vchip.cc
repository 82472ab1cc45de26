#include "link_vchip.h"

namespace other_side {

LinkVchipAdapter::LinkVchipAdapter(LinkConfig link, LinkEventHandler on_event, const LinkVchipConfig &cfg)
    : engine_(vchip::time_ns(), std::move(link)), cfg_(cfg), on_event_(std::move(on_event))
{
    vchip::uart_attach(cfg_.uart_base, this, owner_.id());
    vchip::uart_set_peer_line(cfg_.uart_base, cfg_.peer_baud, true);
    if (cfg_.wake_pull_up) {
        vchip::gpio_drive(cfg_.wake_domain, cfg_.wake_pin, true);
        owner_.at_drop([d = cfg_.wake_domain, p = cfg_.wake_pin] { vchip::gpio_release(d, p); });
    }
    vchip::gpio_on_level(
        cfg_.wake_domain, cfg_.wake_pin, [this](bool level) { input(InputKind::Wake, level); }, owner_.id());
    engine_.set_peer_rts(vchip::uart_rts_level(cfg_.uart_base));
    engine_.set_wake_level(vchip::time_ns(), vchip::gpio_level(cfg_.wake_domain, cfg_.wake_pin));
    cts_ = engine_.rts_level();
    vchip::uart_set_cts(cfg_.uart_base, cts_);
    /* The rest, and the first events, in an event of ours: the handler
     * never runs inside the constructor. */
    kick();
}

LinkVchipAdapter::~LinkVchipAdapter()
{
    /* Our events, the endpoint and the wake-up listener end, and the line is
     * let go; nothing at all if the chip was powered on again since. */
    owner_.drop();
}

/* ---- the application ---- */

void LinkVchipAdapter::open_channel(uint8_t channel_id)
{
    engine_.open_channel(vchip::time_ns(), channel_id);
    kick();
}

size_t LinkVchipAdapter::send(uint8_t channel_id, const void *data, size_t size)
{
    size_t n = engine_.send(vchip::time_ns(), channel_id, data, size);
    kick();
    return n;
}

void LinkVchipAdapter::send_frame(const IntercomFrame &frame)
{
    engine_.send_frame(vchip::time_ns(), frame);
    kick();
}

void LinkVchipAdapter::send_raw(const uint8_t *data, size_t size)
{
    engine_.send_raw(vchip::time_ns(), data, size);
    kick();
}

void LinkVchipAdapter::set_rx_paused(bool paused)
{
    engine_.set_rx_paused(vchip::time_ns(), paused);
    kick();
}

void LinkVchipAdapter::restart()
{
    engine_.restart(vchip::time_ns());
    kick();
}

/* ---- from the chip: recorded now, handled in an event of their own ---- */

void LinkVchipAdapter::uart_tx_byte(uint8_t byte)
{
    bytes_received_++;
    if (tap_) tap_(byte);
    input(InputKind::Byte, byte);
}

void LinkVchipAdapter::uart_rts_changed(bool level) { input(InputKind::Rts, level); }

void LinkVchipAdapter::input(InputKind kind, uint8_t value)
{
    inputs_.push_back({kind, value});
    kick();
}

void LinkVchipAdapter::kick()
{
    if (in_service_) {
        again_ = true;
        return;
    }
    if (service_event_) return;
    service_event_ = vchip::schedule_in(
        0,
        [this] {
            service_event_ = 0;
            service();
        },
        owner_.id());
}

void LinkVchipAdapter::service()
{
    in_service_ = true;
    do {
        again_ = false;
        LinkTimeNs now = vchip::time_ns();
        std::vector<Input> &inputs = serving_;
        inputs.clear();
        inputs.swap(inputs_);
        std::vector<uint8_t> &bytes = rx_bytes_;
        bytes.clear();
        auto flush = [&] {
            if (bytes.empty()) return;
            engine_.rx(now, bytes.data(), bytes.size());
            bytes.clear();
        };
        for (const Input &in : inputs) {
            switch (in.kind) {
            case InputKind::Byte: bytes.push_back(in.value); break;
            case InputKind::Wake:
                flush();
                engine_.set_wake_level(now, in.value);
                break;
            case InputKind::Rts:
                flush();
                engine_.set_peer_rts(in.value);
                /* Released: bytes held on our line move again. */
                if (!in.value) arm_check();
                break;
            }
        }
        flush();
        engine_.poll(now);
        /* What the handler queues in answer goes out with the rest. */
        deliver_events();
        push_tx();
        update_cts();
        arm_timer();
    } while (again_ || !inputs_.empty());
    in_service_ = false;
}

void LinkVchipAdapter::deliver_events()
{
    while (std::optional<LinkEvent> event = engine_.next_event())
        if (on_event_) on_event_(*event);
}

/* ---- towards the chip ---- */

void LinkVchipAdapter::push_tx()
{
    auto pending = engine_.tx_peek();
    if (pending.empty()) return;
    size_t n = pending.size();
    vchip::uart_peer_send(cfg_.uart_base, pending.data(), n);
    handed_ += n;
    engine_.tx_taken(n);
    arm_check();
}

/* The UART model tells how many of our bytes are still queued or on the
 * line; what has gone since the last look is reported to the engine. */
void LinkVchipAdapter::check_sent()
{
    size_t queued = vchip::uart_peer_pending(cfg_.uart_base);
    uint64_t gone = handed_ > queued ? handed_ - queued : 0;
    if (gone > done_) {
        uint64_t n = gone - done_;
        done_ = gone;
        engine_.tx_left_wire(vchip::time_ns(), (size_t)n);
        /* The transfer watchdog moved on: its timer is set anew. */
        kick();
    }
    arm_check();
}

void LinkVchipAdapter::arm_check()
{
    if (check_event_ || done_ >= handed_) return;
    /* Held by the firmware's RTS: nothing moves until it falls, and its
     * change brings us back here. */
    if (vchip::uart_rts_level(cfg_.uart_base)) return;
    size_t queued = vchip::uart_peer_pending(cfg_.uart_base);
    uint64_t frame = vchip::uart_frame_cycles(cfg_.uart_base);
    /* A UART without a rate yet sends nothing; look again a little later. */
    uint64_t wait = frame ? frame * (queued ? queued : 1) : vchip::ms_to_cycles(1);
    check_event_ = vchip::schedule_in(
        wait,
        [this] {
            check_event_ = 0;
            check_sent();
        },
        owner_.id());
}

void LinkVchipAdapter::arm_timer()
{
    std::optional<LinkTimeNs> d = engine_.next_deadline();
    if (d == armed_deadline_ && (timer_event_ || !d)) return;
    /* A deadline that moved later (the watchdogs start over with every
     * byte) keeps the earlier event: it only looks early, polls the engine
     * and arms the deadline of then, instead of a cancel and a schedule per
     * byte. */
    if (timer_event_ && d && armed_deadline_ && *armed_deadline_ <= *d) return;
    if (timer_event_) vchip::cancel(timer_event_);
    timer_event_ = 0;
    armed_deadline_ = d;
    if (!d) return;
    LinkTimeNs now = vchip::time_ns();
    /* One cycle more than the conversion gives, so that the event never
     * lands before the deadline and time always moves between looks. */
    uint64_t wait = (*d > now ? vchip::ns_to_cycles(*d - now) : 0) + 1;
    timer_event_ = vchip::schedule_in(
        wait,
        [this] {
            timer_event_ = 0;
            armed_deadline_.reset();
            kick();
        },
        owner_.id());
}

void LinkVchipAdapter::update_cts()
{
    bool level = engine_.rts_level();
    if (level == cts_) return;
    cts_ = level;
    vchip::uart_set_cts(cfg_.uart_base, level);
}

} // namespace other_side
