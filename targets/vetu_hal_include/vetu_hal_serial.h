#pragma once
/*
 * The three serial ports (USART0, UART1, the ULP UART): power-up and
 * power-down, baud rate and 8N1 framing, RTS/CTS flow control, polled
 * transmit and receive, FIFO clearing, DMA transmit and receive of up to
 * 1024 bytes with completion callbacks, and the level of a port's pins.
 *
 * A port is taken from the serial-port arbiter (vetu_hal_serial_control.h)
 * and then powered up with vetu_hal_serial_init. A DMA user goes on with
 * vetu_hal_serial_set_hw_flow_control, the two callback setters and
 * vetu_hal_serial_dma_init, then starts transfers, each direction waiting
 * for its completion callback before the next.
 *
 * Misuse stops the system: NULL handles or buffers, sizes of 0 or above
 * 1024, pins above Cts, double initialisation and values outside their
 * enumerations.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/base.h"
#include "si91x_uart.h"
#include "vetu_hal_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    VetuHalSerialIdUsart0 = 0,
    VetuHalSerialIdUart1 = 1,
    VetuHalSerialIdUlpuart = 2,
    VetuHalSerialIdMax = 3,
} VetuHalSerialId;

typedef enum : uint8_t {
    VetuHalSerialPinTx = 0,
    VetuHalSerialPinRx = 1,
    VetuHalSerialPinRts = 2,
    VetuHalSerialPinCts = 3,
    VetuHalSerialPinMax = 4,
} VetuHalSerialPin;

/* A bit set. */
typedef enum : uint8_t {
    VetuHalSerialDirectionNone = 0,
    VetuHalSerialDirectionTx = 1,
    VetuHalSerialDirectionRx = 2,
    VetuHalSerialDirectionTxRx = 3,
} VetuHalSerialDirection;

typedef enum : uint8_t {
    VetuHalSerialHwFlowControlNone = 0,
    VetuHalSerialHwFlowControlRtsCts = 1,
} VetuHalSerialHwFlowControl;

/* Bit flags. */
typedef enum : uint8_t {
    VetuHalSerialRxEventData = 1,
    VetuHalSerialRxEventIdle = 2,
    VetuHalSerialRxEventBreak = 4,
    VetuHalSerialRxEventFrameError = 8,
    VetuHalSerialRxEventNoiseError = 16,
    VetuHalSerialRxEventOverrunError = 32,
} VetuHalSerialRxEvent;

typedef enum : uint8_t {
    VetuHalSerialTxEventComplete = 1,
} VetuHalSerialTxEvent;

/* A port as the arbiter hands it out; it owns these records. */
typedef struct {
    VetuHalSerialId id;
    bool in_use;
} VetuHalSerialHandle;

/* Both called in interrupt context. */
typedef void (*VetuHalSerialRxCallback)(VetuHalSerialHandle *handle, VetuHalSerialRxEvent event, void *context);
typedef void (*VetuHalSerialTxCallback)(VetuHalSerialHandle *handle, VetuHalSerialTxEvent event, void *context);

/* A port's run-time state: the handle that initialised it (NULL while not
 * initialised) and its callbacks. */
typedef struct {
    VetuHalSerialHandle *handle;
    VetuHalSerialRxCallback rx_callback;
    VetuHalSerialTxCallback tx_callback;
    void *rx_callback_context;
    void *tx_callback_context;
} VetuHalSerial;

/* uDMA channel number meaning "none". */
#define VETU_HAL_SERIAL_DMA_CHANNEL_NONE 0xFFFFu

/* A port's fixed resources: its register block, its pins by
 * VetuHalSerialPin (NULL where it has none), its uDMA channels and its line
 * interrupt. */
typedef struct {
    USART0_Type *periph;
    const GpioPin *gpio[VetuHalSerialPinMax];
    uint16_t dma_rx_channel;
    uint16_t dma_tx_channel;
    int16_t irqn;
} VetuHalSerialResources;

extern VetuHalSerial vetu_hal_serial[VetuHalSerialIdMax];
extern const VetuHalSerialResources vetu_hal_serial_resources[VetuHalSerialIdMax];

/* The largest DMA transfer, in bytes. */
#define VETU_HAL_SERIAL_DMA_MAX_SIZE 1024u

void vetu_hal_serial_init(VetuHalSerialHandle *handle, uint32_t baud);
void vetu_hal_serial_deinit(VetuHalSerialHandle *handle);

/* 9600 to 11,250,000 on every port. */
bool vetu_hal_serial_is_baud_rate_supported(VetuHalSerialHandle *handle, uint32_t baud_rate);
/* Divisor from the core clock, and 8N1; the rate is not validated. */
void vetu_hal_serial_set_baud_rate(VetuHalSerialHandle *handle, uint32_t baud_rate);
void vetu_hal_serial_set_hw_flow_control(VetuHalSerialHandle *handle, VetuHalSerialHwFlowControl flow_control);

/* NULL switches a callback off. */
void vetu_hal_serial_set_tx_callback(VetuHalSerialHandle *handle, VetuHalSerialTxCallback callback, void *context);
void vetu_hal_serial_set_rx_callback(VetuHalSerialHandle *handle, VetuHalSerialRxCallback callback, void *context);

/* Polled: writes the bytes into the transmit FIFO as room appears, for at
 * most `timeout` ms in total (or without limit for VetuWaitForever); the
 * number written. */
size_t vetu_hal_serial_tx(VetuHalSerialHandle *handle, const uint8_t *buffer, size_t buffer_size, VetuWait timeout);
/* Polls until the transmit FIFO is empty; false when `timeout` ms ran out
 * first. */
bool vetu_hal_serial_tx_wait_complete(VetuHalSerialHandle *handle, VetuWait timeout);
/* The receive FIFO holds a byte. */
bool vetu_hal_serial_rx_available(VetuHalSerialHandle *handle);
/* One byte from the receive register, without waiting. */
uint8_t vetu_hal_serial_rx(VetuHalSerialHandle *handle);
void vetu_hal_serial_clear(VetuHalSerialHandle *handle, VetuHalSerialDirection dir);

/* Cancels pending DMA requests and binds the port's two channels. */
void vetu_hal_serial_dma_init(VetuHalSerialHandle *handle);
/* 1 to 1024 bytes; returns at once. Completion (the last byte entered the
 * FIFO) comes through the transmit callback. */
void vetu_hal_serial_dma_tx(VetuHalSerialHandle *handle, const uint8_t *buffer, size_t buffer_size);
/* Exactly `buffer_size` bytes, 1 to 1024; completion comes through the
 * receive callback with VetuHalSerialRxEventData. */
void vetu_hal_serial_dma_rx_start(VetuHalSerialHandle *handle, uint8_t *buffer, size_t buffer_size);

/* The level of one of the port's pins (true: high). */
bool vetu_hal_serial_get_pin_state(VetuHalSerialHandle *handle, VetuHalSerialPin pin);

/* The port's completion handlers, run from the uDMA interrupt. */
void vetu_hal_serial_dma_tx_irq_callback(void *context);
void vetu_hal_serial_dma_rx_irq_callback(void *context);

#ifdef __cplusplus
}
#endif
