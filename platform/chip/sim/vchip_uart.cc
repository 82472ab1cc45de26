/*
 * The three UARTs: USART0 (0x44000000, line interrupt 38), UART1
 * (0x45020000, line 39) and the ULP UART (0x24041800, line 12), each with
 * its lines ending at an endpoint (vchip_uart.h).
 *
 * What it models:
 * - Registers: RBR/THR and DLL, IER and DLH on the offsets LCR.DLAB
 *   selects; FCR (write) and IIR (read); LCR, MCR, LSR, MSR, SCR; USR, TFL,
 *   RFL, SRR, SFE, DMASA and DLF at the offsets of si91x_uart.h.
 * - Transmit and receive FIFOs of 16 bytes each (one holding byte each way
 *   while FCR.FIFOE / SFE is clear); changing the FIFO enable, FCR's reset
 *   bits and SRR.RFR/XFR empty them. SRR.UR resets the whole UART.
 * - Line timing: the divisor is DLH << 14 | DLL << 6 | DLF, the line runs
 *   at 4 x core clock / divisor baud (the UART clock is the core clock), a
 *   bit lasts divisor / 4 core cycles, and a frame has a start bit, the
 *   data bits of LCR, a parity bit if enabled and one or two stop bits
 *   (8N1: 10 bits). Frames sent back to back keep exact spacing (time is
 *   kept in 1/1024 cycle). A byte moves from the FIFO into the shift
 *   register as soon as the transmitter is free and reaches the endpoint
 *   when its stop bit ends.
 * - Receive: the endpoint's bytes travel as 8N1 frames at the far side's
 *   rate and enter the RX FIFO when their stop bit ends; into a full FIFO a
 *   byte is lost and LSR.OE set.
 * - Flow control: with MCR.AFCE and the FIFOs enabled, the transmitter
 *   starts no byte while CTS is high (a byte already on the line finishes);
 *   with MCR.RTS as well, RTS goes high while the RX FIFO holds at least the
 *   receive trigger level of FCR (1, 4, 8 or 14 bytes) and low again below
 *   it. Without AFCE, RTS is the inverse of MCR.RTS. USART0's CTS is the
 *   level of its CTS pad (high-power pin 56) in the pin model.
 * - Status: USR.BUSY (a frame on either line or bytes waiting to go),
 *   TFNF, TFE, RFNE, RFF; LSR.DR, OE, FE (cleared by reading LSR), THRE and
 *   TEMT; MSR.CTS and DCTS; IIR bits 6-7 read 3 while the FIFOs are on.
 * - Interrupt identity by priority: line status (OE/FE with IER.ELSI),
 *   received data (RX FIFO at the trigger level, IER.ERBFI), character
 *   time-out (data waiting and nothing received or read for 4 frame times,
 *   IER.ERBFI), transmit holding empty (IER.ETBEI, until IIR was read or THR
 *   written). Each access or line event that changes the FIFOs, the error
 *   bits, the time-out, IER, FCR, MCR or SRR and leaves an identity pending
 *   raises the line interrupt (pends it once).
 * - DMA handshake (for the uDMA model): the transmit request stands while
 *   the TX FIFO has room, the receive request while the RX FIFO holds a
 *   byte. DMASA writes are counted.
 *
 * Where it differs from the chip:
 * - The line interrupt is raised, not held. An identity that stays pending
 *   does not raise it again: a handler that returns without clearing the
 *   identity is entered again only after the next change as above, where a
 *   line held while an identity is pending would enter it at once. A raise
 *   whose identity has gone before the handler runs still enters it, and
 *   IIR then reads no interrupt pending.
 * - The far side always sends 8N1. A byte is a framing error (lost, LSR.FE
 *   set) when the UART is not set to 8 data bits without parity, or, for a
 *   far side with a rate of its own, when the UART's divisor is 0 or the far
 *   side's rate is more than 3 % off the UART's; the chip would receive
 *   garbage with the error flag. A far side that follows the UART's rate
 *   (rate 0) holds its bytes back while the divisor is 0 and starts them
 *   once one is set. Parity errors and breaks are never produced; LCR.BC
 *   does not break the line.
 * - A divisor of 0 stops the transmitter (bytes stay in the FIFO); the chip
 *   leaves that case undefined.
 * - The clock gates, the clock selectors and dividers of the clock blocks
 *   and the pin multiplexer are not consulted: a UART whose gates are off or
 *   whose pins are not routed still works, at the core clock.
 * - FCR's DMA mode and transmit-empty trigger do not change the DMA
 *   requests (single requests as above); UDMA_CONFIG_CTRL_REG is not looked
 *   at. DMASA cancels nothing, as no request is latched here.
 * - A THR write into a full FIFO is dropped and counted. An RBR read of an
 *   empty FIFO returns the last byte read.
 * - Loopback, modem-status interrupts, DTR/DSR/DCD/RI, busy-detect and the
 *   programmable THRE mode are not modelled; those bits are storage.
 * - RTS and the TX/RX bytes reach the endpoint directly, not through the
 *   pads (the pin model does not route peripheral functions).
 * - Line events (a frame's end, the time-out) take effect at the first
 *   instrumented point at or after their time, so the endpoint may see a
 *   byte a few cycles late; the frames themselves stay exactly spaced.
 * - Everything, the endpoints and sinks included, starts over at power-on.
 */
#include "vchip_uart.h"

#include <deque>

#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kBases[3] = {0x44000000u, 0x45020000u, 0x24041800u};
constexpr int kLines[3] = {38, 39, 12};
constexpr uint32_t kBlockSize = 0x100;
constexpr unsigned kUsart0CtsPin = 56;

/* Register offsets. */
constexpr uint32_t kRbr = 0x00, kIer = 0x04, kIir = 0x08, kLcr = 0x0C, kMcr = 0x10, kLsr = 0x14, kMsr = 0x18,
                   kScr = 0x1C, kUsr = 0x7C, kTfl = 0x80, kRfl = 0x84, kSrr = 0x88, kSfe = 0x98, kDmasa = 0xA8,
                   kDlf = 0xC0;

constexpr uint32_t kLcrDlab = 1u << 7, kLcrPen = 1u << 3, kLcrStop = 1u << 2;
constexpr uint32_t kMcrRts = 1u << 1, kMcrAfce = 1u << 5;
constexpr uint32_t kFcrFifoe = 1u << 0, kFcrRfifor = 1u << 1, kFcrXfifor = 1u << 2;
constexpr uint32_t kIerErbfi = 1u << 0, kIerEtbei = 1u << 1, kIerElsi = 1u << 2;
constexpr uint8_t kLsrDr = 1u << 0, kLsrOe = 1u << 1, kLsrFe = 1u << 3, kLsrThre = 1u << 5, kLsrTemt = 1u << 6;
constexpr uint32_t kUsrBusy = 1u << 0, kUsrTfnf = 1u << 1, kUsrTfe = 1u << 2, kUsrRfne = 1u << 3, kUsrRff = 1u << 4;
constexpr uint32_t kSrrUr = 1u << 0, kSrrRfr = 1u << 1, kSrrXfr = 1u << 2;

constexpr uint32_t kIidNone = 0x1, kIidThre = 0x2, kIidRx = 0x4, kIidLine = 0x6, kIidTimeout = 0xC;

/* Time on the lines is kept in 1/1024 of a core cycle. */
constexpr uint64_t kFp = 1024;

uint64_t ceil_cycles(uint64_t fp) { return (fp + kFp - 1) / kFp; }

class Uart : public Model {
public:
    uint32_t base = 0;
    int line = 0;
    bool has_cts_pin = false;

    /* Registers. */
    uint8_t dll = 0, dlh = 0, dlf = 0, lcr = 0, mcr = 0, ier = 0, fcr = 0, scr = 0;
    bool fifo_en = false;
    uint8_t lsr_err = 0;
    bool dcts = false;
    bool thre_ack = false;
    uint8_t last_rx = 0;

    std::deque<uint8_t> txf, rxf;

    /* Transmitter. */
    bool tx_busy = false;
    uint8_t tx_shift = 0;
    uint64_t tx_end_fp = 0;
    EventId tx_event = 0;

    /* Character time-out. */
    bool char_timeout = false;
    EventId timeout_event = 0;
    /* When the time-out is due (cycles; 0: none), and when its pending
     * event runs: the event is moved only when it would run too late, so
     * that a stream of bytes, each of which starts the time-out over, does
     * not schedule and cancel an event per byte. */
    uint64_t timeout_due = 0, timeout_event_at = 0;

    /* The far side. */
    std::deque<uint8_t> peer_q;
    bool peer_busy = false;
    bool peer_ok = true;
    uint64_t peer_end_fp = 0;
    EventId peer_event = 0;
    uint32_t peer_baud = 0;
    bool peer_flow = true;

    /* Lines. */
    bool cts_own = false; /* UARTs without a CTS pin */
    bool cts_last = false;
    bool rts_last = true;

    UartEndpoint *endpoint = nullptr;
    OwnerId endpoint_owner = kNoOwner;
    std::function<void(uint8_t)> sink;
    OwnerId sink_owner = kNoOwner;

    uint32_t tx_bytes = 0, rx_bytes = 0, tx_dropped = 0, overruns = 0, frame_errors = 0, dma_acks = 0;

    void reset_registers()
    {
        if (tx_event) cancel(tx_event);
        if (timeout_event) cancel(timeout_event);
        tx_event = timeout_event = 0;
        timeout_due = timeout_event_at = 0;
        dll = dlh = dlf = lcr = mcr = ier = fcr = scr = 0;
        fifo_en = false;
        lsr_err = 0;
        thre_ack = false;
        char_timeout = false;
        txf.clear();
        rxf.clear();
        tx_busy = false;
    }

    void power_on()
    {
        /* The previous world's events are gone with it. */
        tx_event = timeout_event = peer_event = 0;
        reset_registers();
        dcts = false;
        last_rx = 0;
        tx_end_fp = 0;
        peer_q.clear();
        peer_busy = false;
        peer_ok = true;
        peer_end_fp = 0;
        peer_baud = 0;
        peer_flow = true;
        cts_own = false;
        cts_last = false;
        rts_last = true;
        endpoint = nullptr;
        endpoint_owner = kNoOwner;
        sink = nullptr;
        sink_owner = kNoOwner;
        tx_bytes = rx_bytes = tx_dropped = overruns = frame_errors = dma_acks = 0;
    }

    /* The endpoint and the sink while their owners are live. */
    UartEndpoint *far_end()
    {
        if (endpoint && !owner_live(endpoint_owner)) endpoint = nullptr;
        return endpoint;
    }
    bool has_sink()
    {
        if (sink && !owner_live(sink_owner)) sink = nullptr;
        return (bool)sink;
    }

    /* ---- derived state ---- */

    unsigned depth() const { return fifo_en ? kUartFifoDepth : 1; }
    uint32_t divisor() const { return ((uint32_t)dlh << 14) | ((uint32_t)dll << 6) | dlf; }
    unsigned data_bits() const { return 5 + (lcr & 3); }
    bool is_8n1() const { return data_bits() == 8 && !(lcr & kLcrPen); }

    /* One frame at the programmed rate and framing, in 1/1024 cycle: a
     * half bit lasts divisor / 8 cycles. */
    uint64_t frame_fp() const
    {
        unsigned half_bits = 2 * (1 + data_bits() + ((lcr & kLcrPen) ? 1 : 0));
        half_bits += (lcr & kLcrStop) ? (data_bits() == 5 ? 3 : 4) : 2;
        return (uint64_t)half_bits * divisor() * (kFp / 8);
    }

    uint32_t baud() const
    {
        uint32_t d = divisor();
        return d ? (uint32_t)((4ull * core_clock_hz()) / d) : 0;
    }

    unsigned rx_trigger() const
    {
        if (!fifo_en) return 1;
        switch ((fcr >> 6) & 3) {
        case 0: return 1;
        case 1: return kUartFifoDepth / 4;
        case 2: return kUartFifoDepth / 2;
        default: return kUartFifoDepth - 2;
        }
    }

    bool auto_cts() const { return (mcr & kMcrAfce) && fifo_en; }
    bool auto_rts() const { return (mcr & kMcrAfce) && (mcr & kMcrRts) && fifo_en; }

    bool cts_level() const { return has_cts_pin ? gpio_level(PinDomain::Hp, kUsart0CtsPin) : cts_own; }

    bool rts_level() const
    {
        if (auto_rts()) return rxf.size() >= rx_trigger();
        return !(mcr & kMcrRts);
    }

    uint32_t identity() const
    {
        if ((ier & kIerElsi) && (lsr_err & (kLsrOe | kLsrFe))) return kIidLine;
        if ((ier & kIerErbfi) && !rxf.empty() && rxf.size() >= rx_trigger()) return kIidRx;
        if ((ier & kIerErbfi) && char_timeout && !rxf.empty()) return kIidTimeout;
        if ((ier & kIerEtbei) && txf.empty() && !thre_ack) return kIidThre;
        return kIidNone;
    }

    /* ---- reactions ---- */

    /* Everything that follows a change of FIFOs, lines or settings. */
    void changed()
    {
        udma_requests_changed();
        update_rts();
        if (identity() != kIidNone) irq_raise(line);
    }

    void update_rts()
    {
        bool level = rts_level();
        if (level == rts_last) return;
        rts_last = level;
        if (UartEndpoint *ep = far_end()) ep->uart_rts_changed(level);
        if (!level) start_peer();
    }

    void cts_changed()
    {
        bool level = cts_level();
        if (level == cts_last) return;
        cts_last = level;
        dcts = true;
        if (!level) start_tx();
    }

    /* `back_to_back`: called at the end of the previous frame, which the
     * event may run a few cycles late; the next frame starts exactly where
     * that one ended, so that the line keeps its rate. */
    void start_tx(bool back_to_back = false)
    {
        if (tx_busy || txf.empty() || divisor() == 0) return;
        if (auto_cts() && cts_level()) return;
        tx_shift = (uint8_t)(txf.front() & ((1u << data_bits()) - 1));
        txf.pop_front();
        tx_busy = true;
        uint64_t now_fp = cycles() * kFp;
        uint64_t start = (back_to_back || now_fp < tx_end_fp) ? tx_end_fp : now_fp;
        tx_end_fp = start + frame_fp();
        tx_event = schedule_at(ceil_cycles(tx_end_fp), [this] { tx_done(); });
        changed();
    }

    void tx_done()
    {
        tx_event = 0;
        tx_busy = false;
        tx_bytes++;
        uint8_t byte = tx_shift;
        start_tx(true);
        if (has_sink()) sink(byte);
        if (UartEndpoint *ep = far_end()) ep->uart_tx_byte(byte);
    }

    void start_peer(bool back_to_back = false)
    {
        if (peer_busy || peer_q.empty()) return;
        if (peer_flow && rts_level()) return;
        uint64_t frame;
        if (peer_baud == 0) {
            if (divisor() == 0) return; /* nothing to follow yet */
            frame = 10ull * divisor() * (kFp / 4);
            peer_ok = is_8n1();
        } else {
            frame = (10ull * core_clock_hz() * kFp) / peer_baud;
            uint32_t own = baud();
            uint64_t diff = own > peer_baud ? own - peer_baud : peer_baud - own;
            peer_ok = own != 0 && is_8n1() && diff * 100 <= 3ull * own;
        }
        peer_busy = true;
        uint64_t now_fp = cycles() * kFp;
        uint64_t start = (back_to_back || now_fp < peer_end_fp) ? peer_end_fp : now_fp;
        peer_end_fp = start + frame;
        peer_event = schedule_at(ceil_cycles(peer_end_fp), [this] { peer_done(); });
    }

    void peer_done()
    {
        peer_event = 0;
        uint8_t byte = peer_q.front();
        peer_q.pop_front();
        /* Still busy while the byte is taken in, so that an RTS change it
         * causes does not start the next frame off its exact start. */
        receive(byte, peer_ok);
        peer_busy = false;
        start_peer(true);
    }

    void receive(uint8_t byte, bool ok)
    {
        rx_bytes++;
        if (!ok) {
            frame_errors++;
            lsr_err |= kLsrFe;
        } else if (rxf.size() >= depth()) {
            overruns++;
            lsr_err |= kLsrOe;
        } else {
            rxf.push_back(byte);
        }
        rx_activity();
        changed();
    }

    /* A byte arrived or was read: the time-out starts over. */
    void rx_activity()
    {
        char_timeout = false;
        if (rxf.empty() || divisor() == 0) {
            timeout_due = 0;
            return;
        }
        timeout_due = ceil_cycles(cycles() * kFp + 4 * frame_fp());
        if (timeout_event && timeout_event_at <= timeout_due) return;
        if (timeout_event) cancel(timeout_event);
        arm_timeout();
    }

    void arm_timeout()
    {
        timeout_event_at = timeout_due;
        timeout_event = schedule_at(timeout_due, [this] {
            timeout_event = 0;
            if (timeout_due == 0) return;
            if (cycles() < timeout_due) {
                arm_timeout();
                return;
            }
            timeout_due = 0;
            if (rxf.empty()) return;
            char_timeout = true;
            changed();
        });
    }

    void clear_tx()
    {
        txf.clear();
        changed();
    }

    void clear_rx()
    {
        rxf.clear();
        rx_activity();
        changed();
    }

    void set_fifo_enable(bool en)
    {
        if (en == fifo_en) return;
        fifo_en = en;
        txf.clear();
        rxf.clear();
        rx_activity();
        start_tx();
        changed();
    }

    void divisor_changed()
    {
        start_tx();
        start_peer();
        rx_activity();
    }

    /* ---- bus ---- */

    uint8_t read_rbr()
    {
        if (!rxf.empty()) {
            last_rx = rxf.front();
            rxf.pop_front();
            rx_activity();
            changed();
        }
        return last_rx;
    }

    void write_thr(uint8_t v)
    {
        thre_ack = false;
        if (txf.size() >= depth()) {
            tx_dropped++;
        } else {
            txf.push_back(v);
        }
        start_tx();
        changed();
    }

    uint32_t usr() const
    {
        uint32_t v = 0;
        if (tx_busy || !txf.empty() || peer_busy) v |= kUsrBusy;
        if (txf.size() < depth()) v |= kUsrTfnf;
        if (txf.empty()) v |= kUsrTfe;
        if (!rxf.empty()) v |= kUsrRfne;
        if (rxf.size() >= depth()) v |= kUsrRff;
        return v;
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case kRbr: return (lcr & kLcrDlab) ? dll : read_rbr();
        case kIer: return (lcr & kLcrDlab) ? dlh : ier;
        case kIir: {
            uint32_t id = identity();
            if (id == kIidThre) thre_ack = true;
            return id | (fifo_en ? 0xC0u : 0u);
        }
        case kLcr: return lcr;
        case kMcr: return mcr;
        case kLsr: {
            uint32_t v = lsr_err;
            if (!rxf.empty()) v |= kLsrDr;
            if (txf.empty()) v |= kLsrThre;
            if (txf.empty() && !tx_busy) v |= kLsrTemt;
            if (lsr_err) {
                lsr_err = 0;
                changed();
            }
            return v;
        }
        case kMsr: {
            uint32_t v = (cts_level() ? 0u : 1u << 4) | (dcts ? 1u : 0u);
            dcts = false;
            return v;
        }
        case kScr: return scr;
        case kUsr: return usr();
        case kTfl: return (uint32_t)txf.size();
        case kRfl: return (uint32_t)rxf.size();
        case kSfe: return fifo_en ? 1u : 0u;
        case kDlf: return dlf;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case kRbr:
            if (lcr & kLcrDlab) {
                dll = (uint8_t)v;
                divisor_changed();
            } else {
                write_thr((uint8_t)v);
            }
            return;
        case kIer:
            if (lcr & kLcrDlab) {
                dlh = (uint8_t)v;
                divisor_changed();
            } else {
                ier = (uint8_t)(v & 0x8F);
                changed();
            }
            return;
        case kIir: /* FCR */
            fcr = (uint8_t)(v & 0xF9);
            set_fifo_enable(v & kFcrFifoe);
            if (v & kFcrRfifor) clear_rx();
            if (v & kFcrXfifor) clear_tx();
            changed();
            return;
        case kLcr:
            lcr = (uint8_t)v;
            divisor_changed();
            return;
        case kMcr:
            mcr = (uint8_t)(v & 0x3F);
            start_tx();
            changed();
            return;
        case kScr: scr = (uint8_t)v; return;
        case kSrr:
            if (v & kSrrUr) {
                reset_registers();
                changed();
                return;
            }
            if (v & kSrrRfr) clear_rx();
            if (v & kSrrXfr) clear_tx();
            return;
        case kSfe: set_fifo_enable(v & 1); return;
        case kDmasa:
            if (v & 1) dma_acks++;
            return;
        case kDlf:
            dlf = (uint8_t)(v & 0x3F);
            divisor_changed();
            return;
        default: return;
        }
    }
};

Uart g_uarts[3];

Uart *uart_at(uint32_t addr)
{
    for (Uart &u : g_uarts)
        if (addr - u.base < kBlockSize) return &u;
    return nullptr;
}

Uart &uart_of(uint32_t base)
{
    Uart *u = uart_at(base);
    if (!u || u->base != base) fatal("no UART at 0x%08x", base);
    return *u;
}

} // namespace

void power_on_uarts()
{
    for (int i = 0; i < 3; i++) {
        Uart &u = g_uarts[i];
        u.base = kBases[i];
        u.line = kLines[i];
        u.has_cts_pin = (i == 0);
        u.power_on();
        bus_map(u.base, kBlockSize, &u);
    }
    /* USART0 follows its CTS pad; the pins are powered on before the
     * UARTs (vchip_models.cc), so the pad has its power-on level and no
     * listener of the world before. */
    Uart *u = &g_uarts[0];
    u->cts_last = u->cts_level();
    gpio_on_level(PinDomain::Hp, kUsart0CtsPin, [u](bool) { u->cts_changed(); });
}

void uart_attach(uint32_t base, UartEndpoint *endpoint, OwnerId owner)
{
    Uart &u = uart_of(base);
    if (!owner_live(owner)) return;
    u.endpoint = endpoint;
    u.endpoint_owner = owner;
}

void uart_set_tx_sink(uint32_t base, std::function<void(uint8_t)> sink, OwnerId owner)
{
    Uart &u = uart_of(base);
    if (!owner_live(owner)) return;
    u.sink = std::move(sink);
    u.sink_owner = owner;
}

void uart_set_peer_line(uint32_t base, uint32_t baud, bool flow_control)
{
    Uart &u = uart_of(base);
    u.peer_baud = baud;
    u.peer_flow = flow_control;
    u.start_peer();
}

void uart_peer_send(uint32_t base, const uint8_t *data, size_t size)
{
    Uart &u = uart_of(base);
    u.peer_q.insert(u.peer_q.end(), data, data + size);
    u.start_peer();
}

size_t uart_peer_pending(uint32_t base) { return uart_of(base).peer_q.size(); }

void uart_set_cts(uint32_t base, bool level)
{
    Uart &u = uart_of(base);
    if (u.has_cts_pin)
        gpio_drive(PinDomain::Hp, kUsart0CtsPin, level);
    else
        u.cts_own = level;
    u.cts_changed();
}

bool uart_rts_level(uint32_t base) { return uart_of(base).rts_level(); }

UartState uart_state(uint32_t base)
{
    const Uart &u = uart_of(base);
    UartState s {};
    s.dll = u.dll;
    s.dlh = u.dlh;
    s.dlf = u.dlf;
    s.lcr = u.lcr;
    s.mcr = u.mcr;
    s.ier = u.ier;
    s.fcr = u.fcr;
    s.divisor = u.divisor();
    s.baud = u.baud();
    s.tx_fifo = (unsigned)u.txf.size();
    s.rx_fifo = (unsigned)u.rxf.size();
    s.fifos_enabled = u.fifo_en;
    s.tx_line_busy = u.tx_busy;
    s.tx_bytes = u.tx_bytes;
    s.rx_bytes = u.rx_bytes;
    s.tx_dropped = u.tx_dropped;
    s.overruns = u.overruns;
    s.frame_errors = u.frame_errors;
    s.dma_acks = u.dma_acks;
    return s;
}

uint64_t uart_frame_cycles(uint32_t base) { return ceil_cycles(uart_of(base).frame_fp()); }

bool uart_dma_request(uint32_t addr, bool rx)
{
    Uart *u = uart_at(addr);
    if (!u) return false;
    return rx ? !u->rxf.empty() : u->txf.size() < u->depth();
}

bool uart_dma_read(uint32_t addr, unsigned size, uint32_t *value)
{
    Uart *u = uart_at(addr);
    if (!u) return false;
    *value = u->read(addr - u->base, size);
    return true;
}

bool uart_dma_write(uint32_t addr, uint32_t value, unsigned size)
{
    Uart *u = uart_at(addr);
    if (!u) return false;
    u->write(addr - u->base, value, size);
    return true;
}

} // namespace vchip
