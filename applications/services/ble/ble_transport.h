#pragma once
/*
 * The data transport between the device and the network processor's BLE
 * stack: the transmitter (indications one at a time, each awaiting the
 * peer's confirmation; notifications through a queue the worker drains
 * while the controller has buffers), the receiver of the peer's writes
 * (one at a time, answered once the other side took the value), and the
 * GATT registry from attribute handle to characteristic.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/event_loop.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "util/ble_canary.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BleServiceObject BleServiceObject;

typedef enum {
    BleTransmitterTypeIndication = 0,
    BleTransmitterTypeSet = 1,
    BleTransmitterTypeCount = 2,
} BleTransmitterType;

typedef struct {
    uint16_t tx_pending_handle;
    VetuSemaphore *indication_sem;
    BleDebugCanary *indicate_error_canary;
} BleTransmitterIndicateContext;

typedef struct {
    VetuMessageQueue *tx_queue;
    VetuSemaphore *more_data_sem;
    VetuEventLoop *event_loop; /* the worker's, while subscribed */
    volatile bool send_buffer_error;
    volatile bool enabled;
} BleTransmitterSetContext;

typedef struct {
    BleTransmitterIndicateContext *indicate;
    BleTransmitterSetContext *set;
} BleTransmitter;

#define BLE_TRANSMITTER_QUEUE_SIZE 20
#define BLE_NWP_STATUS_BUFFERS_FULL (-31)
#define BLE_NWP_STATUS_BUSY (-39)

/* ATT requests and errors the device answers with. */
#define BLE_ATT_READ_REQUEST 0x0A
#define BLE_ATT_READ_BLOB_REQUEST 0x0C
#define BLE_ATT_WRITE_REQUEST 0x12
#define BLE_ATT_ERROR_INVALID_OFFSET 0x07
#define BLE_ATT_ERROR_LENGTH 0x0D
#define BLE_ATT_ERROR_CCCD_IMPROPER 0xFD

BleTransmitter *ble_transmitter_alloc(void);
void ble_transmitter_subscribe(BleTransmitter *instance, VetuEventLoop *loop);
void ble_transmitter_unsubscribe(BleTransmitter *instance, VetuEventLoop *loop);
/* One chunk of a value: by indication when bit 1 of `cccd_value` is set,
 * otherwise by notification. */
bool ble_transmitter_send_chunk(BleTransmitter *instance, const uint8_t *dev_addr, uint16_t handle, uint16_t data_size,
                                const uint8_t *data, uint8_t cccd_value);
/* A disconnection: queued notifications dropped and disabled, a waiting
 * indication released, the retry warning re-armed. Worker thread. */
void ble_transmitter_reset(BleTransmitter *instance);
/* Worker thread. */
void ble_transmitter_enable_notifications(BleTransmitter *instance);
/* The SDK's thread: the peer confirmed an indication; a buffer is free. */
void ble_transmitter_indication_done(BleTransmitter *instance);
void ble_transmitter_need_more_data(BleTransmitter *instance);

typedef struct {
    VetuSemaphore *receive_sem;
    volatile uint16_t rx_pending_handle;
    uint16_t rx_pending_cccd;
    bool confirm_pending; /* an acknowledgement came before enable */
    uint8_t peer_addr[6];
    volatile bool enabled;
    VetuMutex *lock;
} BleReceiverContext;

BleReceiverContext *ble_receiver_alloc(const uint8_t *peer_addr);
void ble_receiver_free(BleReceiverContext *instance);
void ble_receiver_enable(BleReceiverContext *instance);
bool ble_receiver_process_write_request(BleReceiverContext *instance, BleServiceObject *service, uint16_t char_index,
                                        uint16_t handle, uint16_t data_size, const uint8_t *data);
void ble_receiver_transfer_confirm(BleReceiverContext *instance, uint16_t handle, uint16_t cccd_value);

typedef struct {
    BleServiceObject *service;
    uint16_t char_index;
} BleServiceRegistryEntry;

typedef struct BleServiceRegistry BleServiceRegistry;

BleServiceRegistry *ble_service_registry_alloc(void);
/* Registers the service in the network processor (once per catalogue
 * service: a later registration of the same service reuses its handles and
 * points them at the newer object). Service thread. */
bool ble_service_registry_add_service_entry(BleServiceRegistry *instance, BleServiceObject *service);
/* Any thread: a copy of the entry. */
bool ble_service_registry_get_service_entry(BleServiceRegistry *instance, uint16_t handle,
                                            BleServiceRegistryEntry *out);
void ble_service_registry_reset_cccds(BleServiceRegistry *instance);

#ifdef __cplusplus
}
#endif
