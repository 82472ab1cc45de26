/* The serial driver on the UART and uDMA models: divisors, power-up and
 * power-down, flow control that really holds a sender, DMA transfers in
 * line time, polled transmit with time-outs, the line interrupt's events,
 * and misuse. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "si91x_clock.h"
#include "si91x_device.h"
#include "si91x_udma.h"
#include "vchip_gpio.h"
#include "vchip_uart.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_dma.h"
#include "vetu_hal_resources.h"
#include "vetu_hal_serial.h"

using fwtest::log;
using vchip::PinDomain;

namespace {

/* The far side of a UART's lines. */
struct Wire : vchip::UartEndpoint {
    // at[i] is the core cycle at which bytes[i] was seen, so the two stay the same length.
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> at;
    std::vector<bool> rts;
    // Optional hook that lets a test act at an exact byte, for example to raise CTS in the middle
    // of a transfer.
    std::function<void(size_t)> on_byte;
    void uart_tx_byte(uint8_t b) override
    {
        bytes.push_back(b);
        at.push_back(vchip::cycles());
        // Called after the byte has been stored, so the argument counts it too. The test for an
        // empty function is needed because calling one throws.
        if (on_byte) on_byte(bytes.size());
    }
    // Records level changes and not samples; a high level tells the far side to stop.
    void uart_rts_changed(bool level) override { rts.push_back(level); }
};

// The handles are made here and marked as in use, so the driver is tested without the arbiter that
// normally hands them out.
VetuHalSerialHandle usart0 = {VetuHalSerialIdUsart0, true};
VetuHalSerialHandle uart1 = {VetuHalSerialIdUart1, true};
VetuHalSerialHandle ulpuart = {VetuHalSerialIdUlpuart, true};

/* Runs `body` on "Init" until it returns. */
void run_body(std::function<void()> body, uint64_t ms = 1000) { fwtest::run_body(std::move(body), ms); }

/* One frame of 10 bits at a divisor, in core cycles. */
constexpr double frame_cycles(uint32_t divisor) { return 10.0 * divisor / 4.0; }

// 180 MHz is 180000 cycles per millisecond, so 10 ms is 1800000 cycles.
uint64_t cycles_of_ms(double ms) { return (uint64_t)(ms * 180000.0); }

// i * 7 alone repeats after 256 bytes. The i >> 8 term shifts each block by one, so data displaced
// by 256 bytes no longer matches: with seed 0x11, byte 0 is 0x11 and byte 256 is 0x12. The seed
// tells the two directions apart.
uint8_t pattern(size_t i, uint8_t seed) { return (uint8_t)(i * 7u + seed + (i >> 8)); }

} // namespace

TEST(BoardSerial, DivisorLatchesAndFramingFromTheCoreClock)
{
    // The latches combine to divisor = (dlh * 256 + dll) * 64 + dlf. For 9600 baud that is (4 *
    // 256 + 147) * 64 + 56 = 75000.
    struct Case {
        VetuHalSerialHandle *handle;
        uint32_t base;
        uint32_t baud;
        uint8_t dll, dlh, dlf;
        uint32_t divisor;
    };
    static const Case cases[] = {
        {&usart0, USART0_BASE, 230400, 48, 0, 53, 3125}, {&usart0, USART0_BASE, 11250000, 1, 0, 0, 64},
        {&usart0, USART0_BASE, 9600, 147, 4, 56, 75000}, {&ulpuart, ULP_UART_BASE, 230400, 48, 0, 53, 3125},
        {&uart1, UART1_BASE, 115200, 97, 0, 42, 6250},
    };
    constexpr size_t n = sizeof(cases) / sizeof(cases[0]);
    static vchip::UartState state[n];
    static uint32_t core_clock;
    run_body([] {
        core_clock = SystemCoreClock;
        // Several cases share USART0. The first to use a port goes through init and later ones
        // through a change of rate, so both ways are held to the same expectations.
        for (size_t i = 0; i < n; i++) {
            // A recorded handle means the port is already up, and a second init would fail the
            // driver's check.
            if (vetu_hal_serial[cases[i].handle->id].handle == nullptr)
                vetu_hal_serial_init(cases[i].handle, cases[i].baud);
            else
                vetu_hal_serial_set_baud_rate(cases[i].handle, cases[i].baud);
            // Read inside the loop, because the next case on the same port overwrites the
            // registers.
            state[i] = vchip::uart_state(cases[i].base);
        }
    });
    // The latches in the table hold for this clock alone; with another one the checks below would
    // fail for the wrong reason.
    ASSERT_EQ(core_clock, 180000000u);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].baud);
        EXPECT_EQ(state[i].dll, cases[i].dll);
        EXPECT_EQ(state[i].dlh, cases[i].dlh);
        EXPECT_EQ(state[i].dlf, cases[i].dlf);
        EXPECT_EQ(state[i].divisor, cases[i].divisor);
        // A divisor step is a 64th of the 16-times bit clock, so the rate is 16 * 64 / 16 / 16 = 4
        // times the core clock over the divisor: 720000000 / 3125 = 230400.
        EXPECT_EQ(state[i].baud, 720000000u / cases[i].divisor);
        /* Latch closed, 8 data bits, no parity, one stop bit. */
        EXPECT_EQ(state[i].lcr, 3u);
    }
    EXPECT_EQ(state[0].baud, 230400u);
    EXPECT_EQ(state[1].baud, 11250000u);
    EXPECT_EQ(state[2].baud, 9600u);
}

TEST(BoardSerial, SupportedBaudRatesAre9600To11250000OnEveryPort)
{
    // Both limits are tested from either side, together with 0 and the largest 32-bit value. The
    // expected answers are in the same order.
    static const uint32_t rates[] = {0, 9599, 9600, 230400, 11250000, 11250001, 0xFFFFFFFFu};
    static const bool expected[] = {false, false, true, true, true, false, false};
    static bool got[3][7];
    run_body([] {
        VetuHalSerialHandle *handles[3] = {&usart0, &uart1, &ulpuart};
        // The ports are asked without having been set up, so the answer must not depend on a
        // powered port.
        for (int p = 0; p < 3; p++)
            for (int r = 0; r < 7; r++) got[p][r] = vetu_hal_serial_is_baud_rate_supported(handles[p], rates[r]);
    });
    for (int p = 0; p < 3; p++)
        for (int r = 0; r < 7; r++) EXPECT_EQ(got[p][r], expected[r]) << "port " << p << " rate " << rates[r];
}

TEST(BoardSerial, PowerUpAndDownSwitchClocksPinsAndFifos)
{
    struct Seen {
        bool pclk, sclk, ulp_pclk, ulp_sclk, ulpss;
        uint32_t cfg2, ulp_clk_sel;
        bool fifos;
        uint8_t mcr;
        unsigned tx_fn, rx_fn;
        bool tx_out, cts_out, rts_out;
        bool recorded;
    };
    static Seen up, down, again, ulp_up, ulp_down;
    auto snap = [](Seen &s) {
        s.pclk = vetu_hal_bus_is_enabled(VetuHalBusUSART1_PCLK);
        s.sclk = vetu_hal_bus_is_enabled(VetuHalBusUSART1_SCLK);
        s.ulp_pclk = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
        s.ulp_sclk = vetu_hal_bus_is_enabled(VetuHalBusUlpSCLK_UART);
        s.ulpss = vetu_hal_bus_is_enabled(VetuHalBusULPSS_CLK);
        // Kept as a whole word; the check masks out the two fields that matter.
        s.cfg2 = M4CLK->CLK_CONFIG_REG2;
        s.ulp_clk_sel = ULPCLK->ULP_UART_CLK_GEN_REG & ULP_UART_CLK_SEL_Msk;
        vchip::UartState st = vchip::uart_state(USART0_BASE);
        s.fifos = st.fifos_enabled;
        s.mcr = st.mcr;
        s.tx_fn = vchip::gpio_function(PinDomain::Hp, gpio_usart0_tx.pin);
        s.rx_fn = vchip::gpio_function(PinDomain::Hp, gpio_usart0_rx.pin);
        s.tx_out = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_tx.pin);
        s.cts_out = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_cts.pin);
        s.rts_out = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_rts.pin);
        s.recorded = vetu_hal_serial[VetuHalSerialIdUsart0].handle == &usart0;
    };
    // The body captures nothing and cannot see the local lambda, so it reaches it through a static
    // function pointer.
    static void (*snap_fn)(Seen &);
    snap_fn = snap;
    run_body([] {
        /* A divider left behind is cleared, the selector set to 1. */
        M4CLK->CLK_CONFIG_REG2 = (5u << USART1_SCLK_DIV_FAC_Pos) | (3u << USART1_SCLK_SEL_Pos);
        vetu_hal_serial_init(&usart0, 115200);
        snap_fn(up);
        // Deinit must also forget the handle: the init that follows would otherwise be refused as
        // a second one.
        vetu_hal_serial_deinit(&usart0);
        snap_fn(down);
        vetu_hal_serial_init(&usart0, 115200);
        snap_fn(again);
        // USART0 stays up while the ULP UART is switched on and off, so the last snapshot shows
        // whether one port's power-down reaches the other.
        vetu_hal_serial_init(&ulpuart, 230400);
        snap_fn(ulp_up);
        vetu_hal_serial_deinit(&ulpuart);
        snap_fn(ulp_down);
    });
    EXPECT_TRUE(up.pclk && up.sclk);
    // The selector reads 1 and the divider 0, so nothing of the planted 3 and 5 is left.
    EXPECT_EQ(up.cfg2 & (USART1_SCLK_SEL_Msk | USART1_SCLK_DIV_FAC_Msk), 1u << USART1_SCLK_SEL_Pos);
    EXPECT_TRUE(up.fifos);
    EXPECT_EQ(up.mcr, 0u);
    EXPECT_EQ(up.tx_fn, 2u);
    EXPECT_EQ(up.rx_fn, 2u);
    // Without flow control TX is the one output among the three pins sampled here; CTS and RTS are
    // not driven.
    EXPECT_TRUE(up.tx_out);
    EXPECT_FALSE(up.cts_out);
    EXPECT_FALSE(up.rts_out);
    EXPECT_TRUE(up.recorded);

    EXPECT_FALSE(down.pclk || down.sclk);
    EXPECT_FALSE(down.fifos);
    EXPECT_FALSE(down.recorded);

    EXPECT_TRUE(again.pclk && again.sclk && again.fifos && again.recorded);

    EXPECT_TRUE(ulp_up.ulp_pclk && ulp_up.ulp_sclk && ulp_up.ulpss);
    EXPECT_EQ(ulp_up.ulp_clk_sel, 6u);
    // The ULPSS clock that came on with the port goes off with it as well.
    EXPECT_FALSE(ulp_down.ulp_pclk || ulp_down.ulp_sclk || ulp_down.ulpss);
    /* The other port is untouched by the ULP UART's power-down. */
    EXPECT_TRUE(ulp_down.pclk && ulp_down.sclk);
}

TEST(BoardSerial, FlowControlSetsAutomaticRtsCtsAndTheLinkPins)
{
    static uint8_t mcr_on, mcr_off;
    static unsigned cts_fn_on, rts_fn_on, cts_fn_off, rts_fn_off;
    static bool rts_out_on, cts_out_on, rts_out_off;
    static bool cts_pulled_high;
    run_body([] {
        vetu_hal_serial_init(&usart0, 11250000);
        vetu_hal_serial_set_hw_flow_control(&usart0, VetuHalSerialHwFlowControlRtsCts);
        // Read after each setting, because both calls write the same register.
        mcr_on = vchip::uart_state(USART0_BASE).mcr;
        cts_fn_on = vchip::gpio_function(PinDomain::Hp, gpio_usart0_cts.pin);
        rts_fn_on = vchip::gpio_function(PinDomain::Hp, gpio_usart0_rts.pin);
        rts_out_on = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_rts.pin);
        cts_out_on = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_cts.pin);
        /* Nobody drives CTS: the pull-up deasserts it. */
        cts_pulled_high = vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinCts);
        // Turning flow control off must return the pins too, not just clear the control register.
        vetu_hal_serial_set_hw_flow_control(&usart0, VetuHalSerialHwFlowControlNone);
        mcr_off = vchip::uart_state(USART0_BASE).mcr;
        cts_fn_off = vchip::gpio_function(PinDomain::Hp, gpio_usart0_cts.pin);
        rts_fn_off = vchip::gpio_function(PinDomain::Hp, gpio_usart0_rts.pin);
        rts_out_off = vchip::gpio_output_enabled(PinDomain::Hp, gpio_usart0_rts.pin);
    });
    // 0x22 is bit 5, automatic flow control, plus bit 1, the request to send. Without bit 1 the
    // automatic mode would not assert RTS.
    EXPECT_EQ(mcr_on, 0x22u);
    EXPECT_EQ(cts_fn_on, 2u);
    EXPECT_EQ(rts_fn_on, 2u);
    EXPECT_TRUE(rts_out_on);
    EXPECT_FALSE(cts_out_on);
    EXPECT_TRUE(cts_pulled_high);
    EXPECT_EQ(mcr_off, 0u);
    EXPECT_EQ(cts_fn_off, 0u);
    EXPECT_EQ(rts_fn_off, 0u);
    // RTS is no longer driven once its function has been given back.
    EXPECT_FALSE(rts_out_off);
}

namespace {

/* USART0 as the link uses it: 11.25 Mbaud, RTS/CTS, DMA both ways, the
 * far side on a Wire. Completion times and contexts are recorded. */
struct Link {
    Wire wire;
    // 1024 bytes is the longest transfer the driver accepts, as the misuse cases show. tx goes
    // out, peer is what the far side sends, and rx must end up equal to peer.
    uint8_t tx[1024], rx[1024], peer[1024];
    uint64_t t0 = 0, tx_done_at = 0, rx_done_at = 0;
    int tx_calls = 0, rx_calls = 0;
    uint32_t tx_ipsr = 0, rx_ipsr = 0;
    int tx_event = 0, rx_event = 0;
    VetuHalSerialHandle *tx_handle = nullptr, *rx_handle = nullptr;
    void *tx_ctx = nullptr, *rx_ctx = nullptr;

    // A static member has the plain function type the driver expects; the object comes back
    // through ctx.
    static void on_tx(VetuHalSerialHandle *h, VetuHalSerialTxEvent e, void *ctx)
    {
        Link *l = (Link *)ctx;
        l->tx_done_at = vchip::cycles();
        // IPSR is 0 in a thread and holds the exception number inside a handler, so it proves
        // where the callback ran.
        l->tx_ipsr = __get_IPSR();
        l->tx_event = e;
        l->tx_handle = h;
        l->tx_ctx = ctx;
        /* Last: a run that waits for the call stops at the next
         * instrumented point, which may lie inside this callback. */
        l->tx_calls++;
    }
    static void on_rx(VetuHalSerialHandle *h, VetuHalSerialRxEvent e, void *ctx)
    {
        Link *l = (Link *)ctx;
        l->rx_done_at = vchip::cycles();
        l->rx_ipsr = __get_IPSR();
        l->rx_event = e;
        l->rx_handle = h;
        l->rx_ctx = ctx;
        /* Last: a run that waits for the call stops at the next
         * instrumented point, which may lie inside this callback. */
        l->rx_calls++;
    }

    /* On "Init": the DMA controller and the port, as the link sets it up. */
    void open()
    {
        // The two directions get different seeds, so data that ended up in the wrong buffer would
        // not compare equal.
        for (size_t i = 0; i < 1024; i++) {
            tx[i] = pattern(i, 0x11);
            peer[i] = pattern(i, 0x5A);
        }
        vchip::uart_attach(USART0_BASE, &wire);
        // The DMA controller must be up before the port's channels are set up at the end of this
        // method.
        vetu_hal_dma_init_early();
        vetu_hal_serial_init(&usart0, 11250000);
        vetu_hal_serial_set_hw_flow_control(&usart0, VetuHalSerialHwFlowControlRtsCts);
        // The callbacks are in place before a transfer can be started, so no completion is missed.
        vetu_hal_serial_set_tx_callback(&usart0, on_tx, this);
        vetu_hal_serial_set_rx_callback(&usart0, on_rx, this);
        vetu_hal_serial_dma_init(&usart0);
    }
};

// A global, because the transfers go on after the body has returned and the DMA still reads and
// writes these buffers.
Link g_link;

} // namespace

TEST(BoardSerial, DmaMovesAFrameEachWayInLineTimeWithCallbacksInInterruptContext)
{
    static uint32_t dma_acks;
    run_body([] {
        g_link.open();
        // Read before a transfer starts, so the acknowledge counted here belongs to the set-up.
        dma_acks = vchip::uart_state(USART0_BASE).dma_acks;
        // CTS is active low: false lets the port send. It is set before the transmit starts, so
        // the line time counts from the first byte.
        vchip::uart_set_cts(USART0_BASE, false); /* the far side is ready */
        // Armed before the far side sends, so that RTS does not hold it back and distort the
        // timing.
        vetu_hal_serial_dma_rx_start(&usart0, g_link.rx, sizeof g_link.rx);
        g_link.t0 = vchip::cycles();
        vetu_hal_serial_dma_tx(&usart0, g_link.tx, sizeof g_link.tx);
        vchip::uart_peer_send(USART0_BASE, g_link.peer, sizeof g_link.peer);
    });
    // The wire's count is part of the condition because the transmit callback comes while the last
    // 17 bytes are still to go.
    fwtest::run_ms(10, [] { return g_link.tx_calls && g_link.rx_calls && g_link.wire.bytes.size() == 1024; });

    const double frame = frame_cycles(64); /* 160 cycles, 0.889 us */
    ASSERT_EQ(g_link.tx_calls, 1);
    ASSERT_EQ(g_link.rx_calls, 1);
    EXPECT_EQ(dma_acks, 1u);

    /* Transmit completes once the last byte entered the FIFO: 16 bytes of
     * FIFO and one on the line are still to go. */
    double tx_done = (double)(g_link.tx_done_at - g_link.t0);
    // 1024 - 17 = 1007 frames of 160 cycles, or 161120 cycles. The 200 cycles of slack are little
    // more than one frame, so completing two bytes late would fail.
    EXPECT_GE(tx_done, 1007 * frame);
    EXPECT_LT(tx_done, 1007 * frame + 200);
    ASSERT_EQ(g_link.wire.bytes.size(), 1024u);
    EXPECT_EQ(memcmp(g_link.wire.bytes.data(), g_link.tx, 1024), 0);
    double last_on_line = (double)(g_link.wire.at.back() - g_link.t0);
    EXPECT_GE(last_on_line, 1024 * frame); /* 0.910 ms */
    EXPECT_LT(last_on_line, 1024 * frame + 200);
    /* Back to back on the line. */
    for (size_t i = 1; i < 1024; i++) ASSERT_EQ(g_link.wire.at[i] - g_link.wire.at[i - 1], 160u) << i;

    /* Receive completes with the stop bit of the far side's last byte. */
    double rx_done = (double)(g_link.rx_done_at - g_link.t0);
    EXPECT_GE(rx_done, 1024 * frame);
    EXPECT_LT(rx_done, 1024 * frame + 200);
    // The same bound in milliseconds: 1024 frames are 163840 cycles, or 0.910 ms at 180 MHz.
    EXPECT_LT(rx_done / 180000.0, 0.92);
    EXPECT_EQ(memcmp(g_link.rx, g_link.peer, 1024), 0);
    EXPECT_EQ(vchip::uart_state(USART0_BASE).overruns, 0u);

    /* Both from the uDMA interrupt, with the port's handle and context. */
    EXPECT_EQ(g_link.tx_ipsr, 16u + 33u);
    EXPECT_EQ(g_link.rx_ipsr, 16u + 33u);
    EXPECT_EQ(g_link.tx_event, VetuHalSerialTxEventComplete);
    EXPECT_EQ(g_link.rx_event, VetuHalSerialRxEventData);
    EXPECT_EQ(g_link.tx_handle, &usart0);
    EXPECT_EQ(g_link.rx_handle, &usart0);
    EXPECT_EQ(g_link.tx_ctx, &g_link);
    EXPECT_EQ(g_link.rx_ctx, &g_link);
}

TEST(BoardSerial, DmaDescriptorsOfTheLinkTransfers)
{
    // The first three words of a descriptor. The controller takes the address of the last item of
    // each side, not of the first.
    struct Words {
        uint32_t src_end, dst_end, config;
    };
    static Words tx_words, rx_words, rx_one;
    run_body([] {
        g_link.open();
        /* The far side holds CTS: the transmit cannot finish meanwhile. */
        vchip::uart_set_cts(USART0_BASE, true);
        vetu_hal_serial_dma_tx(&usart0, g_link.tx, 1024);
        // Copied right after the start, so that the checks see what the driver wrote for this
        // transfer.
        memcpy(&tx_words, &vetu_hal_dma_descriptor[VetuHalDmaChannelDstUsart0], sizeof tx_words);
        vetu_hal_serial_dma_rx_start(&usart0, g_link.rx, 1024);
        memcpy(&rx_words, &vetu_hal_dma_descriptor[VetuHalDmaChannelSrcUsart0], sizeof rx_words);
        // The receive is armed again on the same channel without waiting for the first one, and
        // with the shortest length, where the end address equals the start.
        vetu_hal_serial_dma_rx_start(&usart0, g_link.rx, 1);
        memcpy(&rx_one, &vetu_hal_dma_descriptor[VetuHalDmaChannelSrcUsart0], sizeof rx_one);
    });
    // Serves for both directions: the receive register sits at the same address as the transmit
    // register, so it is the receive's source as well.
    const uint32_t thr = (uint32_t)(uintptr_t)&USART0->THR;
    EXPECT_EQ(thr, 0x44000000u);
    // The last byte of 1024 lies at offset 1023.
    EXPECT_EQ(tx_words.src_end, (uint32_t)(uintptr_t)g_link.tx + 1023);
    EXPECT_EQ(tx_words.dst_end, thr);
    // Basic mode, the count less one, and no increment on the destination, which is a register.
    // The source field stays 0, so it advances by bytes.
    EXPECT_EQ(tx_words.config, 1u | (1023u << 4) | (3u << 30));
    EXPECT_EQ(rx_words.src_end, thr);
    EXPECT_EQ(rx_words.dst_end, (uint32_t)(uintptr_t)g_link.rx + 1023);
    // The fixed side is now the source, so the no-increment value moves to the source field.
    EXPECT_EQ(rx_words.config, 1u | (1023u << 4) | (3u << 26));
    EXPECT_EQ(rx_one.dst_end, (uint32_t)(uintptr_t)g_link.rx);
    // One byte less one leaves the count field at 0.
    EXPECT_EQ(rx_one.config, 1u | (3u << 26));
}

TEST(BoardSerial, CtsHeldByTheFarSideHoldsTheTransmitUntilReleased)
{
    static bool held_at_100 = false;
    run_body([] {
        g_link.open();
        // CTS goes high before the transmit is started; otherwise the first byte could already be
        // on the line.
        vchip::uart_set_cts(USART0_BASE, true);
        g_link.t0 = vchip::cycles();
        vetu_hal_serial_dma_tx(&usart0, g_link.tx, 1024);
    });

    /* Held from the start: not a byte on the line, the FIFO full, the
     * channel still waiting. */
    fwtest::run_ms(5);
    EXPECT_EQ(g_link.tx_calls, 0);
    EXPECT_TRUE(g_link.wire.bytes.empty());
    EXPECT_EQ(vchip::uart_state(USART0_BASE).tx_fifo, vchip::kUartFifoDepth);
    EXPECT_TRUE(vchip::udma_enabled_channels() & (1u << VetuHalDmaChannelDstUsart0));

    /* Released; held again by the far side after its 100th byte. */
    g_link.wire.on_byte = [](size_t n) {
        if (n == 100 && !held_at_100) {
            held_at_100 = true;
            vchip::uart_set_cts(USART0_BASE, true);
        }
    };
    // Taken before CTS is released, so no byte can be older than the mark.
    uint64_t released = vchip::cycles();
    vchip::uart_set_cts(USART0_BASE, false);
    fwtest::run_ms(5);
    /* The byte that had started when CTS rose still finishes. */
    EXPECT_EQ(g_link.wire.bytes.size(), 101u);
    EXPECT_EQ(g_link.tx_calls, 0);

    uint64_t released_again = vchip::cycles();
    vchip::uart_set_cts(USART0_BASE, false);
    fwtest::run_ms(10, [] { return g_link.tx_calls && g_link.wire.bytes.size() == 1024; });
    ASSERT_EQ(g_link.tx_calls, 1);
    ASSERT_EQ(g_link.wire.bytes.size(), 1024u);
    EXPECT_EQ(memcmp(g_link.wire.bytes.data(), g_link.tx, 1024), 0);
    EXPECT_GE(g_link.wire.at[0], released);
    // Index 101 is the 102nd byte, the first one that had to wait for the second release.
    EXPECT_GE(g_link.wire.at[101], released_again);
    /* 923 bytes after the second release, the last 17 of them after the
     * completion. */
    double frame = frame_cycles(64);
    // 1024 - 101 = 923 bytes were left; less the last 17 that makes 906 frames, or 144960 cycles.
    EXPECT_GE((double)(g_link.tx_done_at - released_again), (923 - 17) * frame);
    EXPECT_LT((double)(g_link.tx_done_at - released_again), (923 - 17) * frame + 200);
}

TEST(BoardSerial, RtsHoldsTheFarSideUntilTheReceiveIsArmed)
{
    static uint8_t sent[100];
    static vchip::UartState before;
    static size_t pending_before;
    static bool rts_before;
    static uint64_t armed_at;
    run_body([] {
        g_link.open();
        for (int i = 0; i < 100; i++) sent[i] = (uint8_t)(i * 3 + 1);
        // The far side starts while no receive is armed, so nothing empties the FIFO.
        vchip::uart_peer_send(USART0_BASE, sent, sizeof sent);
        // A hundred frames take about 0.09 ms, so after 2 ms the far side would be long done if
        // RTS did not hold it.
        vetu_delay_ms(2);
        before = vchip::uart_state(USART0_BASE);
        pending_before = vchip::uart_peer_pending(USART0_BASE);
        rts_before = vchip::uart_rts_level(USART0_BASE);
        // Marks the start of the drain for the timing check. The body may return right after
        // arming, since the rest runs from interrupts.
        armed_at = vchip::cycles();
        vetu_hal_serial_dma_rx_start(&usart0, g_link.rx, sizeof sent);
    });
    fwtest::run_ms(10, [] { return g_link.rx_calls > 0; });

    /* One byte reached the FIFO (the receive trigger), RTS went high and
     * the far side stopped sending. */
    EXPECT_EQ(before.rx_fifo, 1u);
    EXPECT_EQ(pending_before, 99u);
    EXPECT_TRUE(rts_before);
    /* Armed, the FIFO drains and the rest follows back to back. */
    ASSERT_EQ(g_link.rx_calls, 1);
    EXPECT_EQ(memcmp(g_link.rx, sent, sizeof sent), 0);
    EXPECT_EQ(vchip::uart_state(USART0_BASE).overruns, 0u);
    // Low again: the port is ready to receive more.
    EXPECT_FALSE(vchip::uart_rts_level(USART0_BASE));
    double frame = frame_cycles(64);
    // One of the 100 bytes was already in the FIFO, so 99 frames, or 15840 cycles, are still to
    // cross the line.
    EXPECT_GE((double)(g_link.rx_done_at - armed_at), 99 * frame);
    EXPECT_LT((double)(g_link.rx_done_at - armed_at), 99 * frame + 200);
}

TEST(BoardSerial, WithoutRtsTheFarSideOverrunsTheFifo)
{
    static uint8_t sent[100];
    run_body([] {
        g_link.open();
        // The last argument makes the far side ignore RTS, which the port still raises.
        vchip::uart_set_peer_line(USART0_BASE, 0, false);
        vchip::uart_peer_send(USART0_BASE, sent, sizeof sent);
    });
    fwtest::run_ms(2);
    vchip::UartState st = vchip::uart_state(USART0_BASE);
    EXPECT_EQ(st.rx_fifo, vchip::kUartFifoDepth);
    // The first 16 bytes stay in the FIFO and the other 84 are lost, each counted as an overrun.
    EXPECT_EQ(st.overruns, 100u - vchip::kUartFifoDepth);
}

TEST(BoardSerial, PolledTransmitTimeOutBoundsTheWholeCallAndReturnsTheCountSoFar)
{
    static uint8_t data[100];
    static size_t written_finite, written_forever;
    static uint64_t finite_cycles, forever_cycles;
    static unsigned accounted;
    run_body(
        [] {
            // The link's usual set-up is not used here: the test needs a slow port without flow
            // control.
            vchip::uart_attach(USART0_BASE, &g_link.wire);
            for (int i = 0; i < 100; i++) data[i] = (uint8_t)i;
            vetu_hal_serial_init(&usart0, 9600);
            uint64_t t = vchip::cycles();
            written_finite = vetu_hal_serial_tx(&usart0, data, sizeof data, 10);
            finite_cycles = vchip::cycles() - t;
            vchip::UartState st = vchip::uart_state(USART0_BASE);
            // Counts the bytes sent, those in the FIFO and the one on the line. The sum must equal
            // the returned count, so a caller can resume from there without losing or repeating a
            // byte.
            accounted = st.tx_bytes + st.tx_fifo + (st.tx_line_busy ? 1u : 0u);
            /* Let the line drain, then send all of it without a limit. */
            vetu_hal_serial_tx_wait_complete(&usart0, 100);
            // The wait above ends when the FIFO is empty, with one byte still on the line. 2 ms
            // covers that last frame of 1.04 ms, so the second measurement starts on an idle port.
            vetu_delay_ms(2);
            t = vchip::cycles();
            written_forever = vetu_hal_serial_tx(&usart0, data, sizeof data, VetuWaitForever);
            forever_cycles = vchip::cycles() - t;
        },
        2000);
    /* 9600 baud: a frame is 1.0417 ms. One byte goes straight to the line
     * and 16 into the FIFO; then one more per frame until 10 ms are up. */
    EXPECT_EQ(written_finite, 17u + 9u);
    EXPECT_EQ(accounted, written_finite);
    EXPECT_GE(finite_cycles, cycles_of_ms(10));
    // The limit holds for the whole call. If it started anew for each byte, the call would go on
    // until all 100 were sent.
    EXPECT_LT(finite_cycles, cycles_of_ms(10) + 200);
    EXPECT_EQ(written_forever, 100u);
    // 100 - 17 = 83 bytes have to wait for a frame each: 83 * 187500 cycles, about 86 ms.
    EXPECT_GE((double)forever_cycles, 83 * frame_cycles(75000));
    EXPECT_LT((double)forever_cycles, 83 * frame_cycles(75000) + 200);
}

TEST(BoardSerial, WaitCompleteWaitsForAnEmptyFifoNotAnIdleLine)
{
    static uint8_t data[20];
    static bool at_once, within, forever;
    static uint64_t waited;
    static bool line_busy_after;
    static unsigned fifo_after_forever;
    run_body([] {
        vetu_hal_serial_init(&ulpuart, 230400);
        uint64_t t = vchip::cycles();
        vetu_hal_serial_tx(&ulpuart, data, sizeof data, VetuWaitForever);
        // With a limit of 0 it looks and returns at once; the FIFO was just filled, so the answer
        // is false.
        at_once = vetu_hal_serial_tx_wait_complete(&ulpuart, 0);
        // When the transmit returns, 16 bytes are in the FIFO. They need 16 frames of 7812.5
        // cycles, or 0.69 ms, which fits into the limit of 1 ms.
        within = vetu_hal_serial_tx_wait_complete(&ulpuart, 1);
        waited = vchip::cycles() - t;
        line_busy_after = vchip::uart_state(ULP_UART_BASE).tx_line_busy;
        /* Without a limit it waits as long as it takes. */
        vetu_hal_serial_tx(&ulpuart, data, sizeof data, VetuWaitForever);
        forever = vetu_hal_serial_tx_wait_complete(&ulpuart, VetuWaitForever);
        fifo_after_forever = vchip::uart_state(ULP_UART_BASE).tx_fifo;
    });
    EXPECT_FALSE(at_once);
    EXPECT_TRUE(within);
    /* The 20th byte leaves the FIFO when the 19th has gone. */
    EXPECT_GE((double)waited, 19 * frame_cycles(3125));
    EXPECT_LT((double)waited, 19 * frame_cycles(3125) + 200);
    // The last byte is still being sent. A caller that wants to power the port down or change its
    // rate has to allow for one more frame.
    EXPECT_TRUE(line_busy_after);
    EXPECT_TRUE(forever);
    EXPECT_EQ(fifo_after_forever, 0u);
}

TEST(BoardSerial, ClearEmptiesTheFifosItIsAskedTo)
{
    static uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static unsigned tx_before, rx_before, tx_after_rx_clear, rx_after_rx_clear, tx_after;
    static bool available_before, available_after;
    run_body([] {
        g_link.open();
        vchip::uart_set_cts(USART0_BASE, true); /* nothing leaves */
        // RTS would stop the far side after its first byte; ignoring it lets all five arrive.
        vchip::uart_set_peer_line(USART0_BASE, 0, false);
        // Ten bytes fit into the FIFO, so the call does not need its time-out even though CTS is
        // held.
        vetu_hal_serial_tx(&usart0, data, sizeof data, 10);
        vchip::uart_peer_send(USART0_BASE, data, 5);
        vetu_delay_ms(1);
        tx_before = vchip::uart_state(USART0_BASE).tx_fifo;
        rx_before = vchip::uart_state(USART0_BASE).rx_fifo;
        available_before = vetu_hal_serial_rx_available(&usart0);
        // The receive side goes first, while the transmit FIFO still holds its ten bytes, so
        // clearing too much would be noticed.
        vetu_hal_serial_clear(&usart0, VetuHalSerialDirectionRx);
        tx_after_rx_clear = vchip::uart_state(USART0_BASE).tx_fifo;
        rx_after_rx_clear = vchip::uart_state(USART0_BASE).rx_fifo;
        available_after = vetu_hal_serial_rx_available(&usart0);
        vetu_hal_serial_clear(&usart0, VetuHalSerialDirectionTx);
        tx_after = vchip::uart_state(USART0_BASE).tx_fifo;
        // Lets the port send again. Bytes that had survived the clear would now appear on the
        // wire.
        vchip::uart_set_cts(USART0_BASE, false);
        vetu_delay_ms(1);
    });
    EXPECT_EQ(tx_before, 10u);
    EXPECT_EQ(rx_before, 5u);
    EXPECT_TRUE(available_before);
    EXPECT_EQ(tx_after_rx_clear, 10u);
    EXPECT_EQ(rx_after_rx_clear, 0u);
    EXPECT_FALSE(available_after);
    EXPECT_EQ(tx_after, 0u);
    EXPECT_TRUE(g_link.wire.bytes.empty());
}

TEST(BoardSerial, PolledReceiveAndPinLevels)
{
    static uint8_t got[3];
    static bool cts_low, cts_high, rx_low, rx_high;
    run_body([] {
        vetu_hal_serial_init(&usart0, 115200);
        /* Without flow control RTS stays high: a far side that heeded it
         * would never send. */
        vchip::uart_set_peer_line(USART0_BASE, 115200, false);
        static const uint8_t msg[3] = {'a', 'b', 'c'};
        vchip::uart_peer_send(USART0_BASE, msg, 3);
        for (int i = 0; i < 3; i++) {
            while (!vetu_hal_serial_rx_available(&usart0)) { }
            // Each read takes one byte out of the FIFO, so the order of arrival is kept.
            got[i] = vetu_hal_serial_rx(&usart0);
        }
        vchip::uart_set_cts(USART0_BASE, false);
        cts_low = vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinCts);
        vchip::uart_set_cts(USART0_BASE, true);
        cts_high = vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinCts);
        // The pin is driven directly, after the three bytes have been read, so the low level
        // cannot disturb them.
        vchip::gpio_drive(PinDomain::Hp, gpio_usart0_rx.pin, false);
        rx_low = vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinRx);
        vchip::gpio_drive(PinDomain::Hp, gpio_usart0_rx.pin, true);
        rx_high = vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinRx);
    });
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(got[1], 'b');
    EXPECT_EQ(got[2], 'c');
    // The result is the electrical level: false is low, which for CTS means that the far side is
    // ready.
    EXPECT_FALSE(cts_low);
    EXPECT_TRUE(cts_high);
    EXPECT_FALSE(rx_low);
    EXPECT_TRUE(rx_high);
}

namespace {

struct LineEvents {
    // events, ipsr and at get one entry per callback. data is separate, because a callback may
    // read several bytes or none.
    std::vector<int> events;
    std::vector<uint32_t> ipsr;
    std::string data;
    std::vector<uint64_t> at;
};
LineEvents g_line;

void on_line_event(VetuHalSerialHandle *h, VetuHalSerialRxEvent e, void *ctx)
{
    // The loop at the end reads until the FIFO is empty, which also removes the cause of the
    // interrupt. Left unread, the bytes would raise it again.
    LineEvents *l = (LineEvents *)ctx;
    l->events.push_back(e);
    l->ipsr.push_back(__get_IPSR());
    l->at.push_back(vchip::cycles());
    while (vetu_hal_serial_rx_available(h)) l->data.push_back((char)vetu_hal_serial_rx(h));
}

} // namespace

/* The ports' line interrupts are never enabled by this system; a port
 * whose interrupt enables are set behind the driver's back shows how the
 * handler turns the identities into events. */
TEST(BoardSerial, LineInterruptTurnsIdentitiesIntoReceiveEvents)
{
    static uint64_t last_byte_at;
    run_body([] {
        vetu_hal_serial_init(&usart0, 115200);
        vetu_hal_serial_set_rx_callback(&usart0, on_line_event, &g_line);
        // Enabled at the interrupt controller by the test itself, since the driver does not do it.
        NVIC_EnableIRQ((IRQn_Type)38);
        USART0->IER = USART_IER_ERBFI | USART_IER_ELSI;
        vchip::uart_set_peer_line(USART0_BASE, 0, false);

        /* Each byte reaches the one-character trigger. */
        vchip::uart_peer_send(USART0_BASE, (const uint8_t *)"ab", 2);
        // Two frames at 115200 baud take 0.17 ms, so both bytes have been handled when the line
        // changes.
        vetu_delay_ms(1);
        /* The far side at half the rate: a framing error. */
        vchip::uart_set_peer_line(USART0_BASE, 57600, false);
        // At half the rate the bits are twice as long, so the port looks for the stop bit while a
        // data bit is still on the line.
        vchip::uart_peer_send(USART0_BASE, (const uint8_t *)"x", 1);
        vetu_delay_ms(1);
        /* With the interrupt off, 20 bytes overrun the FIFO. */
        USART0->IER = 0;
        vchip::uart_set_peer_line(USART0_BASE, 115200, false);
        static uint8_t burst[20];
        memset(burst, 'o', sizeof burst);
        // With no reader, 16 of the 20 bytes stay and four are lost. The whole burst takes 1.7 ms,
        // within the delay that follows.
        vchip::uart_peer_send(USART0_BASE, burst, sizeof burst);
        vetu_delay_ms(3);
        // The overrun is still pending, so its event comes as soon as the enables are back.
        USART0->IER = USART_IER_ERBFI | USART_IER_ELSI;
        vetu_delay_ms(1);
        /* Trigger at half the FIFO: three bytes wait for the time-out. */
        USART0->FCR = USART_FCR_FIFOE | USART_FCR_DMAM | (2u << USART_FCR_RT_Pos);
        // Three bytes stay below the raised trigger of 8, so no data event is due and the time-out
        // must report them.
        vchip::uart_peer_send(USART0_BASE, (const uint8_t *)"xyz", 3);
        while (vchip::uart_peer_pending(USART0_BASE)) vetu_delay_us(10);
        // Found by polling in steps of 10 us, so the mark may lie that much after the real
        // arrival; the lower bound below allows for it.
        last_byte_at = vchip::cycles();
        vetu_delay_ms(1);
    });
    /* The overrun's callback reads the 16 bytes that did arrive, so no
     * data event follows it. */
    std::vector<int> expected = {VetuHalSerialRxEventData, VetuHalSerialRxEventData, VetuHalSerialRxEventFrameError,
                                 VetuHalSerialRxEventOverrunError, VetuHalSerialRxEventIdle};
    // The order matters as well: data for "a" and "b", then the framing error, the overrun and the
    // time-out.
    EXPECT_EQ(g_line.events, expected);
    // The "x" is missing: the byte with the framing error is not offered to the reader.
    EXPECT_EQ(g_line.data, "ab" + std::string(16, 'o') + "xyz");
    for (uint32_t ipsr : g_line.ipsr) EXPECT_EQ(ipsr, 16u + 38u);
    /* The time-out comes four frames after the last byte. */
    ASSERT_EQ(g_line.at.size(), expected.size());
    // A frame at this divisor is 15625 cycles, so four are 62500 cycles, or 0.35 ms.
    double four_frames = 4 * frame_cycles(6250);
    /* (The last byte was seen up to 10 us after it arrived.) */
    double idle_after = (double)(g_line.at.back() - last_byte_at);
    // 10 * 180 is the polling step of 10 us in cycles.
    EXPECT_GE(idle_after, four_frames - 10 * 180 - 200);
    EXPECT_LE(idle_after, four_frames + 200);
}

/* ---- misuse ---- */

struct SerialCrash {
    const char *name;
    // A plain function pointer, so the cases below must be lambdas without captures.
    void (*body)();
    // Compared as a whole, so it also tells a failed check from an assert and from a crash with a
    // text of its own.
    const char *message;
};

void PrintTo(const SerialCrash &c, std::ostream *os) { *os << c.name; }

class BoardSerialCrash : public ::testing::TestWithParam<SerialCrash> { };

TEST_P(BoardSerialCrash, StopsWithItsMessage)
{
    // Carries the case's function into the captureless lambda below.
    static void (*body)();
    body = GetParam().body;
    fwtest::boot_core([] {
        // The DMA controller is up in each case, so the DMA cases fail on their own argument and
        // not on a controller that was not set up.
        vetu_hal_dma_init_early();
        body();
    });
    // Ends early once the system has halted. A case that survives its 1000 ms is reported by the
    // next assertion, along with the log.
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, GetParam().message);
}

// 3 is the first value past the three ports, so it catches a bound that is off by one.
VetuHalSerialHandle bad_id = {(VetuHalSerialId)3, true};
// Larger than 1025 bytes, so the over-long cases point at real memory and the length alone is
// wrong.
uint8_t crash_buf[1100];

void init_usart0() { vetu_hal_serial_init(&usart0, 11250000); }

INSTANTIATE_TEST_SUITE_P(
    Misuse, BoardSerialCrash,
    ::testing::Values(
        SerialCrash {"InitNullHandle", [] { vetu_hal_serial_init(nullptr, 115200); }, "vetu_check failed"},
        SerialCrash {"InitTwice",
                     [] {
                         // The first init must pass; the second one finds the port's record taken.
                         init_usart0();
                         init_usart0();
                     },
                     "vetu_check failed"},
        SerialCrash {"InitInvalidId", [] { vetu_hal_serial_init(&bad_id, 115200); }, "Invalid serial id"},
        SerialCrash {"DeinitInvalidId", [] { vetu_hal_serial_deinit(&bad_id); }, "Invalid serial id"},
        SerialCrash {"FlowControlOutOfRange",
                     [] {
                         init_usart0();
                         // The first value past the two modes. It ends in the driver's "Fatal
                         // Error" and not in a check, as does the unknown port in the next case.
                         vetu_hal_serial_set_hw_flow_control(&usart0, (VetuHalSerialHwFlowControl)2);
                     },
                     "Fatal Error"},
        SerialCrash {"FlowControlInvalidId",
                     [] { vetu_hal_serial_set_hw_flow_control(&bad_id, VetuHalSerialHwFlowControlNone); },
                     "Fatal Error"},
        SerialCrash {"BaudRateZero",
                     [] {
                         init_usart0();
                         // The divisor is computed by dividing by the rate, so 0 has to be stopped
                         // before that.
                         vetu_hal_serial_set_baud_rate(&usart0, 0);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaTxOfZeroBytes",
                     [] {
                         init_usart0();
                         vetu_hal_serial_dma_init(&usart0);
                         // The count is stored less one, so a length of 0 would wrap and has to be
                         // refused first.
                         vetu_hal_serial_dma_tx(&usart0, crash_buf, 0);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaTxOf1025Bytes",
                     [] {
                         init_usart0();
                         vetu_hal_serial_dma_init(&usart0);
                         // One above the longest transfer: 1024 less one is 1023, the most that
                         // the ten-bit count field can hold.
                         vetu_hal_serial_dma_tx(&usart0, crash_buf, 1025);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaTxNullBuffer",
                     [] {
                         init_usart0();
                         // The port's DMA set-up is left out here, and the call still fails on its
                         // check.
                         vetu_hal_serial_dma_tx(&usart0, nullptr, 16);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaRxOfZeroBytes",
                     [] {
                         init_usart0();
                         // The receive has the same limits as the transmit, and its checks are
                         // tested separately from the transmit's.
                         vetu_hal_serial_dma_rx_start(&usart0, crash_buf, 0);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaRxOf1025Bytes",
                     [] {
                         init_usart0();
                         vetu_hal_serial_dma_rx_start(&usart0, crash_buf, 1025);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaInitOnTheUlpUart",
                     [] {
                         vetu_hal_serial_init(&ulpuart, 230400);
                         // The port is set up properly first, so the failure is due to the ULP
                         // UART having no DMA support in this driver.
                         vetu_hal_serial_dma_init(&ulpuart);
                     },
                     "vetu_check failed"},
        SerialCrash {"DmaTxOnTheUlpUart", [] { vetu_hal_serial_dma_tx(&ulpuart, crash_buf, 16); }, "vetu_check failed"},
        SerialCrash {"CompletionWithoutContext",
                     [] { fwtest::in_isr([] { vetu_hal_serial_dma_tx_irq_callback(nullptr); }); },
                     "vetu_assert failed"},
        SerialCrash {"TxNullBuffer", [] { vetu_hal_serial_tx(&usart0, nullptr, 1, 10); }, "vetu_check failed"},
        SerialCrash {"TxOfZeroBytes", [] { vetu_hal_serial_tx(&usart0, crash_buf, 0, 10); }, "vetu_check failed"},
        /* 4,294,968 ms in microseconds wraps 32 bits to 704 us. */
        SerialCrash {"TxTimeOutBeyondTheTimer", [] { vetu_hal_serial_tx(&usart0, crash_buf, 1, 4294968u); },
                     "vetu_check failed"},
        SerialCrash {"PinAboveCts", [] { vetu_hal_serial_get_pin_state(&usart0, VetuHalSerialPinMax); },
                     "vetu_check failed"},
        SerialCrash {"CtsOfAPortWithoutOne", [] { vetu_hal_serial_get_pin_state(&uart1, VetuHalSerialPinCts); },
                     "vetu_check failed"},
        SerialCrash {"RxAvailableOfIdAbove2", [] { vetu_hal_serial_rx_available(&bad_id); }, "vetu_check failed"},
        SerialCrash {"RxOfIdAbove2", [] { vetu_hal_serial_rx(&bad_id); }, "vetu_check failed"},
        SerialCrash {"RxAvailableNullHandle", [] { vetu_hal_serial_rx_available(nullptr); }, "vetu_check failed"}),
    [](const ::testing::TestParamInfo<SerialCrash> &info) { return std::string(info.param.name); });
