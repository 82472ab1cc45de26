#pragma once
/*
 * The data transport's ends as the device and the worker hold them: the
 * transmitter (indications and notifications to the peer), the receiver
 * of the peer's writes, and the GATT registry. This part of the service
 * keeps their life cycle (created, subscribed, reset on a disconnection,
 * enabled once the link's parameters are set); moving values through them
 * comes with the GATT services.
 */
#include <stdbool.h>
#include <stdint.h>

#include "core/event_loop.h"
#include "core/semaphore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    bool notifications_enabled;
    uint16_t tx_pending_handle;
    VetuSemaphore *indication_sem;
    VetuSemaphore *more_data_sem;
} BleTransmitter;

BleTransmitter *ble_transmitter_alloc(void);
void ble_transmitter_subscribe(BleTransmitter *instance, VetuEventLoop *loop);
void ble_transmitter_unsubscribe(BleTransmitter *instance, VetuEventLoop *loop);
/* A disconnection: nothing pending, notifications off. */
void ble_transmitter_reset(BleTransmitter *instance);
void ble_transmitter_enable_notifications(BleTransmitter *instance);
/* The SDK's thread: the peer confirmed an indication; a buffer is free. */
void ble_transmitter_indication_done(BleTransmitter *instance);
void ble_transmitter_need_more_data(BleTransmitter *instance);

typedef struct {
    uint8_t peer[6];
    bool enabled;
} BleReceiverContext;

BleReceiverContext *ble_receiver_alloc(const uint8_t *peer);
void ble_receiver_free(BleReceiverContext *instance);
void ble_receiver_enable(BleReceiverContext *instance);

typedef struct {
    uint32_t count; /* registered attributes */
} BleServiceRegistry;

BleServiceRegistry *ble_service_registry_alloc(void);
void ble_service_registry_reset_cccds(BleServiceRegistry *instance);

#ifdef __cplusplus
}
#endif
