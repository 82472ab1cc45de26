/*
 * The three UARTs: clocks and pins per port, the fractional divisor, flow
 * control, polled transmit and receive, and DMA transfers in both
 * directions over the ports' uDMA channels.
 *
 * Every port runs from the core clock. Nothing here locks: a port has one
 * owner at a time (the arbiter sees to that), and a DMA direction is not
 * restarted before its completion callback.
 */
#include "vetu_hal_serial.h"

#include "core/check.h"
#include "core/critical.h"
#include "precise_timer.h"
#include "si91x_clock.h"
#include "si91x_device.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_dma.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_resources.h"

// Drives three UART ports through two tables indexed by the same id: this one holds what changes
// at run time, the handle and the callbacks, and the constant one below holds registers, pins and
// DMA channels. A port is claimed by initialising it, which starts its clocks before its registers
// are touched; the other transfer calls rely on that. Polled calls then work on the FIFOs
// directly, while DMA needs its completion callbacks hooked up before a transfer starts. DMA
// completions and line interrupts both find the port's slot by id and end in the owner's callback.
VetuHalSerial vetu_hal_serial[VetuHalSerialIdMax];

/* By VetuHalSerialId. */
const VetuHalSerialResources vetu_hal_serial_resources[VetuHalSerialIdMax] = {
    {
        .periph = USART0,
        .gpio = {&gpio_usart0_tx, &gpio_usart0_rx, &gpio_usart0_rts, &gpio_usart0_cts},
        .dma_rx_channel = VetuHalDmaChannelSrcUsart0,
        .dma_tx_channel = VetuHalDmaChannelDstUsart0,
        .irqn = 38,
    },
    {
        .periph = UART1,
        .gpio = {&gpio_uart1_tx, &gpio_uart1_rx, NULL, NULL},
        .dma_rx_channel = VetuHalDmaChannelSrcUart1,
        .dma_tx_channel = VetuHalDmaChannelDstUart1,
        .irqn = 39,
    },
    {
        .periph = ULP_UART,
        .gpio = {&gpio_ulp_uart_tx, &gpio_ulp_uart_rx, NULL, NULL},
        .dma_rx_channel = VETU_HAL_SERIAL_DMA_CHANNEL_NONE,
        .dma_tx_channel = VETU_HAL_SERIAL_DMA_CHANNEL_NONE,
        .irqn = 12,
    },
};

#define VETU_HAL_SERIAL_BAUD_MIN 9600u
// With a 180 MHz core clock, for instance, this rate gives a divisor of exactly 64 sixty-fourths,
// that is 1.0.
#define VETU_HAL_SERIAL_BAUD_MAX 11250000u

/* FIFOs on, DMA mode 1, transmit-empty trigger "empty", receive trigger one
 * character. */
#define VETU_HAL_SERIAL_FCR (USART_FCR_FIFOE | USART_FCR_DMAM)
// Automatic flow control drives the RTS pin only while the RTS bit is set as well, so the two bits
// go together.
#define VETU_HAL_SERIAL_MCR_RTS_CTS (USART_MCR_AFCE | USART_MCR_RTS)

/* The port of a handle; a NULL handle or an id outside the three ports is a
 * check failure, before anything is indexed with it. */
static const VetuHalSerialResources *vetu_hal_serial_port(VetuHalSerialHandle *handle)
{
    vetu_check(handle);
    vetu_check(handle->id < VetuHalSerialIdMax);
    return &vetu_hal_serial_resources[handle->id];
}

/* Finite time-outs in milliseconds as precise-timer microseconds; one whose
 * microseconds do not fit is a check failure rather than a shorter wait. */
static PreciseTimer vetu_hal_serial_timer(VetuWait timeout)
{
    // The timer for an endless wait is a mere placeholder of 1 microsecond; callers have to test
    // for VetuWaitForever themselves and not ask it whether it has expired.
    if (timeout == VetuWaitForever) return precise_timer_create(1);
    // Widened to 64 bits so that the product cannot wrap before the comparison: 4294967 ms passes
    // as 4294967000, 4294968 ms fails.
    vetu_check((uint64_t)timeout * 1000u < 0xFFFFFFFFu);
    return precise_timer_create(timeout * 1000u);
}

// Claims the port's slot and then works upwards: clocks and pins, divisor, FIFOs, flow control
// off, FIFOs emptied. The slot keeps the pointer, so the handle object has to outlive the port's
// use, up to the deinit.
extern "C" void vetu_hal_serial_init(VetuHalSerialHandle *handle, uint32_t baud)
{
    vetu_check(handle);
    VetuHalSerialId id = handle->id;
    if (id >= VetuHalSerialIdMax) vetu_crash("Invalid serial id");
    // A port that is still claimed fails here, before its clocks or pins are disturbed; a deinit
    // has to come between two inits.
    vetu_check(vetu_hal_serial[id].handle == NULL);
    vetu_hal_serial[id].handle = handle;

    switch (id) {
    case VetuHalSerialIdUsart0:
        // The clock names count from 1 and the port names from 0: USART0 hangs on the USART1
        // gates, UART1 on the USART2 gates.
        vetu_hal_bus_enable(VetuHalBusUSART1_PCLK);
        vetu_hal_bus_enable(VetuHalBusUSART1_SCLK);
        M4CLK->CLK_CONFIG_REG2 = (M4CLK->CLK_CONFIG_REG2 & ~USART1_SCLK_SEL_Msk) | (1UL << USART1_SCLK_SEL_Pos);
        // The divider is changed only after the new source is reported as in use. The baud divisor
        // is computed from SystemCoreClock, so a different source or divider here would shift
        // every rate of this port.
        while (!(M4CLK->PLL_STAT_REG & USART1_SCLK_SWITCHED)) { }
        M4CLK->CLK_CONFIG_REG2 &= ~USART1_SCLK_DIV_FAC_Msk;
        vetu_hal_gpio_init_ex(&gpio_usart0_rx, GpioModeInput, GpioPullUp, GpioSpeedHigh, GpioAltFn2USART0_RX);
        vetu_hal_gpio_init_ex(&gpio_usart0_tx, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh, GpioAltFn2USART0_TX);
        break;
    case VetuHalSerialIdUart1:
        vetu_hal_bus_enable(VetuHalBusUSART2_PCLK);
        vetu_hal_bus_enable(VetuHalBusUSART2_SCLK);
        M4CLK->CLK_CONFIG_REG2 = (M4CLK->CLK_CONFIG_REG2 & ~USART2_SCLK_SEL_Msk) | (1UL << USART2_SCLK_SEL_Pos);
        while (!(M4CLK->PLL_STAT_REG & USART2_SCLK_SWITCHED)) { }
        M4CLK->CLK_CONFIG_REG2 &= ~USART2_SCLK_DIV_FAC_Msk;
        vetu_hal_gpio_init_ex(&gpio_uart1_rx, GpioModeInput, GpioPullUp, GpioSpeedHigh, GpioAltFn6UART1_RX);
        vetu_hal_gpio_init_ex(&gpio_uart1_tx, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh,
                              GpioAltFn6SOCPERH_ON_ULP_GPIO_11);
        /* The high-power pads that carry the UART's signals to the
         * low-power pads above. */
        vetu_hal_gpio_init_ex(&gpio_i_uart1_rx, GpioModeInput, GpioPullNo, GpioSpeedHigh,
                              GpioAltFn6SOCPERH_ON_ULP_GPIO_8);
        vetu_hal_gpio_init_ex(&gpio_i_uart1_tx, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh, GpioAltFn9UART1_TX);
        break;
    case VetuHalSerialIdUlpuart:
        vetu_hal_bus_enable(VetuHalBusUlpPCLK_UART);
        vetu_hal_bus_enable(VetuHalBusUlpSCLK_UART);
        vetu_hal_bus_enable(VetuHalBusULPSS_CLK);
        ULPCLK->ULP_UART_CLK_GEN_REG =
            (ULPCLK->ULP_UART_CLK_GEN_REG & ~ULP_UART_CLK_SEL_Msk) | (6UL << ULP_UART_CLK_SEL_Pos);
        // The same baud arithmetic serves this port, so this divider matters to its rates just as
        // the source selected above does.
        M4CLK->CLK_CONFIG_REG4 &= ~ULPSS_CLK_DIV_FAC_Msk;
        vetu_hal_gpio_init_ex(&gpio_ulp_uart_rx, GpioModeInput, GpioPullUp, GpioSpeedHigh,
                              GpioAltFn9ULPPERH_ON_SOC_GPIO_2);
        vetu_hal_gpio_init_ex(&gpio_ulp_uart_tx, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh,
                              GpioAltFn9ULPPERH_ON_SOC_GPIO_3);
        // The receive and transmit pins above are high-power pads showing low-power GPIO 2 and 3;
        // these two calls put the UART's signals on those low-power lines.
        vetu_hal_gpio_enable_ulp_on_hp(&gpio_ulp_2, GpioAltFn3ULP_UART_RX);
        vetu_hal_gpio_enable_ulp_on_hp(&gpio_ulp_i_3, GpioAltFn3ULP_UART_TX);
        break;
    default: vetu_crash("Invalid serial id");
    }

    vetu_hal_serial_set_baud_rate(handle, baud);

    USART0_Type *periph = vetu_hal_serial_resources[id].periph;
    periph->FCR = VETU_HAL_SERIAL_FCR;
    // Both status bits have to read as set before the FIFOs count as on, hence the comparison with
    // the whole mask rather than a test for non-zero.
    while ((periph->IIR & USART_IIR_FIFOSE_Msk) != USART_IIR_FIFOSE_Msk) { }

    vetu_hal_serial_set_hw_flow_control(handle, VetuHalSerialHwFlowControlNone);
    // Emptying comes last, so that stray characters picked up while pins and divisor were changing
    // do not reach the owner.
    vetu_hal_serial_clear(handle, VetuHalSerialDirectionTxRx);
}

// Undoes the claim: after this the port's clocks are off, so its registers must not be used until
// the next init.
extern "C" void vetu_hal_serial_deinit(VetuHalSerialHandle *handle)
{
    vetu_check(handle);
    VetuHalSerialId id = handle->id;
    if (id >= VetuHalSerialIdMax) vetu_crash("Invalid serial id");

    // A register write, so it has to come before the clocks are switched off below.
    vetu_hal_serial_resources[id].periph->SFE = 0;
    switch (id) {
    case VetuHalSerialIdUsart0:
        vetu_hal_bus_disable(VetuHalBusUSART1_PCLK);
        vetu_hal_bus_disable(VetuHalBusUSART1_SCLK);
        break;
    case VetuHalSerialIdUart1:
        vetu_hal_bus_disable(VetuHalBusUSART2_PCLK);
        vetu_hal_bus_disable(VetuHalBusUSART2_SCLK);
        break;
    case VetuHalSerialIdUlpuart:
        vetu_hal_bus_disable(VetuHalBusULPSS_CLK);
        vetu_hal_bus_disable(VetuHalBusUlpSCLK_UART);
        vetu_hal_bus_disable(VetuHalBusUlpPCLK_UART);
        break;
    default: vetu_crash("Invalid serial id");
    }
    // Frees the slot as the last step, so the next init passes its check only when the shutdown is
    // through.
    vetu_hal_serial[id].handle = NULL;
}

// Both limits are included, so 9600 is supported and 9599 is not. The answer is the same for every
// port; the handle is merely checked for NULL.
extern "C" bool vetu_hal_serial_is_baud_rate_supported(VetuHalSerialHandle *handle, uint32_t baud_rate)
{
    vetu_check(handle);
    return baud_rate >= VETU_HAL_SERIAL_BAUD_MIN && baud_rate <= VETU_HAL_SERIAL_BAUD_MAX;
}

// Splits the divisor over three registers and leaves the port at 8N1, whatever frame format it had
// before.
extern "C" void vetu_hal_serial_set_baud_rate(VetuHalSerialHandle *handle, uint32_t baud_rate)
{
    USART0_Type *periph = vetu_hal_serial_port(handle)->periph;
    /* The rate itself is not validated here, but a zero rate has no
     * divisor at all. */
    vetu_check(baud_rate != 0);

    /* The 16x oversampling divisor in units of 1/64: whole part in DLH:DLL,
     * fraction in DLF. */
    uint32_t divisor = (4u * SystemCoreClock) / baud_rate;
    // DLAB swaps the divisor registers in at the addresses of the data and interrupt-enable
    // registers. Until LCR is rewritten below, a data access would hit the divisor instead.
    periph->LCR = USART_LCR_DLAB;
    // At 180 MHz and 115200 baud the divisor is 720000000 / 115200 = 6250: 97 whole goes to DLL, 0
    // to DLH and 42 sixty-fourths to DLF, or 97.656.
    periph->DLL = (divisor >> 6) & USART_DLL_Msk;
    // The shift of 14 is 6 bits of fraction plus the 8 bits already in DLL. At 180 MHz and 9600
    // baud, 75000 gives DLH 4, DLL 147 and DLF 56.
    periph->DLH = divisor >> 14;
    periph->DLF = divisor & USART_DLF_Msk;
    periph->LCR = USART_LCR_8N1;
}

// Writes MCR as a whole on any port, but touches pins on USART0 alone, the one port that has RTS
// and CTS.
extern "C" void vetu_hal_serial_set_hw_flow_control(VetuHalSerialHandle *handle,
                                                    VetuHalSerialHwFlowControl flow_control)
{
    vetu_check(handle);
    VetuHalSerialId id = handle->id;
    if (id >= VetuHalSerialIdMax) vetu_crash(0);
    USART0_Type *periph = vetu_hal_serial_resources[id].periph;

    switch (flow_control) {
    case VetuHalSerialHwFlowControlNone:
        // Automatic control ends before the pins are taken away; otherwise the transmitter could
        // go on obeying a CTS input that is no longer connected.
        periph->MCR = 0;
        if (id == VetuHalSerialIdUsart0) {
            vetu_hal_gpio_init_simple(&gpio_usart0_cts, GpioModeInput);
            vetu_hal_gpio_init_simple(&gpio_usart0_rts, GpioModeInput);
        }
        break;
    case VetuHalSerialHwFlowControlRtsCts:
        periph->MCR = VETU_HAL_SERIAL_MCR_RTS_CTS;
        if (id == VetuHalSerialIdUsart0) {
            // CTS is active low, so the pull-up makes an absent peer read as not ready, and
            // transmission holds until a peer pulls the line down.
            vetu_hal_gpio_init_ex(&gpio_usart0_cts, GpioModeInput, GpioPullUp, GpioSpeedHigh, GpioAltFn2USART0_CTS);
            vetu_hal_gpio_init_ex(&gpio_usart0_rts, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh,
                                  GpioAltFn2USART0_RTS);
        }
        break;
    default: vetu_crash(0);
    }
}

// The context is handed back unchanged with each report. A NULL callback turns the reports off, as
// the interrupt side tests for it.
extern "C" void vetu_hal_serial_set_tx_callback(VetuHalSerialHandle *handle, VetuHalSerialTxCallback callback,
                                                void *context)
{
    // Called for its checks alone: it stops a bad handle before the id is used as an index.
    vetu_hal_serial_port(handle);
    VetuHalSerial *serial = &vetu_hal_serial[handle->id];
    serial->tx_callback = callback;
    serial->tx_callback_context = context;
}

// One callback serves both the DMA completions and the line interrupts of the port, so it has to
// cope with whichever of them the owner uses.
extern "C" void vetu_hal_serial_set_rx_callback(VetuHalSerialHandle *handle, VetuHalSerialRxCallback callback,
                                                void *context)
{
    vetu_hal_serial_port(handle);
    VetuHalSerial *serial = &vetu_hal_serial[handle->id];
    serial->rx_callback = callback;
    serial->rx_callback_context = context;
}

// Returns how many bytes went into the FIFO, which may be ahead of what has left the pin. An
// endless wait returns buffer_size; a smaller count means that the time ran out.
extern "C" size_t vetu_hal_serial_tx(VetuHalSerialHandle *handle, const uint8_t *buffer, size_t buffer_size,
                                     VetuWait timeout)
{
    USART0_Type *periph = vetu_hal_serial_port(handle)->periph;
    vetu_check(buffer);
    vetu_check(buffer_size >= 1);

    /* One timer for the whole buffer, not one per byte. */
    bool finite = timeout != VetuWaitForever;
    PreciseTimer timer = vetu_hal_serial_timer(timeout);

    size_t written = 0;
    for (size_t i = 0; i < buffer_size; i++) {
        while (!(periph->USR & USART_USR_TFNF)) {
            if (finite && precise_timer_is_expired(timer)) break;
        }
        // The break above leaves just the inner wait, so the timer is asked again here to leave
        // the outer loop too; without this the byte would be written into a full FIFO.
        if (finite && precise_timer_is_expired(timer)) break;
        periph->THR = buffer[i];
        written++;
    }
    return written;
}

// Takes a void pointer because it also serves as the condition passed to precise_timer_wait_for.
// It looks at the FIFO alone, not at the character being shifted out.
static bool vetu_hal_serial_tx_fifo_empty(void *context)
{
    USART0_Type *periph = (USART0_Type *)context;
    return (periph->USR & USART_USR_TFE) != 0;
}

extern "C" bool vetu_hal_serial_tx_wait_complete(VetuHalSerialHandle *handle, VetuWait timeout)
{
    USART0_Type *periph = vetu_hal_serial_port(handle)->periph;
    // The endless wait has its own loop because its timer would be the 1 microsecond placeholder.
    if (timeout == VetuWaitForever) {
        while (!vetu_hal_serial_tx_fifo_empty(periph)) { }
        return true;
    }
    PreciseTimer timer = vetu_hal_serial_timer(timeout);
    return precise_timer_wait_for(timer, vetu_hal_serial_tx_fifo_empty, periph);
}

extern "C" bool vetu_hal_serial_rx_available(VetuHalSerialHandle *handle)
{
    vetu_check(handle);
    // Ulpuart is the last id, so this is the same bound as the test against VetuHalSerialIdMax
    // elsewhere.
    vetu_check(handle->id <= VetuHalSerialIdUlpuart);
    return (vetu_hal_serial_resources[handle->id].periph->USR & USART_USR_RFNE) != 0;
}

// Does not wait: ask vetu_hal_serial_rx_available first, since an empty FIFO is not reported. Each
// read takes the character out of the FIFO.
extern "C" uint8_t vetu_hal_serial_rx(VetuHalSerialHandle *handle)
{
    vetu_check(handle);
    vetu_check(handle->id <= VetuHalSerialIdUlpuart);
    return (uint8_t)(vetu_hal_serial_resources[handle->id].periph->RBR & 0xFFu);
}

// The direction is a bit mask, so TxRx passes both tests. Each reset writes its own bit alone,
// leaving the other FIFO's contents, and then polls the status until the FIFO reads empty.
extern "C" void vetu_hal_serial_clear(VetuHalSerialHandle *handle, VetuHalSerialDirection dir)
{
    USART0_Type *periph = vetu_hal_serial_port(handle)->periph;
    if (dir & VetuHalSerialDirectionTx) {
        periph->SRR = USART_SRR_XFR;
        while (!(periph->USR & USART_USR_TFE)) { }
    }
    if (dir & VetuHalSerialDirectionRx) {
        periph->SRR = USART_SRR_RFR;
        while (periph->USR & USART_USR_RFNE) { }
    }
}

// Has to run after init and before the first DMA transfer. The handle becomes the context of both
// channels, so it must stay valid as long as either can complete.
extern "C" void vetu_hal_serial_dma_init(VetuHalSerialHandle *handle)
{
    const VetuHalSerialResources *res = vetu_hal_serial_port(handle);
    // Interrupts stay out until both directions are hooked up, so no completion meets a
    // half-configured port.
    __VetuCriticalInfo info = __vetu_critical_enter();
    res->periph->DMASA = 1;
    // The low-power UART has no DMA channels, so it is turned away here instead of having its
    // placeholder used as a channel number.
    vetu_check(res->dma_tx_channel < VetuHalDmaChannelMax);
    vetu_hal_dma_set_callback((VetuHalDmaChannel)res->dma_tx_channel, vetu_hal_serial_dma_tx_irq_callback, handle);
    vetu_check(res->dma_rx_channel < VetuHalDmaChannelMax);
    vetu_hal_dma_set_callback((VetuHalDmaChannel)res->dma_rx_channel, vetu_hal_serial_dma_rx_irq_callback, handle);
    __vetu_critical_exit(info);
}

// Only starts the transfer: the buffer must stay alive and unchanged until the completion
// callback. The source steps a byte at a time while the destination stays on THR.
extern "C" void vetu_hal_serial_dma_tx(VetuHalSerialHandle *handle, const uint8_t *buffer, size_t buffer_size)
{
    const VetuHalSerialResources *res = vetu_hal_serial_port(handle);
    vetu_check(buffer);
    vetu_check(buffer_size >= 1 && buffer_size <= VETU_HAL_SERIAL_DMA_MAX_SIZE);
    vetu_check(res->dma_tx_channel < VetuHalDmaChannelMax);

    VetuHalDmaTransfer transfer = {
        .src_address = (uint32_t)(uintptr_t)buffer,
        .dst_address = (uint32_t)(uintptr_t)&res->periph->THR,
        .count = (uint32_t)buffer_size,
        .type = VetuHalDmaTransferTypeSimple,
        .src_width = VetuHalDmaDataWidth8,
        .src_increment = VetuHalDmaAddressIncrement8,
        .dst_width = VetuHalDmaDataWidth8,
        .dst_increment = VetuHalDmaAddressIncrementNone,
    };
    vetu_hal_dma_init_channel((VetuHalDmaChannel)res->dma_tx_channel, &transfer);
}

// Mirror of the transmit side, with RBR fixed and the buffer advancing. Completion comes after
// buffer_size bytes, so a shorter message does not trigger it; until then the buffer belongs to
// the DMA.
extern "C" void vetu_hal_serial_dma_rx_start(VetuHalSerialHandle *handle, uint8_t *buffer, size_t buffer_size)
{
    const VetuHalSerialResources *res = vetu_hal_serial_port(handle);
    vetu_check(buffer);
    vetu_check(buffer_size >= 1 && buffer_size <= VETU_HAL_SERIAL_DMA_MAX_SIZE);
    vetu_check(res->dma_rx_channel < VetuHalDmaChannelMax);

    VetuHalDmaTransfer transfer = {
        .src_address = (uint32_t)(uintptr_t)&res->periph->RBR,
        .dst_address = (uint32_t)(uintptr_t)buffer,
        .count = (uint32_t)buffer_size,
        .type = VetuHalDmaTransferTypeSimple,
        .src_width = VetuHalDmaDataWidth8,
        .src_increment = VetuHalDmaAddressIncrementNone,
        .dst_width = VetuHalDmaDataWidth8,
        .dst_increment = VetuHalDmaAddressIncrement8,
    };
    vetu_hal_dma_init_channel((VetuHalDmaChannel)res->dma_rx_channel, &transfer);
}

extern "C" bool vetu_hal_serial_get_pin_state(VetuHalSerialHandle *handle, VetuHalSerialPin pin)
{
    const VetuHalSerialResources *res = vetu_hal_serial_port(handle);
    // Cts is the last entry of the pin array, so this bound keeps the lookup inside it; the order
    // there has to match VetuHalSerialPin.
    vetu_check(pin <= VetuHalSerialPinCts);
    /* Only USART0 has RTS and CTS pins; asking another port for them is a
     * mistake of the caller. */
    vetu_check(res->gpio[pin]);
    return vetu_hal_gpio_read(res->gpio[pin]);
}

// Complete means that the DMA has handed the last byte to the port; to see the FIFO drained as
// well, use vetu_hal_serial_tx_wait_complete.
extern "C" void vetu_hal_serial_dma_tx_irq_callback(void *context)
{
    vetu_assert(context);
    VetuHalSerialHandle *handle = (VetuHalSerialHandle *)context;
    VetuHalSerial *serial = &vetu_hal_serial[handle->id];
    if (serial->tx_callback) serial->tx_callback(handle, VetuHalSerialTxEventComplete, serial->tx_callback_context);
}

extern "C" void vetu_hal_serial_dma_rx_irq_callback(void *context)
{
    vetu_assert(context);
    VetuHalSerialHandle *handle = (VetuHalSerialHandle *)context;
    VetuHalSerial *serial = &vetu_hal_serial[handle->id];
    // The same event as for a received-data interrupt, but here the bytes are already in the DMA
    // buffer, not waiting in the FIFO.
    if (serial->rx_callback) serial->rx_callback(handle, VetuHalSerialRxEventData, serial->rx_callback_context);
}

/* A port's line interrupt: every pending identity becomes one event for the
 * receive callback, which reads the data itself. */
static void vetu_hal_serial_line_irq(VetuHalSerialId id)
{
    VetuHalSerial *serial = &vetu_hal_serial[id];
    USART0_Type *periph = vetu_hal_serial_resources[id].periph;
    for (;;) {
        uint32_t event;
        // Read afresh on each pass, as one interrupt can cover several causes. Received data and
        // the character time-out stay pending until RBR is read, so the callback has to drain the
        // FIFO for the loop to end.
        switch (periph->IIR & USART_IIR_IID_Msk) {
        case USART_IIR_IID_NONE: return;
        case USART_IIR_IID_RX_DATA: event = VetuHalSerialRxEventData; break;
        case USART_IIR_IID_CHAR_TIMEOUT: event = VetuHalSerialRxEventIdle; break;
        case USART_IIR_IID_LINE_STATUS: {
            // Reading LSR clears its error bits, so it is read once and the copy tested. Errors
            // add up: an overrun with a framing error gives one event carrying both flags.
            uint32_t lsr = periph->LSR;
            event = 0;
            if (lsr & USART_LSR_OE) event |= VetuHalSerialRxEventOverrunError;
            if (lsr & USART_LSR_FE) event |= VetuHalSerialRxEventFrameError;
            if (lsr & USART_LSR_BI) event |= VetuHalSerialRxEventBreak;
            break;
        }
        // Any other identity, such as transmit-empty, is treated as a programming error, since
        // nothing here would serve it.
        default: vetu_crash(0);
        }
        if (serial->rx_callback)
            serial->rx_callback(serial->handle, (VetuHalSerialRxEvent)event, serial->rx_callback_context);
    }
}

extern "C" {

// The numbers in the handler names have to agree with the irqn values of the resource table: 38,
// 39 and 12.
void IRQ038_Handler(void) { vetu_hal_serial_line_irq(VetuHalSerialIdUsart0); }
void IRQ039_Handler(void) { vetu_hal_serial_line_irq(VetuHalSerialIdUart1); }
void IRQ012_Handler(void) { vetu_hal_serial_line_irq(VetuHalSerialIdUlpuart); }

} /* extern "C" */
