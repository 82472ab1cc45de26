#pragma once
/*
 * The UART models as the simulator and tests reach them. Each UART's lines
 * end at an endpoint, the far side of the wire: it gets every byte the
 * UART transmits at the moment its stop bit ends, and every change of the
 * UART's RTS output; it sends bytes towards the UART's receiver, which
 * arrive at the line rate, and it drives the UART's CTS input.
 *
 * Line levels are electrical: RTS and CTS are active low, so `true` (high)
 * means "hold": a UART with RTS high asks its peer to stop sending, and a
 * UART with automatic flow control does not start a byte while its CTS is
 * high.
 *
 * The UARTs are named by their register block's base address
 * (0x44000000 USART0, 0x45020000 UART1, 0x24041800 ULP UART).
 */
#include <cstddef>
#include <cstdint>
#include <functional>

#include "vchip.h"

namespace vchip {

/* The far side of a UART's lines. */
class UartEndpoint {
public:
    virtual ~UartEndpoint() = default;
    /* A byte the UART transmitted has finished on its TX line. */
    virtual void uart_tx_byte(uint8_t byte) = 0;
    /* The UART's RTS output changed to `level`. */
    virtual void uart_rts_changed(bool level) { (void)level; }
};

/* Attaches an endpoint to the UART at `base` (nullptr detaches). The
 * endpoint stays attached until replaced, detached, its owner dropped or
 * the next power-on; an owner that is no longer live attaches nothing. */
void uart_attach(uint32_t base, UartEndpoint *endpoint, OwnerId owner = kNoOwner);

/* Bytes the UART at `base` transmits also go to `sink` (nothing: none),
 * beside the endpoint; kept like an endpoint. */
void uart_set_tx_sink(uint32_t base, std::function<void(uint8_t)> sink, OwnerId owner = kNoOwner);

/* ---- the far side's transmitter ---- */

/* The far side's line settings: `baud` 0 sends at whatever rate the UART
 * is programmed to when each byte starts, anything else at that rate (a
 * rate more than 3 % off the UART's makes every byte a framing error);
 * with `flow_control` the far side starts no byte while the UART's RTS is
 * high. Power-on: rate 0, flow control on. */
void uart_set_peer_line(uint32_t base, uint32_t baud, bool flow_control);
/* Queues bytes for the far side to send, one frame of 10 bit times each,
 * back to back, starting now or when the bytes before them have gone. */
void uart_peer_send(uint32_t base, const uint8_t *data, size_t size);
/* Bytes queued by uart_peer_send that have not yet finished on the line,
 * the one on the line included. */
size_t uart_peer_pending(uint32_t base);

/* Drives the UART's CTS input. USART0's CTS is the pad of its CTS pin
 * (high-power pin 56), which this drives, so the pin reads the same level;
 * UART1 and the ULP UART have no CTS pin and keep the level here. Power-on:
 * undriven (USART0: the pad's pull decides; the others: low). */
void uart_set_cts(uint32_t base, bool level);
/* The UART's RTS output. */
bool uart_rts_level(uint32_t base);

/* ---- inspection ---- */

struct UartState {
    uint8_t dll, dlh, dlf, lcr, mcr, ier, fcr;
    uint32_t divisor; /* DLH << 14 | DLL << 6 | DLF */
    uint32_t baud;    /* 4 x core clock / divisor; 0 while the divisor is 0 */
    unsigned tx_fifo, rx_fifo;
    bool fifos_enabled;
    bool tx_line_busy;
    uint32_t tx_bytes, rx_bytes;     /* finished on the line since power-on */
    uint32_t tx_dropped;             /* THR writes into a full FIFO */
    uint32_t overruns, frame_errors; /* received bytes lost */
    uint32_t dma_acks;               /* writes of 1 to DMASA */
};
UartState uart_state(uint32_t base);

/* Cycles the UART at `base` takes for one frame at its programmed rate and
 * framing (0 while its divisor is 0). */
uint64_t uart_frame_cycles(uint32_t base);

/* FIFO depth of every UART, each direction. */
constexpr unsigned kUartFifoDepth = 16;

/* ---- the uDMA model's host side (vchip_udma.cc) ---- */

/* Channels enabled and not yet done; the done word as the firmware reads
 * it; cycles channel `channel` completed since power-on; the words at
 * 0x46008058 (index 0) and 0x4611000C (index 1). */
uint32_t udma_enabled_channels();
uint32_t udma_done_status();
uint32_t udma_completions(unsigned channel);
uint32_t udma_start_word(unsigned index);

} // namespace vchip
