#include "ble_transport.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"

#define TAG "BleTransmitter"

BleTransmitter *ble_transmitter_alloc(void)
{
    BleTransmitter *instance = (BleTransmitter *)malloc(sizeof(BleTransmitter));
    instance->notifications_enabled = false;
    instance->tx_pending_handle = 0;
    instance->indication_sem = vetu_semaphore_alloc(1, 0);
    instance->more_data_sem = vetu_semaphore_alloc(1, 0);
    return instance;
}

void ble_transmitter_subscribe(BleTransmitter *instance, VetuEventLoop *loop)
{
    vetu_check(instance);
    vetu_check(loop);
}

void ble_transmitter_unsubscribe(BleTransmitter *instance, VetuEventLoop *loop)
{
    vetu_check(instance);
    vetu_check(loop);
    instance->notifications_enabled = false;
}

void ble_transmitter_reset(BleTransmitter *instance)
{
    vetu_check(instance);
    instance->notifications_enabled = false;
    instance->tx_pending_handle = 0;
    while (vetu_semaphore_acquire(instance->indication_sem, 0) == VetuStatusOk) { }
    while (vetu_semaphore_acquire(instance->more_data_sem, 0) == VetuStatusOk) { }
}

void ble_transmitter_enable_notifications(BleTransmitter *instance)
{
    vetu_check(instance);
    instance->notifications_enabled = true;
    VETU_LOG_I(TAG, "Notifications enabled");
}

void ble_transmitter_indication_done(BleTransmitter *instance)
{
    vetu_check(instance);
    if (vetu_semaphore_get_space(instance->indication_sem)) vetu_semaphore_release(instance->indication_sem);
}

void ble_transmitter_need_more_data(BleTransmitter *instance)
{
    vetu_check(instance);
    if (vetu_semaphore_get_space(instance->more_data_sem)) vetu_semaphore_release(instance->more_data_sem);
}

BleReceiverContext *ble_receiver_alloc(const uint8_t *peer)
{
    vetu_check(peer);
    BleReceiverContext *instance = (BleReceiverContext *)malloc(sizeof(BleReceiverContext));
    memcpy(instance->peer, peer, sizeof(instance->peer));
    instance->enabled = false;
    return instance;
}

void ble_receiver_free(BleReceiverContext *instance)
{
    vetu_check(instance);
    free(instance);
}

void ble_receiver_enable(BleReceiverContext *instance)
{
    vetu_check(instance);
    instance->enabled = true;
    VETU_LOG_I("BleReceiver", "Enabled");
}

BleServiceRegistry *ble_service_registry_alloc(void)
{
    BleServiceRegistry *instance = (BleServiceRegistry *)malloc(sizeof(BleServiceRegistry));
    instance->count = 0;
    return instance;
}

void ble_service_registry_reset_cccds(BleServiceRegistry *instance) { vetu_check(instance); }
