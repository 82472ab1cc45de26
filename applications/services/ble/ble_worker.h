#pragma once
/*
 * The radio side of the BLE service: the thread "BleWorker" with its own
 * event loop, which owns the peripheral device, and the SDK's callbacks,
 * which copy each radio event and queue it for the worker. The service
 * thread controls it through the calls below; the worker reports
 * connection changes through the callback given at init.
 */
#include <stdbool.h>
#include <stdint.h>

#include "ble_device.h"
#include "core/event_flag.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    BleIncomingNwpEventTypeUnknown = 0,
    BleIncomingNwpEventTypeExit = 1,
    BleIncomingNwpEventTypeForgetPaired = 2,
    BleIncomingNwpEventTypeConnected = 3,
    BleIncomingNwpEventTypeDisconnected = 4,
    BleIncomingNwpEventTypePhyUpdateComplete = 5,
    BleIncomingNwpEventTypeConnUpdate = 6,
    BleIncomingNwpEventTypeDataLengthChange = 7,
    BleIncomingNwpEventTypeReceiveRemoteFeatures = 8,
    BleIncomingNwpEventTypeReadRequest = 9,
    BleIncomingNwpEventTypeWrite = 10,
    BleIncomingNwpEventTypeDataTransmit = 11,
    BleIncomingNwpEventTypeMtu = 12,
    BleIncomingNwpEventTypeSmpResponse = 13,
    BleIncomingNwpEventTypeSmpEncryptStarted = 14,
    BleIncomingNwpEventTypeSmpLtkRequest = 15,
    BleIncomingNwpEventTypeSmpSecurityKeys = 16,
    BleIncomingNwpEventTypeSmpPairingFailed = 17,
    BleIncomingNwpEventTypeCount = 18,
} BleIncomingNwpEventType;

typedef struct {
    BleIncomingNwpEventType type;
    uint32_t data_size;
    void *data;
} BleIncomingNwpEvent;

typedef struct {
    bool run;
    VetuMutex *lock;
    VetuEventLoop *event_loop;
    VetuMessageQueue *event_queue;
    void *context;
} BleIncomingNwpEventProcessor;

typedef struct {
    VetuEventFlag *api_lock;
    bool result;
} BleWorkerCmdEventData;

/* (context, connected, the peer's address text or 18 zero bytes) */
typedef void (*BleConnectionStateChanged)(void *context, bool connected, const char *remote_dev_address);

typedef struct {
    VetuThread *thread;
    VetuEventLoop *event_loop;
    VetuEventLoopTimer *disconnect_guard; /* a disconnection that never comes */
    VetuEventFlag *api_lock;
    BleIncomingNwpEventProcessor *event_proc;
    BleTransmitter *transport;
    BleDevice *device;
    BleWorkerCmdEventData *pending_command;
    BleConnectionStateChanged on_connection_changed_cb;
    void *on_connection_changed_ctx;
} BleWorker;

BleWorker *ble_worker_init(BleConnectionStateChanged connect_callback, void *ctx);
void ble_worker_start(void);
void ble_worker_stop(void);
bool ble_worker_forget_pairing(void);
bool ble_worker_pairing_exists(void);
void ble_worker_set_name(const char *new_name);
/* Whether Init has created the worker. */
bool ble_worker_exists(void);
/* The device's state as the worker last left it (read on the service
 * thread once the worker has answered). */
BleDeviceState ble_worker_device_state(void);
/* The GATT side, from the service thread: registers a service in the
 * network processor; a value to the peer; the other side took the value
 * the peer wrote to `handle`. */
bool ble_worker_register_service(BleServiceObject *service);
bool ble_worker_send(uint16_t handle, uint16_t data_size, const uint8_t *data, uint8_t cccd_value);
void ble_worker_receive_confirm(uint16_t handle, uint16_t cccd_value);
void ble_worker_invoke_connect_callback(void *instance);
void ble_worker_invoke_disconnect_callback(BleWorker *instance);

BleIncomingNwpEventProcessor *ble_incoming_nwp_event_processor_alloc(void *context);
void ble_incoming_nwp_event_processor_subscribe(BleIncomingNwpEventProcessor *instance, VetuEventLoop *event_loop);
void ble_incoming_nwp_event_processor_unsubscribe(BleIncomingNwpEventProcessor *instance, VetuEventLoop *event_loop);
void ble_incoming_nwp_event_processor_set_run_guard(BleIncomingNwpEventProcessor *instance, bool new_run);
void ble_incoming_nwp_event_processor_spawn_event(BleIncomingNwpEventProcessor *instance, BleIncomingNwpEventType type,
                                                  uint32_t data_size, const void *data);

/* Registers the SDK's callbacks; they reach the processor and the
 * transmitter through the globals set here. */
void ble_nwp_core_config_callbacks(BleIncomingNwpEventProcessor *event_processor_instance,
                                   BleTransmitter *transport_instance);

#ifdef __cplusplus
}
#endif
