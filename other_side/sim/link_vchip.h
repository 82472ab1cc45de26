#pragma once
/*
 * The link engine on the virtual chip's wire, in virtual time: the far end
 * of USART0 (the firmware's TX into the engine, the engine's bytes into the
 * firmware's RX at the line rate, under the firmware's RTS), the engine's
 * RTS on the firmware's CTS pad, and the wake-up line's level into the
 * engine. The engine's timers become events of the chip, so a test that
 * runs the simulation to a condition or a virtual deadline drives both ends
 * deterministically.
 *
 * The adapter owns its engine and stands between it and everyone else:
 * the application's calls go through it (they take the chip's time and
 * get what they produced moving), and it takes the engine's events and
 * hands them to the application's handler from a model event of its own,
 * never from inside an engine call or a register access of the firmware.
 * The handler may call the adapter again.
 *
 * Use, once the chip is powered on (fwtest::boot_firmware() has returned,
 * or after vchip::power_on()):
 *
 *     other_side::LinkConfig cfg;
 *     cfg.git_hash = other_side::build_git_hash();
 *     other_side::LinkVchipAdapter wire(cfg, [](const other_side::LinkEvent &event) { ... });
 *     wire.open_channel(other_side::IntercomChannelIdCli);
 *     fwtest::run_ms(3000, [&] { return wire.engine().status() == other_side::IntercomStatusOk; });
 *
 * After a power-on the adapter does nothing more on the chip, and its
 * destruction touches nothing of the new world. It holds the wake-up line high while the firmware does not
 * drive it (the other side's pull-up), so the pulse's release does not read
 * as a second edge.
 * Everything the adapter does on the chip happens in model events, never
 * inside a register access of the firmware. It is the only sender on the
 * UART's far side: it tells from the UART's queue of far-side bytes how
 * much of ours has left the line.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/link_engine.h"
#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_uart.h"

namespace other_side {

/* Hears every event of the engine, in order. */
using LinkEventHandler = std::function<void(const LinkEvent &event)>;

struct LinkVchipConfig {
    uint32_t uart_base = 0x44000000u; /* USART0 */
    vchip::PinDomain wake_domain = vchip::PinDomain::Ulp;
    unsigned wake_pin = 1; /* the board's wake-up line */
    /* Hold the wake-up line high while nobody drives it. */
    bool wake_pull_up = true;
    /* Our transmitter's rate; 0 follows the firmware's UART setting. */
    uint32_t peer_baud = 0;
};

class LinkVchipAdapter : private vchip::UartEndpoint {
public:
    explicit LinkVchipAdapter(LinkConfig link, LinkEventHandler on_event = nullptr,
                              const LinkVchipConfig &cfg = LinkVchipConfig());
    ~LinkVchipAdapter() override;
    LinkVchipAdapter(const LinkVchipAdapter &) = delete;
    LinkVchipAdapter &operator=(const LinkVchipAdapter &) = delete;

    /* The engine's state: phase, status, counters, channels. */
    const LinkEngine &engine() const { return engine_; }

    /* The engine's application calls (see link_engine.h), at the chip's
     * time. */
    void open_channel(uint8_t channel_id);
    size_t send(uint8_t channel_id, const void *data, size_t size);
    void send_frame(const IntercomFrame &frame);
    void send_raw(const uint8_t *data, size_t size);
    void set_rx_paused(bool paused);
    void restart();

    /* Sees every byte the firmware transmitted on the link, as it ends on
     * the line (before the engine does). */
    void set_tap(std::function<void(uint8_t)> tap) { tap_ = std::move(tap); }

    /* Bytes from the firmware so far; bytes of ours that have left the
     * line. */
    uint64_t bytes_received() const { return bytes_received_; }
    uint64_t bytes_sent() const { return done_; }

private:
    enum class InputKind : uint8_t { Byte, Wake, Rts };
    struct Input {
        InputKind kind;
        uint8_t value;
    };

    void uart_tx_byte(uint8_t byte) override;
    void uart_rts_changed(bool level) override;
    void input(InputKind kind, uint8_t value);
    void kick();
    void service();
    void deliver_events();
    void push_tx();
    void check_sent();
    void arm_check();
    void arm_timer();
    void update_cts();

    LinkEngine engine_;
    LinkVchipConfig cfg_;
    /* Owns our events, the endpoint and the wake-up listener on the chip. */
    vchip::Owner owner_;
    LinkEventHandler on_event_;
    std::function<void(uint8_t)> tap_;

    std::vector<Input> inputs_;
    /* service()'s working copies, kept so that a byte costs no allocation. */
    std::vector<Input> serving_;
    std::vector<uint8_t> rx_bytes_;
    bool in_service_ = false;
    bool again_ = false;
    vchip::EventId service_event_ = 0;

    vchip::EventId timer_event_ = 0;
    std::optional<LinkTimeNs> armed_deadline_;

    vchip::EventId check_event_ = 0;
    uint64_t handed_ = 0, done_ = 0;

    bool cts_ = true;
    uint64_t bytes_received_ = 0;
};

} // namespace other_side
