/*
 * The firmware's end of the link played at register level on the virtual
 * core, for tests of the other side against the chip's own UART and pin
 * models: USART0 at the link's rate with automatic RTS/CTS, its receive
 * interrupt filling a buffer, the wake-up line driven through the low-power
 * GPIO controller, and the bring-up up to the hash exchange. Each test plays
 * its own firmware on top of these pieces.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "link/intercom_frame.h"
#include "si91x_device.h"

namespace regfw {

/* Ticks of the 1 ms SysTick and the bytes the receive interrupt took. */
extern volatile uint32_t g_ticks;
extern std::deque<uint8_t> g_rx;

/* Empties both; call before booting the core. */
void reset();

/* Waits for `cond` until tick `deadline`: spins a while (each spin an
 * instrumented point, so time moves), then sleeps between interrupts. */
template <typename F> bool wait_for(F cond, uint32_t deadline)
{
    for (int spin = 0;; spin++) {
        if (cond()) return true;
        if (g_ticks >= deadline) return false;
        if (spin < 4096)
            __NOP();
        else
            __WFI();
    }
}

/* Waits until `ticks` more ticks have passed. */
void delay_ticks(uint32_t ticks);

/* The clock, the 1 ms tick and USART0 with its receive interrupt. */
void init();
bool cts_asserted();
size_t rx_count();
uint8_t rx_pop();
void tx_byte(uint8_t b);
void tx_frame(const other_side::IntercomFrame &f);
/* Reads one whole frame from what was received; false while fewer bytes
 * than a frame are there. */
bool rx_frame(other_side::IntercomFrame *out);

/* A ten-tick low pulse on the wake-up line, from a tick edge. */
void wake_pulse();

/* Samples CTS once a tick until it read asserted ten times more than not;
 * false if `deadline` came first. `samples` counts the samples taken. */
bool await_presence(uint32_t deadline, int *samples = nullptr);

/* Sends each byte of the hash and waits for its echo; false if `deadline`
 * came first. */
bool exchange_hash(const char *hash, uint32_t deadline);

} // namespace regfw
