/*
 * Drives the chip's end of the serial link directly through its registers. The SysTick interrupt
 * advances g_ticks, against which waits and deadlines are measured, while the USART0 interrupt
 * moves received bytes into g_rx for the main code to take out. After init(), a bring-up goes
 * through wake_pulse(), await_presence() and exchange_hash() before frames are exchanged.
 */
#include "register_firmware.h"

namespace regfw {
using other_side::IntercomFrame;

volatile uint32_t g_ticks = 0;
std::deque<uint8_t> g_rx;

namespace {
constexpr uint32_t kUsart0Irq = 38;
}

void reset()
{
    g_ticks = 0;
    g_rx.clear();
}

void delay_ticks(uint32_t ticks)
{
    uint32_t end = g_ticks + ticks;
    wait_for([end] { return g_ticks >= end; }, UINT32_MAX);
}

void init()
{
    SystemInit();
    SysTick_Config(180000); /* 1 ms */
    // DLAB maps the divisor registers over the data and interrupt-enable registers, so it must be
    // cleared again before IER is written.
    USART0->LCR = USART_LCR_DLAB | USART_LCR_8N1;
    USART0->DLL = 1; /* 4 x 180 MHz / 64 = 11,250,000 baud */
    USART0->DLH = 0;
    USART0->DLF = 0;
    USART0->LCR = USART_LCR_8N1;
    USART0->FCR = USART_FCR_FIFOE;
    USART0->MCR = USART_MCR_AFCE | USART_MCR_RTS;
    USART0->IER = USART_IER_ERBFI;
    NVIC_SetPriority((IRQn_Type)kUsart0Irq, 10);
    NVIC_EnableIRQ((IRQn_Type)kUsart0Irq);
}

bool cts_asserted() { return (USART0->MSR & USART_MSR_CTS) != 0; }

size_t rx_count()
{
    // The receive interrupt changes the same deque, so it is masked here. Interrupts are enabled
    // unconditionally afterwards, even if the caller had masked them.
    __disable_irq();
    size_t n = g_rx.size();
    __enable_irq();
    return n;
}

// The caller must know that a byte is there, since front() on an empty deque is undefined.
uint8_t rx_pop()
{
    __disable_irq();
    uint8_t b = g_rx.front();
    g_rx.pop_front();
    __enable_irq();
    return b;
}

void tx_byte(uint8_t b)
{
    // No deadline applies: while flow control keeps the FIFO full, this waits on.
    wait_for([] { return (USART0->USR & USART_USR_TFNF) != 0; }, UINT32_MAX);
    USART0->THR = b;
}

void tx_frame(const IntercomFrame &f)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&f);
    for (size_t i = 0; i < sizeof f; i++) tx_byte(p[i]);
}

bool rx_frame(IntercomFrame *out)
{
    if (rx_count() < sizeof(IntercomFrame)) return false;
    uint8_t *p = reinterpret_cast<uint8_t *>(out);
    for (size_t i = 0; i < sizeof *out; i++) p[i] = rx_pop();
    return true;
}

void wake_pulse()
{
    /* From a tick edge, so that the pulse is ten whole ticks long. */
    uint32_t t = g_ticks;
    wait_for([t] { return g_ticks != t; }, UINT32_MAX);
    // The low level is loaded before the pin becomes an output, so the pad never drives high
    // first.
    ULP_EGPIO->PIN_CONFIG[1].BIT_LOAD_REG = 0;
    ULP_EGPIO->PIN_CONFIG[1].GPIO_CONFIG_REG = 0; /* output, driving low */
    delay_ticks(10);
    ULP_EGPIO->PIN_CONFIG[1].BIT_LOAD_REG = 1;
    ULP_EGPIO->PIN_CONFIG[1].GPIO_CONFIG_REG = EGPIO_CONFIG_DIRECTION; /* released */
}

bool await_presence(uint32_t deadline, int *samples)
{
    int confidence = 0;
    while (confidence < 10) {
        if (g_ticks >= deadline) return false;
        if (samples) (*samples)++;
        // A miss takes back one hit, but never below zero: three hits and a miss leave 2, so eight
        // more hits are needed.
        confidence += cts_asserted() ? 1 : -1;
        if (confidence < 0) confidence = 0;
        if (confidence >= 10) break;
        delay_ticks(1);
    }
    return true;
}

bool exchange_hash(const char *hash, uint32_t deadline)
{
    for (const char *c = hash; *c; c++) {
        tx_byte((uint8_t)*c);
        for (bool got = false; !got;) {
            if (!wait_for([] { return rx_count() > 0; }, deadline)) return false;
            // Bytes other than the expected echo are dropped, and the wait goes on under the same
            // absolute deadline.
            got = rx_pop() == (uint8_t)*c;
        }
    }
    return true;
}

} // namespace regfw

extern "C" {
void SysTick_Handler(void) { regfw::g_ticks = regfw::g_ticks + 1; }
void IRQ038_Handler(void)
{
    while (USART0->USR & USART_USR_RFNE) regfw::g_rx.push_back((uint8_t)USART0->RBR);
}
}
