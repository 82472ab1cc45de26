#pragma once
/*
 * The radio-side peripheral: its identity, state, MTU, the one connection,
 * the bond, the advertising context and the transport's ends. Its state
 * machine decides when advertising runs, how a connection opens and
 * closes, and how a stop or a bond removal waits for the peer to leave.
 * The worker thread runs every transition.
 */
#include <stdbool.h>
#include <stdint.h>

#include "ble_advertise.h"
#include "ble_connection.h"
#include "ble_device_base.h"
#include "ble_security.h"
#include "ble_transport.h"
#include "core/event_loop.h"
#include "core/mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    BleDeviceStateIdle = 0,
    BleDeviceStateAdvertising = 1,
    BleDeviceStateConnected = 2,
    BleDeviceStateStopping = 3,
    BleDeviceStateForgetting = 4,
    BleDeviceStateError = 5,
} BleDeviceState;

#define BLE_DEVICE_DEFAULT_MTU 240

typedef void (*BleDeviceUpdateDoneCallback)(void *context);

typedef struct {
    BleDeviceBase *base;
    BleDeviceState state;
    uint16_t mtu_size;
    uint16_t max_payload_size;
    BleConnectionContext *connection;
    BleDeviceBase *peer;
    BleServiceRegistry *registry;
    BleSecurityData *security_data;
    BleAdvertiseContext *advertise;
    BleTransmitter *transmitter;
    BleReceiverContext *receiver;
    BleDeviceUpdateDoneCallback update_done_cb;
    void *update_done_context;
    /* The connection's objects change on the worker thread and are read on
     * the service thread (values to the peer, acknowledgements). */
    VetuMutex *link_lock;
} BleDevice;

BleDevice *ble_device_alloc(BleTransmitter *transmitter);
bool ble_device_start(BleDevice *instance);
bool ble_device_stop(BleDevice *instance);
void ble_device_start_advertise(BleDevice *instance);
bool ble_device_stop_advertise(BleDevice *instance);
bool ble_device_disconnect(BleDevice *instance);
bool ble_device_connection_open(BleDevice *instance, BleDeviceAddressType type, const uint8_t *peer_addr);
bool ble_device_connection_close(BleDevice *instance);
bool ble_device_forget_paired(BleDevice *instance);
BleDeviceState ble_device_get_state(const BleDevice *instance);
BleConnectionContext *ble_device_get_connection_context(BleDevice *instance);
BleSecurityData *ble_device_get_security_data(BleDevice *instance);
void ble_device_set_name(BleDevice *instance, const char *name);
void ble_device_set_mtu(BleDevice *instance, uint16_t mtu);

bool ble_device_is_paired(const BleDevice *instance);
void ble_device_handle_encryption_start(BleDevice *instance, const rsi_bt_event_encryption_enabled_t *encryption_data);
bool ble_device_send_encryption_response(BleDevice *instance);
void ble_device_request_pairing(BleDevice *instance);
void ble_device_response_pairing_capabilities(BleDevice *instance);

/* Starts the connection-parameter sequence; `update_done_cb` is called once
 * it ends (not when the link drops first). */
void ble_device_connection_update(BleDevice *instance, VetuEventLoop *event_loop,
                                  BleDeviceUpdateDoneCallback update_done_cb, void *ctx);
void ble_device_connection_update_done(void *context);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The GATT side (worker thread unless said otherwise). */
bool ble_device_register_service(BleDevice *instance, BleServiceObject *service); /* service thread */
bool ble_device_process_write_request(BleDevice *instance, const uint8_t *remote_addr, uint16_t handle,
                                      uint16_t data_size, const uint8_t *data);
bool ble_device_process_read_request(BleDevice *instance, const uint8_t *addr, uint8_t type, uint16_t handle,
                                     uint16_t offset);
bool ble_device_gatt_read_response(const uint8_t *dev_addr, uint8_t read_type, uint16_t handle, uint16_t offset,
                                   uint16_t length, const uint8_t *p_data);
/* A value to the peer in chunks of the payload size (service thread). */
bool ble_device_send_data(BleDevice *instance, uint16_t handle, uint16_t data_size, const uint8_t *data,
                          uint8_t cccd_value);
void ble_device_receive_confirm(BleDevice *instance, uint16_t handle, uint16_t cccd_value);

#ifdef __cplusplus
}
#endif
